#include "clip_follower.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "clip_rows.h"
#include "commands.h"
#include "handed_out_tables.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

template <typename Array>
auto NumberAt(const Array* array, int32_t index) -> decltype(array->data[0] + 0) {
  if (array == nullptr || index < 0 || index >= array->size) return 0;
  return array->data[index];
}

// The clips a slot's tables hand out now, read in place.
class TableClips {
 public:
  explicit TableClips(const HandedOutTables& tables)
      : tables_(tables), count_(tables.names != nullptr ? tables.names->size : 0) {}

  size_t size() const { return static_cast<size_t>(count_); }
  ClipView at(size_t index) const {
    auto i = static_cast<int32_t>(index);
    return {static_cast<uint32_t>(NumberAt(tables_.offsets, i)),
            static_cast<uint8_t>(NumberAt(tables_.kinds, i)), TextAt(tables_.names, i),
            TextAt(tables_.paths, i)};
  }

 private:
  HandedOutTables tables_;
  int32_t count_;
};

// The order of identity: the record's place, then its stamp.
bool IdentityBefore(const ClipView& a, const ClipView& b) {
  return a.offset != b.offset ? a.offset < b.offset : a.name < b.name;
}

// The indices of `clips` in the order of identity: the order of the file,
// as a refresh hands them out, unless the tables say otherwise.
template <typename Clips>
std::vector<uint32_t> IdentityOrder(const Clips& clips) {
  std::vector<uint32_t> order(clips.size());
  std::iota(order.begin(), order.end(), 0u);
  auto before = [&clips](uint32_t a, uint32_t b) {
    return IdentityBefore(clips.at(a), clips.at(b));
  };
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::stable_sort(order.begin(), order.end(), before);
  }
  return order;
}

}  // namespace

// A compact copy of the clips a slot handed out: one block of text for
// every name and path.
class ClipFollower::ClipCopy {
 public:
  ClipCopy() = default;
  explicit ClipCopy(const TableClips& clips) {
    offsets_.reserve(clips.size());
    kinds_.reserve(clips.size());
    ends_.reserve(2 * clips.size());
    for (size_t i = 0; i < clips.size(); ++i) {
      ClipView clip = clips.at(i);
      offsets_.push_back(clip.offset);
      kinds_.push_back(clip.kind);
      text_.append(clip.name);
      ends_.push_back(text_.size());
      text_.append(clip.path);
      ends_.push_back(text_.size());
    }
  }

  size_t size() const { return offsets_.size(); }
  ClipView at(size_t index) const {
    size_t name_start = index == 0 ? 0 : ends_[2 * index - 1];
    size_t name_end = ends_[2 * index];
    std::string_view text(text_);
    return {offsets_[index], kinds_[index], text.substr(name_start, name_end - name_start),
            text.substr(name_end, ends_[2 * index + 1] - name_end)};
  }

 private:
  std::vector<uint32_t> offsets_;
  std::vector<uint8_t> kinds_;
  std::vector<size_t> ends_;  // where each clip's name and path end in text_
  std::string text_;
};

namespace {

// Tells the clips of `before` that `now` does not hold, in the order of
// `before`, then those of `now` that `before` did not hold, in the order
// of `now`.
template <typename Before, typename Now>
bool TellDifference(const Before& before, const Now& now, bool first,
                    const FollowedDatabase& database, const ClipChangeSink& sink) {
  std::vector<uint32_t> old_order = IdentityOrder(before);
  std::vector<uint32_t> new_order = IdentityOrder(now);
  std::vector<uint32_t> removed;
  std::vector<uint32_t> appeared;
  size_t a = 0;
  size_t b = 0;
  while (a < old_order.size() || b < new_order.size()) {
    if (b == new_order.size() ||
        (a < old_order.size() && IdentityBefore(before.at(old_order[a]), now.at(new_order[b])))) {
      removed.push_back(old_order[a++]);
    } else if (a == old_order.size() ||
               IdentityBefore(now.at(new_order[b]), before.at(old_order[a]))) {
      appeared.push_back(new_order[b++]);
    } else {
      ++a;
      ++b;
    }
  }
  std::sort(removed.begin(), removed.end());
  std::sort(appeared.begin(), appeared.end());
  for (uint32_t index : removed) {
    if (!sink(ClipChange::kRemoved, database, before.at(index))) return false;
  }
  ClipChange news = first ? ClipChange::kPresent : ClipChange::kAppeared;
  for (uint32_t index : appeared) {
    if (!sink(news, database, now.at(index))) return false;
  }
  return true;
}

}  // namespace

ClipFollower::ClipFollower(DatabaseChanges* changes, std::vector<FollowedDatabase> databases,
                           std::string command)
    : changes_(changes),
      databases_(std::move(databases)),
      command_(std::move(command)),
      gone_(databases_.size(), true),
      held_(databases_.size()) {}

ClipFollower::~ClipFollower() = default;

bool ClipFollower::Look(const WrittenFiles& seen, FolderEvents* events,
                        const ClipChangeSink& sink) {
  bool first = counts_.looks == 0;
  ++counts_.looks;
  last_loaded_.clear();
  for (size_t index : changes_->Look(seen, events)) {
    bool told = changes_->mark(index).exists ? Refresh(index, first, sink) : Gone(index, sink);
    if (!told) return false;
  }
  return true;
}

bool ClipFollower::Refresh(size_t index, bool first, const ClipChangeSink& sink) {
  const FollowedDatabase& database = databases_[index];
  int32_t camera = database.camera - 1;
  HandedOutTables tables;
  // What was shown: the tables of the last refresh, before this one
  // rebuilds them in place.
  std::unique_ptr<ClipCopy> before = std::move(held_[index]);
  if (before == nullptr) {
    before = std::make_unique<ClipCopy>();
    if (!gone_[index] && GetHandedOutTables(camera, database.sub_index, &tables)) {
      *before = ClipCopy(TableClips(tables));
    }
  }
  ++counts_.loads;
  counts_.bytes_loaded += changes_->mark(index).size;
  last_loaded_.push_back(index);
  if (LoadDBNoReLoad(camera, database.sub_index, 1) == 0 ||
      !GetHandedOutTables(camera, database.sub_index, &tables)) {
    ReportError(command_, changes_->PathOf(index) +
                              ": the refresh load failed; its clips are shown as before");
    held_[index] = std::move(before);
    return true;
  }
  gone_[index] = false;
  return TellDifference(*before, TableClips(tables), first, database, sink);
}

bool ClipFollower::Gone(size_t index, const ClipChangeSink& sink) {
  if (gone_[index]) return true;
  gone_[index] = true;
  const FollowedDatabase& database = databases_[index];
  std::unique_ptr<ClipCopy> held = std::move(held_[index]);
  HandedOutTables tables;
  if (held == nullptr && !GetHandedOutTables(database.camera - 1, database.sub_index, &tables)) {
    held = std::make_unique<ClipCopy>();
  }
  // The library's tables still hold what its last refresh handed out.
  size_t count = held != nullptr ? held->size() : TableClips(tables).size();
  ReportError(command_, changes_->PathOf(index) + " is gone: its " + std::to_string(count) +
                            (count == 1 ? " clip is" : " clips are") + " reported removed");
  if (held != nullptr) return TellDifference(*held, ClipCopy(), false, database, sink);
  return TellDifference(TableClips(tables), ClipCopy(), false, database, sink);
}

}  // namespace torvane::tool
