/*
 * Gives two views of one list of clips: TableClips reads the handed-out tables where they lie, and
 * ClipCopy keeps a compact copy of its own, which outlives a rebuild of those tables. The copy
 * stores each name and path as its difference from the clip before, with a restart every kRestart
 * clips, so that at() can begin in the middle. Reading it goes through a cursor and two text
 * buffers that the const methods share, so the name and path from ClipCopy::at() hold only until
 * another call decodes a clip. Order() gives the indices by offset, then by name, in both.
 */
#include "clip_copy.h"

#include <algorithm>
#include <numeric>

#include "clip_rows.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// A full name and path every this many clips.
constexpr size_t kRestart = 16;

// Adding 0 makes the return type a plain number instead of a reference to the element. A null
// array or an index out of range reads as 0.
template <typename Array>
auto NumberAt(const Array* array, int32_t index) -> decltype(array->data[0] + 0) {
  if (array == nullptr || index < 0 || index >= array->size) return 0;
  return array->data[index];
}

// Writes seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes
// 0xAC 0x02.
void PutNumber(size_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

size_t GetNumber(const std::string& in, size_t* at) {
  size_t value = 0;
  for (int shift = 0;; shift += 7) {
    auto byte = static_cast<unsigned char>(in[(*at)++]);
    value |= static_cast<size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

// `text` as the length it shares with `before` and the rest.
void PutText(std::string_view text, std::string_view before, std::string* out) {
  // The shorter text bounds the comparison; "cam_12" after "cam_10" is stored as 5, 1 and "2".
  size_t most = std::min(text.size(), before.size());
  auto shared = static_cast<size_t>(
      std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(most), before.begin())
          .first -
      text.begin());
  PutNumber(shared, out);
  PutNumber(text.size() - shared, out);
  out->append(text.substr(shared));
}

void GetText(const std::string& in, size_t* at, std::string* text) {
  size_t shared = GetNumber(in, at);
  size_t rest = GetNumber(in, at);
  // The buffer must still hold the text before this one, since its first `shared` bytes are
  // reused.
  text->resize(shared);
  text->append(in, *at, rest);
  *at += rest;
}

}  // namespace

bool IdentityBefore(const ClipView& a, const ClipView& b) {
  return a.offset != b.offset ? a.offset < b.offset : a.name < b.name;
}

TableClips::TableClips(const HandedOutTables& tables)
    : tables_(tables), count_(tables.names != nullptr ? tables.names->size : 0) {}

ClipView TableClips::at(size_t index) const {
  auto i = static_cast<int32_t>(index);
  return {static_cast<uint32_t>(NumberAt(tables_.offsets, i)),
          static_cast<uint8_t>(NumberAt(tables_.kinds, i)), TextAt(tables_.names, i),
          TextAt(tables_.paths, i)};
}

std::vector<uint32_t> TableClips::Order() const {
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

ClipCopy::ClipCopy(const TableClips& clips) {
  offsets_.reserve(clips.size());
  kinds_.reserve(clips.size());
  ClipView before;
  bool in_order = true;
  for (size_t i = 0; i < clips.size(); ++i) {
    ClipView clip = clips.at(i);
    // Strictly rising clips need no stored order: order_ stays empty and Order() counts up from 0
    // instead.
    if (i > 0 && in_order && !IdentityBefore(before, clip)) in_order = false;
    bool restart = i % kRestart == 0;
    if (restart) restarts_.push_back(static_cast<uint32_t>(coded_.size()));
    offsets_.push_back(clip.offset);
    kinds_.push_back(clip.kind);
    PutText(clip.name, restart ? std::string_view() : before.name, &coded_);
    PutText(clip.path, restart ? std::string_view() : before.path, &coded_);
    before = clip;
  }
  coded_.shrink_to_fit();
  if (!in_order) order_ = clips.Order();
}

void ClipCopy::DecodeNext() const {
  if (next_index_ % kRestart == 0) {
    name_.clear();
    path_.clear();
  }
  GetText(coded_, &next_at_, &name_);
  GetText(coded_, &next_at_, &path_);
  ++next_index_;
}

ClipView ClipCopy::at(size_t index) const {
  bool decoded = index + 1 == next_index_;
  bool ahead_in_block = index >= next_index_ && index / kRestart <= next_index_ / kRestart;
  // With the cursor at 6, at(20) jumps to clip 16 by restarts_[1] and decodes 16 to 20, while
  // at(9) just goes on from 6.
  if (!decoded && !ahead_in_block) {
    next_index_ = index / kRestart * kRestart;
    next_at_ = restarts_[index / kRestart];
  }
  while (next_index_ <= index) DecodeNext();
  return {offsets_[index], kinds_[index], name_, path_};
}

std::vector<uint32_t> ClipCopy::Order() const {
  if (!order_.empty()) return order_;
  std::vector<uint32_t> order(size());
  std::iota(order.begin(), order.end(), 0u);
  return order;
}

}  // namespace torvane::tool
