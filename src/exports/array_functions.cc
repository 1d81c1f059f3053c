// The exported array functions of the public header: the C boundary of the
// record-table array storage. A null array or text is the caller's, so it is
// checked here; the storage itself throws nothing, and the guard still keeps
// any surprise from crossing the C boundary.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "exports/guard.h"
#include "slots/record_array.h"
#include "torvane/torvane.h"

// The public header promises callers a fixed layout: the element pointer,
// then the count, then the capacity; the bundle is six arrays and a 32-bit
// field. A caller built by another compiler reads these in place, so pin them.
namespace {

constexpr std::size_t kPointerSize = sizeof(void*);
constexpr std::size_t kArraySize = kPointerSize + 2 * sizeof(int32_t);

template <typename Array>
constexpr bool HasArrayLayout() {
  return std::is_standard_layout_v<Array> && sizeof(Array) == kArraySize;
}

}  // namespace

static_assert(HasArrayLayout<CStringArray>());
static_assert(HasArrayLayout<CByteArray>());
static_assert(HasArrayLayout<CDWordArray>());
static_assert(offsetof(CStringArray, data) == 0);
static_assert(offsetof(CStringArray, size) == kPointerSize);
static_assert(offsetof(CStringArray, capacity) == kPointerSize + 4);
static_assert(offsetof(CByteArray, data) == 0);
static_assert(offsetof(CByteArray, size) == kPointerSize);
static_assert(offsetof(CByteArray, capacity) == kPointerSize + 4);
static_assert(offsetof(CDWordArray, data) == 0);
static_assert(offsetof(CDWordArray, size) == kPointerSize);
static_assert(offsetof(CDWordArray, capacity) == kPointerSize + 4);
static_assert(std::is_standard_layout_v<DBArray>);
static_assert(offsetof(DBArray, names) == 0 * kArraySize);
static_assert(offsetof(DBArray, kinds) == 1 * kArraySize);
static_assert(offsetof(DBArray, starts) == 2 * kArraySize);
static_assert(offsetof(DBArray, ends) == 3 * kArraySize);
static_assert(offsetof(DBArray, offsets) == 4 * kArraySize);
static_assert(offsetof(DBArray, paths) == 5 * kArraySize);
static_assert(offsetof(DBArray, user_value) == 6 * kArraySize);
// 76 bytes on 32-bit targets; on 64-bit the pointer alignment pads 100 to 104.
static_assert(sizeof(DBArray) == 6 * kArraySize + (kPointerSize == 8 ? 8 : 4));

namespace {

using torvane::exports::Guarded;
using torvane::exports::GuardedVoid;

TorvaneBool ToBool(bool value) { return value ? 1 : 0; }

// A null text is stored as "".
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The new element's index, or -1.
template <typename Array>
int32_t IndexOfLast(Array* array, bool appended) {
  return appended ? array->size - 1 : -1;
}

// The three functions that every array type exports alike.
template <typename Array>
TorvaneBool SetSizeOf(Array* array, int32_t size) {
  return Guarded<TorvaneBool>(
      0, [&] { return ToBool(array != nullptr && torvane::slots::SetSize(array, size)); });
}

template <typename Array>
TorvaneBool RemoveAtOf(Array* array, int32_t index, int32_t count) {
  return Guarded<TorvaneBool>(
      0, [&] { return ToBool(array != nullptr && torvane::slots::RemoveAt(array, index, count)); });
}

template <typename Array>
void RemoveAllOf(Array* array) {
  GuardedVoid([&] {
    if (array != nullptr) torvane::slots::RemoveAll(array);
  });
}

}  // namespace

extern "C" {

TORVANE_API int32_t TORVANE_CALL TorvaneStringArrayAdd(CStringArray* array, const char* text) {
  return Guarded<int32_t>(-1, [&] {
    return array == nullptr ? -1
                            : IndexOfLast(array, torvane::slots::AppendText(array, OrEmpty(text)));
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArraySetAt(CStringArray* array, int32_t index,
                                                             const char* text) {
  return Guarded<TorvaneBool>(0, [&] {
    return ToBool(array != nullptr && torvane::slots::ReplaceText(array, index, OrEmpty(text)));
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArraySetSize(CStringArray* array, int32_t size) {
  return SetSizeOf(array, size);
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArrayRemoveAt(CStringArray* array, int32_t index,
                                                                int32_t count) {
  return RemoveAtOf(array, index, count);
}

TORVANE_API void TORVANE_CALL TorvaneStringArrayRemoveAll(CStringArray* array) {
  RemoveAllOf(array);
}

TORVANE_API int32_t TORVANE_CALL TorvaneByteArrayAdd(CByteArray* array, uint8_t value) {
  return Guarded<int32_t>(-1, [&] {
    return array == nullptr ? -1 : IndexOfLast(array, torvane::slots::AppendByte(array, value));
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneByteArraySetSize(CByteArray* array, int32_t size) {
  return SetSizeOf(array, size);
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneByteArrayRemoveAt(CByteArray* array, int32_t index,
                                                              int32_t count) {
  return RemoveAtOf(array, index, count);
}

TORVANE_API void TORVANE_CALL TorvaneByteArrayRemoveAll(CByteArray* array) { RemoveAllOf(array); }

TORVANE_API int32_t TORVANE_CALL TorvaneDWordArrayAdd(CDWordArray* array, uint32_t value) {
  return Guarded<int32_t>(-1, [&] {
    return array == nullptr ? -1 : IndexOfLast(array, torvane::slots::AppendDWord(array, value));
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneDWordArraySetSize(CDWordArray* array, int32_t size) {
  return SetSizeOf(array, size);
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneDWordArrayRemoveAt(CDWordArray* array, int32_t index,
                                                               int32_t count) {
  return RemoveAtOf(array, index, count);
}

TORVANE_API void TORVANE_CALL TorvaneDWordArrayRemoveAll(CDWordArray* array) { RemoveAllOf(array); }

}  // extern "C"
