#include "output/progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "host/host_watch.h"
#include "host/terminal_line.h"

namespace torvane::tool {

namespace {

constexpr std::chrono::milliseconds kRedrawEvery(100);

}  // namespace

Progress::Progress(std::string label, std::string unit)
    : enabled_(StandardErrorIsTerminal()),
      label_(std::move(label)),
      unit_(std::move(unit)),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { Finish(); }

void Progress::Add(int64_t count) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  count_ += count;
  if (!drawn_ || now - last_draw_ >= kRedrawEvery) Draw();
}

void Progress::Draw() {
  auto now = std::chrono::steady_clock::now();
  int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
  std::string line = label_ + ": " + std::to_string(count_) + " " + unit_;
  if (elapsed > 0) {
    line += ", " + std::to_string(count_ * 1000000 / elapsed) + " " + unit_ + "/s";
  }
  std::string text = "\r" + line;
  if (line.size() < width_) text += std::string(width_ - line.size(), ' ');
  width_ = std::max(width_, line.size());
  SetLineOpenOnStandardError(true);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
  last_draw_ = now;
}

void Progress::Finish() {
  if (!drawn_) return;
  std::string blank = "\r" + std::string(width_, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
  SetLineOpenOnStandardError(false);
  drawn_ = false;
  width_ = 0;
  count_ = 0;
  start_ = std::chrono::steady_clock::now();
}

}  // namespace torvane::tool
