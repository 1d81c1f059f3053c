/* Torvane for C++: a small face over the C exports of <torvane/torvane.h>,
 * header only, for C++11 and later.
 *
 *   torvane::Bundle    a DB array bundle, destroyed with the object
 *   torvane::Snapshot  a copy of one slot's tables, taken under the client's
 *                      own lock, with the clip that covers a time
 *   torvane::LastProblem()  the calling thread's last problem as a string
 *
 * The rules of the C header hold: camera indices 0..63 (Cam1.db is camera
 * 0), narrow texts in the system's ANSI code page, and the client's own lock
 * around every read of a slot's tables and every call that changes them. A
 * Snapshot copies the tables while it holds that lock, so the copy can be
 * read afterwards without any lock. */
#ifndef TORVANE_TORVANE_HPP_
#define TORVANE_TORVANE_HPP_

#include <torvane/torvane.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace torvane {

/* The calling thread's last problem (TorvaneLastProblem), "" when none. */
inline std::string LastProblem() {
  const int32_t length = TorvaneLastProblem(nullptr, 0);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  TorvaneLastProblem(text.data(), length + 1);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

/* A bundle of CreateDBArray, destroyed by DestroyDBArray with the object.
 * Moves, never copies. Throws std::bad_alloc when no bundle can be had. */
class Bundle {
 public:
  Bundle() : bundle_(CreateDBArray()) {
    if (bundle_ == nullptr) throw std::bad_alloc();
  }
  ~Bundle() {
    if (bundle_ != nullptr) DestroyDBArray(bundle_);
  }
  Bundle(Bundle&& other) noexcept : bundle_(other.bundle_) { other.bundle_ = nullptr; }
  Bundle& operator=(Bundle&& other) noexcept {
    std::swap(bundle_, other.bundle_);
    return *this;
  }
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  /* Null only after the bundle was moved away. */
  DBArray* get() const { return bundle_; }
  DBArray* operator->() const { return bundle_; }
  DBArray& operator*() const { return *bundle_; }

  /* Empties the six arrays and frees their storage (RemoveDBArray). */
  void Clear() {
    RemoveDBArray(&bundle_->names, &bundle_->kinds, &bundle_->starts, &bundle_->ends,
                  &bundle_->offsets, &bundle_->paths, 0, 0);
  }

 private:
  DBArray* bundle_;
};

/* One clip: element i of the six tables, copied. */
struct Clip {
  std::string name;
  uint8_t kind;
  std::string start;
  std::string end;
  uint32_t offset;
  std::string path;
};

/* A copy of the six tables of one video slot at one moment. Refresh and
 * Take hold the client's lock (anything with lock() and unlock(), such as
 * std::mutex) for the call into the library and the copy, the lock that the
 * client's other threads hold around their own reads of that slot's tables. */
class Snapshot {
 public:
  /* Refreshes the slot of (camera, sub_index) with LoadDBNoReLoad, which
   * reads the database again and so sees new clips, and copies its tables.
   * False when the load or GetDBArray answers false: the snapshot is then
   * empty. problem() says why, and what a true load did not deliver. */
  template <typename Lockable>
  bool Refresh(Lockable& lock, int32_t camera, int32_t sub_index = 0) {
    std::lock_guard<Lockable> hold(lock);
    clips_.clear();
    if (LoadDBNoReLoad(camera, sub_index, 1) == 0) {
      problem_ = LastProblem();
      return false;
    }
    // The load's problem: GetDBArray clears it.
    std::string load_problem = LastProblem();
    if (!Copy(camera, sub_index)) return false;
    problem_ = std::move(load_problem);
    return true;
  }
  /* Copies the tables as they stand, loading nothing (GetDBArray only). */
  template <typename Lockable>
  bool Take(Lockable& lock, int32_t camera, int32_t sub_index = 0) {
    std::lock_guard<Lockable> hold(lock);
    clips_.clear();
    if (!Copy(camera, sub_index)) return false;
    problem_.clear();
    return true;
  }

  const std::vector<Clip>& clips() const { return clips_; }
  const std::string& problem() const { return problem_; }

  /* The clip that covers `stamp` (17 digits, YYYYMMDDhhmmssmmm), or null.
   * A clip covers its start up to the start of the clip after it; the last
   * clip covers its start up to its end (its start alone when its end is
   * not later). Stamps of one width compare as texts in time order. The
   * clips are taken in the order of the tables, which is the recording's;
   * a recording whose starts do not rise is searched clip by clip. */
  const Clip* ClipAt(const std::string& stamp) const {
    const Clip* found = nullptr;
    if (rising_) {
      std::size_t low = 0;
      std::size_t high = clips_.size();
      while (low < high) {  // the first clip that starts after the stamp
        const std::size_t middle = low + (high - low) / 2;
        if (stamp < clips_[middle].start) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      if (low > 0) found = &clips_[low - 1];
    } else {
      for (std::size_t i = 0; i < clips_.size(); ++i) {
        if (clips_[i].start <= stamp && (found == nullptr || found->start < clips_[i].start)) {
          found = &clips_[i];
        }
      }
    }
    if (found != nullptr && found == &clips_.back() && stamp > found->start && stamp > found->end) {
      return nullptr;  // after the end of the last clip
    }
    return found;
  }

 private:
  /* Copies the slot's tables into clips_, or keeps GetDBArray's problem.
   * REQUIRES: the client's lock held; clips_ empty. */
  bool Copy(int32_t camera, int32_t sub_index) {
    rising_ = true;
    CStringArray* names = nullptr;
    CByteArray* kinds = nullptr;
    CStringArray* starts = nullptr;
    CStringArray* ends = nullptr;
    CDWordArray* offsets = nullptr;
    CStringArray* paths = nullptr;
    if (!GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, camera, sub_index)) {
      problem_ = LastProblem();
      return false;
    }
    // Between a ReLoadDB and the next load the names table alone is empty.
    int32_t count = names->size;
    const int32_t sizes[] = {kinds->size, starts->size, ends->size, offsets->size, paths->size};
    for (int32_t size : sizes) count = size < count ? size : count;
    clips_.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      Clip clip = {names->data[i], kinds->data[i],   starts->data[i],
                   ends->data[i],  offsets->data[i], paths->data[i]};
      if (i > 0 && clip.start < clips_.back().start) rising_ = false;
      clips_.push_back(std::move(clip));
    }
    return true;
  }

  std::vector<Clip> clips_;
  std::string problem_;
  bool rising_ = true;
};

}  // namespace torvane

#endif /* TORVANE_TORVANE_HPP_ */
