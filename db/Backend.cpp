#include "Backend.h"

#include <string>

#include "SqliteBackend.h"

namespace qeltdb {

std::unique_ptr<Backend> makeBackend(const char* name) {
    return std::make_unique<SqliteBackend>(name != nullptr ? name : "");
}

}  // namespace qeltdb
