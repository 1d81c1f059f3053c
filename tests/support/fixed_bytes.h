// The whole header or record at an offset of a byte vector, typed as the
// database format's decoders and encoders take them.
#ifndef TORVANE_TESTS_SUPPORT_FIXED_BYTES_H_
#define TORVANE_TESTS_SUPPORT_FIXED_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace torvane::testing {

// The `kSize` bytes at `offset` of `bytes` as one array (const when `bytes`
// is); throws std::out_of_range when the vector ends before them.
template <std::size_t kSize, typename Bytes>
auto& FixedBytes(Bytes& bytes, std::size_t offset = 0) {
  static_assert(std::is_same_v<std::remove_const_t<Bytes>, std::vector<uint8_t>>);
  if (offset > bytes.size() || bytes.size() - offset < kSize) {
    throw std::out_of_range("fewer bytes than a whole header or record");
  }
  using Fixed = std::conditional_t<std::is_const_v<Bytes>, const uint8_t[kSize], uint8_t[kSize]>;
  return *reinterpret_cast<Fixed*>(bytes.data() + offset);
}

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_FIXED_BYTES_H_
