#include "Commands.h"
#include "Credentials.h"
#include "Engine.h"
#include "Failure.h"

namespace qeltcli {

int runInit(const DatabaseOptions& options) {
    engineFor(options.name)->create(readCredentials(options.user, options.passwordFile));
    return kExitOk;
}

}  // namespace qeltcli
