// qelt: looks fault codes up through the library, and makes SQLite fault databases.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>

#include "CheckedOutput.h"
#include "Commands.h"
#include "Credentials.h"
#include "Failure.h"
#include "OptimizeCommand.h"
#include "Report.h"

namespace {

using qeltcli::DatabaseOptions;

// What the command line fills in; each subcommand reads its own part.
struct Options {
    qeltcli::LookupOptions lookup;
    DatabaseOptions init;
    qeltcli::ImportOptions import;
    qeltcli::OdxListOptions odx;
    std::string optimize;
    // --password exists only to refuse it without echoing its value.
    std::string refusedPassword;
};

// The account options.
void addAccount(CLI::App& command, DatabaseOptions& database, std::string& refusedPassword) {
    command.add_option("--user", database.user, "User name for a database server")->envname("QELT_USER");
    command.add_option(
        "--password-file", database.passwordFile,
        std::string("File whose first line is the password; without it $") + qeltcli::kPasswordVariable + " is used");
    // Taking zero or one value lets a bare --password parse as well, so that it too reaches the
    // refusal in run. The empty group keeps the option out of the help.
    command.add_option("--password", refusedPassword)->expected(0, 1)->group("");
}

void setUpLookup(CLI::App& command, Options& options) {
    qeltcli::LookupOptions& lookup = options.lookup;
    command.add_option("--db", lookup.database.name, "Fault database: an SQLite file path or a postgresql:// URI")
        ->required();
    command.add_option("--ecu", lookup.ecu, "ECU id in the database")->required();
    CLI::Option* raw =
        command.add_flag("--raw", lookup.raw,
                         "The codes are raw codes as the ECU reports them (the raw_code column), not method codes; "
                         "help texts are shown too");
    // CLI11 makes an exclusion mutual, so --raw needs no matching call to refuse --classes.
    CLI::Option* classes =
        command.add_flag("--classes", lookup.classes, "Also show each fault's help text and position")->excludes(raw);
    command.add_flag("--json", lookup.json, "Print a JSON array instead of a table");
    CLI::Option* codes =
        command.add_option("CODE", lookup.codes, "Fault codes (default: one per line from standard input)");
    CLI::Option* uds = command.add_option("--uds-response", lookup.udsResponse,
                                          "Look up the DTCs of a ReadDTCInformation response, in hex (59 02 FF ...)");
    // Declared after the other sources of codes so that it can exclude them all at once. A
    // response brings its own raw codes, so it goes with neither CODE arguments nor the flags that
    // say how to read or show them.
    command
        .add_option("--obd-response", lookup.obdResponse, "Look up the DTCs of an OBD mode 03/07/0A response, in hex")
        ->excludes(uds, codes, raw, classes);
    // The exclusion between the two response options is already set above, from the OBD side.
    uds->excludes(codes, raw, classes);
    addAccount(command, lookup.database, options.refusedPassword);
}

// Binds the command to the standard streams. What it writes to std::cout passes the CheckedOutput
// that main holds around run.
int runLookup(const Options& options) { return qeltcli::runLookup(options.lookup, std::cin, std::cout); }

void setUpInit(CLI::App& command, Options& options) {
    command
        .add_option("DATABASE", options.init.name,
                    "SQLite file to create (an existing file is never replaced), or postgresql:// URI of a database "
                    "without fault tables")
        ->required();
    addAccount(command, options.init, options.refusedPassword);
}

int runInit(const Options& options) { return qeltcli::runInit(options.init); }

void setUpImport(CLI::App& command, Options& options) {
    qeltcli::ImportOptions& import = options.import;
    command.add_option("DATABASE", import.database.name, "Fault database made by init")->required();
    command
        .add_option("FILE", import.files,
                    "CSV file whose header line names its columns (ecu, method_code, raw_code, label, type, status, "
                    "position, help), or ODX files and PDX archives, read as one set")
        ->required();
    command.add_flag("--allow-duplicates", import.allowDuplicates,
                     "Also import a row whose ECU, method code and raw code an earlier row or the database has");
    addAccount(command, import.database, options.refusedPassword);
    qeltcli::addImportOptions(command, import);
    qeltcli::addOdxImportOptions(command, import.odx);
}

int runImport(const Options& options) { return qeltcli::runImport(options.import, std::cout); }

// Every subcommand, in the order the help lists them. Only a subcommand that
// the command line named runs: none is the one that runs by default.
struct Subcommand {
    // The word on the command line that selects this entry.
    const char* name;
    const char* description;
    // Called for every entry before parsing, to declare options that write into the shared
    // Options.
    void (*setUp)(CLI::App& command, Options& options);
    // Called after parsing for the chosen entry alone; what it returns is the exit status, unless
    // writing the output fails.
    int (*run)(const Options& options);
};

// A new subcommand needs only an entry here: run declares, finds and starts them all from this
// table. The lambdas capture nothing, which lets them convert to the plain function pointers, and
// they adapt functions whose parameters differ from those of setUp and run.
constexpr Subcommand kSubcommands[] = {
    {"lookup", "Look fault codes up for one ECU", setUpLookup, runLookup},
    {"init", "Create a new, empty fault database: an SQLite file, or the tables in a PostgreSQL database", setUpInit,
     runInit},
    {"import", "Add the faults of a CSV file, or of ODX and PDX files, to a fault database, all or none", setUpImport,
     runImport},
    {"odx", "Show what ODX files and PDX archives hold",
     [](CLI::App& command, Options& options) { qeltcli::setUpOdx(command, options.odx); },
     [](const Options& options) { return qeltcli::runOdxList(options.odx, std::cout); }},
    {"optimize", "Reorganise an SQLite fault file made by another program for fast lookups, in place, all or nothing",
     [](CLI::App& command, Options& options) {
         qeltcli::setUpOptimize(command, options.optimize, options.refusedPassword);
     },
     [](const Options& options) { return qeltcli::runOptimize(options.optimize); }},
};

// Declares all subcommands, parses, then runs the chosen one. Errors become one line on standard
// error and an exit status; an exception thrown while the options are being declared passes on to
// main.
int run(int argc, char** argv) {
    CLI::App app("Looks ECU fault codes up in a fault database, and makes SQLite fault databases.", "qelt");
    app.set_version_flag("--version", QELT_VERSION);
    // The same syntax everywhere: on Windows a path such as /data/faults.db is a path, not an option.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    // CLI11 keeps references to these fields and fills them during parse, so the object must stay
    // in place from setUp until the command has run.
    Options options;
    std::vector<std::pair<const Subcommand*, CLI::App*>> commands;
    // The reference matters: the address stored below must be that of the table entry, not of a
    // copy that ends with each turn of the loop.
    for (const Subcommand& subcommand : kSubcommands) {
        CLI::App* command = app.add_subcommand(subcommand.name, subcommand.description);
        subcommand.setUp(*command, options);
        commands.emplace_back(&subcommand, command);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as exceptions too, with exit code 0. Its exit
        // function prints their text and returns that 0.
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        // Real parse errors all end with status 2, in place of the various numbers CLI11 gives
        // them.
        std::cerr << "qelt: " << qeltcli::shownMessage(e.what()) << " (see qelt --help)\n";
        return qeltcli::kExitUsage;
    }
    const auto chosen =
        std::find_if(commands.begin(), commands.end(), [](const auto& command) { return command.second->parsed(); });
    // Without this test, the end iterator would be dereferenced below.
    if (chosen == commands.end()) {
        std::cerr << "qelt: no subcommand to run (see qelt --help)\n";
        return qeltcli::kExitUsage;
    }
    try {
        // Looked up without throwing because a subcommand need not have the option; the result is
        // then null. The refusal comes before the command runs, so nothing has been read or
        // changed by then.
        const CLI::Option* password = chosen->second->get_option_no_throw("--password");
        if (password != nullptr && password->count() > 0) {
            throw qeltcli::Failure(qeltcli::kExitUsage,
                                   std::string("a password is never taken from the command line: set ") +
                                       qeltcli::kPasswordVariable + " or use --password-file");
        }
        // The handlers below go from the special to the general: Failure is itself a
        // std::exception, and caught as one it would lose its status, so that a usage error would
        // end with 1 instead of 2.
        return chosen->first->run(options);
    } catch (const qeltcli::Failure& e) {
        std::cerr << "qelt: " << qeltcli::shownMessage(e.what()) << '\n';
        return e.status();
    } catch (const std::exception& e) {
        std::cerr << "qelt: " << qeltcli::shownMessage(e.what()) << '\n';
        return qeltcli::kExitFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before anything is written and before a command can open a file.
    qeltcli::holdClosedStandardStreams();
    int status = qeltcli::kExitFailed;
    try {
        // Every command's output, the help and the version alike: a script
        // that reads it learns of a full disk or a closed pipe by the status.
        qeltcli::CheckedOutput output(std::cout, stdout);
        // Runs while output is alive, and finish is called only afterwards, when the command has
        // written all it has to say.
        status = run(argc, argv);
        const std::string error = output.finish();
        if (!error.empty()) {
            std::cerr << "qelt: cannot write the output: " << error << '\n';
            // A write error turns success into failure but leaves an earlier failure as it is: 0
            // becomes 1, while 2 stays 2.
            status = status == qeltcli::kExitOk ? qeltcli::kExitFailed : status;
        }
    } catch (...) {
        // Takes what run lets through, such as an exception that is no std::exception. The C call
        // cannot throw from inside this last handler.
        std::fputs("qelt: unexpected failure\n", stderr);
        return qeltcli::kExitFailed;
    }
    return status;
}
