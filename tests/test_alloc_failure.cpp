// Makes the k-th allocation fail, for every k until a run needs no failure,
// in the entry points and the lookup. Both operator new and SQLite's
// allocator count towards k, and both count live blocks, so a leak on any
// failure path shows as a difference after the connection is closed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Fixture.h"
#include "InfosDefauts.h"
#include "UnDefaut.h"
#include "qelt.h"
#include "qelt_sqlite3.h"

namespace {

long g_failAt = 0;  // 0: no failure injected
long g_seen = 0;
bool g_failed = false;
long g_liveNew = 0;
long g_liveSqlite = 0;
sqlite3_mem_methods g_sqliteMem;

bool injectFailure() {
    if (g_failAt == 0) {
        return false;
    }
    if (++g_seen == g_failAt) {
        g_failed = true;
        return true;
    }
    return false;
}

void* allocate(std::size_t size) {
    void* p = injectFailure() ? nullptr : std::malloc(size != 0 ? size : 1);
    if (p != nullptr) {
        ++g_liveNew;
    }
    return p;
}

void release(void* p) noexcept {
    if (p != nullptr) {
        --g_liveNew;
        std::free(p);
    }
}

void* sqliteMalloc(int size) {
    void* p = injectFailure() ? nullptr : g_sqliteMem.xMalloc(size);
    if (p != nullptr) {
        ++g_liveSqlite;
    }
    return p;
}

void sqliteFree(void* p) {
    if (p != nullptr) {
        --g_liveSqlite;
    }
    g_sqliteMem.xFree(p);
}

void* sqliteRealloc(void* p, int size) { return injectFailure() ? nullptr : g_sqliteMem.xRealloc(p, size); }

// Routes SQLite's allocations through the counter; must run before SQLite starts.
void countSqliteAllocations() {
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_sqliteMem);
    static sqlite3_mem_methods counted;
    counted = g_sqliteMem;
    counted.xMalloc = sqliteMalloc;
    counted.xFree = sqliteFree;
    counted.xRealloc = sqliteRealloc;
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) != SQLITE_OK) {
        std::abort();
    }
}

struct Live {
    long cxx;
    long sqlite;
    bool operator==(const Live& o) const { return cxx == o.cxx && sqlite == o.sqlite; }
};
Live live() { return {g_liveNew, g_liveSqlite}; }

void arm(long k) {
    g_failAt = k;
    g_seen = 0;
    g_failed = false;
}

// True when the armed call ran into the injected failure.
bool disarm() {
    g_failAt = 0;
    return g_failed;
}

constexpr long kLimit = 200000;

S_InfoDefaut slotOf(const char* method, const char* libelle) {
    S_InfoDefaut s{};
    std::strncpy(s.codeMethode, method, sizeof s.codeMethode - 1);
    std::strncpy(s.libelle, libelle, sizeof s.libelle - 1);
    return s;
}

bool sameBytes(const std::vector<S_InfoDefaut>& a, const std::vector<S_InfoDefaut>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(S_InfoDefaut)) == 0;
}

bool sameRecords(const std::vector<UnDefaut>& a, const std::vector<UnDefaut>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const UnDefaut& x = a[i];
        const UnDefaut& y = b[i];
        if (x.GetCodeMethode() != y.GetCodeMethode() || x.GetPCode() != y.GetPCode() ||
            x.GetPCodeBrut() != y.GetPCodeBrut() || x.GetLibelle() != y.GetLibelle() ||
            x.GetHelpText() != y.GetHelpText() || x.GetCodeAdresse() != y.GetCodeAdresse() ||
            x.GetStatut() != y.GetStatut() || x.GetType() != y.GetType()) {
            return false;
        }
    }
    return true;
}

class AllocFailure : public ::testing::Test {
protected:
    void SetUp() override {
        qelttest::createFaultDb(
            dir.file("f.db"),
            {
                {1, "M1", "R1", "label one, longer than a short string", 1, 2, "pos one", "help one"},
                {1, "M'2", "R'2", "label two, longer than a short string", 2, 1, "pos two", "help two"},
                {2, "M1", "R1", "other ecu", 1, 1, {}, {}},
            });
        slots = {slotOf("M1", ""), slotOf("M'2", ""), slotOf("M3", ""), slotOf("M1", "kept")};
        // One full cycle first, so that what SQLite and the runtime set up once is not counted.
        ASSERT_TRUE(connect());
        expectedSlots = slots;
        ASSERT_TRUE(QELT_GetInfosDefauts(1, count(), expectedSlots.data()));
        ASSERT_STREQ(expectedSlots[0].libelle, "label one, longer than a short string");
        ASSERT_TRUE(QELT_Disconnect());
    }
    void TearDown() override { QELT_Disconnect(); }

    bool connect() { return QELT_Connect(dir.path().c_str(), "f.db", "", ""); }
    short count() const { return static_cast<short>(slots.size()); }

    // A lookup with no failure: true with the expected slots.
    bool lookupWorks() {
        std::vector<S_InfoDefaut> s = slots;
        return QELT_GetInfosDefauts(1, count(), s.data()) && sameBytes(s, expectedSlots);
    }

    // Runs attempt(k), which connects, makes allocation k fail, checks and
    // disconnects, for k = 1, 2, ... until an attempt meets no failure; every
    // attempt must give back all it took.
    void failEach(const std::string& what, const std::function<bool(long)>& attempt) {
        long k = 1;
        for (; k < kLimit; ++k) {
            SCOPED_TRACE(what + ", failed allocation " + std::to_string(k));
            const Live before = live();
            const bool failed = attempt(k);
            const Live after = live();
            EXPECT_TRUE(before == after) << "leaked " << after.cxx - before.cxx << " C++ and "
                                         << after.sqlite - before.sqlite << " SQLite blocks";
            if (!failed) {
                break;
            }
        }
        EXPECT_LT(k, kLimit);
        std::cout << what << ": failed each of allocations 1 to " << k - 1 << '\n';
    }

    qelttest::TempDir dir;
    std::vector<S_InfoDefaut> slots;
    std::vector<S_InfoDefaut> expectedSlots;
};

}  // namespace

void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { release(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t& /*tag*/) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t& /*tag*/) noexcept { release(p); }

TEST_F(AllocFailure, Connect) {
    // How each failed allocation left the connection: connected, or false with
    // no object (a new Connect makes one) or with an unconnected object kept.
    long connectedCount = 0;
    long noObject = 0;
    long unconnected = 0;
    failEach("QELT_Connect", [&](long k) {
        arm(k);
        const bool connected = connect();
        const bool failed = disarm();
        const bool lookup = lookupWorks();
        const bool again = connect();
        const bool lookupAfter = lookupWorks();
        QELT_Disconnect();
        EXPECT_TRUE(connect() && lookupWorks()) << "recovery";
        QELT_Disconnect();

        EXPECT_EQ(lookup, connected);
        EXPECT_TRUE(again) << "an object exists, or a new one connects";
        EXPECT_TRUE(lookupAfter || !connected);
        EXPECT_TRUE(connected || failed);
        if (failed) {
            // SQLite gets over some failures by itself; the connection then works.
            ++(connected ? connectedCount : lookupAfter ? noObject : unconnected);
        }
        return failed;
    });
    std::cout << "  " << connectedCount << " still connected, " << noObject << " false with no object, " << unconnected
              << " false with an unconnected object\n";
}

TEST_F(AllocFailure, GetInfosDefauts) {
    // Cold: the first lookup on a connection also reads the schema.
    for (const bool warm : {false, true}) {
        failEach(std::string("QELT_GetInfosDefauts, ") + (warm ? "warm" : "cold"), [&](long k) {
            std::vector<S_InfoDefaut> s = slots;
            EXPECT_TRUE(connect());
            EXPECT_TRUE(!warm || lookupWorks());
            arm(k);
            const bool result = QELT_GetInfosDefauts(1, count(), s.data());
            const bool failed = disarm();
            EXPECT_TRUE(sameBytes(s, result ? expectedSlots : slots)) << "result " << result;
            EXPECT_TRUE(result || failed);
            EXPECT_TRUE(lookupWorks()) << "the next lookup";
            QELT_Disconnect();
            return failed;
        });
    }
}

TEST_F(AllocFailure, InfosDefautsLookup) {
    const auto record = [](const char* method, const char* raw) {
        UnDefaut d;
        d.SetCodeMethode(method);
        d.SetPCodeBrut(raw);
        d.SetPCode("P");
        return d;
    };
    // One list per pass: each has one right answer, or the list as it was.
    const std::vector<std::vector<UnDefaut>> lists = {
        {record("M1", ""), record("M'2", ""), record("M1", "")},
        {record("", "R1"), record("", "R'2"), record("", "R9")},
    };
    for (const std::vector<UnDefaut>& list : lists) {
        ASSERT_TRUE(connect());
        std::vector<UnDefaut> expected = list;
        ASSERT_TRUE(InfosDefauts().GetInfosDefauts(1, expected));
        ASSERT_EQ(expected[0].GetLibelle(), "label one, longer than a short string");
        QELT_Disconnect();
        const bool raw = !list[0].GetPCodeBrut().empty();
        failEach(std::string("InfosDefauts::GetInfosDefauts, ") + (raw ? "raw codes" : "method codes"), [&](long k) {
            EXPECT_TRUE(connect());
            bool result = false;
            bool threw = false;
            bool failed = false;
            {
                std::vector<UnDefaut> defauts = list;
                arm(k);
                try {
                    InfosDefauts infos;
                    result = infos.GetInfosDefauts(1, defauts);
                } catch (...) {
                    threw = true;
                }
                failed = disarm();
                EXPECT_FALSE(threw) << "no exception leaves the lookup";
                EXPECT_TRUE(sameRecords(defauts, result ? expected : list)) << "result " << result;
                EXPECT_TRUE(result || failed);
            }
            {
                std::vector<UnDefaut> next = list;
                EXPECT_TRUE(InfosDefauts().GetInfosDefauts(1, next) && sameRecords(next, expected))
                    << "the next lookup";
            }
            QELT_Disconnect();
            return failed;
        });
    }
}

int main(int argc, char** argv) {
    countSqliteAllocations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
