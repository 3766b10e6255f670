// qelt: looks fault codes up through the library, and makes SQLite fault databases.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "Commands.h"
#include "Credentials.h"
#include "Failure.h"

namespace {

using qeltcli::DatabaseOptions;

// The account options. --password exists only to refuse it without echoing its value.
void addAccount(CLI::App& command, DatabaseOptions& options, std::string& refusedPassword) {
    command.add_option("--user", options.user, "User name for a database server")->envname("QELT_USER");
    command.add_option(
        "--password-file", options.passwordFile,
        std::string("File whose first line is the password; without it $") + qeltcli::kPasswordVariable + " is used");
    command.add_option("--password", refusedPassword)->expected(0, 1)->group("");
}

int run(int argc, char** argv) {
    CLI::App app("Looks ECU fault codes up in a fault database, and makes SQLite fault databases.", "qelt");
    app.set_version_flag("--version", QELT_VERSION);
    // The same syntax everywhere: on Windows a path such as /data/faults.db is a path, not an option.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    std::string refusedPassword;

    qeltcli::LookupOptions lookup;
    CLI::App* lookupCommand = app.add_subcommand("lookup", "Look fault codes up for one ECU");
    lookupCommand
        ->add_option("--db", lookup.database.name, "Fault database: an SQLite file path or a postgresql:// URI")
        ->required();
    lookupCommand->add_option("--ecu", lookup.ecu, "ECU id in the database")->required();
    CLI::Option* raw = lookupCommand->add_flag("--raw", lookup.raw, "Codes are raw ECU codes (through InfosDefauts)");
    lookupCommand->add_flag("--classes", lookup.classes, "Look method codes up through InfosDefauts, with help texts")
        ->excludes(raw);
    lookupCommand->add_flag("--json", lookup.json, "Print a JSON array instead of a table");
    lookupCommand->add_option("CODE", lookup.codes, "Fault codes (default: one per line from standard input)");
    addAccount(*lookupCommand, lookup.database, refusedPassword);

    DatabaseOptions init;
    CLI::App* initCommand = app.add_subcommand(
        "init", "Create a new, empty fault database: an SQLite file, or the tables in a PostgreSQL database");
    initCommand
        ->add_option("DATABASE", init.name,
                     "SQLite file to create (an existing file is never replaced), or postgresql:// URI of a database "
                     "without fault tables")
        ->required();
    addAccount(*initCommand, init, refusedPassword);

    qeltcli::ImportOptions import;
    CLI::App* importCommand =
        app.add_subcommand("import", "Add the faults of a CSV file to a fault database, all or none");
    importCommand->add_option("DATABASE", import.database.name, "Fault database made by init")->required();
    importCommand
        ->add_option("FILE", import.csvFile,
                     "CSV with the header ecu,method_code,raw_code,label,type,status,position,help "
                     "in any order")
        ->required();
    addAccount(*importCommand, import.database, refusedPassword);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::cerr << "qelt: " << e.what() << " (see qelt --help)\n";
        return qeltcli::kExitUsage;
    }
    try {
        if (app.get_subcommands().front()->count("--password") > 0) {
            throw qeltcli::Failure(qeltcli::kExitUsage,
                                   std::string("a password is never taken from the command line: set ") +
                                       qeltcli::kPasswordVariable + " or use --password-file");
        }
        if (lookupCommand->parsed()) {
            return qeltcli::runLookup(lookup, std::cin, std::cout);
        }
        if (initCommand->parsed()) {
            return qeltcli::runInit(init);
        }
        return qeltcli::runImport(import, std::cout);
    } catch (const qeltcli::Failure& e) {
        std::cerr << "qelt: " << e.what() << '\n';
        return e.status();
    } catch (const std::exception& e) {
        std::cerr << "qelt: " << e.what() << '\n';
        return qeltcli::kExitFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        std::fputs("qelt: unexpected failure\n", stderr);
        return qeltcli::kExitFailed;
    }
}
