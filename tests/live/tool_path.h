// Where the tests of this folder find the built tool, whose `record` command
// is the recorder they run beside the library.
#ifndef TORVANE_TESTS_LIVE_TOOL_PATH_H_
#define TORVANE_TESTS_LIVE_TOOL_PATH_H_

#include <string>

namespace torvane::testing {

// The tool's path in the host's form: on POSIX the path the build gives
// (TORVANE_TOOL_PATH); on Windows the tool's file name in this program's own
// folder, where the build puts every program.
std::string ToolPath();
bool ToolExists();

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_LIVE_TOOL_PATH_H_
