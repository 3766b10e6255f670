// An import in a real process, stopped by a real signal half-way while it
// waits for input, and its progress lines on the way there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "Fixture.h"
#include "ToolRun.h"

extern char** environ;

using qelttest::countRows;
using qelttest::runTool;
using qelttest::TempDir;

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// Starts the tool with its standard error going to errFile.
pid_t startTool(const std::vector<std::string>& args, const std::string& errFile) {
    std::vector<std::string> words = {QELT_TOOL};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, QELT_TOOL, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
    }
}

// The import reads from a FIFO fed row after row, so that it is surely in
// the middle of its transaction when the signal comes: once it has written
// a progress line.
TEST(ImportSignal, EndsTheImportWithNothingImported) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string db = dir.file("faults.db");
        ASSERT_EQ(runTool({"init", db}).status, 0);
        qelttest::writeFile(dir.file("kept.csv"), "ecu,label,method_code\n1,kept,KEEP\n");
        ASSERT_EQ(runTool({"import", db, dir.file("kept.csv")}).status, 0);
        const std::string fifo = dir.file("rows.csv");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::string errFile = dir.file("err.txt");
        const pid_t pid = startTool({"import", db, fifo, "--progress"}, errFile);
        const int fd = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        writeAll(fd, "ecu,label,method_code\n");
        const std::regex progressLine("(^|\n)[0-9]+ rows, [0-9]+ rows/s\n");
        long row = 0;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!std::regex_search(qelttest::readFile(errFile), progressLine) &&
               std::chrono::steady_clock::now() < deadline) {
            std::string rows;
            for (int i = 0; i < 500; ++i, ++row) {
                rows += "1,label," + std::to_string(row) + "\n";
            }
            writeAll(fd, rows);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(std::regex_search(qelttest::readFile(errFile), progressLine)) << qelttest::readFile(errFile);
        // The import waits for the next bytes: the signal ends the wait.
        ASSERT_EQ(kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(fd);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = qelttest::readFile(errFile);
        EXPECT_EQ(err.substr(err.rfind("qelt:")), "qelt: interrupted: nothing was imported\n") << err;
        EXPECT_EQ(countRows(db, "FAULT"), 1);
        EXPECT_EQ(countRows(db, "I_ECUFAU"), 1);
    }
}

}  // namespace
