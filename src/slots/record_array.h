// Storage of the three record-table array types. The exported array
// functions of the public header are defined here, so the library and every
// caller grow and free arrays through one implementation and one heap.
//
// A string element points at the text of a shared, reference-counted block;
// several elements (in one table or several) may point at the same block,
// which is how a load gives a clip's name, start and end one stamp. The text
// of an element never changes in place: SetAt puts in another block.
#ifndef TORVANE_SLOTS_RECORD_ARRAY_H_
#define TORVANE_SLOTS_RECORD_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "torvane/torvane.h"

namespace torvane::slots {

// Appends text; false (array unchanged) when no memory could be had.
[[nodiscard]] bool AppendText(CStringArray* array, std::string_view text);
// Appends the same element that array `from` holds at `index` (sharing its
// block); false when no memory could be had.
[[nodiscard]] bool AppendShared(CStringArray* array, const CStringArray& from, int32_t index);
// Replaces element `index` by text; false when no memory could be had.
[[nodiscard]] bool ReplaceText(CStringArray* array, int32_t index, std::string_view text);
[[nodiscard]] bool AppendByte(CByteArray* array, uint8_t value);
[[nodiscard]] bool AppendDWord(CDWordArray* array, uint32_t value);
// Grows the capacity to at least `capacity`; false when no memory could be had.
[[nodiscard]] bool Reserve(CStringArray* array, int32_t capacity);
[[nodiscard]] bool Reserve(CByteArray* array, int32_t capacity);
[[nodiscard]] bool Reserve(CDWordArray* array, int32_t capacity);

// Every allocation and growth of array storage and string blocks goes
// through one realloc-shaped function, so that tests can make it fail.
using ReallocFunction = void* (*)(void* block, std::size_t size);
// Installs `function` (null restores the C library's realloc) and answers the
// one it replaces. It must either fail (null) or forward to realloc, since the
// storage is freed with free. For tests only.
ReallocFunction SetReallocForTesting(ReallocFunction function);

}  // namespace torvane::slots

#endif  // TORVANE_SLOTS_RECORD_ARRAY_H_
