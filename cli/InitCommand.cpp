/*
 * Creates the fault database through the engine that fits its name, returning kExitOk only when
 * nothing throws.
 */
#include "Commands.h"
#include "Credentials.h"
#include "Engine.h"
#include "Failure.h"
#include "Writers.h"

namespace qeltcli {

int runInit(const DatabaseOptions& options) {
    createDatabase(*engineFor(options.name), readCredentials(options.user, options.passwordFile));
    return kExitOk;
}

}  // namespace qeltcli
