#include "OdxCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "Commands.h"
#include "Credentials.h"
#include "CsvReader.h"
#include "Engine.h"
#include "Failure.h"
#include "FaultWriter.h"
#include "Integer.h"
#include "OdxModel.h"
#include "PdxArchive.h"
#include "Report.h"
#include "Writers.h"

namespace qeltcli {

namespace {

int readStream(void* context, char* buf, int size) {
    auto* in = static_cast<std::istream*>(context);
    in->read(buf, size);
    return in->bad() ? -1 : static_cast<int>(in->gcount());
}

// The first bytes of the file, or nothing when it cannot be read.
std::string head(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(4096, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool isZip(const std::string& bytes) { return bytes.compare(0, 4, "PK\x03\x04") == 0; }

OdxModel load(const std::string& path) {
    OdxModel model;
    if (isZip(head(path))) {
        readPdx(path, model);
        return model;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(kExitFailed, "cannot read " + path + ": " + std::strerror(errno));
    }
    model.read(path, readStream, &in);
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

// The SD texts of the SDG whose caption or semantic is name; empty when none.
std::string sdgText(const OdxDtc& dtc, const std::string& name) {
    if (name.empty()) {
        return "";
    }
    for (const OdxSdg& sdg : dtc.sdgs) {
        if (sdg.caption == name || sdg.semantic == name) {
            return sdg.text;
        }
    }
    return "";
}

// TROUBLE-CODE is decimal in ODX; the catalogue keys it as the ECU sends it.
std::string rawCode(const OdxDtc& dtc, unsigned bitLength, bool decimal, const std::string& layer) {
    const std::string where =
        "layer " + layer + ", DTC " + dtc.shortName + ": TROUBLE-CODE \"" + dtc.troubleCode + "\"";
    unsigned long long value = 0;
    const char* end = dtc.troubleCode.data() + dtc.troubleCode.size();
    const auto [stop, error] = std::from_chars(dtc.troubleCode.data(), end, value);
    if (dtc.troubleCode.empty() || error != std::errc() || stop != end) {
        throw Failure(kExitFailed, where + " is not a decimal number");
    }
    const unsigned bits = bitLength == 0 ? 24 : bitLength;
    if (bits < 64 && value >> bits != 0) {
        throw Failure(kExitFailed, where + " does not fit the DTC-DOP's " + std::to_string(bits) + " bits");
    }
    if (decimal) {
        return std::to_string(value);
    }
    std::string hex;
    static const char kDigits[] = "0123456789ABCDEF";
    for (unsigned digit = 0; digit < (bits + 3) / 4; ++digit) {
        hex.insert(hex.begin(), kDigits[value & 0xFU]);
        value >>= 4;
    }
    return hex;
}

}  // namespace

void addOdxImportOptions(CLI::App& command, OdxImportOptions& options) {
    const char* group = "ODX and PDX files";
    command.add_option("--ecu", options.ecus, "LAYER=ID: the DTCs of layer LAYER become faults of ECU ID")
        ->group(group);
    command.add_option("--ecu-map", options.ecuMap, "CSV file with the header layer,ecu")->group(group);
    command.add_option("--raw-format", options.rawFormat, "How TROUBLE-CODE becomes the raw code: hex or decimal")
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
}

void setUpOdx(CLI::App& command, OdxListOptions& options) {
    command.require_subcommand(1);
    CLI::App* list = command.add_subcommand("list", "Print the diagnostic layers of an ODX or PDX file and their DTCs");
    list->add_option("FILE", options.file, "ODX file or PDX archive")->required();
}

bool isOdxFile(const std::string& path) {
    // Reading ahead would consume a pipe's input: only files are looked into.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        return false;
    }
    std::string bytes = head(path);
    if (isZip(bytes)) {
        return true;
    }
    // UTF-16 files hold the same letters with zero bytes between.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    // Any XML is read as ODX, so that another XML file is said not to be
    // ODX rather than taken for a CSV file; a CSV header never opens with '<'.
    const std::size_t first = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF\xFE\xFF");
    return first != std::string::npos && bytes[first] == '<';
}

int runOdxList(const OdxListOptions& options, std::ostream& out) {
    const OdxModel model = load(options.file);
    std::vector<std::vector<std::string>> rows = {{"LAYER", "KIND", "DTCS"}};
    for (const OdxLayer& layer : model.layers()) {
        rows.push_back({printable(layer.shortName), layer.kind, std::to_string(model.dtcsOf(layer).size())});
    }
    printRows(out, rows);
    return kExitOk;
}

int runOdxImport(const ImportOptions& options, std::ostream& out) {
    const OdxImportOptions& odx = options.odx;
    const std::map<std::string, long> ecus = ecuMapping(odx);
    const OdxModel model = load(options.csvFile);
    if (ecus.empty()) {
        throw Failure(kExitUsage, options.csvFile +
                                      ": say which layer becomes which ECU with --ecu LAYER=ID or "
                                      "--ecu-map; the layers are " +
                                      model.layerNames());
    }
    std::vector<std::pair<const OdxLayer*, long>> chosen;
    for (const auto& [name, ecu] : ecus) {
        const OdxLayer* layer = model.layer(name);
        if (layer == nullptr) {
            throw Failure(kExitUsage,
                          options.csvFile + " has no layer " + name + "; the layers are " + model.layerNames());
        }
        chosen.emplace_back(layer, ecu);
    }
    const std::unique_ptr<Engine> engine = engineFor(options.database.name);
    const std::unique_ptr<FaultWriter> writer =
        openWriter(*engine, readCredentials(options.database.user, options.database.passwordFile));
    writer->begin();
    long count = 0;
    for (const auto& [layer, ecu] : chosen) {
        for (const LayerDtc& entry : model.dtcsOf(*layer)) {
            const OdxDtc& dtc = *entry.dtc;
            FaultRow row;
            row.ecu = ecu;
            row.methodCode = dtc.display;
            row.rawCode = rawCode(dtc, entry.bitLength, odx.rawFormat == "decimal", layer->shortName);
            row.label = dtc.text;
            row.help = sdgText(dtc, odx.helpSdg);
            row.position = sdgText(dtc, odx.positionSdg);
            const long level = dtc.level.value_or(0);
            if (!odx.levelAs.empty() && (level < -32768 || level > 32767)) {
                throw Failure(kExitFailed, options.csvFile + ": layer " + layer->shortName + ", DTC " + dtc.shortName +
                                               ": LEVEL " + std::to_string(level) + " is not from -32768 to 32767");
            }
            (odx.levelAs == "type" ? row.type : row.status) = odx.levelAs.empty() ? 0 : level;
            try {
                writer->add(row);
            } catch (const Failure& e) {
                throw Failure(e.status(), options.csvFile + ": layer " + layer->shortName + ", DTC " + dtc.shortName +
                                              ": " + e.what());
            }
            ++count;
        }
    }
    writer->commit();
    out << count << " faults imported into " << engine->shown() << '\n';
    return kExitOk;
}

}  // namespace qeltcli
