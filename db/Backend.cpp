/*
 * Chooses the engine by the form of the name; a null name counts as empty and goes to SQLite.
 */
#include "Backend.h"

#include "DatabaseName.h"
#include "SqliteBackend.h"

namespace qeltdb {

std::unique_ptr<Backend> makeBackend(const char* name) {
    const char* text = name != nullptr ? name : "";
    if (isServerName(text)) {
        return makeServerBackend(text);
    }
    return std::make_unique<SqliteBackend>(text);
}

}  // namespace qeltdb
