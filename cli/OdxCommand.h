#ifndef QELTCLI_ODXCOMMAND_H
#define QELTCLI_ODXCOMMAND_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qeltcli {

class FaultSource;

// How an ODX file's layers and DTCs become faults.
struct OdxImportOptions {
    // LAYER=ID, each a layer short name and the ECU id it becomes.
    std::vector<std::string> ecus;
    // A CSV file with the header layer,ecu.
    std::string ecuMap;
    // "hex" or "decimal"; empty for hex.
    std::string rawFormat;
    // An SDG, by caption short name or semantic (SI), whose SD texts fill the help or position.
    std::string helpSdg;
    std::string positionSdg;
    // "type" or "status": which field the DTC's LEVEL fills.
    std::string levelAs;
    // A layer whose parent is missing from the files is imported without the parent's DTCs.
    bool withoutMissingParents = false;
};

struct OdxListOptions {
    // ODX files and PDX archives, read as one set.
    std::vector<std::string> files;
};

void addOdxImportOptions(CLI::App& command, OdxImportOptions& options);
void setUpOdx(CLI::App& command, OdxListOptions& options);

// An XML document or a zip archive, known by its first bytes: read as ODX or PDX.
bool isOdxFile(const std::string& path);
// The first option given that means something only for ODX; empty for none.
std::string odxOnlyOption(const OdxImportOptions& options);
// The rows of the layers that the options map onto ECUs, from the files read as one set.
std::unique_ptr<FaultSource> openOdxSource(const std::vector<std::string>& paths, const OdxImportOptions& options);
int runOdxList(const OdxListOptions& options, std::ostream& out);

}  // namespace qeltcli

#endif
