#include "support/debug_texts.h"

#include <gtest/gtest.h>

#include <fstream>

#ifdef _WIN32
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include <windows.h>
#else
#include <stdlib.h>

#include "support/temp_dir.h"
#endif

namespace torvane::testing {

namespace {

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

#ifdef _WIN32

namespace {

// The monitor's buffer: the writer's process id, then its text.
constexpr DWORD kBufferSize = 4096;
// Written by Texts to learn that every earlier text has been read.
constexpr char kMarker[] = "Torvane test: debug texts read up to here";

}  // namespace

struct DebugTextCapture::State {
  HANDLE buffer = nullptr;
  void* view = nullptr;
  HANDLE buffer_ready = nullptr;  // set by the monitor: a writer may fill the buffer
  HANDLE data_ready = nullptr;    // set by the writer: the buffer holds a text
  std::atomic<bool> stopping{false};
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> texts;
  int markers = 0;
  std::thread reader;

  void Read(std::promise<void>* started) {
    started->set_value();
    const DWORD self = ::GetCurrentProcessId();
    while (!stopping.load()) {
      ::SetEvent(buffer_ready);
      if (::WaitForSingleObject(data_ready, 50) != WAIT_OBJECT_0) continue;
      DWORD writer = 0;
      std::memcpy(&writer, view, sizeof(writer));
      const char* text = static_cast<const char*>(view) + sizeof(writer);
      std::string copy(text, strnlen(text, kBufferSize - sizeof(writer)));
      if (writer != self) continue;
      std::lock_guard<std::mutex> hold(lock);
      if (copy == kMarker) {
        ++markers;
      } else {
        texts.push_back(WithoutLineEnd(copy));
      }
      changed.notify_all();
    }
  }
};

DebugTextCapture::DebugTextCapture() : state_(new State) {
  State& state = *state_;
  state.buffer = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                      "DBWIN_BUFFER");
  EXPECT_NE(state.buffer, nullptr) << "error " << ::GetLastError();
  if (state.buffer != nullptr) {
    state.view = ::MapViewOfFile(state.buffer, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
  }
  state.buffer_ready = ::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
  state.data_ready = ::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
  EXPECT_TRUE(state.view != nullptr && state.buffer_ready != nullptr && state.data_ready != nullptr)
      << "error " << ::GetLastError();
  if (state.view != nullptr && state.buffer_ready != nullptr && state.data_ready != nullptr) {
    // A text written before the thread runs would wait in vain: a thread
    // starts under the loader lock, which a library's load holds while the
    // library writes its start-up texts.
    std::promise<void> started;
    std::future<void> running = started.get_future();
    state.reader = std::thread([&state, &started] { state.Read(&started); });
    running.wait();
  }
}

DebugTextCapture::~DebugTextCapture() {
  State& state = *state_;
  state.stopping.store(true);
  if (state.reader.joinable()) state.reader.join();
  if (state.view != nullptr) ::UnmapViewOfFile(state.view);
  for (HANDLE handle : {state.buffer, state.buffer_ready, state.data_ready}) {
    if (handle != nullptr) ::CloseHandle(handle);
  }
}

std::vector<std::string> DebugTextCapture::Texts() {
  State& state = *state_;
  if (!state.reader.joinable()) return {};
  // The marker is written once the monitor has read every earlier text, and
  // read in turn: then the texts are complete.
  int before = 0;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    before = state.markers;
  }
  ::OutputDebugStringA(kMarker);
  std::unique_lock<std::mutex> hold(state.lock);
  state.changed.wait_for(hold, std::chrono::seconds(20), [&] { return state.markers > before; });
  EXPECT_GT(state.markers, before) << "the debug monitor never saw its own marker";
  return state.texts;
}

#else

namespace {

constexpr char kVariable[] = "TORVANE_DEBUG_OUTPUT";

}  // namespace

struct DebugTextCapture::State {
  TempDir dir;
  bool had = false;
  std::string old;
};

DebugTextCapture::DebugTextCapture() : state_(new State) {
  const char* old = getenv(kVariable);
  state_->had = old != nullptr;
  if (state_->had) state_->old = old;
  setenv(kVariable, state_->dir.HostPath("debug.txt").c_str(), 1);
}

DebugTextCapture::~DebugTextCapture() {
  if (state_->had) {
    setenv(kVariable, state_->old.c_str(), 1);
  } else {
    unsetenv(kVariable);
  }
}

std::vector<std::string> DebugTextCapture::Texts() {
  std::vector<std::string> texts;
  std::ifstream in(state_->dir.HostPath("debug.txt"));
  for (std::string line; std::getline(in, line);) texts.push_back(WithoutLineEnd(line));
  return texts;
}

#endif

}  // namespace torvane::testing
