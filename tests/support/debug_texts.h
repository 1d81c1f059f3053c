// The debugger texts that this process writes, for tests of the library
// loaded at run time, which cannot be handed a test platform.
#ifndef TORVANE_TESTS_SUPPORT_DEBUG_TEXTS_H_
#define TORVANE_TESTS_SUPPORT_DEBUG_TEXTS_H_

#include <memory>
#include <string>
#include <vector>

namespace torvane::testing {

class DebugTextCapture {
 public:
  // Collects the texts from now on until its destruction.
  //
  // POSIX: points TORVANE_DEBUG_OUTPUT at a file of its own (and back at
  // the end).
  //
  // Windows: serves as the session's debug monitor, the reader that
  // OutputDebugStringA writes to when no debugger is attached (the
  // DBWIN_BUFFER mapping and its two events), and keeps the texts of this
  // process. Only one program may capture at a time.
  DebugTextCapture();
  ~DebugTextCapture();
  DebugTextCapture(const DebugTextCapture&) = delete;
  DebugTextCapture& operator=(const DebugTextCapture&) = delete;

  // Every text written so far, in order, each without its line end.
  std::vector<std::string> Texts();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_DEBUG_TEXTS_H_
