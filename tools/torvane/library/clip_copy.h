// A slot's clips copied compactly, so that the follower can compare them
// with the tables that the slot's next load rebuilds in place.
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_COPY_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_COPY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::tool {

// A clip as the refresh hands it out. A clip is its record: its place in
// the file and its stamp.
struct ClipView {
  uint32_t offset = 0;
  uint8_t kind = 0;
  std::string_view name;
  std::string_view path;
};

// The order of identity: the record's place, then its stamp.
bool IdentityBefore(const ClipView& a, const ClipView& b);

// A copy of a slot's clips in some 25 bytes a clip where the tables take
// over a hundred: each name and path is kept as what it does not share
// with the one before, from a full one every few clips on.
class ClipCopy {
 public:
  // Appends a clip after the last one.
  void Add(const ClipView& clip);

  size_t size() const { return offsets_.size(); }
  // The texts last until the next call; reading the clips in order is
  // cheapest.
  ClipView at(size_t index) const;
  // The indices in the order of identity.
  std::vector<uint32_t> Order() const;

 private:
  void DecodeNext() const;

  std::vector<uint32_t> offsets_;
  std::vector<uint8_t> kinds_;
  std::vector<uint32_t> restarts_;  // where every kRestart-th clip's texts start in coded_
  std::string coded_;
  bool in_order_ = true;  // each clip added after the one before in the order of identity
  // The texts of the clip added last.
  std::string last_name_;
  std::string last_path_;
  // The next clip to decode, where its texts start in coded_, and the texts
  // of the one before it.
  mutable size_t next_index_ = 0;
  mutable size_t next_at_ = 0;
  mutable std::string name_;
  mutable std::string path_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_COPY_H_
