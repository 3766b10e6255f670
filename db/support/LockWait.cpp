/*
 * Builds SQL that replaces a lock_timeout of 0, no limit, for the whole session.
 */
#include "LockWait.h"

namespace qeltdb {

std::string pgLockWaitDefault() {
    return "CASE current_setting('lock_timeout') WHEN '0' THEN set_config('lock_timeout', '" +
           std::to_string(kLockWaitMs) + "ms', false) END";
}

}  // namespace qeltdb
