// The ODX and PDX reader of the import on arbitrary bytes, read as an ODX
// document and as a PDX archive: every input either gives layers whose DTCs
// can all be listed, or fails with a message, never a crash, a leak or a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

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
    for (const qeltcli::OdxLayer& layer : model.layers()) {
        try {
            std::set<const qeltcli::OdxDtc*> seen;
            for (const qeltcli::LayerDtc& entry : model.dtcsOf(layer)) {
                check(entry.dtc != nullptr && seen.insert(entry.dtc).second);
            }
        } catch (const qeltcli::Failure& e) {
            // A reference that names nothing, or inheritance in a circle.
            check(std::strlen(e.what()) != 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    try {
        qeltcli::OdxModel model;
        Memory in{data, size, 0};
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
    return 0;
}
