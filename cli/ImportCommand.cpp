#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Commands.h"
#include "Credentials.h"
#include "CsvReader.h"
#include "Engine.h"
#include "Failure.h"
#include "FaultCsv.h"
#include "FaultWriter.h"
#include "Lookup.h"
#include "Writers.h"

namespace qeltcli {

namespace {

// What makes two rows the same fault. No field holds a NUL byte.
std::string faultKey(const FaultRow& row) {
    std::string key = std::to_string(row.ecu);
    key += '\0';
    key += row.methodCode;
    key += '\0';
    key += row.rawCode;
    return key;
}

constexpr const char* kAllowHint = " (--allow-duplicates imports it all the same)";

}  // namespace

int runImport(const ImportOptions& options, std::ostream& out) {
    if (isOdxFile(options.csvFile)) {
        return runOdxImport(options, out);
    }
    const std::string& file = options.csvFile;
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        throw Failure(kExitFailed, file + " is a folder, not a CSV file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw Failure(kExitFailed, "cannot read " + file + ": " + std::strerror(errno));
    }
    const std::unique_ptr<Engine> engine = engineFor(options.database.name);
    const std::unique_ptr<FaultWriter> writer =
        openWriter(*engine, readCredentials(options.database.user, options.database.passwordFile));

    CsvReader reader(in, file);
    CsvRecord record;
    if (!reader.next(record)) {
        throw Failure(kExitFailed, file + ": no header row");
    }
    const FaultCsv columns(record, file, CodeLimits{longestCode(Interface::CApi), longestCode(Interface::Raw)});
    writer->begin();
    // The line of each row added, and of the first row of each fault.
    std::vector<long> lines;
    std::unordered_map<std::string, long> firstLines;
    long count = 0;
    // Any Failure from here on leaves the transaction to the writer's rollback.
    while (reader.next(record)) {
        const FaultRow row = columns.row(record);
        const long line = record.line();
        if (!options.allowDuplicates) {
            const auto [first, isNew] = firstLines.emplace(faultKey(row), line);
            if (!isNew) {
                throw Failure(kExitFailed, file + ": line " + std::to_string(line) +
                                               ": the same ECU, method code and raw code as line " +
                                               std::to_string(first->second) + kAllowHint);
            }
            lines.push_back(line);
        }
        try {
            writer->add(row);
        } catch (const Failure& e) {
            throw Failure(e.status(), file + ": line " + std::to_string(line) + ": " + e.what());
        }
        ++count;
    }
    if (!options.allowDuplicates) {
        if (const std::optional<std::size_t> twin = writer->firstAlreadyStored()) {
            throw Failure(kExitFailed, file + ": line " + std::to_string(lines.at(*twin)) +
                                           ": the same ECU, method code and raw code as a fault already in " +
                                           engine->shown() + kAllowHint);
        }
    }
    writer->commit();
    out << count << " faults imported into " << engine->shown() << '\n';
    return kExitOk;
}

}  // namespace qeltcli
