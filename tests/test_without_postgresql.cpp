// A build without the PostgreSQL backend: a server name never connects, and
// is never read as the path of an SQLite file.
#include <gtest/gtest.h>

#include <filesystem>

#include "CDataBase.h"
#include "CTable.h"
#include "Fixture.h"

TEST(WithoutPostgresql, ServerNamesNeverConnect) {
    qelttest::TempDir dir;
    // The files that the names would reach as relative paths.
    for (const char* folder : {"postgresql:/host", "postgres:/host"}) {
        std::filesystem::create_directories(dir.file(folder));
        qelttest::createFaultDb(dir.file(folder) + "/faults", {});
    }
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    CDataBase path("postgresql:/host/faults", "", "STANDARD");
    EXPECT_TRUE(path.Connect("", "", nullptr)) << "the file is there";
    for (const char* name : {"postgresql://host/faults", "postgres://host/faults"}) {
        CDataBase db(name, "", "STANDARD");
        EXPECT_FALSE(db.Connect("", "", nullptr)) << name;
        CTable table(db, "");
        EXPECT_FALSE(table.ExecQuery("SELECT 1")) << name;
        EXPECT_TRUE(db.Disconnect()) << name;
    }
    std::filesystem::current_path(before);
}
