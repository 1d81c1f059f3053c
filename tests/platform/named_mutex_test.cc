// Named mutexes through the platform of this build: shared between
// processes and between the objects of one process, owned per thread and
// recursive, handed over as abandoned when an owner ends holding one.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/child_process.h"

namespace torvane::platform {

// Outcomes by name in assertions. Static rather than in the unnamed
// namespace, so that argument-dependent lookup finds the printer next to
// WaitResult.
static const char* ResultName(WaitResult result) {
  switch (result) {
    case WaitResult::kSignalled:
      return "signalled";
    case WaitResult::kAbandoned:
      return "abandoned";
    case WaitResult::kTimedOut:
      return "timed out";
    case WaitResult::kFailed:
      return "failed";
  }
  return "?";
}

static void PrintTo(WaitResult result, std::ostream* out) { *out << ResultName(result); }

namespace {

using ::torvane::testing::ChildProcess;

// Generous: only a helper that has hung should ever take this long.
constexpr int kLineTimeoutMs = 20000;

// The exit status of a helper that ChildProcess::Kill ended.
constexpr int kKilledStatus = 137;

// A mutex name of this test program. The program's path is part of it, so
// that the test programs of other builds running at the same time never
// meet these mutexes, while repeated runs of one program reuse the same few
// names (on POSIX their shared-memory objects stay).
std::string MutexName(const std::string& what) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : Platform::Default().ExecutablePath()) hash = (hash ^ c) * 16777619u;
  return "Torvane test " + std::to_string(hash) + " " + what;
}

std::unique_ptr<NamedMutex> Create(const std::string& name) {
  std::unique_ptr<NamedMutex> mutex;
  EXPECT_EQ(Platform::Default().CreateNamedMutex(name, &mutex), Status::kOk) << name;
  EXPECT_NE(mutex, nullptr) << name;
  return mutex;
}

// Create, for the first object of a test: an earlier run that crashed may
// have left the mutex abandoned (on POSIX the object outlives processes), so
// a wait(0) takes that over and a release frees it.
std::unique_ptr<NamedMutex> CreateFresh(const std::string& name) {
  std::unique_ptr<NamedMutex> mutex = Create(name);
  if (mutex != nullptr) {
    WaitResult result = mutex->Wait(0);
    EXPECT_TRUE(result == WaitResult::kSignalled || result == WaitResult::kAbandoned) << name;
    mutex->Release();
  }
  return mutex;
}

// A thread that runs the tasks it is given, one at a time, each to its end
// before Run returns; mutex ownership is per thread, so tests hand the
// waits and releases of "another thread" to one of these.
class Worker {
 public:
  Worker() : thread_([this] { Loop(); }) {}
  ~Worker() { Stop(); }

  void Run(std::function<void()> task) {
    std::unique_lock<std::mutex> hold(lock_);
    task_ = std::move(task);
    done_ = false;
    changed_.notify_all();
    changed_.wait(hold, [this] { return done_; });
  }

  // Ends the thread, which keeps whatever it owns, and waits for its end.
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  WaitResult Wait(NamedMutex* mutex, uint32_t timeout_ms) {
    WaitResult result = WaitResult::kFailed;
    Run([&] { result = mutex->Wait(timeout_ms); });
    return result;
  }

  bool Release(NamedMutex* mutex) {
    bool released = false;
    Run([&] { released = mutex->Release(); });
    return released;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [this] { return stopping_ || task_; });
      if (!task_) return;
      std::function<void()> task = std::move(task_);
      task_ = nullptr;
      // The task runs without the worker's lock, so that no lock order
      // ties the lock to the mutexes that tasks take.
      hold.unlock();
      task();
      hold.lock();
      done_ = true;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool done_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Takes the mutex named by args[0] and answers the wait's outcome, then
// follows commands from its standard input: "release", "ping", and "exit",
// which ends the process without releasing.
TORVANE_TEST_HELPER(hold_mutex) {
  std::unique_ptr<NamedMutex> mutex;
  if (args.empty() || Platform::Default().CreateNamedMutex(args[0], &mutex) != Status::kOk) {
    std::cout << "no mutex" << std::endl;
    return 1;
  }
  std::cout << ResultName(mutex->Wait(kInfiniteWait)) << std::endl;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (!command.empty() && command.back() == '\r') command.pop_back();
    if (command == "release") {
      std::cout << (mutex->Release() ? "released" : "not released") << std::endl;
    } else if (command == "ping") {
      std::cout << "pong" << std::endl;
    } else if (command == "exit") {
      return 0;
    }
  }
  return 0;
}

// Waits on the mutex named by args[0] with time-out 0, answers the outcome
// and releases what it got.
TORVANE_TEST_HELPER(try_mutex) {
  std::unique_ptr<NamedMutex> mutex;
  if (args.empty() || Platform::Default().CreateNamedMutex(args[0], &mutex) != Status::kOk) {
    std::cout << "no mutex" << std::endl;
    return 1;
  }
  WaitResult result = mutex->Wait(0);
  std::cout << ResultName(result) << std::endl;
  if (result == WaitResult::kSignalled || result == WaitResult::kAbandoned) mutex->Release();
  return 0;
}

// Starts a helper holding the mutex `name`.
std::unique_ptr<ChildProcess> StartHolder(const std::string& name) {
  std::unique_ptr<ChildProcess> child = ChildProcess::Start("hold_mutex", {name});
  EXPECT_NE(child, nullptr);
  if (child == nullptr) return nullptr;
  std::string line;
  EXPECT_TRUE(child->ReadLine(&line, kLineTimeoutMs));
  EXPECT_EQ(line, "signalled");
  return child;
}

// What a fresh helper process gets from a wait(0) on `name`.
std::string TryInOtherProcess(const std::string& name) {
  std::unique_ptr<ChildProcess> child = ChildProcess::Start("try_mutex", {name});
  if (child == nullptr) return "not started";
  std::string line;
  if (!child->ReadLine(&line, kLineTimeoutMs)) line = "no answer";
  EXPECT_EQ(child->Wait(), 0);
  return line;
}

TEST(NamedMutexTest, AnotherProcessHoldingItMakesWaitsTimeOutAndBlockUntilReleased) {
  const std::string name = MutexName("held elsewhere");
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  std::unique_ptr<ChildProcess> holder = StartHolder(name);
  ASSERT_NE(holder, nullptr);

  EXPECT_EQ(mutex->Wait(0), WaitResult::kTimedOut);
  EXPECT_EQ(mutex->Wait(20), WaitResult::kTimedOut);

  WaitResult waited = WaitResult::kFailed;
  bool released = false;
  bool done = false;
  std::mutex done_lock;
  std::thread blocked([&] {
    waited = mutex->Wait(kInfiniteWait);
    {
      std::lock_guard<std::mutex> hold(done_lock);
      done = true;
    }
    if (waited == WaitResult::kSignalled) released = mutex->Release();
  });
  // A round trip to the helper gives a wait that fails to block the time to
  // come back.
  std::string line;
  ASSERT_TRUE(holder->WriteLine("ping"));
  ASSERT_TRUE(holder->ReadLine(&line, kLineTimeoutMs));
  {
    std::lock_guard<std::mutex> hold(done_lock);
    EXPECT_FALSE(done) << "the infinite wait came back while another process held the mutex";
  }
  ASSERT_TRUE(holder->WriteLine("release"));
  ASSERT_TRUE(holder->ReadLine(&line, kLineTimeoutMs));
  EXPECT_EQ(line, "released");
  blocked.join();
  EXPECT_EQ(waited, WaitResult::kSignalled);
  EXPECT_TRUE(released);

  ASSERT_TRUE(holder->WriteLine("exit"));
  EXPECT_EQ(holder->Wait(), 0);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled) << "released before the helper ended";
  EXPECT_TRUE(mutex->Release());
}

TEST(NamedMutexTest, HolderKilledWhileHoldingHandsItOverAsAbandoned) {
  const std::string name = MutexName("killed holder");
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  std::unique_ptr<ChildProcess> holder = StartHolder(name);
  ASSERT_NE(holder, nullptr);
  holder->Kill();
  EXPECT_EQ(holder->Wait(), kKilledStatus);

  // The waiter owns it once; the next wait is an ordinary recursive one.
  EXPECT_EQ(mutex->Wait(kInfiniteWait), WaitResult::kAbandoned);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(mutex->Release());
  EXPECT_EQ(TryInOtherProcess(name), "timed out") << "one release of two freed it";
  EXPECT_TRUE(mutex->Release());
  EXPECT_FALSE(mutex->Release());
  EXPECT_EQ(TryInOtherProcess(name), "signalled") << "the abandonment was reported once only";
}

TEST(NamedMutexTest, HolderEndingWithoutReleaseHandsItOverAsAbandoned) {
  const std::string name = MutexName("exiting holder");
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  std::unique_ptr<ChildProcess> holder = StartHolder(name);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(holder->WriteLine("exit"));
  EXPECT_EQ(holder->Wait(), 0);

  EXPECT_EQ(mutex->Wait(kInfiniteWait), WaitResult::kAbandoned);
  EXPECT_TRUE(mutex->Release());
  EXPECT_FALSE(mutex->Release());
}

TEST(NamedMutexTest, TwoObjectsOfOneNameAreOneMutexAcrossThreads) {
  const std::string name = MutexName("two objects");
  std::unique_ptr<NamedMutex> first = CreateFresh(name);
  std::unique_ptr<NamedMutex> second = Create(name);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  Worker holder;
  ASSERT_EQ(holder.Wait(first.get(), kInfiniteWait), WaitResult::kSignalled);
  EXPECT_EQ(second->Wait(0), WaitResult::kTimedOut);
  EXPECT_TRUE(holder.Release(first.get()));
  EXPECT_EQ(second->Wait(0), WaitResult::kSignalled);
  // The thread that owns it through one object owns it through both.
  EXPECT_EQ(first->Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(holder.Wait(first.get(), 0), WaitResult::kTimedOut);
  EXPECT_TRUE(first->Release());
  EXPECT_TRUE(second->Release());
  EXPECT_EQ(holder.Wait(second.get(), 0), WaitResult::kSignalled);
  EXPECT_TRUE(holder.Release(second.get()));
}

TEST(NamedMutexTest, EveryWaitNeedsItsOwnRelease) {
  std::unique_ptr<NamedMutex> mutex = CreateFresh(MutexName("recursion"));
  ASSERT_NE(mutex, nullptr);
  Worker other;

  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(mutex->Wait(kInfiniteWait), WaitResult::kSignalled);
  EXPECT_EQ(mutex->Wait(10), WaitResult::kSignalled);
  for (int left = 3; left > 0; --left) {
    EXPECT_EQ(other.Wait(mutex.get(), 0), WaitResult::kTimedOut) << left << " levels held";
    EXPECT_TRUE(mutex->Release()) << left << " levels held";
  }
  EXPECT_FALSE(mutex->Release()) << "released once too often";
  EXPECT_EQ(other.Wait(mutex.get(), 0), WaitResult::kSignalled);
  EXPECT_TRUE(other.Release(mutex.get()));
}

TEST(NamedMutexTest, ReleaseByNonOwnerFailsWithoutEffect) {
  std::unique_ptr<NamedMutex> mutex = CreateFresh(MutexName("non-owner"));
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(mutex->Release()) << "nobody owns it";

  Worker owner;
  ASSERT_EQ(owner.Wait(mutex.get(), 0), WaitResult::kSignalled);
  EXPECT_FALSE(mutex->Release());
  EXPECT_EQ(mutex->Wait(0), WaitResult::kTimedOut) << "the failed release freed it";
  EXPECT_TRUE(owner.Release(mutex.get()));
  EXPECT_FALSE(owner.Release(mutex.get()));
}

TEST(NamedMutexTest, OwnerThreadEndingHandsItOverAsAbandonedOwnedOnce) {
  std::unique_ptr<NamedMutex> mutex = CreateFresh(MutexName("ending thread"));
  ASSERT_NE(mutex, nullptr);
  {
    Worker owner;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(owner.Wait(mutex.get(), 0), WaitResult::kSignalled);
    owner.Stop();
  }
  EXPECT_EQ(mutex->Wait(kInfiniteWait), WaitResult::kAbandoned);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(mutex->Release());
  EXPECT_TRUE(mutex->Release());
  EXPECT_FALSE(mutex->Release()) << "the dead owner's levels were carried over";

  Worker next;
  EXPECT_EQ(next.Wait(mutex.get(), 0), WaitResult::kSignalled);
  EXPECT_TRUE(next.Release(mutex.get()));
}

TEST(NamedMutexTest, ClosingItWhileOwnedKeepsItOwned) {
  const std::string name = MutexName("closed while owned");
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  {
    Worker owner;
    owner.Run([&] {
      std::unique_ptr<NamedMutex> own = Create(name);
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(own->Wait(0), WaitResult::kSignalled);
    });  // its object is gone; the thread still owns the mutex
    EXPECT_EQ(mutex->Wait(0), WaitResult::kTimedOut);
    owner.Stop();
  }
  EXPECT_EQ(mutex->Wait(kInfiniteWait), WaitResult::kAbandoned);
  EXPECT_TRUE(mutex->Release());
}

TEST(NamedMutexTest, NamesFollowTheWindowsRules) {
  const std::string name = MutexName("Name Rules");
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  Worker owner;
  ASSERT_EQ(owner.Wait(mutex.get(), 0), WaitResult::kSignalled);

  std::unique_ptr<NamedMutex> local = Create("Local\\" + name);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->Wait(0), WaitResult::kTimedOut) << "Local\\ is the bare name's namespace";

  std::string other_case = MutexName("name rules");
  std::unique_ptr<NamedMutex> lower = CreateFresh(other_case);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->Wait(0), WaitResult::kSignalled) << "names are case-sensitive";
  EXPECT_TRUE(lower->Release());

  std::unique_ptr<NamedMutex> refused;
  EXPECT_NE(Platform::Default().CreateNamedMutex(MutexName("a\\b"), &refused), Status::kOk);
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(Platform::Default().CreateNamedMutex(std::string(300, 'n'), &refused), Status::kOk);
  EXPECT_EQ(refused, nullptr);

  EXPECT_TRUE(owner.Release(mutex.get()));
}

TEST(NamedMutexTest, EmptyNameMakesASeparateMutexEachTime) {
  std::unique_ptr<NamedMutex> first = CreateFresh("");
  std::unique_ptr<NamedMutex> second = Create("");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Worker owner;
  ASSERT_EQ(owner.Wait(first.get(), 0), WaitResult::kSignalled);
  EXPECT_EQ(second->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(second->Release());
  EXPECT_EQ(first->Wait(0), WaitResult::kTimedOut);
  EXPECT_TRUE(owner.Release(first.get()));
}

}  // namespace
}  // namespace torvane::platform
