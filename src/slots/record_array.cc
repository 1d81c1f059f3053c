#include "slots/record_array.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "exports/guard.h"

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

namespace torvane::slots {

namespace {

void* SystemRealloc(void* block, std::size_t size) { return std::realloc(block, size); }

ReallocFunction g_realloc = &SystemRealloc;

// A string element points just past this header. The library is
// single-threaded by contract (the caller serialises its calls), so the
// count is a plain integer, not an atomic one.
struct TextBlock {
  uint32_t refs;
};
constexpr std::size_t kTextOffset = sizeof(TextBlock);

// Every empty string, and every null text given to the arrays, is this one
// static text. It has no block and no count: it is never freed, so SetSize
// can fill a million places without allocating.
char g_empty_text[1] = {'\0'};

TextBlock* BlockOf(char* text) {
  return static_cast<TextBlock*>(static_cast<void*>(text - kTextOffset));
}

// A new element holding `text` with one reference, or null when no memory
// could be had.
char* NewText(std::string_view text) {
  if (text.empty()) return g_empty_text;
  if (text.size() > std::numeric_limits<std::size_t>::max() - kTextOffset - 1) return nullptr;
  void* raw = g_realloc(nullptr, kTextOffset + text.size() + 1);
  if (raw == nullptr) return nullptr;
  static_cast<TextBlock*>(raw)->refs = 1;
  char* result = static_cast<char*>(raw) + kTextOffset;
  std::memcpy(result, text.data(), text.size());
  result[text.size()] = '\0';
  return result;
}

// The element to store for one more holder of `text`: the same block with
// one more reference, or (when the count is full) a copy; null when no
// memory could be had.
char* ShareText(char* text) {
  if (text == nullptr || text == g_empty_text) return g_empty_text;
  TextBlock* block = BlockOf(text);
  if (block->refs == std::numeric_limits<uint32_t>::max()) return NewText(text);
  ++block->refs;
  return text;
}

void ReleaseText(char* text) {
  if (text == nullptr || text == g_empty_text) return;
  TextBlock* block = BlockOf(text);
  if (--block->refs == 0) std::free(block);
}

template <typename Array>
using ElementOf = std::remove_pointer_t<decltype(Array::data)>;

// Grows the storage to exactly `capacity` places when it has fewer; on
// failure nothing changes.
template <typename Array>
bool GrowTo(Array* array, int32_t capacity) {
  if (capacity <= array->capacity) return true;
  using Element = ElementOf<Array>;
  const std::size_t count = static_cast<std::size_t>(capacity);
  // Only reachable on 32-bit targets, where 2^31 elements of 4 bytes
  // overflow size_t.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(Element)) return false;
  void* grown = g_realloc(array->data, count * sizeof(Element));
  if (grown == nullptr) return false;
  array->data = static_cast<Element*>(grown);
  array->capacity = capacity;
  return true;
}

// Makes room for `needed` elements, doubling the capacity so that appends
// cost amortised O(1); when memory is too tight to double, asks for exactly
// what is needed.
template <typename Array>
bool EnsureCapacity(Array* array, int32_t needed) {
  if (needed <= array->capacity) return true;
  constexpr int32_t kMinimumCapacity = 8;
  constexpr int32_t kMaximum = std::numeric_limits<int32_t>::max();
  int32_t doubled = array->capacity < kMinimumCapacity ? kMinimumCapacity
                    : array->capacity > kMaximum / 2   ? kMaximum
                                                       : array->capacity * 2;
  if (doubled > needed && GrowTo(array, doubled)) return true;
  return GrowTo(array, needed);
}

template <typename Array>
bool MakeRoomForOne(Array* array) {
  if (array->size == std::numeric_limits<int32_t>::max()) return false;
  return EnsureCapacity(array, array->size + 1);
}

void ReleaseElements(CStringArray* array, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) ReleaseText(array->data[i]);
}
void ReleaseElements(CByteArray*, int32_t, int32_t) {}
void ReleaseElements(CDWordArray*, int32_t, int32_t) {}

void FillNew(CStringArray* array, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) array->data[i] = g_empty_text;
}
template <typename Array>
void FillNew(Array* array, int32_t from, int32_t to) {
  std::memset(array->data + from, 0, static_cast<std::size_t>(to - from) * sizeof(*array->data));
}

template <typename Array>
void RemoveAllOf(Array* array) {
  if (array == nullptr) return;
  ReleaseElements(array, 0, array->size);
  std::free(array->data);
  array->data = nullptr;
  array->size = 0;
  array->capacity = 0;
}

template <typename Array>
bool SetSizeOf(Array* array, int32_t size) {
  if (array == nullptr || size < 0) return false;
  if (size == 0) {
    // Emptying an array gives its storage back, as RemoveAll does.
    RemoveAllOf(array);
    return true;
  }
  if (size < array->size) {
    ReleaseElements(array, size, array->size);
  } else if (size > array->size) {
    if (!EnsureCapacity(array, size)) return false;
    FillNew(array, array->size, size);
  }
  array->size = size;
  return true;
}

template <typename Array>
bool RemoveAtOf(Array* array, int32_t index, int32_t count) {
  if (array == nullptr || index < 0 || count < 0 || index > array->size ||
      count > array->size - index) {
    return false;
  }
  ReleaseElements(array, index, index + count);
  const int32_t tail = array->size - index - count;
  if (count > 0 && tail > 0) {
    std::memmove(array->data + index, array->data + index + count,
                 static_cast<std::size_t>(tail) * sizeof(*array->data));
  }
  array->size -= count;
  return true;
}

template <typename Array, typename Value>
int32_t AddValue(Array* array, Value value) {
  if (array == nullptr || !MakeRoomForOne(array)) return -1;
  array->data[array->size] = value;
  return array->size++;
}

}  // namespace

bool AppendText(CStringArray* array, std::string_view text) {
  char* element = NewText(text);
  if (element == nullptr) return false;
  if (!MakeRoomForOne(array)) {
    ReleaseText(element);
    return false;
  }
  array->data[array->size++] = element;
  return true;
}

bool AppendShared(CStringArray* array, const CStringArray& from, int32_t index) {
  if (index < 0 || index >= from.size) return false;
  // Read before growing: `from` may be `array` itself, whose storage moves.
  char* source = from.data[index];
  if (!MakeRoomForOne(array)) return false;
  char* element = ShareText(source);
  if (element == nullptr) return false;
  array->data[array->size++] = element;
  return true;
}

bool ReplaceText(CStringArray* array, int32_t index, std::string_view text) {
  if (index < 0 || index >= array->size) return false;
  char* element = NewText(text);
  if (element == nullptr) return false;
  ReleaseText(array->data[index]);
  array->data[index] = element;
  return true;
}

bool AppendByte(CByteArray* array, uint8_t value) { return AddValue(array, value) >= 0; }

bool AppendDWord(CDWordArray* array, uint32_t value) { return AddValue(array, value) >= 0; }

bool Reserve(CStringArray* array, int32_t capacity) { return GrowTo(array, capacity); }
bool Reserve(CByteArray* array, int32_t capacity) { return GrowTo(array, capacity); }
bool Reserve(CDWordArray* array, int32_t capacity) { return GrowTo(array, capacity); }

ReallocFunction SetReallocForTesting(ReallocFunction function) {
  ReallocFunction previous = g_realloc;
  g_realloc = function != nullptr ? function : &SystemRealloc;
  return previous;
}

}  // namespace torvane::slots

// The exported array functions. They only call the allocation-checked code
// above, which throws nothing; the guard still keeps any surprise from
// crossing the C boundary.
using torvane::exports::Guarded;
using torvane::exports::GuardedVoid;

extern "C" {

TORVANE_API int32_t TORVANE_CALL TorvaneStringArrayAdd(CStringArray* array, const char* text) {
  return Guarded<int32_t>(-1, [&]() -> int32_t {
    if (array == nullptr) return -1;
    if (!torvane::slots::AppendText(array, text != nullptr ? text : "")) return -1;
    return array->size - 1;
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArraySetAt(CStringArray* array, int32_t index,
                                                             const char* text) {
  return Guarded<TorvaneBool>(0, [&]() -> TorvaneBool {
    if (array == nullptr) return 0;
    return torvane::slots::ReplaceText(array, index, text != nullptr ? text : "") ? 1 : 0;
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArraySetSize(CStringArray* array, int32_t size) {
  return Guarded<TorvaneBool>(
      0, [&]() -> TorvaneBool { return torvane::slots::SetSizeOf(array, size) ? 1 : 0; });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArrayRemoveAt(CStringArray* array, int32_t index,
                                                                int32_t count) {
  return Guarded<TorvaneBool>(
      0, [&]() -> TorvaneBool { return torvane::slots::RemoveAtOf(array, index, count) ? 1 : 0; });
}

TORVANE_API void TORVANE_CALL TorvaneStringArrayRemoveAll(CStringArray* array) {
  GuardedVoid([&] { torvane::slots::RemoveAllOf(array); });
}

TORVANE_API int32_t TORVANE_CALL TorvaneByteArrayAdd(CByteArray* array, uint8_t value) {
  return Guarded<int32_t>(-1, [&] { return torvane::slots::AddValue(array, value); });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneByteArraySetSize(CByteArray* array, int32_t size) {
  return Guarded<TorvaneBool>(
      0, [&]() -> TorvaneBool { return torvane::slots::SetSizeOf(array, size) ? 1 : 0; });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneByteArrayRemoveAt(CByteArray* array, int32_t index,
                                                              int32_t count) {
  return Guarded<TorvaneBool>(
      0, [&]() -> TorvaneBool { return torvane::slots::RemoveAtOf(array, index, count) ? 1 : 0; });
}

TORVANE_API void TORVANE_CALL TorvaneByteArrayRemoveAll(CByteArray* array) {
  GuardedVoid([&] { torvane::slots::RemoveAllOf(array); });
}

TORVANE_API int32_t TORVANE_CALL TorvaneDWordArrayAdd(CDWordArray* array, uint32_t value) {
  return Guarded<int32_t>(-1, [&] { return torvane::slots::AddValue(array, value); });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneDWordArraySetSize(CDWordArray* array, int32_t size) {
  return Guarded<TorvaneBool>(
      0, [&]() -> TorvaneBool { return torvane::slots::SetSizeOf(array, size) ? 1 : 0; });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneDWordArrayRemoveAt(CDWordArray* array, int32_t index,
                                                               int32_t count) {
  return Guarded<TorvaneBool>(
      0, [&]() -> TorvaneBool { return torvane::slots::RemoveAtOf(array, index, count) ? 1 : 0; });
}

TORVANE_API void TORVANE_CALL TorvaneDWordArrayRemoveAll(CDWordArray* array) {
  GuardedVoid([&] { torvane::slots::RemoveAllOf(array); });
}

}  // extern "C"
