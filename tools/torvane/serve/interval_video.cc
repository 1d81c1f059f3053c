/*
 * Runs ffmpeg as a child process between two pipes: the concat list goes in, the joined video
 * comes out. The order of calls is Start, then Read until it answers 0, then Succeeded, which
 * collects the exit status. Once Start has returned, pid_ is positive only while a child is still
 * to be waited for, and the destructor relies on that to end one whose stream was left early.
 */
#include "serve/interval_video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace torvane::tool {

std::string FindFfmpeg() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  size_t begin = 0;
  // The <= gives a trailing colon its empty folder, taken as the current one: "/usr/bin:" has
  // length 9, so the second pass begins at 9 and tries "./ffmpeg".
  while (begin <= folders.size()) {
    size_t colon = folders.find(':', begin);
    if (colon == std::string::npos) colon = folders.size();
    const std::string folder = folders.substr(begin, colon - begin);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/ffmpeg";
    struct stat status;
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    begin = colon + 1;
  }
  return std::string();
}

IntervalVideo::~IntervalVideo() {
  if (output_ >= 0) ::close(output_);
  // Succeeded sets pid_ to -1 once it has waited, so a process number that the system may have
  // given to another program is not killed here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
  }
}

bool IntervalVideo::Start(const std::string& ffmpeg, const std::string& list, std::string* reason) {
  int input[2];
  int output[2];
  // Close-on-exec keeps these ends out of other programs the process starts; a stray copy of a
  // write end would keep its reader waiting for the end of the data.
  if (::pipe2(input, O_CLOEXEC) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    *reason = std::strerror(errno);
    ::close(input[0]);
    ::close(input[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Nothing of the server's (its sockets above all) reaches ffmpeg.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The list's own folder is where relative paths would be taken from;
  // the list names host paths as the tables give them, and /dev/stdin
  // keeps ffmpeg from reading the paths as URLs of its pipe protocol.
  std::vector<std::string> words = {ffmpeg,   "-nostdin", "-v", "error",    "-f",
                                    "concat", "-safe",    "0",  "-i",       "/dev/stdin",
                                    "-c",     "copy",     "-f", "matroska", "pipe:1"};
  // ffmpeg starts with the signals as a program expects them, not as the
  // server's thread has them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec. With its default action back, SIGPIPE ends an
  // ffmpeg that writes after output_ was closed.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&pid_, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(output[1]);
  // The parent's copy of the write end is closed by now, or Read would never see the end of the
  // stream. The read end is kept even when the spawn failed; the destructor closes it.
  output_ = output[0];
  // posix_spawn answers the error number itself, and after a failure what it left in pid_ means
  // nothing.
  if (spawned != 0) {
    pid_ = -1;
    ::close(input[1]);
    *reason = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
    return false;
  }
  // ffmpeg reads the whole list before it writes anything.
  size_t written = 0;
  while (written < list.size()) {
    const ssize_t wrote = ::write(input[1], list.data() + written, list.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    written += static_cast<size_t>(wrote);
  }
  ::close(input[1]);
  return true;
}

size_t IntervalVideo::Read(char* buffer, size_t length) {
  for (;;) {
    const ssize_t got = ::read(output_, buffer, length);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
}

bool IntervalVideo::Succeeded() {
  if (pid_ > 0) {
    // Waits without a limit: an ffmpeg with more output than the pipe holds cannot end, so the
    // stream has to be read to its end first.
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // status_ starts as -1, which does not count as a normal exit, so the answer is false when no
  // child was waited for.
  return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

}  // namespace torvane::tool
