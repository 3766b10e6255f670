// The ODX entry points of a build without libxml2 and libzip (the Windows
// cross build): files are CSV, and odx list says what is missing.
#include <CLI/CLI.hpp>

#include "Failure.h"
#include "FaultSource.h"
#include "OdxCommand.h"

namespace qeltcli {

void addOdxImportOptions(CLI::App& /*command*/, OdxImportOptions& /*options*/) {}

void setUpOdx(CLI::App& command, OdxListOptions& options) {
    command.require_subcommand(1);
    command.add_subcommand("list", "Not in this build")->add_option("FILE", options.files);
}

bool isOdxFile(const std::string& /*path*/) { return false; }

std::string odxOnlyOption(const OdxImportOptions& /*options*/) { return ""; }

std::unique_ptr<FaultSource> openOdxSource(const std::vector<std::string>& /*paths*/,
                                           const OdxImportOptions& /*options*/) {
    throw Failure(kExitUsage, "this qelt is built without ODX support");
}

int runOdxList(const OdxListOptions& /*options*/, std::ostream& /*out*/) {
    throw Failure(kExitUsage, "this qelt is built without ODX support");
}

}  // namespace qeltcli
