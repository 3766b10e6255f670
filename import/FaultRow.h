#ifndef QELTIMPORT_FAULTROW_H
#define QELTIMPORT_FAULTROW_H

#include <string>

namespace qeltcli {

// One fault of an import, linked to one ECU. Empty texts stand for no value.
struct FaultRow {
    long ecu = 0;
    std::string methodCode;
    std::string rawCode;
    std::string label;
    long type = 0;
    long status = 0;
    std::string position;
    std::string help;
};

}  // namespace qeltcli

#endif
