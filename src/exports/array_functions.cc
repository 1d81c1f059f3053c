// The exported array functions of the public header: the C boundary of the
// record-table array storage. A null array or text is the caller's, so it is
// checked here; the storage itself throws nothing, and the guard still keeps
// any surprise from crossing the C boundary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "exports/guard.h"
#include "exports/last_problem.h"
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
using torvane::exports::SetLastProblem;

// The answer of an array call, its reason kept as the last problem: no
// array, `misuse` (the arguments' fault, or null when they were right), or
// else no memory.
template <typename Array>
TorvaneBool Answer(bool done, const char* call, const Array* array, const std::string& misuse) {
  if (done) {
    SetLastProblem("");
  } else if (array == nullptr) {
    SetLastProblem(std::string(call) + ": no array was given");
  } else {
    SetLastProblem(std::string(call) + ": " +
                   (misuse.empty() ? std::string(torvane::exports::kNoMemory) : misuse));
  }
  return done ? 1 : 0;
}

template <typename Array>
int32_t AnswerAdd(bool appended, const char* call, const Array* array) {
  return Answer(appended, call, array, "") != 0 ? array->size - 1 : -1;
}

// A null text is stored as "".
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

std::string Outside(int64_t first, int64_t count, int32_t size) {
  return "elements " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
         " are not all in the array of " + std::to_string(size);
}

// The three functions that every array type exports alike.
template <typename Array>
TorvaneBool SetSizeOf(const char* call, Array* array, int32_t size) {
  return Guarded<TorvaneBool>(0, [&] {
    return Answer(array != nullptr && torvane::slots::SetSize(array, size), call, array,
                  size < 0 ? "a negative size" : "");
  });
}

template <typename Array>
TorvaneBool RemoveAtOf(const char* call, Array* array, int32_t index, int32_t count) {
  return Guarded<TorvaneBool>(0, [&] {
    // Removing allocates nothing: it fails only for places outside the array.
    const bool done = array != nullptr && torvane::slots::RemoveAt(array, index, count);
    return Answer(done, call, array,
                  done || array == nullptr ? "" : Outside(index, count, array->size));
  });
}

template <typename Array>
void RemoveAllOf(const char* call, Array* array) {
  GuardedVoid([&] {
    if (array != nullptr) torvane::slots::RemoveAll(array);
    (void)Answer(array != nullptr, call, array, "");
  });
}

}  // namespace

extern "C" {

TORVANE_API int32_t TORVANE_CALL TorvaneStringArrayAdd(CStringArray* array, const char* text) {
  return Guarded<int32_t>(-1, [&] {
    return AnswerAdd(array != nullptr && torvane::slots::AppendText(array, OrEmpty(text)),
                     "TorvaneStringArrayAdd", array);
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArraySetAt(CStringArray* array, int32_t index,
                                                             const char* text) {
  return Guarded<TorvaneBool>(0, [&] {
    return Answer(array != nullptr && torvane::slots::ReplaceText(array, index, OrEmpty(text)),
                  "TorvaneStringArraySetAt", array,
                  array != nullptr && (index < 0 || index >= array->size)
                      ? Outside(index, 1, array->size)
                      : "");
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArraySetSize(CStringArray* array, int32_t size) {
  return SetSizeOf("TorvaneStringArraySetSize", array, size);
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArrayRemoveAt(CStringArray* array, int32_t index,
                                                                int32_t count) {
  return RemoveAtOf("TorvaneStringArrayRemoveAt", array, index, count);
}

TORVANE_API void TORVANE_CALL TorvaneStringArrayRemoveAll(CStringArray* array) {
  RemoveAllOf("TorvaneStringArrayRemoveAll", array);
}

TORVANE_API int32_t TORVANE_CALL TorvaneByteArrayAdd(CByteArray* array, uint8_t value) {
  return Guarded<int32_t>(-1, [&] {
    return AnswerAdd(array != nullptr && torvane::slots::AppendByte(array, value),
                     "TorvaneByteArrayAdd", array);
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneByteArraySetSize(CByteArray* array, int32_t size) {
  return SetSizeOf("TorvaneByteArraySetSize", array, size);
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneByteArrayRemoveAt(CByteArray* array, int32_t index,
                                                              int32_t count) {
  return RemoveAtOf("TorvaneByteArrayRemoveAt", array, index, count);
}

TORVANE_API void TORVANE_CALL TorvaneByteArrayRemoveAll(CByteArray* array) {
  RemoveAllOf("TorvaneByteArrayRemoveAll", array);
}

TORVANE_API int32_t TORVANE_CALL TorvaneDWordArrayAdd(CDWordArray* array, uint32_t value) {
  return Guarded<int32_t>(-1, [&] {
    return AnswerAdd(array != nullptr && torvane::slots::AppendDWord(array, value),
                     "TorvaneDWordArrayAdd", array);
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneDWordArraySetSize(CDWordArray* array, int32_t size) {
  return SetSizeOf("TorvaneDWordArraySetSize", array, size);
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneDWordArrayRemoveAt(CDWordArray* array, int32_t index,
                                                               int32_t count) {
  return RemoveAtOf("TorvaneDWordArrayRemoveAt", array, index, count);
}

TORVANE_API void TORVANE_CALL TorvaneDWordArrayRemoveAll(CDWordArray* array) {
  RemoveAllOf("TorvaneDWordArrayRemoveAll", array);
}

}  // extern "C"
