#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "Credentials.h"
#include "CsvSource.h"
#include "Engine.h"
#include "Failure.h"
#include "FaultWriter.h"
#include "ImportPipeline.h"
#include "Interruption.h"
#include "Progress.h"
#include "Writers.h"

namespace qeltcli {

namespace {

// The source for the file: ODX and PDX by their first bytes, otherwise CSV.
// An option of the other kind of file is a usage error, never ignored.
std::unique_ptr<FaultSource> openSource(const ImportOptions& options) {
    const std::string& file = options.csvFile;
    if (isOdxFile(file)) {
        const char* csvOnly = !options.delimiter.empty()  ? "--delimiter"
                              : !options.encoding.empty() ? "--encoding"
                                                          : "";
        if (*csvOnly != '\0') {
            throw Failure(kExitUsage,
                          std::string(csvOnly) + " is for CSV files; " + file + " is an ODX file or PDX archive");
        }
        return openOdxSource(file, options.odx);
    }
    const std::string odxOnly = odxOnlyOption(options.odx);
    if (!odxOnly.empty()) {
        throw Failure(kExitUsage, odxOnly + " is for ODX and PDX files; " + file + " is read as a CSV file");
    }
    CsvSettings settings;
    if (!options.delimiter.empty()) {
        settings.delimiter = delimiterFrom(options.delimiter);
    }
    settings.encoding = options.encoding;
    return std::make_unique<CsvSource>(file, settings);
}

}  // namespace

void addImportOptions(CLI::App& command, ImportOptions& options) {
    const char* csv = "CSV files";
    command
        .add_option("--delimiter", options.delimiter,
                    "Field separator: \",\", \";\" or tab (default: the first of them on the header line)")
        ->group(csv);
    command
        .add_option("--encoding", options.encoding,
                    "The file's encoding when it is not UTF-8 (ISO-8859-1, WINDOWS-1252, ...), converted through iconv")
        ->group(csv);
    CLI::Option* progress =
        command.add_flag("--progress", options.progress, "Write the progress as plain lines on standard error");
    command.add_flag("--quiet", options.quiet, "Show no progress, even on a terminal")->excludes(progress);
}

int runImport(const ImportOptions& options, std::ostream& out) {
    // From here on a signal ends the import, not the process: nothing is written.
    const InterruptionGuard interruption;
    try {
        const std::unique_ptr<FaultSource> source = openSource(options);
        const std::unique_ptr<Engine> engine = engineFor(options.database.name);
        const std::unique_ptr<FaultWriter> writer =
            openWriter(*engine, readCredentials(options.database.user, options.database.passwordFile));
        Progress progress(progressStyle(options.progress, options.quiet, errorIsTerminal()), std::cerr);
        const long count =
            importFaults(*source, *writer, engine->shown(), ImportRules{options.allowDuplicates}, progress, std::cerr);
        out << count << " faults imported into " << engine->shown() << '\n';
        return kExitOk;
    } catch (const std::exception&) {
        // A signal also cuts a read short: the interruption is what happened.
        throwIfInterrupted();
        throw;
    }
}

}  // namespace qeltcli
