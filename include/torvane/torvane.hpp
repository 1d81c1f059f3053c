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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace torvane {
namespace detail {

/* The milliseconds of a 17-digit stamp from 0000-03-01 on, or -1 when the
 * text is no stamp. */
inline int64_t StampMilliseconds(const std::string& stamp) {
  if (stamp.size() != 17) return -1;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (stamp[i] < '0' || stamp[i] > '9') return -1;
  }
  const auto field = [&stamp](std::size_t at, std::size_t width) {
    int64_t value = 0;
    for (std::size_t i = at; i < at + width; ++i) value = value * 10 + (stamp[i] - '0');
    return value;
  };
  int64_t year = field(0, 4);
  const int64_t month = field(4, 2);
  const int64_t day = field(6, 2);
  const int64_t hour = field(8, 2);
  const int64_t minute = field(10, 2);
  const int64_t second = field(12, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return -1;
  }
  // Days from 0000-03-01, the leap day last in each year.
  year -= month <= 2 ? 1 : 0;
  if (year < 0) return -1;
  const int64_t era = year / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t days =
      era * 146097 + year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + field(14, 3);
}

}  // namespace detail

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
    spans_.clear();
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
    spans_.clear();
    if (!Copy(camera, sub_index)) return false;
    problem_.clear();
    return true;
  }

  const std::vector<Clip>& clips() const { return clips_; }
  const std::string& problem() const { return problem_; }

  /* The clip that covers `stamp` (17 digits, YYYYMMDDhhmmssmmm), or null
   * when none does, as docs/time.md defines a clip's span: from its name up
   * to the next later start, the last clip of the table up to its end (no
   * time at all when its end is not later), and never longer than the
   * median spacing of the starts; a clip covers T when start <= T < end. */
  const Clip* ClipAt(const std::string& stamp) const {
    const int64_t time = detail::StampMilliseconds(stamp);
    if (time < 0) return nullptr;
    // The last span that starts at or before the time.
    std::size_t low = 0;
    std::size_t high = spans_.size();
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (time < spans_[middle].start) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    if (low == 0 || time >= spans_[low - 1].end) return nullptr;
    return &clips_[spans_[low - 1].clip];
  }

 private:
  /* Copies the slot's tables into clips_, or keeps GetDBArray's problem.
   * REQUIRES: the client's lock held; clips_ and spans_ empty. */
  bool Copy(int32_t camera, int32_t sub_index) {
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
      clips_.push_back(std::move(clip));
    }
    MakeSpans();
    return true;
  }

  /* What ClipAt searches: the clips that cover time, in start order. */
  struct Span {
    int64_t start;
    int64_t end;
    std::size_t clip;
  };

  void MakeSpans() {
    std::vector<Span> starts;  // the clips whose names are stamps
    for (std::size_t i = 0; i < clips_.size(); ++i) {
      const int64_t start = detail::StampMilliseconds(clips_[i].name);
      if (start >= 0) starts.push_back(Span{start, start, i});
    }
    // Of equal starts the first in table order stays first, and alone has a span.
    std::stable_sort(starts.begin(), starts.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> distinct;
    for (std::size_t k = 0; k < starts.size(); ++k) {
      if (k == 0 || starts[k].start != starts[k - 1].start) distinct.push_back(starts[k]);
    }
    std::vector<int64_t> spacings;
    for (std::size_t k = 1; k < distinct.size(); ++k) {
      spacings.push_back(distinct[k].start - distinct[k - 1].start);
    }
    int64_t longest = -1;  // no bound with fewer than two distinct starts
    if (!spacings.empty()) {
      const std::size_t middle = (spacings.size() - 1) / 2;  // the lower middle value
      std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(middle),
                       spacings.end());
      longest = spacings[middle];
    }
    for (std::size_t k = 0; k < distinct.size(); ++k) {
      Span span = distinct[k];
      if (k + 1 < distinct.size()) {
        span.end = distinct[k + 1].start;
      } else if (span.clip + 1 == clips_.size()) {
        span.end = std::max(span.start, detail::StampMilliseconds(clips_[span.clip].end));
      }
      if (longest >= 0) span.end = std::min(span.end, span.start + longest);
      if (span.end > span.start) spans_.push_back(span);
    }
  }

  std::vector<Clip> clips_;
  std::vector<Span> spans_;
  std::string problem_;
};

}  // namespace torvane

#endif /* TORVANE_TORVANE_HPP_ */
