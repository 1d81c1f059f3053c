// Storage of the three record-table array types. The exported array
// functions of the public header are defined here, so the library and every
// caller grow and free arrays through one implementation and one heap.
//
// A string element points at NUL-terminated text inside a shared,
// reference-counted block; several elements (in one table or several) may
// point at the same text, which is how a load gives a clip's name, start and
// end one stamp. A block holds one text, or many texts packed by a
// TextPacker; it is freed when the last element pointing into it goes. The
// text of an element never changes in place: SetAt puts in another block.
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
// Append a value; false (array unchanged) when no memory could be had.
[[nodiscard]] inline bool AppendByte(CByteArray* array, uint8_t value);
[[nodiscard]] inline bool AppendDWord(CDWordArray* array, uint32_t value);
// Grows the capacity to at least `capacity`; false when no memory could be had.
[[nodiscard]] bool Reserve(CStringArray* array, int32_t capacity);
[[nodiscard]] bool Reserve(CByteArray* array, int32_t capacity);
[[nodiscard]] bool Reserve(CDWordArray* array, int32_t capacity);
// Gives back the capacity beyond the size (all storage when the array is
// empty); on failure the array keeps its larger storage. Never changes an
// element.
void ShrinkToFit(CStringArray* array);
void ShrinkToFit(CByteArray* array);
void ShrinkToFit(CDWordArray* array);
// Exchanges the whole contents (elements, size and capacity) of two arrays
// of one type; allocates nothing.
void SwapContents(CStringArray* a, CStringArray* b);
void SwapContents(CByteArray* a, CByteArray* b);
void SwapContents(CDWordArray* a, CDWordArray* b);

// Appends a text made by a TextPacker, or any element of an array, as one
// more holder of it; false when no memory could be had.
[[nodiscard]] bool AppendPacked(CStringArray* array, char* text);

// Writes many texts into a few large blocks instead of one block each, so
// that a load of a million clips asks the allocator some hundred times, not
// two million, and pays no allocator overhead per text. A packed text is an
// element like any other: appended to arrays it is shared by reference
// count, and its block is freed through the array functions once no element
// points into it. The common steps are inline; the loads run them once per
// clip.
//
//   char* room = packer.Begin(max_length);  // write up to max_length chars
//   if (room == nullptr) ...                // out of memory
//   packer.Finish(length);                  // NUL added
//   if (!packer.AppendLast(&names) || !packer.AppendLast(&starts)) ...
class TextPacker {
 public:
  TextPacker() = default;
  TextPacker(const TextPacker&) = delete;
  TextPacker& operator=(const TextPacker&) = delete;
  // Texts already appended stay valid; only the packer's own hold on its
  // current block is given up.
  ~TextPacker();

  // Room for a text of at most `max_length` characters, which the caller
  // writes there; null when no memory could be had. Each Begin is followed
  // by one Finish. A Begin may move to a new block, which ends the life of
  // a finished text that no array holds yet.
  char* Begin(std::size_t max_length) {
    last_ = nullptr;
    last_refs_ = nullptr;
    if (block_ != nullptr && size_ - used_ > kDistanceSize &&
        max_length < size_ - used_ - kDistanceSize && used_ + kDistanceSize <= kMaxDistance) {
      return Place();
    }
    return BeginInNewBlock(max_length);
  }
  // Ends the text begun last after its first `length` characters
  // (REQUIRES: at most the Begin's max_length) and answers it, NUL-terminated
  // (the one static empty text for length 0); null when the Begin failed.
  char* Finish(std::size_t length) {
    char* text = begun_;
    begun_ = nullptr;
    if (text == nullptr) return nullptr;
    if (length == 0) return FinishEmpty();
    text[length] = '\0';
    used_ += kDistanceSize + length + 1;
    last_ = text;
    last_refs_ = block_refs_;
    return text;
  }
  // Appends the text Finish answered last to `array`; false when there is
  // none or no memory could be had. REQUIRES: no Begin since that Finish.
  bool AppendLast(CStringArray* array) {
    if (last_refs_ != nullptr && array->size < array->capacity && *last_refs_ < kMaxRefs) {
      array->data[array->size++] = last_;
      ++*last_refs_;
      return true;
    }
    return last_ != nullptr && AppendPacked(array, last_);
  }

 private:
  // The layout of a block that record_array.cc defines: a 32-bit reference
  // count first, and before every text the 16-bit distance from the block's
  // start to it.
  static constexpr std::size_t kDistanceSize = 2;
  static constexpr std::size_t kMaxDistance = 0xFFFF;
  static constexpr uint32_t kMaxRefs = 0xFFFFFFFFu;

  // Writes the distance of a text at used_ and answers where it starts.
  char* Place() {
    const std::size_t offset = used_ + kDistanceSize;
    block_[used_] = static_cast<char>(offset & 0xFF);
    block_[used_ + 1] = static_cast<char>(offset >> 8);
    begun_ = block_ + offset;
    return begun_;
  }
  char* BeginInNewBlock(std::size_t max_length);
  char* FinishEmpty();

  char* block_ = nullptr;           // the block being filled, held by the packer
  uint32_t* block_refs_ = nullptr;  // its reference count
  std::size_t used_ = 0;            // bytes of block_ in use
  std::size_t size_ = 0;            // bytes of block_
  std::size_t next_size_ = 0;       // size of the next block
  char* begun_ = nullptr;           // the text of the last successful Begin
  char* last_ = nullptr;            // the text Finish answered last, if packed
  uint32_t* last_refs_ = nullptr;   // the count of its block
};

// Every allocation and growth of array storage and string blocks goes
// through one realloc-shaped function, so that tests can make it fail.
using ReallocFunction = void* (*)(void* block, std::size_t size);
// Installs `function` (null restores the C library's realloc) and answers the
// one it replaces. It must either fail (null) or forward to realloc, since the
// storage is freed with free. For tests only.
ReallocFunction SetReallocForTesting(ReallocFunction function);

// The slow paths of the inline appends: grow, then append.
[[nodiscard]] bool GrowAndAppendByte(CByteArray* array, uint8_t value);
[[nodiscard]] bool GrowAndAppendDWord(CDWordArray* array, uint32_t value);

inline bool AppendByte(CByteArray* array, uint8_t value) {
  if (array != nullptr && array->size < array->capacity) {
    array->data[array->size++] = value;
    return true;
  }
  return GrowAndAppendByte(array, value);
}

inline bool AppendDWord(CDWordArray* array, uint32_t value) {
  if (array != nullptr && array->size < array->capacity) {
    array->data[array->size++] = value;
    return true;
  }
  return GrowAndAppendDWord(array, value);
}

}  // namespace torvane::slots

#endif  // TORVANE_SLOTS_RECORD_ARRAY_H_
