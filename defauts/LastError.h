#ifndef QELT_LASTERROR_H
#define QELT_LASTERROR_H

#include <string>

// Why the last call of the library on this thread returned false, for
// QELT_LastError: set where the fact is known (the C functions for their
// arguments, the lookup for its passes, the database layer's lastFailure
// for the database), cleared by a call that returns true.
namespace qeltdefauts {

// The message for exhausted memory.
inline constexpr const char* kOutOfMemory = "out of memory";

const char* lastError() noexcept;
// Keeps message and returns false, for the caller to return.
bool failWith(const std::string& message) noexcept;
// Clears the message and returns true.
bool succeed() noexcept;
// Inside a catch: failWith the exception's meaning (exhausted memory, or
// another failure inside the library).
bool failWithCurrentException() noexcept;

}  // namespace qeltdefauts

#endif
