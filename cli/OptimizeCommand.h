#ifndef QELTCLI_OPTIMIZECOMMAND_H
#define QELTCLI_OPTIMIZECOMMAND_H

#include <string>

namespace CLI {
class App;
}

namespace qeltcli {

// qelt optimize DATABASE: brings an SQLite fault file made elsewhere, or by
// an older qelt, to the layout and statistics that init and import make, in
// one transaction: a file holds the old layout or the new one, never a mix.
// refusedPassword: --password exists only to be refused, as for the other subcommands.
void setUpOptimize(CLI::App& command, std::string& database, std::string& refusedPassword);
int runOptimize(const std::string& database);

}  // namespace qeltcli

#endif
