#ifndef QELT_TEST_TOOLRUN_H
#define QELT_TEST_TOOLRUN_H

#include <string>
#include <vector>

namespace qelttest {

// What one run of the qelt tool gave.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Where the tool's standard output goes: a file the run reads back, or,
// outside Windows, a full device or nowhere (closed).
enum class Output { File, Full, Closed };

// Runs the built tool with these arguments, input on its standard input and,
// in place of the caller's QELT_* variables, only the given NAME=value pairs.
ToolRun runTool(const std::vector<std::string>& args, const std::string& input = "",
                const std::vector<std::string>& environment = {}, Output output = Output::File);

}  // namespace qelttest

#endif
