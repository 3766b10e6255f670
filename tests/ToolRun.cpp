/*
 * Runs the tool as a child process and collects its exit status and both output streams. The input
 * is written to a temporary folder, spawn binds the child's standard streams to files there and
 * waits for its end, and only then are the files read back. With files instead of pipes, nobody
 * has to drain the output while the tool runs. Windows and POSIX each have their own spawn, and a
 * tool that cannot be started throws std::runtime_error.
 */
#include "ToolRun.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;
#endif

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Fixture.h"

namespace qelttest {

namespace {

// A file that cannot be opened reads as an empty text. That is the case for "out" when the output
// was closed or sent to the full device, since no such file is made.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The caller's environment without its QELT_* variables, then the given ones.
std::vector<std::string> environmentFor(const std::vector<std::string>& given) {
#ifdef _WIN32
    char** entries = _environ;
#else
    char** entries = environ;
#endif
    std::vector<std::string> variables = given;
    for (char** entry = entries; *entry != nullptr; ++entry) {
        // A search backwards from position 0 can match only at the start, so this tests the
        // prefix: QELT_X=1 is dropped, MY_QELT_X=1 stays.
        if (std::string(*entry).rfind("QELT_", 0) != 0) {
            variables.emplace_back(*entry);
        }
    }
    return variables;
}

#ifdef _WIN32

// One argument as the C runtime's command-line parser reads it back.
std::string quoted(const std::string& word) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            // Backslashes are held back until the next character shows whether they need doubling.
            // In a\b the one stays single, while a\"b gets 2 * 1 + 1 = 3 before the quote.
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end stand before the closing quote and are doubled, or the last one would
    // escape it.
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

HANDLE openInherited(const std::string& path, DWORD access, DWORD creation) {
    // TRUE makes the handle inheritable, without which the child could not use it as a standard
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Programs here write text with CRLF line ends; the tests compare LF text.
std::string withoutCarriageReturns(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a carriage return directly before a line feed goes. A lone one stays, and "\r\r\n"
        // becomes "\r\n".
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') {
            out += text[i];
        }
    }
    return out;
}

int spawn(const std::vector<std::string>& words, const std::vector<std::string>& variables, const TempDir& io,
          Output output) {
    if (output != Output::File) {
        throw std::runtime_error("only a file takes the tool's output here");
    }
    std::string commandLine;
    for (const std::string& word : words) {
        commandLine += (commandLine.empty() ? "" : " ") + quoted(word);
    }
    // Windows takes the environment as one block: each entry ends in a null character and one more
    // ends the block, as in A=1, null, B=2, null, null.
    std::string block;
    for (const std::string& variable : variables) {
        block += variable + '\0';
    }
    block += '\0';
    HANDLE in = openInherited(io.file("in"), GENERIC_READ, OPEN_EXISTING);
    HANDLE out = openInherited(io.file("out"), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = openInherited(io.file("err"), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // If one of the files did not open, the process is not started. With no application name
    // given, Windows takes the program from the first quoted word of the command line.
    const BOOL started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr,
                                        &startup, &process);
    // The child has its own copies of the handles, so these are closed whether or not it started,
    // before the failure is thrown.
    for (HANDLE handle : {in, out, err}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (started == FALSE) {
        throw std::runtime_error("cannot start the tool");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

#else

std::string withoutCarriageReturns(std::string text) { return text; }

// The words and variables are taken by value because posix_spawn wants pointers to writable
// characters, which must stay valid until it returns.
int spawn(std::vector<std::string> words, std::vector<std::string> variables, const TempDir& io, Output output) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, io.file("in").c_str(), O_RDONLY, 0);
    // With the descriptor closed, the tool's writes to it fail with EBADF. On /dev/full they fail
    // with ENOSPC instead.
    if (output == Output::Closed) {
        posix_spawn_file_actions_addclose(&files, 1);
    } else {
        posix_spawn_file_actions_addopen(&files, 1, output == Output::Full ? "/dev/full" : io.file("out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&files, 2, io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // Both arrays must end in a null pointer, as nothing else tells their length.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, QELT_TOOL, &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number itself.
    if (rc != 0) {
        throw std::runtime_error("cannot start the tool");
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A tool killed by a signal reports as a shell would: signal 11 gives 139.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

#endif

}  // namespace

ToolRun runTool(const std::vector<std::string>& args, const std::string& input,
                const std::vector<std::string>& environment, Output output) {
    TempDir io;
    writeFile(io.file("in"), input);
    // The tool's path leads the words: it is argv[0] on POSIX and names the program to start on
    // Windows.
    std::vector<std::string> words = {QELT_TOOL};
    words.insert(words.end(), args.begin(), args.end());
    ToolRun run;
    run.status = spawn(words, environmentFor(environment), io, output);
    run.out = withoutCarriageReturns(readAll(io.file("out")));
    run.err = withoutCarriageReturns(readAll(io.file("err")));
    return run;
}

}  // namespace qelttest
