// The storage of string elements: NUL-terminated texts inside shared,
// reference-counted blocks. Several elements (in one table or several) may
// point at the same text, which is how a load gives a clip's name, start and
// end one stamp. A block holds one text, or many texts packed by a
// TextPacker; it is freed when the last element pointing into it goes. A
// text never changes in place.
#ifndef TORVANE_SLOTS_TEXT_BLOCKS_H_
#define TORVANE_SLOTS_TEXT_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "slots/record_array.h"
#include "torvane/torvane.h"

namespace torvane::slots {

// A block starts with this header. Every text in a block is preceded by the
// 16-bit distance from the block's start to the text's first character (in
// the host's byte order: it never leaves the process), so that an element
// finds its block from its own pointer. The library is single-threaded by
// contract (the caller serialises its calls), so the count is a plain
// integer, not an atomic one; it counts the elements that point into the
// block, and a packer's hold on the block it fills. The size lets a run of
// elements in one block be released without reading their texts.
struct TextBlock {
  uint32_t refs;
  uint32_t size;  // bytes of the block, header included
};
inline constexpr std::size_t kTextBlockHeaderSize = sizeof(TextBlock);
inline constexpr std::size_t kTextDistanceSize = sizeof(uint16_t);
// The farthest a text can start from its block's start.
inline constexpr std::size_t kMaxTextDistance = std::numeric_limits<uint16_t>::max();
inline constexpr uint32_t kMaxTextRefs = std::numeric_limits<uint32_t>::max();
// What a packed text takes beside its characters: its distance and its NUL.
inline constexpr std::size_t kPackedTextOverhead = kTextDistanceSize + 1;
// The most one TextPacker::ReserveTexts may ask for: what a packed block of
// the largest size holds.
inline constexpr std::size_t kMaxReservedBytes = kMaxTextDistance + 1 - kTextBlockHeaderSize;

// Starts a text at `offset` of `block`: writes its distance and answers where
// the text starts. REQUIRES: kTextDistanceSize <= offset <= kMaxTextDistance.
inline char* PlaceText(char* block, std::size_t offset) {
  const uint16_t distance = static_cast<uint16_t>(offset);
  std::memcpy(block + offset - kTextDistanceSize, &distance, kTextDistanceSize);
  return block + offset;
}

// The block that `text`, placed by PlaceText, lies in.
inline TextBlock* BlockOf(char* text) {
  uint16_t distance = 0;
  std::memcpy(&distance, text - kTextDistanceSize, kTextDistanceSize);
  return static_cast<TextBlock*>(static_cast<void*>(text - distance));
}

// The one static empty text: every empty string, and every null text given
// to the arrays. It has no block and no count and is never freed, so that
// an array can fill a million places without allocating. Inline, so that a
// load's loop can answer it without a call.
inline char g_empty_text[1] = {'\0'};
inline char* EmptyText() { return g_empty_text; }

// A new element holding `text` in a block of its own with one reference (the
// empty text for ""), or null when no memory could be had.
char* NewText(std::string_view text);
// The element to store for one more holder of `text` (null counts as the
// empty text): the same text with one more reference on its block, or (when
// the count is full) a copy; null when no memory could be had.
char* ShareText(char* text);
// Gives up one holder's reference; null and the empty text are passed over.
void ReleaseText(char* text);
// Gives up the references of `count` elements at `texts`, reading their
// pointers only: neighbouring elements mostly point into one block, whose
// count is then given up once.
void ReleaseTexts(char* const* texts, std::size_t count);

// References on text blocks, counted run by run, which an owner can give
// up later in one go: a load hands its tables' storage to the new entries
// at once and keeps only this record of what the old ones held, so that
// the old texts live on until the load has released the database lock.
// The packed blocks that no other element points into are spare: a
// TextPacker fills them again instead of asking the allocator for new ones,
// so that a load writes its texts into memory in use already.
//
//   TextReferences held;
//   if (held.Count(array)) {   // reads the elements, changes nothing
//     held.FindSpares();       // the same
//     ... the elements are dropped without release, their references now held's ...
//     packer.FillSparesOf(&held);
//     ...
//     held.Release();          // later: what was not filled again
//   }
class TextReferences {
 public:
  TextReferences() = default;
  TextReferences(const TextReferences&) = delete;
  TextReferences& operator=(const TextReferences&) = delete;

  // Adds the references that the elements of `array` hold to those counted,
  // reading the elements only. False, with nothing added, when no memory
  // could be had. Never throws.
  [[nodiscard]] bool Count(const CStringArray& array) noexcept;
  // Sets apart, among the blocks counted, the packed blocks of the largest
  // size into which the counted references alone point. Changes no block;
  // without the memory for the list, sets none apart. Never throws.
  void FindSpares() noexcept;
  // A spare block, now held once by the caller and to be written over, or
  // null when none is left. REQUIRES: the references are held.
  char* TakeSpare() noexcept;
  // Gives up every reference counted and frees the spare blocks left, then
  // forgets them. REQUIRES: the elements counted have been dropped without
  // their release.
  void Release() noexcept;
  // Forgets what was counted, giving up nothing.
  void Forget() noexcept;

 private:
  struct Run {
    TextBlock* block;
    uint64_t count;
  };
  std::vector<Run> runs_;
  std::vector<TextBlock*> spares_;
};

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

  // From now on fills the spare blocks of `spares` before it asks the
  // allocator for a block. `spares` must outlive the packer.
  void FillSparesOf(TextReferences* spares) { spares_ = spares; }

  // Room for a text of at most `max_length` characters, which the caller
  // writes there; null when no memory could be had. Each Begin is followed
  // by one Finish. A Begin may move to a new block, which ends the life of
  // a finished text that no array holds yet.
  char* Begin(std::size_t max_length) {
    last_ = nullptr;
    last_refs_ = nullptr;
    if (block_ != nullptr && size_ - used_ > kTextDistanceSize &&
        max_length < size_ - used_ - kTextDistanceSize &&
        used_ + kTextDistanceSize <= kMaxTextDistance) {
      begun_ = PlaceText(block_, used_ + kTextDistanceSize);
      return begun_;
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
    used_ += kTextDistanceSize + length + 1;
    last_ = text;
    last_refs_ = block_refs_;
    return text;
  }
  // Adds `holders` references to the text Finish answered last, for
  // elements that the caller stores itself (an EntryWriter's); nothing for
  // the empty text. False when there is none, or when its block cannot
  // count that many more holders (a block holds some 20,000 texts at most,
  // so a load's never). REQUIRES: no Begin since that Finish.
  bool HoldLast(uint32_t holders) {
    if (last_refs_ == nullptr) return last_ != nullptr;
    if (*last_refs_ > kMaxTextRefs - holders) return false;
    *last_refs_ += holders;
    return true;
  }
  // Texts written one after the other into room that ReserveTexts made. It
  // carries its own copy of where they go, so that a loop keeps it in
  // registers: the characters it stores could otherwise be the packer's
  // own fields, to be read again after each store.
  class Run {
   public:
    // Where the characters of the next text go.
    char* Start() const { return PlaceText(block_, used_ + kTextDistanceSize); }
    // Ends the text started last after its first `length` characters (at
    // most what the reservation has left) and answers it, NUL-terminated
    // (the one static empty text for length 0).
    char* End(std::size_t length) {
      if (length == 0) return EmptyText();
      char* text = block_ + used_ + kTextDistanceSize;
      text[length] = '\0';
      used_ += kPackedTextOverhead + length;
      return text;
    }

   private:
    friend class TextPacker;
    char* block_ = nullptr;
    std::size_t used_ = 0;
  };

  // Room in one block for `count` texts of `max_characters` characters in
  // all, which the caller writes through `*run` and then gives back with
  // Keep: one check and one count for several texts, where Begin, Finish
  // and HoldLast take one each. False when no memory could be had. Like a
  // Begin, this may move to a new block. REQUIRES: count *
  // kPackedTextOverhead + max_characters <= kMaxReservedBytes.
  bool ReserveTexts(std::size_t count, std::size_t max_characters, Run* run) {
    const std::size_t bytes = count * kPackedTextOverhead + max_characters;
    if (used_ + bytes > packed_end_ && !ReserveInNewBlock(bytes)) return false;
    run->block_ = block_;
    run->used_ = used_;
    return true;
  }
  // Takes the texts `run` ended as written, and adds `holders` references
  // to their block, for elements that the caller stores itself (an
  // EntryWriter's): one per element that points at one of them, none for
  // an empty text. False, with nothing added, when the block cannot count
  // that many more (a block holds some 20,000 texts at most, so a load's
  // never). REQUIRES: no Begin or ReserveTexts since the one of `run`.
  bool Keep(const Run& run, uint32_t holders) {
    used_ = run.used_;
    if (*block_refs_ > kMaxTextRefs - holders) return false;
    *block_refs_ += holders;
    return true;
  }
  // Appends the text Finish answered last to `array`; false when there is
  // none or no memory could be had. REQUIRES: no Begin since that Finish.
  bool AppendLast(CStringArray* array) {
    if (last_refs_ != nullptr && array->size < array->capacity && *last_refs_ < kMaxTextRefs) {
      array->data[array->size++] = last_;
      ++*last_refs_;
      return true;
    }
    return last_ != nullptr && AppendPacked(array, last_);
  }

 private:
  char* BeginInNewBlock(std::size_t max_length);
  bool ReserveInNewBlock(std::size_t bytes);
  // Moves to a new block with room for `bytes` after its header: a spare,
  // a new block of the next size, or one of just that size; false, the
  // current block kept, when no memory could be had.
  bool MoveToNewBlock(std::size_t bytes);
  char* FinishEmpty();

  char* block_ = nullptr;           // the block being filled, held by the packer
  uint32_t* block_refs_ = nullptr;  // its reference count
  std::size_t used_ = 0;            // bytes of block_ in use
  std::size_t size_ = 0;            // bytes of block_
  // Where the reserved texts of block_ must end, so that their distances
  // fit: its end, or for a block larger than a packed one (made for one
  // long text) the end of a packed one.
  std::size_t packed_end_ = 0;
  std::size_t next_size_ = 0;         // size of the next block
  char* begun_ = nullptr;             // the text of the last successful Begin
  char* last_ = nullptr;              // the text Finish answered last, if packed
  uint32_t* last_refs_ = nullptr;     // the count of its block
  TextReferences* spares_ = nullptr;  // blocks to fill before new ones
};

}  // namespace torvane::slots

#endif  // TORVANE_SLOTS_TEXT_BLOCKS_H_
