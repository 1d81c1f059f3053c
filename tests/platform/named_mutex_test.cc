// Named mutexes through the platform of this build: shared between
// processes and between the objects of one process, owned per thread and
// recursive, handed over as abandoned when an owner ends holding one.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/child_process.h"

#ifndef _WIN32
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>

#include "platform/posix/lock_object.h"
#include "platform/posix/lock_place.h"
#include "platform/posix/testing.h"
#endif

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
// meet these mutexes (on POSIX each program has a lock place of its own as
// well, see support/lock_place_for_tests.h).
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

// Creates the mutex named by args[0]; on failure writes "no mutex: " and
// the platform's reason.
std::unique_ptr<NamedMutex> CreateInHelper(const std::vector<std::string>& args) {
  std::unique_ptr<NamedMutex> mutex;
  if (args.empty() || Platform::Default().CreateNamedMutex(args[0], &mutex) != Status::kOk) {
    std::cout << "no mutex: " << Platform::Default().NamedMutexProblem() << std::endl;
  }
  return mutex;
}

// Takes the mutex named by args[0] and answers the wait's outcome, then
// follows commands from its standard input: "release", "try" (a wait with
// time-out 0), "ping", and "exit", which ends the process without releasing.
TORVANE_TEST_HELPER(hold_mutex) {
  std::unique_ptr<NamedMutex> mutex = CreateInHelper(args);
  if (mutex == nullptr) return 1;
  std::cout << ResultName(mutex->Wait(kInfiniteWait)) << std::endl;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (!command.empty() && command.back() == '\r') command.pop_back();
    if (command == "release") {
      std::cout << (mutex->Release() ? "released" : "not released") << std::endl;
    } else if (command == "try") {
      std::cout << ResultName(mutex->Wait(0)) << std::endl;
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
  std::unique_ptr<NamedMutex> mutex = CreateInHelper(args);
  if (mutex == nullptr) return 1;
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

#ifndef _WIN32
// What only POSIX has: the mutex's object, a file of the lock place that a
// clean-up can remove and a careless program can damage.

// The object that stands for mutex `name` in this program's lock place.
std::string ObjectPath(const std::string& name) {
  return CurrentLockPlace().path + "/" + posix::LockObjectNameForMutex(name);
}

// One way an object can be damaged: a word changed, or the file's length.
struct Damage {
  const char* what;
  off_t offset;  // of the word changed, or -1
  uint32_t value;
  off_t length;  // the file's new length, or -1
};

const Damage kDamages[] = {
    {"wrong magic", offsetof(LockObject, magic), 0x12345678u, -1},
    {"unknown layout version", offsetof(LockObject, version), kLockObjectVersion + 1, -1},
    {"wrong recorded size", offsetof(LockObject, size), sizeof(LockObject) - 8, -1},
    {"not recursive", offsetof(LockObject, attributes), kLockProcessShared | kLockRobust, -1},
    // A kind word of zeros: a plain mutex, neither shared nor robust nor
    // recursive, on which a second wait of the owner would hang.
    {"plain mutex", offsetof(LockObject, mutex) + offsetof(pthread_mutex_t, __data.__kind), 0, -1},
    {"cut short", -1, 0, 8},
    {"grown", -1, 0, 4096},
    {"emptied", -1, 0, 0},
};

void DamageObject(const std::string& path, const Damage& damage) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  if (damage.offset >= 0) {
    EXPECT_EQ(pwrite(fd, &damage.value, sizeof(damage.value), damage.offset),
              static_cast<ssize_t>(sizeof(damage.value)));
  }
  if (damage.length >= 0) {
    EXPECT_EQ(ftruncate(fd, damage.length), 0);
  }
  close(fd);
}

// A damaged object is a mutex that cannot be created or waited on, for the
// process that meets it first and for one that mapped it before; both fail
// at once and say which object is damaged. Once it is removed, the name
// serves again.
TEST(NamedMutexTest, ADamagedObjectFailsAtOnceAndSaysSo) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    const std::string name = MutexName(std::string("damaged ") + damage.what);
    const std::string object = ObjectPath(name);
    std::unique_ptr<NamedMutex> mapped = CreateFresh(name);
    ASSERT_NE(mapped, nullptr);
    DamageObject(object, damage);

    std::unique_ptr<ChildProcess> child = ChildProcess::Start("try_mutex", {name});
    ASSERT_NE(child, nullptr);
    std::string line;
    EXPECT_TRUE(child->ReadLine(&line, kLineTimeoutMs)) << "a fresh process hangs";
    EXPECT_EQ(line.rfind("no mutex: ", 0), 0u) << line;
    EXPECT_NE(line.find(object + " is damaged"), std::string::npos) << line;
    EXPECT_EQ(child->Wait(), 1);

    EXPECT_EQ(mapped->Wait(0), WaitResult::kFailed);
    EXPECT_NE(Platform::Default().NamedMutexProblem().find(object + " is damaged"),
              std::string::npos);
    std::unique_ptr<NamedMutex> again;
    EXPECT_EQ(Platform::Default().CreateNamedMutex(name, &again), Status::kInvalid);
    EXPECT_EQ(again, nullptr);

    ASSERT_EQ(unlink(object.c_str()), 0);
    EXPECT_EQ(mapped->Wait(0), WaitResult::kSignalled);
    EXPECT_EQ(Platform::Default().NamedMutexProblem(), "");
    EXPECT_TRUE(mapped->Release());
  }
}

// A clean-up removes the object while a helper holds it. The next process
// makes a new object under the name and gets it: for that one acquisition
// the lock is split. From the holder's next acquisition on, both go by the
// new object again.
TEST(NamedMutexTest, AnObjectRemovedWhileHeldIsFollowedAfterOneAcquisition) {
  const std::string name = MutexName("removed while held");
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  std::unique_ptr<ChildProcess> holder = StartHolder(name);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(unlink(ObjectPath(name).c_str()), 0);

  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(TryInOtherProcess(name), "timed out") << "a new process meets another object";
  std::string line;
  ASSERT_TRUE(holder->WriteLine("release"));
  ASSERT_TRUE(holder->ReadLine(&line, kLineTimeoutMs));
  EXPECT_EQ(line, "released");
  ASSERT_TRUE(holder->WriteLine("try"));
  ASSERT_TRUE(holder->ReadLine(&line, kLineTimeoutMs));
  EXPECT_EQ(line, "timed out") << "the holder's next acquisition kept the removed object";

  EXPECT_TRUE(mutex->Release());
  ASSERT_TRUE(holder->WriteLine("try"));
  ASSERT_TRUE(holder->ReadLine(&line, kLineTimeoutMs));
  EXPECT_EQ(line, "signalled");
  EXPECT_EQ(mutex->Wait(0), WaitResult::kTimedOut) << "the two hold different objects";
  ASSERT_TRUE(holder->WriteLine("release"));
  ASSERT_TRUE(holder->ReadLine(&line, kLineTimeoutMs));
  ASSERT_TRUE(holder->WriteLine("exit"));
  EXPECT_EQ(holder->Wait(), 0);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(mutex->Release());
}

// True once a thread waits for the mutex of the object at `path`: the
// kernel's waiters bit (FUTEX_WAITERS) is set in its lock word. False when
// nobody has waited by the time only a hung test takes.
bool SomebodyWaitsOn(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t lock_word = offsetof(LockObject, mutex) + offsetof(pthread_mutex_t, __data.__lock);
  bool waits = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLineTimeoutMs);
  while (!waits && std::chrono::steady_clock::now() < end) {
    uint32_t word = 0;
    waits = pread(fd, &word, sizeof(word), lock_word) == sizeof(word) && (word & FUTEX_WAITERS);
    if (!waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(fd);
  return waits;
}

// A thread that waits on an object that is replaced meanwhile gets it when
// its holder lets go, finds that the name stands for another object by then,
// and goes on waiting for that one.
TEST(NamedMutexTest, AWaiterOnAReplacedObjectGoesOnToTheObjectOfTheName) {
  const std::string name = MutexName("replaced while waited for");
  const std::string object = ObjectPath(name);
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  std::unique_ptr<ChildProcess> old_holder = StartHolder(name);
  ASSERT_NE(old_holder, nullptr);

  std::promise<WaitResult> waited;
  std::future<WaitResult> result = waited.get_future();
  std::promise<void> finish;
  bool released = false;
  std::thread waiter([&] {
    waited.set_value(mutex->Wait(kInfiniteWait));
    finish.get_future().wait();
    released = mutex->Release();
  });
  // From here on every way out ends the helpers, which frees the waiter.
  EXPECT_TRUE(SomebodyWaitsOn(object)) << "the waiter never waited on the first object";
  EXPECT_EQ(unlink(object.c_str()), 0);
  std::unique_ptr<ChildProcess> new_holder = StartHolder(name);
  std::string line;
  EXPECT_TRUE(old_holder->WriteLine("release"));
  EXPECT_TRUE(old_holder->ReadLine(&line, kLineTimeoutMs));
  EXPECT_EQ(line, "released");
  EXPECT_TRUE(SomebodyWaitsOn(object)) << "the waiter does not wait on the new object";
  EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the waiter kept the replaced object while the new one was held";
  if (new_holder != nullptr) {
    EXPECT_TRUE(new_holder->WriteLine("release"));
    EXPECT_TRUE(new_holder->ReadLine(&line, kLineTimeoutMs));
    if (result.wait_for(std::chrono::milliseconds(kLineTimeoutMs)) == std::future_status::ready) {
      EXPECT_EQ(result.get(), WaitResult::kSignalled);
      EXPECT_TRUE(new_holder->WriteLine("try"));
      EXPECT_TRUE(new_holder->ReadLine(&line, kLineTimeoutMs));
      EXPECT_EQ(line, "timed out") << "the waiter does not hold the object of the name";
    } else {
      ADD_FAILURE() << "the waiter never got the new object";
    }
  }
  finish.set_value();
  for (ChildProcess* child : {old_holder.get(), new_holder.get()}) {
    if (child == nullptr) continue;
    EXPECT_TRUE(child->WriteLine("exit"));
    EXPECT_EQ(child->Wait(), 0);
  }
  waiter.join();
  EXPECT_TRUE(released);
}

// An owner's further waits stay on the object it holds, removed or not,
// and each needs its release; its first wait after the last release goes by
// the name again.
TEST(NamedMutexTest, AnOwnerKeepsItsObjectAcrossARemovalUntilItsLastRelease) {
  const std::string name = MutexName("removed while owned");
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  ASSERT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  ASSERT_EQ(unlink(ObjectPath(name).c_str()), 0);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  for (int left = 3; left > 0; --left) EXPECT_TRUE(mutex->Release()) << left << " levels held";
  EXPECT_FALSE(mutex->Release());

  std::unique_ptr<ChildProcess> holder = StartHolder(name);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kTimedOut);
  ASSERT_TRUE(holder->WriteLine("exit"));
  EXPECT_EQ(holder->Wait(), 0);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kAbandoned);
  EXPECT_TRUE(mutex->Release());
}

// The id of a thread that has ended.
uint32_t EndedThreadId() {
  uint32_t id = 0;
  std::thread([&id] { id = static_cast<uint32_t>(syscall(SYS_gettid)); }).join();
  return id;
}

// The owner record of the calling process's PID namespace naming `thread`
// of `process`; `other_namespace` makes it one of another namespace.
LockOwnerRecord OwnerRecord(uint32_t thread, uint32_t process, bool other_namespace) {
  LockOwnerRecord record = {};
  struct stat info;
  EXPECT_EQ(stat("/proc/self/ns/pid", &info), 0);
  record.sequence = 2;
  record.thread = thread;
  record.process = process;
  record.namespace_device = info.st_dev;
  record.namespace_inode = info.st_ino + (other_namespace ? 1 : 0);
  return record;
}

// Writes a lock word naming `thread` without the kernel's owner-died mark,
// and `record` as the owner record, into the object at `path`.
void ForgeOwner(const std::string& path, uint32_t thread, const LockOwnerRecord& record) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  const off_t lock_word = offsetof(LockObject, mutex) + offsetof(pthread_mutex_t, __data.__lock);
  const off_t owner = offsetof(LockObject, owner);
  EXPECT_EQ(pwrite(fd, &thread, sizeof(thread), lock_word), static_cast<ssize_t>(sizeof(thread)));
  EXPECT_EQ(pwrite(fd, &record, sizeof(record), owner), static_cast<ssize_t>(sizeof(record)));
  close(fd);
}

// A lock word that names a thread which no longer exists, without the mark
// the kernel leaves when an owner dies, is taken over as abandoned, but only
// where the owner record says that the thread was of this PID namespace:
// elsewhere the same number names another thread, and the lock is kept.
TEST(NamedMutexTest, AnOwnerThatNoLongerExistsIsTakenOverOnlyWhereItCanBeKnown) {
  const uint32_t ended = EndedThreadId();
  const uint32_t process = static_cast<uint32_t>(getpid());
  const struct {
    const char* name;
    LockOwnerRecord record;
    WaitResult expected;
  } kCases[] = {
      {"ended thread of this namespace", OwnerRecord(ended, process, false),
       WaitResult::kAbandoned},
      {"no owner record", LockOwnerRecord{}, WaitResult::kTimedOut},
      {"record of another thread", OwnerRecord(ended + 1, process, false), WaitResult::kTimedOut},
      {"record of another PID namespace", OwnerRecord(ended, process, true), WaitResult::kTimedOut},
      {"record being written",
       [&] {
         LockOwnerRecord record = OwnerRecord(ended, process, false);
         record.sequence = 3;
         return record;
       }(),
       WaitResult::kTimedOut},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = MutexName(std::string("vanished owner, ") + c.name);
    std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
    ASSERT_NE(mutex, nullptr);
    ForgeOwner(ObjectPath(name), ended, c.record);
    EXPECT_EQ(mutex->Wait(600), c.expected);
    if (c.expected == WaitResult::kAbandoned) {
      EXPECT_TRUE(mutex->Release());
      EXPECT_EQ(TryInOtherProcess(name), "signalled");
    } else {
      EXPECT_EQ(mutex->Wait(0), WaitResult::kTimedOut);
      EXPECT_EQ(TryInOtherProcess(name), "timed out");
    }
  }
}

// The smallest process id above 1 that names no process of this PID
// namespace, or 2.
uint32_t UnusedProcessId() {
  for (uint32_t id = 2; id < 400; ++id) {
    if (kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH) return id;
  }
  return 2;
}

// An owner in another PID namespace (a container sharing the lock place)
// whose thread id names no thread here keeps its lock for as long as it
// holds it; its release hands the lock over as usual.
TEST(NamedMutexTest, AnOwnerInAnotherPidNamespaceKeepsItsLock) {
  if (geteuid() != 0) GTEST_SKIP() << "unshare --pid needs root";
  const std::string name = MutexName("owner in another PID namespace");
  std::unique_ptr<NamedMutex> mutex = CreateFresh(name);
  ASSERT_NE(mutex, nullptr);
  // In the new namespace the shell is process 1 and each /bin/true takes
  // the next id, so the holder gets an id that is unused here.
  const std::string before_holder = std::to_string(UnusedProcessId() - 2);
  std::unique_ptr<ChildProcess> holder = ChildProcess::StartUnder(
      {"/usr/bin/unshare", "--pid", "--fork", "--kill-child", "/bin/sh", "-c",
       "i=0; while [ $i -lt $0 ]; do /bin/true; i=$((i+1)); done; \"$@\"", before_holder},
      "hold_mutex", {name});
  ASSERT_NE(holder, nullptr);
  std::string line;
  if (!holder->ReadLine(&line, kLineTimeoutMs) || line != "signalled") {
    holder->Kill();
    holder->Wait();
    GTEST_SKIP() << "unshare --pid --fork could not start the holder: " << line;
  }
  EXPECT_EQ(mutex->Wait(600), WaitResult::kTimedOut);
  ASSERT_TRUE(holder->WriteLine("release"));
  ASSERT_TRUE(holder->ReadLine(&line, kLineTimeoutMs));
  EXPECT_EQ(line, "released");
  EXPECT_EQ(mutex->Wait(kInfiniteWait), WaitResult::kSignalled);
  EXPECT_TRUE(mutex->Release());
  ASSERT_TRUE(holder->WriteLine("exit"));
  EXPECT_EQ(holder->Wait(), 0);
}

// An object of the layout before the owner record: the header and a robust,
// recursive, process-shared mutex.
struct EarlierObject {
  uint32_t magic;
  uint32_t version;
  uint32_t size;
  uint32_t attributes;
  pthread_mutex_t mutex;
};

// Makes an object of the earlier layout at `path` and maps it.
EarlierObject* MakeEarlierObject(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << path;
  if (fd < 0 || ftruncate(fd, sizeof(EarlierObject)) != 0) return nullptr;
  void* address = mmap(nullptr, sizeof(EarlierObject), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (address == MAP_FAILED) return nullptr;
  auto* object = static_cast<EarlierObject*>(address);
  *object = {kLockObjectMagic, 1, sizeof(EarlierObject), kLockAttributes, {}};
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&object->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return object;
}

// An object left by a program of the earlier version is replaced by one of
// today's when nobody holds it, so that an upgrade needs no clean-up; one
// that such a program holds keeps the name from being used, and says why.
TEST(NamedMutexTest, AnObjectOfTheEarlierLayoutIsReplacedUnlessItIsHeld) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    const std::string name = MutexName(held ? "earlier layout, held" : "earlier layout");
    const std::string path = ObjectPath(name);
    EarlierObject* earlier = MakeEarlierObject(path);
    ASSERT_NE(earlier, nullptr);
    // Held by another thread: the mutex is recursive.
    std::promise<void> locked, done;
    std::thread holder;
    if (held) {
      holder = std::thread([&] {
        pthread_mutex_lock(&earlier->mutex);
        locked.set_value();
        done.get_future().wait();
        pthread_mutex_unlock(&earlier->mutex);
      });
      locked.get_future().wait();
    }

    std::unique_ptr<NamedMutex> mutex;
    const Status status = Platform::Default().CreateNamedMutex(name, &mutex);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    if (held) {
      EXPECT_NE(status, Status::kOk);
      EXPECT_NE(Platform::Default().NamedMutexProblem().find(
                    path + " is of the earlier layout and held by a program of an earlier version"),
                std::string::npos)
          << Platform::Default().NamedMutexProblem();
      EXPECT_EQ(info.st_size, static_cast<off_t>(sizeof(EarlierObject)));
      done.set_value();
      holder.join();
    } else {
      ASSERT_EQ(status, Status::kOk) << Platform::Default().NamedMutexProblem();
      EXPECT_EQ(info.st_size, static_cast<off_t>(sizeof(LockObject)));
      EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
      EXPECT_EQ(TryInOtherProcess(name), "timed out");
      EXPECT_TRUE(mutex->Release());
    }
    munmap(earlier, sizeof(EarlierObject));
  }
}
#endif  // _WIN32

}  // namespace
}  // namespace torvane::platform
