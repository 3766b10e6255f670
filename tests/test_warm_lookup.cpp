// A warm lookup against the plain way to read the same rows: one indexed
// query per code, prepared once. It must ask the system for no more.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Floor.h"
#include "Syscalls.h"
#include "qelt.h"

namespace {

// The sanitizers' allocator asks the system for memory of its own, which a
// count of the lookup's system calls would take for the library's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr long kEcu = 7;
constexpr int kCountedRuns = 50;

}  // namespace

TEST(WarmLookup, AsksTheSystemForNoMoreThanOnePlainQuery) {
    if (kSanitized) {
        GTEST_SKIP() << "a sanitizer build makes system calls of its own";
    }
    qelttest::TempDir dir;
    std::vector<qelttest::Fault> faults;
    std::vector<std::string> codes;
    for (int i = 0; i < 10; ++i) {
        codes.push_back("P010" + std::to_string(i));
        faults.push_back({kEcu, codes.back(), {}, "label " + std::to_string(i), 1, 1, {}, {}});
    }
    const std::string file = dir.file("f.db");
    qelttest::createFaultDb(file, faults);
    ASSERT_TRUE(QELT_Connect(dir.path().c_str(), "f.db", "", ""));
    for (const std::size_t n : {std::size_t{1}, codes.size()}) {
        const std::vector<std::string> asked(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<S_InfoDefaut> slots(n);
        const auto lookUp = [&] {
            for (std::size_t i = 0; i < n; ++i) {
                slots[i] = S_InfoDefaut{};
                asked[i].copy(slots[i].codeMethode, asked[i].size());
            }
            if (!QELT_GetInfosDefauts(kEcu, static_cast<short>(n), slots.data())) {
                throw std::runtime_error("lookup failed");
            }
        };
        const double lookupCalls = qeltbench::syscallsPerRun(
            [&] {
                // The child's own connection: the parent's is never used there.
                QELT_Disconnect();
                QELT_Connect(dir.path().c_str(), "f.db", "", "");
                lookUp();
            },
            lookUp, kCountedRuns);
        std::unique_ptr<qeltbench::Floor> plain;
        const double plainCalls = qeltbench::syscallsPerRun(
            [&] {
                plain = std::make_unique<qeltbench::Floor>(file);
                plain->runPerCode(kEcu, {asked.front()});
            },
            [&] { plain->runPerCode(kEcu, {asked.front()}); }, kCountedRuns);
        if (lookupCalls < 0 || plainCalls < 0) {
            QELT_Disconnect();
            GTEST_SKIP() << "this system lets no process trace its child";
        }
        EXPECT_GT(plainCalls, 0) << "the count sees the plain query's calls";
        EXPECT_LE(lookupCalls, plainCalls) << n << " codes, against one code's plain query";
    }
    EXPECT_TRUE(QELT_Disconnect());
}
