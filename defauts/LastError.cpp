/*
 * Keeps one message per thread and pairs each change to it with the bool to return, so a caller
 * records an outcome and returns it in one expression.
 */
#include "LastError.h"

#include <new>

#include "ThreadMessage.h"

namespace qeltdefauts {

namespace {

thread_local qeltdb::ThreadMessage t_lastError;

}  // namespace

const char* lastError() noexcept { return t_lastError.c_str(); }

bool failWith(const std::string& message) noexcept {
    t_lastError.set(message);
    return false;
}

bool succeed() noexcept {
    t_lastError.clear();
    return true;
}

bool failWithCurrentException() noexcept {
    try {
        // Rethrows the exception being handled to sort it by type; with none being handled, this
        // ends the process.
        throw;
    } catch (const std::bad_alloc&) {
        return failWith(kOutOfMemory);
    } catch (...) {
        return failWith("an unexpected failure inside the library");
    }
}

}  // namespace qeltdefauts
