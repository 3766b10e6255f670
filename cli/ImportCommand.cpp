#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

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

// The files as a message lists them: "a.csv and b.csv", "a, b and c".
std::string listed(const std::vector<std::string>& files) {
    std::string out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += i == 0 ? "" : (i + 1 == files.size() ? " and " : ", ");
        out += files[i];
    }
    return out;
}

// The source for the files: ODX and PDX by their first bytes, read as one
// set, otherwise one CSV file. An option of the other kind of file is a
// usage error, never ignored; so is a CSV file among others.
std::unique_ptr<FaultSource> openSource(const ImportOptions& options) {
    std::vector<std::string> csv;
    std::vector<std::string> odx;
    for (const std::string& file : options.files) {
        // What is no file at all is said so before any file is taken for CSV or ODX.
        std::error_code ignored;
        if (std::filesystem::is_directory(file, ignored)) {
            throw Failure(kExitFailed, file + " is a folder, not a CSV, ODX or PDX file");
        }
        if (!std::filesystem::exists(file, ignored)) {
            throw Failure(kExitFailed, "cannot read " + file + ": " + std::strerror(ENOENT));
        }
        (isOdxFile(file) ? odx : csv).push_back(file);
    }
    if (!csv.empty() && csv.size() < options.files.size()) {
        throw Failure(kExitUsage, listed(csv) + (csv.size() == 1 ? " is" : " are") + " read as CSV and " + listed(odx) +
                                      " as ODX: a CSV file is imported on its own, ODX and PDX files together");
    }
    if (csv.size() > 1) {
        throw Failure(kExitUsage, listed(csv) +
                                      " are read as CSV: one CSV file is imported at a time (only ODX and PDX files "
                                      "are read together)");
    }
    if (csv.empty()) {
        const char* csvOnly = !options.delimiter.empty()  ? "--delimiter"
                              : !options.encoding.empty() ? "--encoding"
                                                          : "";
        if (*csvOnly != '\0') {
            throw Failure(kExitUsage,
                          std::string(csvOnly) + " is for CSV files; " + listed(odx) +
                              (odx.size() == 1 ? " is an ODX file or PDX archive" : " are ODX files or PDX archives"));
        }
        return openOdxSource(odx, options.odx);
    }
    const std::string& file = csv.front();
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
