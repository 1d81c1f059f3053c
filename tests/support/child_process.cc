#include "support/child_process.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace torvane::testing {

namespace {

constexpr char kHelperSwitch[] = "--torvane-helper";
// The exit status of a killed helper on both builds: 128 + SIGKILL, the
// shell's convention, which the Windows build passes to TerminateProcess.
constexpr int kKilledStatus = 137;
// The status of a helper run that names no registered helper.
constexpr int kUnknownHelperStatus = 127;

// Created on first use, because helpers register during static initialization, whose order across
// source files is not fixed. The map is not deleted, so it stays valid while other statics are
// destroyed.
std::map<std::string, HelperFunction>& Helpers() {
  static auto* helpers = new std::map<std::string, HelperFunction>;
  return *helpers;
}

using Clock = std::chrono::steady_clock;

// Takes one line out of `buffer` (without its line end); false when it
// holds no whole line.
bool TakeLine(std::string* buffer, std::string* line) {
  // Later text stays in the buffer for the next call: "a\r\nb\nc" gives "a" and leaves "b\nc".
  size_t end = buffer->find('\n');
  if (end == std::string::npos) return false;
  *line = buffer->substr(0, end);
  // A Windows program in text mode ends its lines with "\r\n".
  if (!line->empty() && line->back() == '\r') line->pop_back();
  buffer->erase(0, end + 1);
  return true;
}

// Time left in whole milliseconds, at least 0. The lower bound matters to poll(), which takes a
// negative timeout as a wait without end.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

#ifdef _WIN32

// Quotes one argument so that the C run time's command-line parser gives it
// back unchanged.
std::string QuoteArgument(const std::string& arg) {
  // An empty argument needs quotes as well, or it would disappear from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special to the parser just before a quote: each is doubled there, and one
    // more escapes the quote, so 1 backslash becomes 3. Before other characters the run is copied
    // unchanged.
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

// Owns the process handle and the test's two pipe ends, and closes them in its destructor.
class Win32ChildProcess final : public ChildProcess {
 public:
  Win32ChildProcess(HANDLE process, HANDLE to_child, HANDLE from_child)
      : process_(process), to_child_(to_child), from_child_(from_child) {}

  ~Win32ChildProcess() override {
    if (!waited_) {
      // Killed first, because Wait() has no time limit and a helper may be blocked reading an
      // input that is still open here.
      Kill();
      Wait();
    }
    CloseHandle(to_child_);
    CloseHandle(from_child_);
    CloseHandle(process_);
  }

  bool ReadLine(std::string* line, int timeout_ms) override {
    line->clear();
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      // The buffer is checked before the end flag and the deadline, so lines already received are
      // still delivered after the helper has ended or with a timeout of 0. A last line without a
      // line end is not delivered.
      if (TakeLine(&buffer_, line)) return true;
      if (ended_) return false;
      DWORD available = 0;
      // Peeking does not block, whereas ReadFile on an empty pipe would wait past the deadline.
      if (!PeekNamedPipe(from_child_, nullptr, 0, nullptr, &available, nullptr)) {
        ended_ = true;  // the helper closed its end
        continue;
      }
      if (available > 0) {
        char chunk[512];
        DWORD got = 0;
        // Asks for no more than is already there, so that the read returns at once.
        DWORD want = available < sizeof(chunk) ? available : static_cast<DWORD>(sizeof(chunk));
        if (!ReadFile(from_child_, chunk, want, &got, nullptr) || got == 0) {
          ended_ = true;
          continue;
        }
        buffer_.append(chunk, got);
        continue;
      }
      if (RemainingMs(deadline) == 0) return false;
      Sleep(2);
    }
  }

  bool WriteLine(const std::string& line) override {
    std::string text = line + "\n";
    size_t done = 0;
    // One call may take part of the text, so the loop continues from what was written. There is no
    // time limit: a full pipe blocks until the helper reads.
    while (done < text.size()) {
      DWORD written = 0;
      if (!WriteFile(to_child_, text.data() + done, static_cast<DWORD>(text.size() - done),
                     &written, nullptr) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  void Kill() override {
    if (!waited_) TerminateProcess(process_, kKilledStatus);
  }

  int Wait() override {
    if (waited_) return status_;
    // A failure leaves waited_ false, so a later call, or the destructor, tries again.
    if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code)) return -1;
    waited_ = true;
    status_ = static_cast<int>(code);
    return status_;
  }

 private:
  HANDLE process_;
  HANDLE to_child_;
  HANDLE from_child_;
  std::string buffer_;
  bool ended_ = false;
  bool waited_ = false;
  int status_ = -1;
};

#else  // POSIX

// Owns the child's pid until it is reaped, and the test's two pipe ends.
class PosixChildProcess final : public ChildProcess {
 public:
  PosixChildProcess(pid_t pid, int to_child, int from_child)
      : pid_(pid), to_child_(to_child), from_child_(from_child) {}

  ~PosixChildProcess() override {
    if (!waited_) {
      // Killing keeps the wait short, and the wait reaps the child so that no zombie is left.
      Kill();
      Wait();
    }
    close(to_child_);
    close(from_child_);
  }

  bool ReadLine(std::string* line, int timeout_ms) override {
    line->clear();
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (TakeLine(&buffer_, line)) return true;
      if (ended_) return false;
      struct pollfd wanted = {from_child_, POLLIN, 0};
      // Also wakes when the helper closes its end; read() then answers 0. After an interrupted
      // poll the remaining time is worked out anew from the same deadline, so signals do not
      // extend the wait.
      int ready = poll(&wanted, 1, RemainingMs(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char chunk[512];
      ssize_t got = read(from_child_, chunk, sizeof(chunk));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ended_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  bool WriteLine(const std::string& line) override {
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
      ssize_t written = write(to_child_, text.data() + done, text.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;  // EPIPE: SIGPIPE is ignored, see Start
      done += static_cast<size_t>(written);
    }
    return true;
  }

  void Kill() override {
    // Once the child is reaped, the system may give its pid to another process, so no signal may
    // be sent after that.
    if (!waited_) kill(pid_, SIGKILL);
  }

  int Wait() override {
    if (waited_) return status_;
    int raw = 0;
    pid_t result;
    do {
      result = waitpid(pid_, &raw, 0);
    } while (result < 0 && errno == EINTR);
    if (result != pid_) return -1;
    waited_ = true;
    // A normal exit with 3 answers 3; death by SIGKILL, signal 9, answers 128 + 9 = 137, the same
    // as kKilledStatus.
    if (WIFEXITED(raw)) {
      status_ = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
      status_ = 128 + WTERMSIG(raw);
    }
    return status_;
  }

 private:
  pid_t pid_;
  int to_child_;
  int from_child_;
  std::string buffer_;
  bool ended_ = false;
  bool waited_ = false;
  int status_ = -1;
};

#endif

}  // namespace

// The result lets TORVANE_TEST_HELPER call this from the initializer of a static. Registering a
// name again replaces the earlier function.
bool RegisterHelper(const char* name, HelperFunction function) {
  Helpers()[name] = function;
  return true;
}

bool RunHelperIfAsked(int argc, char** argv, int* status) {
  // Expects the switch, the helper's name and then its arguments, the order in which Start()
  // passes them. On false, `status` is left untouched.
  if (argc < 2 || std::strcmp(argv[1], kHelperSwitch) != 0) return false;
  auto found = argc >= 3 ? Helpers().find(argv[2]) : Helpers().end();
  if (found == Helpers().end()) {
    std::fprintf(stderr, "no such test helper: %s\n", argc >= 3 ? argv[2] : "(none)");
    *status = kUnknownHelperStatus;
    return true;
  }
  std::vector<std::string> args(argv + 3, argv + argc);
  *status = found->second(args);
  // Sends what the helper left buffered. A helper whose lines are awaited while it runs has to
  // flush them itself.
  std::cout.flush();
  std::fflush(stdout);
  return true;
}

#ifdef _WIN32

namespace {

// Runs `program` with the words of `args` after its own name.
std::unique_ptr<ChildProcess> StartWin32(const std::string& program,
                                         const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_in = nullptr;
  HANDLE to_child = nullptr;
  HANDLE from_child = nullptr;
  HANDLE child_out = nullptr;
  if (!CreatePipe(&child_in, &to_child, &inherit, 0)) return nullptr;
  if (!CreatePipe(&from_child, &child_out, &inherit, 0)) {
    CloseHandle(child_in);
    CloseHandle(to_child);
    return nullptr;
  }
  // Only the helper's own ends are inherited.
  SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
  // If the helper inherited the test's ends, it would hold the write end of its own input and
  // would not see that input end when the test closes it.
  SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);

  std::string command = QuoteArgument(program);
  for (const std::string& arg : args) command += " " + QuoteArgument(arg);

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info = {};
  // The system may write to the command line, hence a pointer into a string owned here. Handle
  // inheritance is switched on so that the pipe ends reach the helper.
  BOOL started = CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &info);
  // Closed whether or not the start worked. While the test held child_out open, the pipe would not
  // break when the helper ended, and ReadLine() would run into its timeout.
  CloseHandle(child_in);
  CloseHandle(child_out);
  if (!started) {
    CloseHandle(to_child);
    CloseHandle(from_child);
    return nullptr;
  }
  CloseHandle(info.hThread);
  return std::make_unique<Win32ChildProcess>(info.hProcess, to_child, from_child);
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& name,
                                                  const std::vector<std::string>& args) {
  char program[32768];
  DWORD length = GetModuleFileNameA(nullptr, program, sizeof(program));
  // A length equal to the buffer size means that the path was cut.
  if (length == 0 || length >= sizeof(program)) return nullptr;
  std::vector<std::string> words = {kHelperSwitch, name};
  words.insert(words.end(), args.begin(), args.end());
  return StartWin32(program, words);
}

std::unique_ptr<ChildProcess> ChildProcess::StartProgram(const std::string& path,
                                                         const std::vector<std::string>& args) {
  return StartWin32(path, args);
}

#else  // POSIX

namespace {

// Runs `program` with the words of `args` after its own name.
std::unique_ptr<ChildProcess> StartPosix(const std::string& program,
                                         const std::vector<std::string>& args) {
  // A write to a helper that has ended answers EPIPE instead of ending the
  // test program.
  static const bool ignored = (signal(SIGPIPE, SIG_IGN), true);
  (void)ignored;

  // Everything the child needs is built before fork: after it, the child
  // of a threaded program may only make async-signal-safe calls.
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must not be changed or moved before
  // execv has used them.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  int to_child[2];
  int from_child[2];
  // Close-on-exec keeps these descriptors out of other programs started later, which could
  // otherwise hold a pipe open and hide its end.
  if (pipe2(to_child, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return nullptr;
  }
  std::cout.flush();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // dup2 leaves the new descriptors open across exec.
    if (dup2(to_child[0], STDIN_FILENO) < 0 || dup2(from_child[1], STDOUT_FILENO) < 0) _exit(126);
    execv(argv[0], argv.data());
    // Reached when execv fails, which the test sees as status 127 from Wait(). _exit skips the
    // exit handlers and stream buffers copied from the test program.
    _exit(kUnknownHelperStatus);
  }
  // As on Windows, the helper's ends must be closed here, or the end of its output would not be
  // seen.
  close(to_child[0]);
  close(from_child[1]);
  if (pid < 0) {
    close(to_child[1]);
    close(from_child[0]);
    return nullptr;
  }
  return std::make_unique<PosixChildProcess>(pid, to_child[1], from_child[0]);
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& name,
                                                  const std::vector<std::string>& args) {
  std::vector<std::string> words = {kHelperSwitch, name};
  words.insert(words.end(), args.begin(), args.end());
  // This link names the running executable, so neither the working directory nor the test's
  // argv[0] matters.
  return StartPosix("/proc/self/exe", words);
}

std::unique_ptr<ChildProcess> ChildProcess::StartProgram(const std::string& path,
                                                         const std::vector<std::string>& args) {
  return StartPosix(path, args);
}

std::unique_ptr<ChildProcess> ChildProcess::StartUnder(const std::vector<std::string>& wrapper,
                                                       const std::string& name,
                                                       const std::vector<std::string>& args) {
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  if (wrapper.empty() || length <= 0) return nullptr;
  program[length] = '\0';
  std::vector<std::string> words(wrapper.begin() + 1, wrapper.end());
  words.insert(words.end(), {program, kHelperSwitch, name});
  words.insert(words.end(), args.begin(), args.end());
  return StartPosix(wrapper[0], words);
}

#endif

}  // namespace torvane::testing
