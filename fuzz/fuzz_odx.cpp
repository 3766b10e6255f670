// The ODX and PDX reader of the import on arbitrary bytes, read as an ODX
// document and as a PDX archive, and, split at each kSeparator, as a set of
// documents and archives read as one (as import and odx list read the files
// given): every input either gives layers whose DTCs can all be listed, or
// fails with a message, never a crash, a leak or a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Failure.h"
#include "OdxModel.h"
#include "PdxArchive.h"

namespace {

struct Memory {
    const uint8_t* data;
    std::size_t size;
    std::size_t at;
};

int readMemory(void* context, char* buf, int size) {
    auto* in = static_cast<Memory*>(context);
    const std::size_t count = std::min(in->size - in->at, static_cast<std::size_t>(size));
    std::memcpy(buf, in->data + in->at, count);
    in->at += count;
    return static_cast<int>(count);
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// What the import and odx list ask of a model, with what they rely on.
void walk(const qeltcli::OdxModel& model) {
    check(!model.layerNames().empty());
    std::vector<const qeltcli::OdxLayer*> all;
    for (const qeltcli::OdxLayer& layer : model.layers()) {
        all.push_back(&layer);
        try {
            std::set<const qeltcli::OdxDtc*> seen;
            const std::vector<qeltcli::LayerDtc> dtcs = model.dtcsOf(layer);
            for (const qeltcli::LayerDtc& entry : dtcs) {
                check(entry.dtc != nullptr && seen.insert(entry.dtc).second);
                for (const qeltcli::OdxSdg& sdg : entry.dtc->sdgs) {
                    // A caption reference that names none is null, as the import refuses it.
                    const std::string* caption = model.captionOf(sdg);
                    check(caption != nullptr || !sdg.captionRef.id.empty());
                }
            }
            // odx list counts what the import takes.
            check(model.dtcCountOf(layer) == dtcs.size());
            // A layer is incomplete through a parent only when one is missing on the way up.
            const bool incomplete = model.incompleteParentOf(layer) != nullptr;
            check(!incomplete || !model.missingParents({&layer}).empty());
        } catch (const qeltcli::Failure& e) {
            // A reference that names nothing, or inheritance in a circle.
            check(std::strlen(e.what()) != 0);
        }
        for (const qeltcli::OdxParent* parent : model.missingParentsOf(layer)) {
            check(!model.missingMessage({&layer, parent}).empty());
        }
    }
    for (const std::string& warning : model.warnings()) {
        check(!warning.empty());
    }
    // Each missing parent once, however many layers lead to it.
    const std::vector<qeltcli::MissingParent> missing = model.missingParents(all);
    std::set<const qeltcli::OdxParent*> once;
    for (const qeltcli::MissingParent& parent : missing) {
        check(once.insert(parent.parent).second);
    }
}

// Where an input is cut into the files of a set.
constexpr std::string_view kSeparator = "\n--next file--\n";

// The parts read into one model, each as a PDX archive when it opens as a
// zip, else as an ODX document, as the tool reads the files given.
void readSet(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.find(kSeparator) == std::string_view::npos) {
        return;
    }
    try {
        qeltcli::OdxModel model;
        std::size_t start = 0;
        for (int file = 1; start <= input.size(); ++file) {
            const std::size_t stop = std::min(input.find(kSeparator, start), input.size());
            const std::string_view part = input.substr(start, stop - start);
            const std::string name = "file" + std::to_string(file);
            if (part.substr(0, 2) == "PK") {
                qeltcli::readPdx(name + ".pdx", part.data(), part.size(), model);
            } else {
                model.addInput(name + ".odx-d", false);
                Memory in{reinterpret_cast<const uint8_t*>(part.data()), part.size(), 0};
                model.read(name + ".odx-d", readMemory, &in);
            }
            start = stop + kSeparator.size();
        }
        walk(model);
    } catch (const qeltcli::Failure& e) {
        check(std::strlen(e.what()) != 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    try {
        qeltcli::OdxModel model;
        Memory in{data, size, 0};
        model.addInput("input.odx-d", false);
        model.read("input.odx-d", readMemory, &in);
        walk(model);
    } catch (const qeltcli::Failure& e) {
        check(std::strlen(e.what()) != 0);
    }
    try {
        qeltcli::OdxModel model;
        qeltcli::readPdx("input.pdx", data, size, model);
        walk(model);
    } catch (const qeltcli::Failure& e) {
        check(std::strlen(e.what()) != 0);
    }
    readSet(data, size);
    return 0;
}
