#ifndef QELTCLI_ODXCOMMAND_H
#define QELTCLI_ODXCOMMAND_H

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qeltcli {

struct ImportOptions;

// How an ODX file's layers and DTCs become faults.
struct OdxImportOptions {
    // LAYER=ID, each a layer short name and the ECU id it becomes.
    std::vector<std::string> ecus;
    // A CSV file with the header layer,ecu.
    std::string ecuMap;
    std::string rawFormat = "hex";
    // An SDG, by caption short name or semantic (SI), whose SD texts fill the help or position.
    std::string helpSdg;
    std::string positionSdg;
    // "type" or "status": which field the DTC's LEVEL fills.
    std::string levelAs;
};

struct OdxListOptions {
    std::string file;
};

void addOdxImportOptions(CLI::App& command, OdxImportOptions& options);
void setUpOdx(CLI::App& command, OdxListOptions& options);

// An XML document or a zip archive, known by its first bytes: read as ODX or PDX.
bool isOdxFile(const std::string& path);
int runOdxImport(const ImportOptions& options, std::ostream& out);
int runOdxList(const OdxListOptions& options, std::ostream& out);

}  // namespace qeltcli

#endif
