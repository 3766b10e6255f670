// Many lookups over one connection: every answer stays right and the memory
// in use stays flat. QELT_LONG_RUN_LOOKUPS sets how many (20,000 by default).
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "InfosDefauts.h"
#include "UnDefaut.h"
#include "qelt.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The compiler check is nested because a preprocessor without __has_feature could not parse the
// call in the same condition.
#define QELT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QELT_TEST_ASAN 1
#endif
#ifdef QELT_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// Bytes of heap in use, from whichever allocator serves the process.
std::size_t heapInUse() {
#ifdef QELT_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // Under AddressSanitizer malloc is replaced, so glibc's own count would miss the program's
    // allocations.
    return mallinfo2().uordblks;
#endif
}

// The second field of statm is the resident size in pages. If the file cannot be read, both counts
// stay 0 and so does the result.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// An empty variable counts as unset. Text that does not start with a number gives 0, so the
// measured loop does not run.
long lookupCount() {
    const char* text = std::getenv("QELT_LONG_RUN_LOOKUPS");
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : 20000;
}

S_InfoDefaut slotOf(const std::string& method) {
    S_InfoDefaut s{};
    // The copy stops one byte short, so the zero from s{} still ends a method code that fills the
    // field.
    std::strncpy(s.codeMethode, method.c_str(), sizeof s.codeMethode - 1);
    return s;
}

}  // namespace

TEST(LongRun, MemoryStaysFlat) {
    qelttest::TempDir dir;
    std::vector<qelttest::Fault> faults;
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        faults.push_back({1, "M" + n, "R" + n, "label " + n + std::string(40, '.'), 1, 2, "pos", "help " + n});
    }
    qelttest::createFaultDb(dir.file("f.db"), faults);
    ASSERT_TRUE(QELT_Connect(dir.path().c_str(), "f.db", "", ""));

    // M3 stands twice and "none" matches no fault, so each call also covers a repeated and an
    // unknown code.
    const std::vector<S_InfoDefaut> slots = {slotOf("M3"), slotOf("M41"), slotOf("M3"), slotOf("none")};
    std::vector<S_InfoDefaut> s = slots;
    std::vector<UnDefaut> records(3);
    long wrong = 0;
    // C and class lookups in turn; every answer is checked.
    const auto lookup = [&](long i) {
        if (i % 2 == 0) {
            // The lookup fills the slots in place, so they are reset lest an old label pass for a
            // new answer.
            s = slots;
            const bool ok = QELT_GetInfosDefauts(1, static_cast<short>(s.size()), s.data()) &&
                            std::strncmp(s[1].libelle, "label 41.", 9) == 0 && s[2].libelle[0] == '\0';
            wrong += ok ? 0 : 1;
        } else {
            for (std::size_t r = 0; r < records.size(); ++r) {
                records[r] = UnDefaut();
                // Codes run from R0 to R59 but faults only to R49: at i = 59 the records ask for
                // R59, R0 and R1, and the first must stay empty.
                records[r].SetPCodeBrut("R" + std::to_string((i + static_cast<long>(r)) % 60));
            }
            InfosDefauts infos;
            const bool ok = infos.GetInfosDefauts(1, records) && records[0].GetLibelle().empty() == ((i % 60) >= 50);
            wrong += ok ? 0 : 1;
        }
    };
    // Warm-up: SQLite's page cache and the allocator's pools fill first.
    for (long i = 0; i < 2000; ++i) {
        lookup(i);
    }
    const long count = lookupCount();
    const std::size_t heapBefore = heapInUse();
    const std::size_t rssBefore = residentBytes();
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        lookup(i);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Read before QELT_Disconnect, so that closing the connection cannot hide growth.
    const std::size_t heapAfter = heapInUse();
    const std::size_t rssAfter = residentBytes();
    EXPECT_TRUE(QELT_Disconnect());

    std::cout << count << " lookups in " << took.count() << " s; heap in use " << heapBefore << " -> " << heapAfter
              << " bytes; resident " << rssBefore / 1024 << " -> " << rssAfter / 1024 << " KiB\n";
    EXPECT_EQ(wrong, 0);
    // At the default 20,000 lookups, even one byte leaked by each would exceed these 16,384 bytes.
    EXPECT_LE(heapAfter, heapBefore + 16 * 1024) << "the heap grows with the number of lookups";
#ifndef QELT_TEST_ASAN
    // The sanitizer's quarantine holds freed memory, so only a plain build's resident size tells.
    EXPECT_LE(rssAfter, rssBefore + 1024 * 1024);
#endif
}
