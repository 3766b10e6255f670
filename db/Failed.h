#ifndef QELTDB_FAILED_H
#define QELTDB_FAILED_H

#include <string>

namespace qeltdb {

// What the layer's calls record for lastFailure, on the calling thread:
// failed keeps message and returns false, succeeded clears it and returns true.
bool failed(const std::string& message) noexcept;
bool succeeded() noexcept;

// The message for a failure that an exception stopped (exhausted memory: the
// layer throws nothing else).
inline constexpr const char* kOutOfMemory = "out of memory";

}  // namespace qeltdb

#endif
