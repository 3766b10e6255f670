#include "LastError.h"

#include <new>

namespace qeltdefauts {

namespace {

thread_local std::string t_lastError;

}  // namespace

const std::string& lastError() noexcept { return t_lastError; }

bool failWith(const std::string& message) noexcept {
    try {
        t_lastError = message;
    } catch (...) {
        // No memory for the message: the false result stands without it.
        t_lastError.clear();
    }
    return false;
}

bool succeed() noexcept {
    // Its memory too: a message kept for a thread is not held after a call that worked.
    std::string().swap(t_lastError);
    return true;
}

bool failWithCurrentException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return failWith(kOutOfMemory);
    } catch (...) {
        return failWith("an unexpected failure inside the library");
    }
}

}  // namespace qeltdefauts
