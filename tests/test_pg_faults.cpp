// The PostgreSQL server stopped, or stopped and started again, under an open
// connection: the lookup answers false at once and leaves every byte of the
// slots alone, and reconnecting brings the answers back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "PgFixture.h"
#include "qelt.h"

using qelttest::PgDatabase;
using qelttest::PgTest;
using Clock = std::chrono::steady_clock;

namespace {

// Far below the 10-second connect timeout: a stopped server on 127.0.0.1 refuses at once.
constexpr auto kBound = std::chrono::seconds(5);

// Slots whose every byte is set, so that any write shows; the first two have
// codes the database knows and empty labels.
std::vector<S_InfoDefaut> markedSlots() {
    std::vector<S_InfoDefaut> slots(3);
    std::memset(slots.data(), 0x5a, slots.size() * sizeof(S_InfoDefaut));
    std::strcpy(slots[0].codeMethode, "M1");
    std::strcpy(slots[1].codeMethode, "M'2");
    for (S_InfoDefaut& s : slots) {
        s.libelle[0] = '\0';
        s.statut = 0;
        s.type = 0;
    }
    return slots;
}

}  // namespace

TEST_F(PgTest, ServerStoppedMidSessionLeavesSlotsAlone) {
    PgDatabase db({{1, "M1", {}, "first", 1, 2, {}, {}}, {1, "M'2", {}, "second", 2, 1, {}, {}}});
    const auto connect = [&] { return QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()); };
    const std::vector<S_InfoDefaut> before = markedSlots();
    const auto lookupWorks = [&] {
        std::vector<S_InfoDefaut> s = before;
        return QELT_GetInfosDefauts(1, 3, s.data()) && std::strcmp(s[0].libelle, "first") == 0 &&
               std::strcmp(s[1].libelle, "second") == 0 && s[2].libelle[0] == '\0';
    };
    const struct {
        const char* name;
        bool startAgain;  // before the lookup
    } cases[] = {{"stopped", false}, {"stopped and started again", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connect());
        ASSERT_TRUE(lookupWorks());
        qelttest::ServerControl server(qelttest::env("QELT_TEST_PG_CTL"));
        server.stop();
        if (c.startAgain) {
            server.start();
        }
        std::vector<S_InfoDefaut> s = before;
        auto start = Clock::now();
        EXPECT_FALSE(QELT_GetInfosDefauts(1, 3, s.data()));
        EXPECT_LT(Clock::now() - start, kBound);
        EXPECT_EQ(std::memcmp(s.data(), before.data(), s.size() * sizeof(S_InfoDefaut)), 0);

        EXPECT_TRUE(QELT_Disconnect());
        start = Clock::now();
        EXPECT_EQ(connect(), c.startAgain);
        EXPECT_LT(Clock::now() - start, kBound);
        if (!c.startAgain) {
            server.start();
            EXPECT_TRUE(QELT_Disconnect());
            EXPECT_TRUE(connect());
        }
        EXPECT_TRUE(lookupWorks()) << "after reconnecting";
        EXPECT_TRUE(QELT_Disconnect());
    }
}
