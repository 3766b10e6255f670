#include "DatabaseName.h"

namespace qeltdb {

bool isServerName(std::string_view name) {
    return name.rfind("postgresql://", 0) == 0 || name.rfind("postgres://", 0) == 0;
}

}  // namespace qeltdb
