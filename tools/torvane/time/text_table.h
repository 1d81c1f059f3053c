// A table of texts read where it stands: one of the library's handed-out
// tables, or a vector of copies. The time code reads clip names through it,
// so that a query over a big table copies none of them.
#ifndef TORVANE_TOOLS_TORVANE_TIME_TEXT_TABLE_H_
#define TORVANE_TOOLS_TORVANE_TIME_TEXT_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::tool {

class TextTable {
 public:
  virtual int32_t size() const = 0;
  // The text of `entry`, 0 <= entry < size(); valid while the table is.
  virtual std::string_view at(int32_t entry) const = 0;

 protected:
  ~TextTable() = default;
};

class TextVector final : public TextTable {
 public:
  explicit TextVector(const std::vector<std::string>& texts) : texts_(texts) {}
  int32_t size() const override { return static_cast<int32_t>(texts_.size()); }
  std::string_view at(int32_t entry) const override { return texts_[static_cast<size_t>(entry)]; }

 private:
  const std::vector<std::string>& texts_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_TIME_TEXT_TABLE_H_
