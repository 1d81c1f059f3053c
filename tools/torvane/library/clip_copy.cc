#include "library/clip_copy.h"

#include <algorithm>
#include <numeric>

namespace torvane::tool {

namespace {

// A full name and path every this many clips.
constexpr size_t kRestart = 16;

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
  text->resize(shared);
  text->append(in, *at, rest);
  *at += rest;
}

}  // namespace

bool IdentityBefore(const ClipView& a, const ClipView& b) {
  return a.offset != b.offset ? a.offset < b.offset : a.name < b.name;
}

void ClipCopy::Add(const ClipView& clip) {
  if (!offsets_.empty() && in_order_ &&
      !IdentityBefore({offsets_.back(), 0, last_name_, last_path_}, clip)) {
    in_order_ = false;
  }
  bool restart = offsets_.size() % kRestart == 0;
  if (restart) {
    restarts_.push_back(static_cast<uint32_t>(coded_.size()));
    last_name_.clear();
    last_path_.clear();
  }
  offsets_.push_back(clip.offset);
  kinds_.push_back(clip.kind);
  PutText(clip.name, last_name_, &coded_);
  PutText(clip.path, last_path_, &coded_);
  last_name_.assign(clip.name);
  last_path_.assign(clip.path);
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
  if (!decoded && !ahead_in_block) {
    next_index_ = index / kRestart * kRestart;
    next_at_ = restarts_[index / kRestart];
  }
  while (next_index_ <= index) DecodeNext();
  return {offsets_[index], kinds_[index], name_, path_};
}

std::vector<uint32_t> ClipCopy::Order() const {
  std::vector<uint32_t> order(size());
  std::iota(order.begin(), order.end(), 0u);
  if (in_order_) return order;
  // Two clips of the copy cannot be viewed at once.
  std::string name;
  std::stable_sort(order.begin(), order.end(), [this, &name](uint32_t a, uint32_t b) {
    if (offsets_[a] != offsets_[b]) return offsets_[a] < offsets_[b];
    name.assign(at(a).name);
    return name < at(b).name;
  });
  return order;
}

}  // namespace torvane::tool
