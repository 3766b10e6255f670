#include "Commands.h"
#include "Credentials.h"
#include "Failure.h"
#include "FaultWriter.h"

namespace qeltcli {

int runInit(const DatabaseOptions& options) {
    createFaultDatabase(options.name, readCredentials(options.user, options.passwordFile));
    return kExitOk;
}

}  // namespace qeltcli
