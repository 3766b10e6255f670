#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Commands.h"
#include "Credentials.h"
#include "CsvReader.h"
#include "Engine.h"
#include "Failure.h"
#include "FaultCsv.h"
#include "FaultWriter.h"
#include "Lookup.h"

namespace qeltcli {

int runImport(const ImportOptions& options, std::ostream& out) {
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
        engine->openWriter(readCredentials(options.database.user, options.database.passwordFile));

    CsvReader reader(in, file);
    CsvRecord record;
    if (!reader.next(record)) {
        throw Failure(kExitFailed, file + ": no header row");
    }
    const FaultCsv columns(record, file, CodeLimits{longestCode(Interface::CApi), longestCode(Interface::Raw)});
    writer->begin();
    long count = 0;
    // Any Failure from here on leaves the transaction to the writer's rollback.
    while (reader.next(record)) {
        const FaultRow row = columns.row(record);
        try {
            writer->add(row);
        } catch (const Failure& e) {
            throw Failure(e.status(), file + ": line " + std::to_string(record.line()) + ": " + e.what());
        }
        ++count;
    }
    writer->commit();
    out << count << " faults imported into " << engine->shown() << '\n';
    return kExitOk;
}

}  // namespace qeltcli
