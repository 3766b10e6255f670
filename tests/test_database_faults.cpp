// Fault databases that are missing, broken, locked or pulled away while
// connected: each lookup answers false in bounded time, leaves the slots as
// they were, and a lookup works again once the file is good.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "LockWait.h"
#include "qelt.h"
#include "qelt_sqlite3.h"

using qelttest::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// The lock wait of the SQLite backend, and what a lookup may take beyond it.
constexpr auto kBusyTimeout = std::chrono::milliseconds(qeltdb::kLockWaitMs);
constexpr auto kSlack = std::chrono::milliseconds(4000);

// Enough faults for the tables and indexes to spread over many pages.
std::vector<qelttest::Fault> manyFaults() {
    std::vector<qelttest::Fault> faults;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        faults.push_back({1, "M" + n, "R" + n, "label " + n, 1, 2, "pos " + n, std::string(200, 'h')});
    }
    return faults;
}

S_InfoDefaut slotOf(const char* method) {
    S_InfoDefaut s{};
    std::strncpy(s.codeMethode, method, sizeof s.codeMethode - 1);
    return s;
}

// Other connections that hold a lock on the file until the object goes.
class Lock {
public:
    enum Kind {
        Exclusive,  // a writer holding the file exclusively
        Pending,    // a writer waiting to commit, which keeps new readers out
        Reserved,   // a writer that has not yet tried to commit
    };

    Lock(const std::string& path, Kind kind) : m_path(path) {
        if (kind == Pending) {
            // A reader in the middle of its rows holds the writer back at its commit.
            m_reader = open();
            sqlite3_prepare_v2(m_reader, "SELECT FAUID FROM FAULT", -1, &m_step, nullptr);
            m_ok = sqlite3_step(m_step) == SQLITE_ROW;
            m_writer = open();
            sqlite3_busy_timeout(m_writer, 60000);
            m_commit = std::thread([this] {
                sqlite3_exec(m_writer, "BEGIN IMMEDIATE; UPDATE FAULT SET FAUHELP = 'x'; COMMIT;", nullptr, nullptr,
                             nullptr);
            });
            m_ok = m_ok && waitUntilReadersWait();
        } else {
            m_writer = open();
            const char* sql = kind == Exclusive ? "BEGIN EXCLUSIVE; UPDATE FAULT SET FAUHELP = 'x';"
                                                : "BEGIN IMMEDIATE; UPDATE FAULT SET FAULIB = 'uncommitted';";
            m_ok = sqlite3_exec(m_writer, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        }
    }
    ~Lock() {
        sqlite3_finalize(m_step);
        if (m_commit.joinable()) {
            m_commit.join();
        }
        sqlite3_close(m_reader);
        sqlite3_close(m_writer);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool ok() const { return m_ok; }

private:
    sqlite3* open() const {
        sqlite3* db = nullptr;
        sqlite3_open(m_path.c_str(), &db);
        return db;
    }
    // True once a new reader is refused at once.
    bool waitUntilReadersWait() const {
        sqlite3* probe = open();
        bool refused = false;
        for (int i = 0; i < 500 && !refused; ++i) {
            refused = sqlite3_exec(probe, "SELECT count(*) FROM FAULT", nullptr, nullptr, nullptr) == SQLITE_BUSY;
            if (!refused) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        sqlite3_close(probe);
        return refused;
    }

    std::string m_path;
    sqlite3* m_reader = nullptr;
    sqlite3* m_writer = nullptr;
    sqlite3_stmt* m_step = nullptr;
    std::thread m_commit;
    bool m_ok = false;
};

class DatabaseFaults : public ::testing::Test {
protected:
    void SetUp() override {
        qelttest::createFaultDb(dir.file("good.db"), manyFaults());
        good = qelttest::readFile(dir.file("good.db"));
        slots = {slotOf("M7"), slotOf("M250"), slotOf("unknown")};
    }
    void TearDown() override { QELT_Disconnect(); }

    std::string path() const { return dir.file("f.db"); }
    bool connect() { return QELT_Connect(dir.path().c_str(), "f.db", "", ""); }

    // One lookup of the slots: its result, whether the slots came back as they
    // went in, and whether it answered with the labels of the good database.
    struct Lookup {
        bool result;
        bool untouched;
        bool right;
        Clock::duration took;
    };
    Lookup lookup() {
        std::vector<S_InfoDefaut> s = slots;
        const auto start = Clock::now();
        const bool result = QELT_GetInfosDefauts(1, static_cast<short>(s.size()), s.data());
        const auto took = Clock::now() - start;
        const bool untouched = std::memcmp(s.data(), slots.data(), s.size() * sizeof(S_InfoDefaut)) == 0;
        const bool right = result && std::strcmp(s[0].libelle, "label 7") == 0 &&
                           std::strcmp(s[1].libelle, "label 250") == 0 && s[2].libelle[0] == '\0';
        return {result, untouched, right, took};
    }

    // Puts the good file back and reconnects: the lookup works again.
    bool recovers() {
        qelttest::writeFile(path(), good);
        const bool disconnected = QELT_Disconnect();
        const bool works = connect() && lookup().right;
        return QELT_Disconnect() && disconnected && works;
    }

    TempDir dir;
    std::string good;
    std::vector<S_InfoDefaut> slots;
};

}  // namespace

TEST_F(DatabaseFaults, BrokenFileGivesFalseAndRecovers) {
    const auto corruptFrom = [this](std::size_t offset) {
        std::string bytes = good;
        for (std::size_t i = offset; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 7919) % 251);
        }
        return bytes;
    };
    const std::size_t page = 4096;
    ASSERT_GT(good.size(), 8 * page);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool connects;
    } cases[] = {
        {"missing file", [](const std::string&) {}, false},
        {"empty file", [](const std::string& p) { qelttest::writeFile(p, ""); }, false},
        {"not a database", [](const std::string& p) { qelttest::writeFile(p, std::string(3 * page, 'x')); }, false},
        {"header only", [this](const std::string& p) { qelttest::writeFile(p, good.substr(0, 100)); }, false},
        {"truncated to two pages", [this](const std::string& p) { qelttest::writeFile(p, good.substr(0, 2 * page)); },
         false},
        {"truncated to half", [this](const std::string& p) { qelttest::writeFile(p, good.substr(0, good.size() / 2)); },
         false},
        {"table pages corrupted", [&](const std::string& p) { qelttest::writeFile(p, corruptFrom(page)); }, true},
        {"schema page corrupted",
         [&](const std::string& p) {
             std::string bytes = good;
             bytes.replace(100, page - 100, corruptFrom(100).substr(100, page - 100));
             qelttest::writeFile(p, bytes);
         },
         false},
        {"no fault tables",
         [](const std::string& p) {
             qelttest::execSql(p, "CREATE TABLE other (x INTEGER); INSERT INTO other VALUES (1);");
         },
         true},
        {"fault tables without the columns",
         [](const std::string& p) {
             qelttest::execSql(p,
                               "CREATE TABLE FAULT (FAUID INTEGER, FAUCODEMETHOD TEXT);"
                               "CREATE TABLE I_ECUFAU (ECUID INTEGER, FAUID INTEGER);"
                               "INSERT INTO FAULT VALUES (1, 'M7'); INSERT INTO I_ECUFAU VALUES (1, 1);");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path());
        c.make(path());
        EXPECT_EQ(connect(), c.connects);
        const Lookup broken = lookup();
        EXPECT_FALSE(broken.result);
        EXPECT_TRUE(broken.untouched);
        EXPECT_LT(broken.took, kSlack);

        EXPECT_TRUE(recovers());
    }
}

TEST_F(DatabaseFaults, FileChangedWhileConnected) {
    const std::string other = dir.file("other.db");
    qelttest::execSql(other, "CREATE TABLE other (x INTEGER);");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool answers;  // whether the open connection still answers afterwards
    } cases[] = {
#ifndef _WIN32
        // An unlinked or renamed-over file stays readable through the open
        // connection, which answers from the file it opened. Windows refuses
        // to delete or replace a file that is open.
        {"deleted", [](const std::string& p) { std::filesystem::remove(p); }, true},
        {"replaced by another database",
         [&](const std::string& p) {
             std::filesystem::copy_file(other, p + ".new");
             std::filesystem::rename(p + ".new", p);
         },
         true},
#endif
        {"overwritten in place with junk", [](const std::string& p) { qelttest::writeFile(p, std::string(8192, 'x')); },
         false},
        {"overwritten in place with another database",
         [&](const std::string& p) { qelttest::writeFile(p, qelttest::readFile(other)); }, false},
        {"truncated to nothing", [](const std::string& p) { std::filesystem::resize_file(p, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qelttest::writeFile(path(), good);
        ASSERT_TRUE(connect());
        ASSERT_TRUE(lookup().right);
        c.change(path());
        const Lookup after = lookup();
        if (c.answers) {
            EXPECT_TRUE(after.right);
        } else {
            EXPECT_FALSE(after.result);
            EXPECT_TRUE(after.untouched);
        }
        EXPECT_LT(after.took, kSlack);

        EXPECT_TRUE(recovers());
    }
}

TEST_F(DatabaseFaults, LockedByAWriter) {
    const struct {
        const char* name;
        Lock::Kind kind;
        bool blocks;
    } cases[] = {
        {"exclusive", Lock::Exclusive, true},
        {"waiting to commit", Lock::Pending, true},
        // Readers go on while a writer has not committed, and see the committed rows.
        {"not yet committed", Lock::Reserved, false},
    };
    const auto bounded = [](Clock::duration took, bool blocks) {
        return blocks ? took >= kBusyTimeout - std::chrono::milliseconds(100) && took < kBusyTimeout + kSlack
                      : took < kBusyTimeout;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qelttest::writeFile(path(), good);
        ASSERT_TRUE(connect());
        {
            Lock lock(path(), c.kind);
            ASSERT_TRUE(lock.ok());
            const Lookup during = lookup();
            EXPECT_EQ(during.right, !c.blocks);
            EXPECT_EQ(during.untouched, c.blocks);
            EXPECT_TRUE(bounded(during.took, c.blocks));
        }
        // The connection was not lost: once the writer is gone it answers again.
        EXPECT_TRUE(lookup().right);
        EXPECT_TRUE(QELT_Disconnect());
        {
            Lock lock(path(), c.kind);
            ASSERT_TRUE(lock.ok());
            const auto start = Clock::now();
            EXPECT_EQ(connect(), !c.blocks);
            EXPECT_TRUE(bounded(Clock::now() - start, c.blocks));
        }
        EXPECT_TRUE(recovers());
    }
}
