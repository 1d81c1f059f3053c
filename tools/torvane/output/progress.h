// Progress of long work on standard error: a count and a rate, redrawn in
// place, while standard error is a terminal; nothing at all otherwise, so
// that logs and pipes stay clean. A stop that ends the process while the
// line is drawn ends the line first.
#ifndef TORVANE_TOOLS_TORVANE_OUTPUT_PROGRESS_H_
#define TORVANE_TOOLS_TORVANE_OUTPUT_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace torvane::tool {

class Progress {
 public:
  // `label` starts the line ("torvane timeline"), `unit` names what is
  // counted ("clips"). The rate counts from here.
  Progress(std::string label, std::string unit);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  // Counts `count` more; redraws at most every tenth of a second.
  void Add(int64_t count);
  // Erases the line, so that what the command prints next starts clean.
  // Add after Finish starts a new count and rate.
  void Finish();

 private:
  void Draw();

  bool enabled_;
  std::string label_;
  std::string unit_;
  int64_t count_ = 0;
  bool drawn_ = false;
  size_t width_ = 0;  // of the line on the terminal
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_PROGRESS_H_
