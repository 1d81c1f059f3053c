// Storage of the three record-table array types: growth, resizing, removal
// and the freeing of their elements. The exported array functions of the
// public header run on these, so the library and every caller grow and free
// arrays through one implementation and one heap. A string element is a
// text of slots/text_blocks.h.
//
// Every array argument is non-null; the C entry points check the caller's.
#ifndef TORVANE_SLOTS_RECORD_ARRAY_H_
#define TORVANE_SLOTS_RECORD_ARRAY_H_

#include <cstdint>
#include <string_view>

#include "slots/allocator.h"
#include "torvane/torvane.h"

namespace torvane::slots {

// Appends text; false (array unchanged) when no memory could be had.
[[nodiscard]] bool AppendText(CStringArray* array, std::string_view text);
// Appends a text made by a TextPacker, or any element of an array, as one
// more holder of it; false (array unchanged) when no memory could be had.
[[nodiscard]] bool AppendPacked(CStringArray* array, char* text);
// Replaces element `index` by text; false (array unchanged) when the index
// is out of range or no memory could be had.
[[nodiscard]] bool ReplaceText(CStringArray* array, int32_t index, std::string_view text);
// Append a value; false (array unchanged) when no memory could be had.
[[nodiscard]] inline bool AppendByte(CByteArray* array, uint8_t value);
[[nodiscard]] inline bool AppendDWord(CDWordArray* array, uint32_t value);

// The operations of all three array types (CStringArray, CByteArray and
// CDWordArray), as the public header describes them where it has them.
//
// Keeps the first `size` elements, fills new places with "" or 0 and frees
// dropped ones; size 0 frees all storage. False (array unchanged) for a
// negative size or when no memory could be had.
template <typename Array>
[[nodiscard]] bool SetSize(Array* array, int32_t size);
// Removes `count` elements from `index` on; false (array unchanged) when
// they are not all in the array.
template <typename Array>
[[nodiscard]] bool RemoveAt(Array* array, int32_t index, int32_t count);
// Frees every element and all storage.
template <typename Array>
void RemoveAll(Array* array);
// Frees every element and keeps the storage for the elements that follow.
template <typename Array>
void Clear(Array* array);
// Grows the capacity to at least `capacity`; false when no memory could be
// had.
template <typename Array>
[[nodiscard]] bool Reserve(Array* array, int32_t capacity);
// Grows the capacity as appending does (by doubling) so that `count` more
// elements fit; false (array unchanged) when no memory could be had.
template <typename Array>
[[nodiscard]] bool MakeRoom(Array* array, int32_t count);
// Gives back the capacity beyond the size (all storage when the array is
// empty); on failure the array keeps its larger storage. Never changes an
// element.
template <typename Array>
void ShrinkToFit(Array* array);
// Exchanges the whole contents (elements, size and capacity) of two arrays
// of one type; allocates nothing.
template <typename Array>
void SwapContents(Array* a, Array* b);
// Empties the array without giving up its elements' references, and keeps
// its storage for the elements that follow. REQUIRES of a string array: the
// references of its elements have been counted into a TextReferences
// (slots/text_blocks.h), which now holds them.
template <typename Array>
void ForgetElements(Array* array);

// The slow paths of the inline appends: grow, then append.
[[nodiscard]] bool GrowAndAppendByte(CByteArray* array, uint8_t value);
[[nodiscard]] bool GrowAndAppendDWord(CDWordArray* array, uint32_t value);

inline bool AppendByte(CByteArray* array, uint8_t value) {
  if (array->size < array->capacity) {
    array->data[array->size++] = value;
    return true;
  }
  return GrowAndAppendByte(array, value);
}

inline bool AppendDWord(CDWordArray* array, uint32_t value) {
  if (array->size < array->capacity) {
    array->data[array->size++] = value;
    return true;
  }
  return GrowAndAppendDWord(array, value);
}

}  // namespace torvane::slots

#endif  // TORVANE_SLOTS_RECORD_ARRAY_H_
