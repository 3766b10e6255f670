#include "OdxCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>

#include "CsvReader.h"
#include "Failure.h"
#include "Integer.h"
#include "OdxModel.h"
#include "OdxSource.h"
#include "PdxArchive.h"
#include "Report.h"

namespace qeltcli {

namespace {

int readStream(void* context, char* buf, int size) {
    auto* in = static_cast<std::istream*>(context);
    in->read(buf, size);
    return in->bad() ? -1 : static_cast<int>(in->gcount());
}

[[noreturn]] void cannotRead(const std::string& path, int error) {
    throw Failure(kExitFailed, "cannot read " + path + ": " + std::strerror(error));
}

// The first bytes of the file.
std::string head(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        cannotRead(path, errno);
    }
    std::string bytes(4096, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// What a file is, by its first bytes: what is read as ODX and what each
// other kind is told.
enum class FileKind { Odx, Pdx, EmptyZip, Utf32, EbcdicUndeclared, Folder, Other };

bool startsWith(const std::string& bytes, const char* prefix, std::size_t size) {
    return bytes.compare(0, size, prefix, size) == 0;
}

FileKind kindOf(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        return FileKind::Folder;
    }
    // A name that is not there is said so, not taken for a file of another kind.
    if (!std::filesystem::exists(path, ignored)) {
        cannotRead(path, ENOENT);
    }
    // Reading ahead would consume a pipe's input: only files are looked into.
    if (!std::filesystem::is_regular_file(path, ignored)) {
        return FileKind::Other;
    }
    std::string bytes = head(path);
    if (startsWith(bytes, "PK\x03\x04", 4)) {
        return FileKind::Pdx;
    }
    // An archive of no entry is its end record alone.
    if (startsWith(bytes, "PK\x05\x06", 4)) {
        return FileKind::EmptyZip;
    }
    // '<' in four bytes, after a byte-order mark or not; a CSV file in
    // UTF-32 is the CSV reader's to tell.
    const std::size_t utf32Mark = startsWith(bytes, "\0\0\xFE\xFF", 4) || startsWith(bytes, "\xFF\xFE\0\0", 4) ? 4 : 0;
    if (bytes.compare(utf32Mark, 4, "\0\0\0<", 4) == 0 || bytes.compare(utf32Mark, 4, "<\0\0\0", 4) == 0) {
        return FileKind::Utf32;
    }
    // "<?xm" in EBCDIC is read by libxml2, which finds the code page in the
    // declaration; "<ODX" with none cannot be.
    if (startsWith(bytes, "\x4C\x6F\xA7\x94", 4)) {
        return FileKind::Odx;
    }
    if (startsWith(bytes, "\x4C\xD6\xC4\xE7", 4)) {
        return FileKind::EbcdicUndeclared;
    }
    // UTF-16 files hold the same letters with zero bytes between.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    // Any XML is read as ODX, so that another XML file is said not to be
    // ODX rather than taken for a CSV file; a CSV header never opens with '<'.
    const std::size_t first = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF\xFE\xFF");
    return first != std::string::npos && bytes[first] == '<' ? FileKind::Odx : FileKind::Other;
}

// What fn returns; running out of memory on the way is said of the file
// being read, not as the bare exception.
template <class Fn>
auto reading(const std::string& path, Fn fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        throw Failure(kExitFailed, "out of memory reading " + path);
    }
}

// What is said of a file of that kind, after its name; empty when it is read.
const char* refusal(FileKind kind) {
    switch (kind) {
    case FileKind::EmptyZip:
        return ": an empty zip archive, not a PDX (which holds ODX files)";
    case FileKind::Utf32:
        return ": a UTF-32 document: convert it to UTF-8 or UTF-16 (iconv -f UTF-32 -t UTF-8)";
    case FileKind::EbcdicUndeclared:
        return ": an EBCDIC document with no XML declaration to name its code page: add one (<?xml "
               "version=\"1.0\" encoding=\"IBM037\"?>) or convert it to UTF-8";
    case FileKind::Folder:
        return " is a folder, not an ODX file or PDX archive";
    case FileKind::Other:
        return " is not an ODX file or PDX archive: it opens with neither '<' nor a zip header (CSV files are "
               "imported with qelt import)";
    case FileKind::Odx:
    case FileKind::Pdx:
        break;
    }
    return "";
}

// Reads the file's documents into the model, with those read before.
void readFile(const std::string& path, OdxModel& model) {
    const FileKind kind = kindOf(path);
    if (*refusal(kind) != '\0') {
        throw Failure(kExitFailed, path + refusal(kind));
    }
    if (kind == FileKind::Pdx) {
        readPdx(path, model);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(kExitFailed, "cannot read " + path + ": " + std::strerror(errno));
    }
    model.addInput(path, false);
    model.read(path, readStream, &in);
}

// The files as messages name the set: "a.odx-d, b.pdx".
std::string setName(const std::vector<std::string>& paths) {
    std::string name;
    for (const std::string& path : paths) {
        name += name.empty() ? "" : ", ";
        name += path;
    }
    return name;
}

void warn(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        std::cerr << kWarningOpening << shownMessage(warning) << '\n';
    }
}

// The files read as one set, what they get wrong said on standard error.
OdxModel load(const std::vector<std::string>& paths) {
    OdxModel model;
    for (const std::string& path : paths) {
        reading(path, [&] { readFile(path, model); });
    }
    warn(model.warnings());
    return model;
}

// The ECU id of each layer short name, from --ecu and --ecu-map.
std::map<std::string, long> ecuMapping(const OdxImportOptions& options) {
    std::map<std::string, long> ecus;
    const auto add = [&ecus](const std::string& layer, const std::string& id, const std::string& where) {
        const std::optional<long> ecu = parseInteger(id, 0, kMaxEcuId);
        if (layer.empty() || !ecu) {
            throw Failure(kExitUsage,
                          where + ": \"" + layer + "=" + id + "\" is not LAYER=ID with an ECU id from 0 to 2147483647");
        }
        if (!ecus.emplace(layer, *ecu).second) {
            throw Failure(kExitUsage, where + ": layer " + layer + " is mapped twice");
        }
    };
    for (const std::string& pair : options.ecus) {
        const std::size_t equals = pair.rfind('=');
        add(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1), "--ecu");
    }
    if (!options.ecuMap.empty()) {
        std::ifstream in(options.ecuMap, std::ios::binary);
        if (!in) {
            throw Failure(kExitFailed, "cannot read " + options.ecuMap + ": " + std::strerror(errno));
        }
        CsvReader reader(in, options.ecuMap);
        CsvRecord record;
        if (!reader.next(record) || record.fields != std::vector<std::string>{"layer", "ecu"}) {
            throw Failure(kExitFailed, options.ecuMap + ": the first row must be layer,ecu");
        }
        while (reader.next(record)) {
            const std::string where = options.ecuMap + ": line " + std::to_string(record.line());
            if (record.fields.size() != 2) {
                throw Failure(kExitFailed, where + ": a row is a layer and an ECU id");
            }
            add(record.fields[0], record.fields[1], where);
        }
    }
    return ecus;
}

}  // namespace

void addOdxImportOptions(CLI::App& command, OdxImportOptions& options) {
    const char* group = "ODX and PDX files";
    command.add_option("--ecu", options.ecus, "LAYER=ID: the DTCs of layer LAYER become faults of ECU ID")
        ->group(group);
    command.add_option("--ecu-map", options.ecuMap, "CSV file with the header layer,ecu")->group(group);
    command
        .add_option("--raw-format", options.rawFormat,
                    "How TROUBLE-CODE becomes the raw code: hex (the default) or decimal")
        ->check(CLI::IsMember({"hex", "decimal"}))
        ->group(group);
    command.add_option("--help-sdg", options.helpSdg, "SDG (caption or semantic) whose SD texts are the help text")
        ->group(group);
    command
        .add_option("--position-sdg", options.positionSdg, "SDG (caption or semantic) whose SD texts are the position")
        ->group(group);
    command.add_option("--level-as", options.levelAs, "Store the DTC's LEVEL as its type or its status")
        ->check(CLI::IsMember({"type", "status"}))
        ->group(group);
    command
        .add_flag("--without-missing-parents", options.withoutMissingParents,
                  "Import a layer whose parent is in none of the files given, without the parent's DTCs")
        ->group(group);
}

void setUpOdx(CLI::App& command, OdxListOptions& options) {
    command.require_subcommand(1);
    CLI::App* list = command.add_subcommand(
        "list", "Print the diagnostic layers of ODX and PDX files, read as one set, and their DTCs");
    list->add_option("FILE", options.files, "ODX files and PDX archives")->required();
}

bool isOdxFile(const std::string& path) {
    const FileKind kind = kindOf(path);
    return kind != FileKind::Folder && kind != FileKind::Other;
}

namespace {

// How a layer's missing parents are marked: the PARENT-REFs (ID, and
// document when named) that name no layer, or the parent through which it lacks some.
std::string missingMark(const OdxModel& model, const OdxLayer& layer) {
    std::string mark;
    for (const OdxParent* parent : model.missingParentsOf(layer)) {
        mark += mark.empty() ? "" : ", ";
        mark += printable(shownRef(parent->ref));
    }
    const OdxLayer* through = model.incompleteParentOf(layer);
    if (mark.empty() && through != nullptr) {
        mark = "through " + printable(through->shortName);
    }
    return mark;
}

}  // namespace

int runOdxList(const OdxListOptions& options, std::ostream& out) {
    const std::string name = setName(options.files);
    const auto rows = reading(name, [&options] {
        const OdxModel model = load(options.files);
        std::vector<std::vector<std::string>> listed = {{"LAYER", "KIND", "DTCS"}};
        std::vector<std::string> marks;
        std::vector<std::string> messages;
        for (const OdxLayer& layer : model.layers()) {
            listed.push_back({printable(layer.shortName), layer.kind, std::to_string(model.dtcCountOf(layer))});
            marks.push_back(missingMark(model, layer));
            for (const OdxParent* parent : model.missingParentsOf(layer)) {
                messages.push_back(model.missingMessage({&layer, parent}));
            }
        }
        // A column only when some parent is missing, so that a complete set lists as ever.
        if (!messages.empty()) {
            listed.front().push_back("MISSING-PARENTS");
            for (std::size_t i = 0; i < marks.size(); ++i) {
                listed[i + 1].push_back(marks[i]);
            }
        }
        warn(messages);
        return listed;
    });
    printRows(out, rows);
    return kExitOk;
}

std::string odxOnlyOption(const OdxImportOptions& options) {
    const std::pair<bool, const char*> given[] = {
        {!options.ecus.empty(), "--ecu"},
        {!options.ecuMap.empty(), "--ecu-map"},
        {!options.rawFormat.empty(), "--raw-format"},
        {!options.helpSdg.empty(), "--help-sdg"},
        {!options.positionSdg.empty(), "--position-sdg"},
        {!options.levelAs.empty(), "--level-as"},
        {options.withoutMissingParents, "--without-missing-parents"},
    };
    for (const auto& [isGiven, name] : given) {
        if (isGiven) {
            return name;
        }
    }
    return "";
}

std::unique_ptr<FaultSource> openOdxSource(const std::vector<std::string>& paths, const OdxImportOptions& options) {
    const std::map<std::string, long> ecus = ecuMapping(options);
    OdxRowSettings settings;
    settings.decimalRaw = options.rawFormat == "decimal";
    settings.helpSdg = options.helpSdg;
    settings.positionSdg = options.positionSdg;
    settings.levelAs = options.levelAs;
    settings.withoutMissingParents = options.withoutMissingParents;
    const std::string name = setName(paths);
    return reading(name, [&]() -> std::unique_ptr<FaultSource> {
        OdxModel model = load(paths);
        if (ecus.empty()) {
            throw Failure(kExitUsage, name +
                                          ": say which layer becomes which ECU with --ecu LAYER=ID or "
                                          "--ecu-map; the layers are " +
                                          model.layerNames());
        }
        auto source = std::make_unique<OdxSource>(name, std::move(model),
                                                  std::vector<std::pair<std::string, long>>(ecus.begin(), ecus.end()),
                                                  std::move(settings));
        warn(source->warnings());
        return source;
    });
}

}  // namespace qeltcli
