#include "library/clip_follower.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "library/clip_copy.h"
#include "library/clip_rows.h"
#include "library/handed_out_tables.h"
#include "output/messages.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// A slot's tables, read in place; valid until the slot's next load.
class TableClips {
 public:
  explicit TableClips(const HandedOutTables& tables) : tables_(tables), count_(tables.clips()) {}

  size_t size() const { return static_cast<size_t>(count_); }
  ClipView at(size_t index) const {
    auto i = static_cast<int32_t>(index);
    return {static_cast<uint32_t>(NumberAt(tables_.offsets, i)),
            static_cast<uint8_t>(NumberAt(tables_.kinds, i)), TextAt(tables_.names, i),
            TextAt(tables_.paths, i)};
  }

  // The indices in the order of identity.
  std::vector<uint32_t> Order() const {
    std::vector<uint32_t> order(size());
    std::iota(order.begin(), order.end(), 0u);
    // Only the place and the stamp: the path is not measured.
    auto before = [this](uint32_t a, uint32_t b) {
      auto offset_a = NumberAt(tables_.offsets, static_cast<int32_t>(a));
      auto offset_b = NumberAt(tables_.offsets, static_cast<int32_t>(b));
      if (offset_a != offset_b) return offset_a < offset_b;
      return TextAt(tables_.names, static_cast<int32_t>(a)) <
             TextAt(tables_.names, static_cast<int32_t>(b));
    };
    // A refresh hands the clips out in the order of the file.
    if (!std::is_sorted(order.begin(), order.end(), before)) {
      std::stable_sort(order.begin(), order.end(), before);
    }
    return order;
  }

 private:
  HandedOutTables tables_;
  int32_t count_;
};

ClipCopy CopyOf(const TableClips& clips) {
  ClipCopy copy;
  for (size_t i = 0; i < clips.size(); ++i) copy.Add(clips.at(i));
  return copy;
}

// Tells the clips of `before` that `now` does not hold, in the order of
// `before`, then those of `now` that `before` did not hold, in the order
// of `now`.
template <typename Before, typename Now>
bool TellDifference(const Before& before, const Now& now, bool first,
                    const FollowedDatabase& database, const ClipChangeSink& sink) {
  std::vector<uint32_t> old_order = before.Order();
  std::vector<uint32_t> new_order = now.Order();
  std::vector<uint32_t> removed;
  std::vector<uint32_t> appeared;
  size_t a = 0;
  size_t b = 0;
  while (a < old_order.size() || b < new_order.size()) {
    if (b == new_order.size()) {
      removed.push_back(old_order[a++]);
      continue;
    }
    if (a == old_order.size()) {
      appeared.push_back(new_order[b++]);
      continue;
    }
    ClipView was = before.at(old_order[a]);
    ClipView is = now.at(new_order[b]);
    if (IdentityBefore(was, is)) {
      removed.push_back(old_order[a++]);
    } else if (IdentityBefore(is, was)) {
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
      *before = CopyOf(TableClips(tables));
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
