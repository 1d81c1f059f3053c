// Helper processes for tests that need a second process: the test program
// re-runs itself with a private switch and the helper's name.
#ifndef TORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_
#define TORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <memory>
#include <string>
#include <vector>

namespace torvane::testing {

// A helper's body: the arguments after its name; answers the exit status.
using HelperFunction = int (*)(const std::vector<std::string>& args);

// Registers a helper under a name; used through TORVANE_TEST_HELPER.
bool RegisterHelper(const char* name, HelperFunction function);

// Handles the private switch: when argv asks for a helper, runs it, stores
// its exit status and answers true.
bool RunHelperIfAsked(int argc, char** argv, int* status);

// A running helper process.
class ChildProcess {
 public:
  // Starts this test program as helper `name` with `args`; null on failure.
  static std::unique_ptr<ChildProcess> Start(const std::string& name,
                                             const std::vector<std::string>& args);
  // Starts another program (a path of this build's form) with `args`, its
  // standard input and output connected as for a helper; null on failure.
  static std::unique_ptr<ChildProcess> StartProgram(const std::string& path,
                                                    const std::vector<std::string>& args);
#ifndef _WIN32
  // Starts this test program as helper `name` with `args` under the command
  // `wrapper` (its program's path first), which is handed the helper's
  // command line as its last words; null on failure.
  static std::unique_ptr<ChildProcess> StartUnder(const std::vector<std::string>& wrapper,
                                                  const std::string& name,
                                                  const std::vector<std::string>& args);
#endif
  virtual ~ChildProcess() = default;
  // Waits for a line the helper writes to its standard output (without the
  // line end); false when the helper ended first or `timeout_ms` passed.
  virtual bool ReadLine(std::string* line, int timeout_ms) = 0;
  // Writes a line to the helper's standard input.
  virtual bool WriteLine(const std::string& line) = 0;
  // Ends the helper at once, without letting it release anything
  // (SIGKILL, TerminateProcess).
  virtual void Kill() = 0;
  // Waits for the helper to end; answers its exit status, -1 on failure.
  virtual int Wait() = 0;
};

}  // namespace torvane::testing

#define TORVANE_TEST_HELPER(name)                                        \
  static int TorvaneHelper_##name(const std::vector<std::string>& args); \
  [[maybe_unused]] static const bool torvane_helper_registered_##name =  \
      ::torvane::testing::RegisterHelper(#name, &TorvaneHelper_##name);  \
  static int TorvaneHelper_##name(const std::vector<std::string>& args)

#endif  // TORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_
