/*
 * Runs lookups side by side and compares each with a baseline made beforehand. answersAlone makes
 * every ask once and checks it against the formulas that concurrencyFaults builds its rows from;
 * the threads, the parent and the child then replay the same asks through lookUp, and lookUpMany
 * sorts each mismatch into failed or wrong. The connection belongs to the whole process, not to a
 * caller, so connecting comes first, then the baseline, and only then the threads or the fork.
 */
#include "Concurrency.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "InfosDefauts.h"
#include "UnDefaut.h"
#include "qelt.h"

namespace qelttest {

namespace {

constexpr long kEcus = 4;
constexpr int kCodesPerEcu = 60;
// Codes past the ECU's own are asked too: unknown ones stay empty.
constexpr int kCodesAsked = kCodesPerEcu + 10;
// Lookups per thread.
constexpr int kRounds = 100;
// How long the connected library is left to the lookups while one thread
// disconnects and connects again.
constexpr std::chrono::milliseconds kChurnPause{2};
// Lookups the child makes on the connection it inherited.
constexpr int kInheritedLookups = 50;

std::string codeOf(int c) { return "C" + std::to_string(c); }
std::string labelOf(long ecu, int c) { return "ECU " + std::to_string(ecu) + " code " + std::to_string(c); }
// Type and status run through all four pairs of 1 and 2: codes 0 to 3 give 1/1, 2/1, 1/2 and 2/2,
// so swapping the two shows at codes 1 and 2.
int typeOf(int c) { return 1 + c % 2; }
int statutOf(int c) { return 1 + (c / 2) % 2; }

// One lookup: an ECU and the method codes asked.
struct Ask {
    long ecu;
    std::vector<int> codes;
};

// Four ECUs by three sizes make 12 asks. Their order matters, since answersAlone stores its
// answers under the same index. The list is built once and then only read, so threads need no lock
// for it.
const std::vector<Ask>& asks() {
    static const std::vector<Ask> all = [] {
        std::vector<Ask> list;
        for (long ecu = 1; ecu <= kEcus; ++ecu) {
            for (const int size : {1, 7, 40}) {
                Ask ask{ecu, {}};
                for (int i = 0; i < size; ++i) {
                    // Steps of 3 modulo 70 repeat nothing within 70 steps, so the 40 codes of the
                    // longest ask all differ. For ECU 1 and size 40 the first code is 47 and the
                    // sixth is 62, one the ECU does not have.
                    ask.codes.push_back(static_cast<int>((ecu * 7 + i * 3 + size) % kCodesAsked));
                }
                list.push_back(ask);
            }
        }
        return list;
    }();
    return all;
}

// What a lookup gave: its result and every slot's label, status and type.
struct Answer {
    bool ok = false;
    std::vector<std::string> labels;
    std::vector<int> statuts;
    std::vector<int> types;

    bool operator==(const Answer& o) const {
        return ok == o.ok && labels == o.labels && statuts == o.statuts && types == o.types;
    }
};

// A false result with every slot as it went in.
Answer unanswered(const Ask& ask) {
    // A lookup that returns false but filled a slot differs from this, so lookUpMany counts it as
    // wrong, not as failed.
    const std::size_t n = ask.codes.size();
    return {false, std::vector<std::string>(n), std::vector<int>(n), std::vector<int>(n)};
}

Answer viaC(const Ask& ask) {
    // The slots start zeroed, so a field the lookup leaves alone reads as an empty text or 0.
    std::vector<S_InfoDefaut> slots(ask.codes.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // The longest code asked is C69, four bytes with its terminator.
        std::strcpy(slots[i].codeMethode, codeOf(ask.codes[i]).c_str());
    }
    Answer answer;
    answer.ok = QELT_GetInfosDefauts(static_cast<int32_t>(ask.ecu), static_cast<short>(slots.size()), slots.data());
    for (const S_InfoDefaut& slot : slots) {
        answer.labels.emplace_back(slot.libelle);
        answer.statuts.push_back(slot.statut);
        answer.types.push_back(slot.type);
    }
    return answer;
}

Answer viaClasses(const Ask& ask) {
    std::vector<UnDefaut> defauts(ask.codes.size());
    for (std::size_t i = 0; i < defauts.size(); ++i) {
        defauts[i].SetCodeMethode(codeOf(ask.codes[i]));
    }
    Answer answer;
    // Each lookup has its own object, so the threads share none.
    InfosDefauts infos;
    answer.ok = infos.GetInfosDefauts(ask.ecu, defauts);
    for (const UnDefaut& defaut : defauts) {
        answer.labels.push_back(defaut.GetLibelle());
        answer.statuts.push_back(defaut.GetStatut());
        answer.types.push_back(defaut.GetType());
    }
    return answer;
}

// Lookup i: the ask, and the C function or the classes.
Answer lookUp(std::size_t i) {
    // Even i takes the C function, odd i the classes. With 12 asks, an even number, an ask keeps
    // its route: ask 3 goes through the classes at i = 3, 15 and 27.
    const Ask& ask = asks()[i % asks().size()];
    return i % 2 == 0 ? viaC(ask) : viaClasses(ask);
}

bool connect(const Database& db) { return QELT_Connect("", db.name.c_str(), db.user.c_str(), db.password.c_str()); }

// The answers of every ask, made one at a time, each checked against the faults.
std::vector<Answer> answersAlone() {
    std::vector<Answer> answers;
    for (const Ask& ask : asks()) {
        // The baseline comes from the C function alone, so later lookups through the classes are
        // also checked for agreement with it.
        Answer answer = viaC(ask);
        EXPECT_TRUE(answer.ok);
        for (std::size_t i = 0; i < ask.codes.size(); ++i) {
            const int c = ask.codes[i];
            // Code 62 is past the 60 stored ones: its slot must stay empty while the lookup as a
            // whole still returns true.
            const bool known = c < kCodesPerEcu;
            EXPECT_EQ(answer.labels[i], known ? labelOf(ask.ecu, c) : "");
            EXPECT_EQ(answer.types[i], known ? typeOf(c) : 0);
            EXPECT_EQ(answer.statuts[i], known ? statutOf(c) : 0);
        }
        answers.push_back(std::move(answer));
    }
    return answers;
}

// A lookup counts in wrong or in failed, never in both; one that matched the baseline counts in
// lookups only.
struct Tally {
    int lookups = 0;
    int wrong = 0;
    int failed = 0;
};

// Lookups first to first + count against the answers alone.
Tally lookUpMany(const std::vector<Answer>& expected, std::size_t first, int count) {
    Tally tally;
    for (int k = 0; k < count; ++k) {
        const std::size_t i = first + static_cast<std::size_t>(k);
        const Answer got = lookUp(i);
        ++tally.lookups;
        // Answers and asks have the same length and order, so the same remainder picks the ask and
        // its expected answer.
        if (!(got == expected[i % expected.size()])) {
            ++(got == unanswered(asks()[i % asks().size()]) ? tally.failed : tally.wrong);
        }
    }
    return tally;
}

// What the child found, sent to the parent through a pipe.
struct ChildReport {
    // Crosses the pipe as raw bytes, so it must hold plain values only: a string or pointer would
    // mean nothing in the other process.
    int inheritedAnswered = 0;
    bool connectedOverInherited = false;
    bool disconnected = false;
    bool answeredUnconnected = true;
    bool connected = false;
    Tally own;
};

ChildReport childLookups(const Database& db, const std::vector<Answer>& expected, int lookups) {
    ChildReport report;
    // The order of steps is the test: lookups on the inherited connection, a connect over it, a
    // release, a lookup without any connection, and only then a connection of the child's own.
    for (std::size_t i = 0; i < kInheritedLookups; ++i) {
        if (!(lookUp(i) == unanswered(asks()[i % asks().size()]))) {
            ++report.inheritedAnswered;
        }
    }
    // An object exists: QELT_Connect says true and changes nothing.
    report.connectedOverInherited = connect(db);
    // Shows that the connect just made did not bring the inherited connection to life.
    if (!(lookUp(0) == unanswered(asks()[0]))) {
        ++report.inheritedAnswered;
    }
    report.disconnected = QELT_Disconnect();
    report.answeredUnconnected = lookUp(0).ok;
    report.connected = connect(db);
    // Starts at ask 1 while the parent starts at ask 0, so the two processes are not led through
    // the same sequence in step.
    report.own = lookUpMany(expected, 1, lookups);
    QELT_Disconnect();
    return report;
}

}  // namespace

const std::vector<Fault>& concurrencyFaults() {
    static const std::vector<Fault> faults = [] {
        std::vector<Fault> list;
        for (long ecu = 1; ecu <= kEcus; ++ecu) {
            for (int c = 0; c < kCodesPerEcu; ++c) {
                // Raw code, position and help stay NULL. Code 5 of ECU 2 gets the label "ECU 2
                // code 5", type 2 and status 1; the other ECUs have C5 with the same type and
                // status, so only the label tells them apart.
                list.push_back({ecu, codeOf(c), {}, labelOf(ecu, c), typeOf(c), statutOf(c), {}, {}});
            }
        }
        return list;
    }();
    return faults;
}

namespace {

void lookUpFromThreads(const Database& db, int threads, bool churn) {
    ASSERT_TRUE(connect(db));
    const std::vector<Answer> expected = answersAlone();
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::atomic<int> refused{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // Threads only count, and the checks follow the joins. The captured references stay valid
        // because every thread is joined before this function returns.
        pool.emplace_back([&expected, &wrong, &failed, t] {
            const Tally tally = lookUpMany(expected, static_cast<std::size_t>(t), kRounds);
            wrong += tally.wrong;
            failed += tally.failed;
        });
    }
    std::thread churner;
    if (churn) {
        churner = std::thread([&db, &done, &refused] {
            // done is read only between full rounds, so the loop ends with a connect and the last
            // QELT_Disconnect below has something to release.
            while (!done) {
                QELT_Disconnect();
                refused += connect(db) ? 0 : 1;
                // Room for the lookups between two connections.
                std::this_thread::sleep_for(kChurnPause);
            }
        });
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
    // Set only after the lookup threads have ended, so that the connection keeps changing for as
    // long as they run.
    done = true;
    if (churner.joinable()) {
        churner.join();
    }
    const int lookups = threads * kRounds;
    EXPECT_EQ(wrong, 0) << "wrong answers of " << lookups << " lookups on " << threads << " threads";
    if (!churn) {
        EXPECT_EQ(failed, 0) << "failed lookups of " << lookups << " on " << threads << " threads";
    }
    EXPECT_EQ(refused, 0) << "connects that failed while threads looked up";
    EXPECT_TRUE(QELT_Disconnect());
}

struct ThreadCase {
    int threads;
    bool churn;
};
const ThreadCase kThreadCases[] = {{8, false}, {32, false}, {16, true}};

}  // namespace

void lookUpFromThreads(const Database& db) {
    for (const ThreadCase& c : kThreadCases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads" + (c.churn ? ", one connecting and disconnecting" : ""));
        lookUpFromThreads(db, c.threads, c.churn);
    }
}

void lookUpFromParentAndChild(const Database& db, int lookups) {
    ASSERT_TRUE(connect(db));
    const std::vector<Answer> expected = answersAlone();
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not leave this block by returning, or it would go on with the parent's
    // remaining tests.
    if (child == 0) {
        ::close(channel[0]);
        const ChildReport report = childLookups(db, expected, lookups);
        const bool sent = ::write(channel[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    const Tally parent = lookUpMany(expected, 0, lookups);
    ChildReport report;
    // The parent has closed its own writing end, so a child that dies without reporting makes this
    // read return 0 instead of blocking for good.
    const bool received = ::read(channel[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    ::close(channel[0]);
    int status = 0;
    // Waits before the check on received, so the child is reaped even when no report came.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    ASSERT_TRUE(received);

    std::printf("parent: %d lookups, %d wrong, %d failed; child: %d lookups, %d wrong, %d failed\n", parent.lookups,
                parent.wrong, parent.failed, report.own.lookups, report.own.wrong, report.own.failed);
    EXPECT_EQ(parent.wrong, 0);
    EXPECT_EQ(parent.failed, 0);
    EXPECT_EQ(report.inheritedAnswered, 0) << "lookups on the inherited connection that answered";
    EXPECT_TRUE(report.connectedOverInherited) << "QELT_Connect while the inherited connection is there";
    EXPECT_TRUE(report.disconnected) << "QELT_Disconnect of the inherited connection";
    EXPECT_FALSE(report.answeredUnconnected) << "a lookup after it";
    EXPECT_TRUE(report.connected) << "the child's own QELT_Connect";
    EXPECT_EQ(report.own.wrong, 0);
    EXPECT_EQ(report.own.failed, 0);
    // The parent's connection lives on after the child is gone.
    const Tally after = lookUpMany(expected, 0, static_cast<int>(expected.size()) * 2);
    // Two passes over the 12 asks make 24 lookups, after the child has released its copy and
    // ended.
    EXPECT_EQ(after.wrong + after.failed, 0) << "the parent's lookups after the child";
    EXPECT_TRUE(QELT_Disconnect());
}

}  // namespace qelttest
