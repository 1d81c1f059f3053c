#include "slots/record_array.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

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

// A block starts with this header. Every text in a block is preceded by the
// 16-bit distance from the block's start to the text's first character, so
// that an element finds its block from its own pointer. The library is
// single-threaded by contract (the caller serialises its calls), so the
// count is a plain integer, not an atomic one; it counts the elements that
// point into the block, and a packer's hold on the block it fills. The size
// lets a run of elements in one block be released without reading their
// texts.
struct TextBlock {
  uint32_t refs;
  uint32_t size;  // bytes of the block, header included
};
constexpr std::size_t kBlockHeaderSize = sizeof(TextBlock);
constexpr std::size_t kDistanceSize = sizeof(uint16_t);
// Where the text of a block of one text starts.
constexpr std::size_t kSingleTextOffset = kBlockHeaderSize + kDistanceSize;
// Packed blocks grow from the first size to the largest by doubling, so a
// small load wastes little and a large one asks for few blocks. Every
// distance inside the largest fits 16 bits.
constexpr std::size_t kFirstPackedBlockSize = 1024;
constexpr std::size_t kLargestPackedBlockSize = 65536;
constexpr std::size_t kMaxDistance = std::numeric_limits<uint16_t>::max();
static_assert(offsetof(TextBlock, refs) == 0, "TextPacker counts through the block's start");

// Every empty string, and every null text given to the arrays, is this one
// static text. It has no block and no count: it is never freed, so SetSize
// can fill a million places without allocating.
char g_empty_text[1] = {'\0'};

// The distance is stored little-endian, as TextPacker writes it.
TextBlock* BlockOf(char* text) {
  const uint8_t* stored = reinterpret_cast<const uint8_t*>(text - kDistanceSize);
  const std::size_t distance =
      static_cast<std::size_t>(stored[0]) | (static_cast<std::size_t>(stored[1]) << 8);
  return static_cast<TextBlock*>(static_cast<void*>(text - distance));
}

// Starts a text at `offset` of `block`: writes its distance and answers it.
char* PlaceText(char* block, std::size_t offset) {
  block[offset - kDistanceSize] = static_cast<char>(offset & 0xFF);
  block[offset - kDistanceSize + 1] = static_cast<char>(offset >> 8);
  return block + offset;
}

// A new block of `size` bytes held once, or null when no memory could be had.
char* NewBlock(std::size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) return nullptr;
  void* raw = g_realloc(nullptr, size);
  if (raw == nullptr) return nullptr;
  TextBlock* block = static_cast<TextBlock*>(raw);
  block->refs = 1;
  block->size = static_cast<uint32_t>(size);
  return static_cast<char*>(raw);
}

// Gives up `count` references. REQUIRES: the block holds at least as many.
void ReleaseBlock(TextBlock* block, uint32_t count = 1) {
  block->refs -= count;
  if (block->refs == 0) std::free(block);
}

// A new element holding `text` in a block of its own with one reference, or
// null when no memory could be had.
char* NewText(std::string_view text) {
  if (text.empty()) return g_empty_text;
  if (text.size() > std::numeric_limits<std::size_t>::max() - kSingleTextOffset - 1) return nullptr;
  char* block = NewBlock(kSingleTextOffset + text.size() + 1);
  if (block == nullptr) return nullptr;
  char* result = PlaceText(block, kSingleTextOffset);
  std::memcpy(result, text.data(), text.size());
  result[text.size()] = '\0';
  return result;
}

// The element to store for one more holder of `text`: the same text with
// one more reference on its block, or (when the count is full) a copy;
// null when no memory could be had.
char* ShareText(char* text) {
  if (text == nullptr || text == g_empty_text) return g_empty_text;
  TextBlock* block = BlockOf(text);
  if (block->refs == std::numeric_limits<uint32_t>::max()) return NewText(text);
  ++block->refs;
  return text;
}

void ReleaseText(char* text) {
  if (text == nullptr || text == g_empty_text) return;
  ReleaseBlock(BlockOf(text));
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
  // Neighbouring elements mostly point into one block: their references are
  // counted while they do and given up together, so that emptying a loaded
  // table reads its pointers only, not the texts they point at. The block
  // stays alive until its count is applied, so its range stays valid; the
  // static empty text lies in no block.
  TextBlock* block = nullptr;
  uintptr_t begin = 0;
  uintptr_t size = 0;
  uint32_t pending = 0;
  for (int32_t i = from; i < to; ++i) {
    char* text = array->data[i];
    if (reinterpret_cast<uintptr_t>(text) - begin < size) {
      ++pending;
      continue;
    }
    if (text == nullptr || text == g_empty_text) continue;
    if (block != nullptr) ReleaseBlock(block, pending);
    block = BlockOf(text);
    begin = reinterpret_cast<uintptr_t>(block);
    size = block->size;
    pending = 1;
  }
  if (block != nullptr) ReleaseBlock(block, pending);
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

template <typename Array>
void ShrinkToFitOf(Array* array) {
  if (array->capacity <= array->size) return;
  if (array->size == 0) {
    RemoveAllOf(array);
    return;
  }
  void* shrunk =
      g_realloc(array->data, static_cast<std::size_t>(array->size) * sizeof(*array->data));
  // A failed shrink leaves the larger storage, which is still valid.
  if (shrunk == nullptr) return;
  array->data = static_cast<ElementOf<Array>*>(shrunk);
  array->capacity = array->size;
}

template <typename Array>
void SwapContentsOf(Array* a, Array* b) {
  std::swap(a->data, b->data);
  std::swap(a->size, b->size);
  std::swap(a->capacity, b->capacity);
}

// Appends one more holder of `text`, an element of any array or a packed
// text; false (array unchanged) when no memory could be had.
bool AppendElement(CStringArray* array, char* text) {
  if (!MakeRoomForOne(array)) return false;
  char* element = ShareText(text);
  if (element == nullptr) return false;
  array->data[array->size++] = element;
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
  return AppendElement(array, from.data[index]);
}

bool AppendPacked(CStringArray* array, char* text) { return AppendElement(array, text); }

bool ReplaceText(CStringArray* array, int32_t index, std::string_view text) {
  if (index < 0 || index >= array->size) return false;
  char* element = NewText(text);
  if (element == nullptr) return false;
  ReleaseText(array->data[index]);
  array->data[index] = element;
  return true;
}

bool GrowAndAppendByte(CByteArray* array, uint8_t value) { return AddValue(array, value) >= 0; }

bool GrowAndAppendDWord(CDWordArray* array, uint32_t value) { return AddValue(array, value) >= 0; }

bool Reserve(CStringArray* array, int32_t capacity) { return GrowTo(array, capacity); }
bool Reserve(CByteArray* array, int32_t capacity) { return GrowTo(array, capacity); }
bool Reserve(CDWordArray* array, int32_t capacity) { return GrowTo(array, capacity); }

void ShrinkToFit(CStringArray* array) { ShrinkToFitOf(array); }
void ShrinkToFit(CByteArray* array) { ShrinkToFitOf(array); }
void ShrinkToFit(CDWordArray* array) { ShrinkToFitOf(array); }

void SwapContents(CStringArray* a, CStringArray* b) { SwapContentsOf(a, b); }
void SwapContents(CByteArray* a, CByteArray* b) { SwapContentsOf(a, b); }
void SwapContents(CDWordArray* a, CDWordArray* b) { SwapContentsOf(a, b); }

TextPacker::~TextPacker() {
  if (block_ != nullptr) ReleaseBlock(static_cast<TextBlock*>(static_cast<void*>(block_)));
}

char* TextPacker::BeginInNewBlock(std::size_t max_length) {
  begun_ = nullptr;
  if (max_length > std::numeric_limits<std::size_t>::max() - kSingleTextOffset - 1) return nullptr;
  // A new block, as large as the doubling allows; when memory is too tight
  // for that, just large enough for this text. A text too long for any
  // packed block gets one of its own.
  const std::size_t exact = kSingleTextOffset + max_length + 1;
  std::size_t size = next_size_ == 0 ? kFirstPackedBlockSize : next_size_;
  char* block = nullptr;
  if (size > exact) block = NewBlock(size);
  if (block == nullptr) {
    size = exact;
    block = NewBlock(size);
  }
  if (block == nullptr) return nullptr;
  if (block_ != nullptr) ReleaseBlock(static_cast<TextBlock*>(static_cast<void*>(block_)));
  block_ = block;
  block_refs_ = &static_cast<TextBlock*>(static_cast<void*>(block))->refs;
  used_ = kBlockHeaderSize;
  size_ = size;
  next_size_ = std::min(kLargestPackedBlockSize, std::max(size, kFirstPackedBlockSize) * 2);
  return Place();
}

char* TextPacker::FinishEmpty() {
  // Empty text takes no room and no count, as everywhere else.
  last_ = g_empty_text;
  last_refs_ = nullptr;
  return g_empty_text;
}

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
