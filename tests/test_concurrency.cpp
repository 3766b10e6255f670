// The library on an SQLite file, called from many threads at once and from
// a forked child.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "Concurrency.h"
#include "Fixture.h"
#include "qelt.h"
#include "qelt_sqlite3.h"

TEST(SqliteConcurrency, ThreadsGetTheAnswersTheyGetAlone) {
    qelttest::TempDir dir;
    qelttest::createFaultDb(dir.file("faults.db"), qelttest::concurrencyFaults());
    qelttest::lookUpFromThreads({dir.file("faults.db"), "", ""});
}

TEST(SqliteConcurrency, ForkedChildNeverUsesTheParentsConnection) {
    qelttest::TempDir dir;
    qelttest::createFaultDb(dir.file("faults.db"), qelttest::concurrencyFaults());
    qelttest::lookUpFromParentAndChild({dir.file("faults.db"), "", ""}, 4000);
}

namespace {

// Waits for a process, at most limit; kills it if it is still running then.
int exitStatusWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A thread waits inside a lookup for another process's write when the main
// thread forks: the child gets a library it can disconnect, connect and use.
TEST(SqliteConcurrency, ForkWhileAThreadLooksUpLeavesTheChildAWorkingLibrary) {
    using std::chrono::milliseconds;
    qelttest::TempDir dir;
    const std::string file = dir.file("faults.db");
    qelttest::createFaultDb(file, qelttest::concurrencyFaults());
    ASSERT_TRUE(QELT_Connect("", file.c_str(), "", ""));
    const auto lookUpOne = [] {
        S_InfoDefaut slot = {};
        std::strcpy(slot.codeMethode, "C1");
        return QELT_GetInfosDefauts(1, 1, &slot) && slot.libelle[0] != '\0';
    };

    // The writer, a process of its own, holds the file for a while.
    int locked[2];
    ASSERT_EQ(::pipe(locked), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        sqlite3* db = nullptr;
        const bool held = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        const char done = held ? '1' : '0';
        static_cast<void>(::write(locked[1], &done, 1));
        std::this_thread::sleep_for(milliseconds(300));
        ::_exit(held && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
    }
    char held = '0';
    ASSERT_EQ(::read(locked[0], &held, 1), 1);
    ::close(locked[0]);
    ::close(locked[1]);
    ASSERT_EQ(held, '1');

    bool lookedUp = false;
    std::thread looker([&lookedUp, &lookUpOne] { lookedUp = lookUpOne(); });
    // By now the looker waits inside the library for the writer's lock.
    std::this_thread::sleep_for(milliseconds(100));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(QELT_Disconnect() && QELT_Connect("", file.c_str(), "", "") && lookUpOne() && QELT_Disconnect() ? 0
                                                                                                                : 1);
    }
    looker.join();
    EXPECT_TRUE(lookedUp);
    EXPECT_EQ(exitStatusWithin(writer, milliseconds(5000)), 0) << "the writer";
    EXPECT_EQ(exitStatusWithin(child, milliseconds(5000)), 0) << "the child: -1 when it hung";
    EXPECT_TRUE(QELT_Disconnect());
}
