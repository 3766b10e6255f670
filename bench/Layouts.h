#ifndef QELT_BENCH_LAYOUTS_H
#define QELT_BENCH_LAYOUTS_H

#include <string>
#include <vector>

namespace qeltbench {

// One copy of the catalogue's rows in one layout, for the floor over layouts.
struct Layout {
    std::string name;
    std::string path;
};

// The database as imported, and copies of the same rows in the shared layout
// (each distinct fault once) with the link table keyed (ECUID, FAUID), with
// both keys, and each of the three with statistics gathered by ANALYZE:
// files beside database.
std::vector<Layout> makeLayouts(const std::string& database);

// The copy that holds the rows as the shared layout (each distinct fault
// once, linked to each ECU), packed and without statistics: what the size
// of the imported file is judged by.
inline constexpr const char* kSharedLayout = "ecu key";

// The layout of that name among layouts.
const Layout& layoutNamed(const std::vector<Layout>& layouts, const std::string& name);

}  // namespace qeltbench

#endif
