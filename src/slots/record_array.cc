/*
 * Resizes and edits arrays made of a data pointer, a size and a capacity, for texts, bytes and
 * double words alike. Growth passes through GrowTo to Reallocate, and a failure leaves the
 * elements and size as they were. Places below size hold live elements; places from size up to
 * capacity hold nothing to release. Overloads of ReleaseElements and FillNew carry the difference
 * between texts and numbers, so the templates serve both. Other files can link only to the
 * instances listed near the end.
 */
#include "slots/record_array.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "slots/text_blocks.h"

namespace torvane::slots {
namespace {

template <typename Array>
using ElementOf = std::remove_pointer_t<decltype(Array::data)>;

// Grows the storage to exactly `capacity` places when it has fewer; on
// failure nothing changes.
template <typename Array>
bool GrowTo(Array* array, int32_t capacity) {
  // Zero and negative requests end here too, so the cast below never sees a negative number.
  if (capacity <= array->capacity) return true;
  using Element = ElementOf<Array>;
  const std::size_t count = static_cast<std::size_t>(capacity);
  // Only reachable on 32-bit targets, where 2^31 elements of 4 bytes
  // overflow size_t.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(Element)) return false;
  // Kept apart from data until checked: a failed realloc leaves the old block allocated, and
  // storing null would lose it.
  void* grown = Reallocate(array->data, count * sizeof(Element));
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
  // Capacity 0 becomes 8 and 8 becomes 16; above 1073741823 doubling would overflow, so the
  // maximum is used.
  int32_t doubled = array->capacity < kMinimumCapacity ? kMinimumCapacity
                    : array->capacity > kMaximum / 2   ? kMaximum
                                                       : array->capacity * 2;
  // From capacity 8, needing 9 tries 16 and then 9; needing 40 goes straight to 40, since 16 is
  // too few.
  if (doubled > needed && GrowTo(array, doubled)) return true;
  return GrowTo(array, needed);
}

template <typename Array>
bool MakeRoomForOne(Array* array) {
  if (array->size == std::numeric_limits<int32_t>::max()) return false;
  return EnsureCapacity(array, array->size + 1);
}

// Frees elements [from, to); numbers need no freeing.
void ReleaseElements(CStringArray* array, int32_t from, int32_t to) {
  ReleaseTexts(array->data + from, static_cast<std::size_t>(to - from));
}
void ReleaseElements(CByteArray*, int32_t, int32_t) {}
void ReleaseElements(CDWordArray*, int32_t, int32_t) {}

// Fills places [from, to) with the empty element.
void FillNew(CStringArray* array, int32_t from, int32_t to) {
  // Every new place gets this same pointer, so one text may stand in many places and be released
  // once for each.
  char* empty = EmptyText();
  for (int32_t i = from; i < to; ++i) array->data[i] = empty;
}
template <typename Array>
void FillNew(Array* array, int32_t from, int32_t to) {
  std::memset(array->data + from, 0, static_cast<std::size_t>(to - from) * sizeof(*array->data));
}

// The value is taken by copy, so it stays good when growth moves the storage it came from.
template <typename Array, typename Value>
bool GrowAndAppend(Array* array, Value value) {
  if (!MakeRoomForOne(array)) return false;
  array->data[array->size++] = value;
  return true;
}

}  // namespace

// Leaves a valid empty array that can be filled again; a second call finds nothing to release and
// frees null, which does nothing.
template <typename Array>
void RemoveAll(Array* array) {
  ReleaseElements(array, 0, array->size);
  std::free(array->data);
  array->data = nullptr;
  array->size = 0;
  array->capacity = 0;
}

template <typename Array>
bool SetSize(Array* array, int32_t size) {
  if (size < 0) return false;
  if (size == 0) {
    // Emptying an array gives its storage back, as RemoveAll does.
    RemoveAll(array);
    return true;
  }
  if (size < array->size) {
    // Shrinking keeps the capacity; only size 0 gives storage back.
    ReleaseElements(array, size, array->size);
  } else if (size > array->size) {
    if (!EnsureCapacity(array, size)) return false;
    FillNew(array, array->size, size);
  }
  array->size = size;
  return true;
}

template <typename Array>
bool RemoveAt(Array* array, int32_t index, int32_t count) {
  // Subtracts rather than adding index + count, which could overflow: with size 10 and index 8,
  // any count above 2 is refused. Index equal to size passes with count 0.
  if (index < 0 || count < 0 || index > array->size || count > array->size - index) return false;
  ReleaseElements(array, index, index + count);
  const int32_t tail = array->size - index - count;
  if (count > 0 && tail > 0) {
    // With size 10, index 2 and count 3, elements 5 to 9 move to 2 to 6. The ranges overlap, hence
    // memmove; the stale copies past the new size are not released.
    std::memmove(array->data + index, array->data + index + count,
                 static_cast<std::size_t>(tail) * sizeof(*array->data));
  }
  array->size -= count;
  return true;
}

// Exact, without doubling; a capacity below the present one succeeds and shrinks nothing.
template <typename Array>
bool Reserve(Array* array, int32_t capacity) {
  return GrowTo(array, capacity);
}

// After success, that many appends need no further growth of the array, though texts still need
// their own blocks.
template <typename Array>
bool MakeRoom(Array* array, int32_t count) {
  if (count < 0 || array->size > std::numeric_limits<int32_t>::max() - count) return false;
  return EnsureCapacity(array, array->size + count);
}

template <typename Array>
void ShrinkToFit(Array* array) {
  if (array->capacity <= array->size) return;
  // Handled apart because realloc to 0 bytes may free the block and answer null, which would read
  // as a failed shrink.
  if (array->size == 0) {
    RemoveAll(array);
    return;
  }
  void* shrunk =
      Reallocate(array->data, static_cast<std::size_t>(array->size) * sizeof(*array->data));
  // A failed shrink leaves the larger storage, which is still valid.
  if (shrunk == nullptr) return;
  array->data = static_cast<ElementOf<Array>*>(shrunk);
  array->capacity = array->size;
}

template <typename Array>
void SwapContents(Array* a, Array* b) {
  std::swap(a->data, b->data);
  std::swap(a->size, b->size);
  std::swap(a->capacity, b->capacity);
}

// Unlike RemoveAll, keeps the storage for refilling.
template <typename Array>
void Clear(Array* array) {
  ReleaseElements(array, 0, array->size);
  array->size = 0;
}

// Releases nothing: texts must already have another owner, or they leak.
template <typename Array>
void ForgetElements(Array* array) {
  array->size = 0;
}

// The three array types' instances of the operations above.
template bool SetSize(CStringArray*, int32_t);
template bool SetSize(CByteArray*, int32_t);
template bool SetSize(CDWordArray*, int32_t);
template bool RemoveAt(CStringArray*, int32_t, int32_t);
template bool RemoveAt(CByteArray*, int32_t, int32_t);
template bool RemoveAt(CDWordArray*, int32_t, int32_t);
template void RemoveAll(CStringArray*);
template void RemoveAll(CByteArray*);
template void RemoveAll(CDWordArray*);
template bool Reserve(CStringArray*, int32_t);
template bool Reserve(CByteArray*, int32_t);
template bool Reserve(CDWordArray*, int32_t);
template bool MakeRoom(CStringArray*, int32_t);
template bool MakeRoom(CByteArray*, int32_t);
template bool MakeRoom(CDWordArray*, int32_t);
template void ShrinkToFit(CStringArray*);
template void ShrinkToFit(CByteArray*);
template void ShrinkToFit(CDWordArray*);
template void SwapContents(CStringArray*, CStringArray*);
template void SwapContents(CByteArray*, CByteArray*);
template void SwapContents(CDWordArray*, CDWordArray*);
template void Clear(CStringArray*);
template void Clear(CByteArray*);
template void Clear(CDWordArray*);
template void ForgetElements(CStringArray*);
template void ForgetElements(CByteArray*);
template void ForgetElements(CDWordArray*);

bool AppendText(CStringArray* array, std::string_view text) {
  char* element = NewText(text);
  if (element == nullptr) return false;
  // The new text is in no array yet, so it must be released here when growth fails.
  if (!MakeRoomForOne(array)) {
    ReleaseText(element);
    return false;
  }
  array->data[array->size++] = element;
  return true;
}

bool AppendPacked(CStringArray* array, char* text) {
  // Room comes first, so a failure here leaves no share of the text to undo.
  if (!MakeRoomForOne(array)) return false;
  char* element = ShareText(text);
  if (element == nullptr) return false;
  array->data[array->size++] = element;
  return true;
}

bool ReplaceText(CStringArray* array, int32_t index, std::string_view text) {
  if (index < 0 || index >= array->size) return false;
  // Made before the old text is released, so a failure keeps the old element and `text` may view
  // the very element it replaces.
  char* element = NewText(text);
  if (element == nullptr) return false;
  ReleaseText(array->data[index]);
  array->data[index] = element;
  return true;
}

// Checks the capacity itself, so it grows only when no place is free.
bool GrowAndAppendByte(CByteArray* array, uint8_t value) { return GrowAndAppend(array, value); }

bool GrowAndAppendDWord(CDWordArray* array, uint32_t value) { return GrowAndAppend(array, value); }

}  // namespace torvane::slots
