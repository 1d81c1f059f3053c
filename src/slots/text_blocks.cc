#include "slots/text_blocks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "slots/allocator.h"

namespace torvane::slots {
namespace {

// Where the text of a block of one text starts.
constexpr std::size_t kSingleTextOffset = kTextBlockHeaderSize + kTextDistanceSize;
// Packed blocks grow from the first size to the largest by doubling, so a
// small load wastes little and a large one asks for few blocks. Every
// distance inside the largest fits 16 bits.
constexpr std::size_t kFirstPackedBlockSize = 1024;
constexpr std::size_t kLargestPackedBlockSize = kMaxTextDistance + 1;
static_assert(offsetof(TextBlock, refs) == 0, "TextPacker counts through the block's start");

// A new block of `size` bytes held once, or null when no memory could be had.
char* NewBlock(std::size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) return nullptr;
  void* raw = Reallocate(nullptr, size);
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

}  // namespace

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

char* ShareText(char* text) {
  if (text == nullptr || text == g_empty_text) return g_empty_text;
  TextBlock* block = BlockOf(text);
  if (block->refs == kMaxTextRefs) return NewText(text);
  ++block->refs;
  return text;
}

void ReleaseText(char* text) {
  if (text == nullptr || text == g_empty_text) return;
  ReleaseBlock(BlockOf(text));
}

namespace {

// Calls `run(block, count)` for each run of neighbouring elements among the
// `count` at `texts` that point into one block, reading their pointers
// only, not the texts. A block stays alive until its run has been handed
// on, so its range stays valid; the static empty text lies in no block.
template <typename RunAction>
void ForEachRun(char* const* texts, std::size_t count, RunAction&& run) {
  TextBlock* block = nullptr;
  uintptr_t begin = 0;
  uintptr_t size = 0;
  uint32_t pending = 0;
  auto in_block = [&](const char* text) {
    return reinterpret_cast<uintptr_t>(text) - begin < size;
  };
  // Neighbours mostly share a block: the run is followed four elements at
  // a time, with one test each, before an element is looked at alone.
  for (std::size_t i = 0; i < count;) {
    const std::size_t run_from = i;
    while (count - i >= 4 && in_block(texts[i]) && in_block(texts[i + 1]) &&
           in_block(texts[i + 2]) && in_block(texts[i + 3])) {
      i += 4;
    }
    pending += static_cast<uint32_t>(i - run_from);
    if (i == count) break;
    char* text = texts[i++];
    if (in_block(text)) {
      ++pending;
      continue;
    }
    if (text == nullptr || text == g_empty_text) continue;
    if (block != nullptr) run(block, pending);
    block = BlockOf(text);
    begin = reinterpret_cast<uintptr_t>(block);
    size = block->size;
    pending = 1;
  }
  if (block != nullptr) run(block, pending);
}

}  // namespace

void ReleaseTexts(char* const* texts, std::size_t count) {
  ForEachRun(texts, count, [](TextBlock* block, uint32_t refs) { ReleaseBlock(block, refs); });
}

bool TextReferences::Count(const CStringArray& array) noexcept {
  const std::size_t counted = runs_.size();
  try {
    ForEachRun(array.data, static_cast<std::size_t>(array.size),
               [this](TextBlock* block, uint32_t refs) {
                 runs_.push_back(Run{block, refs});
               });
  } catch (...) {
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(counted), runs_.end());
    return false;
  }
  return true;
}

void TextReferences::FindSpares() noexcept {
  // One run per block, its counts summed: the tables of a load point into
  // each of its blocks from several arrays.
  std::sort(runs_.begin(), runs_.end(),
            [](const Run& a, const Run& b) { return std::less<TextBlock*>()(a.block, b.block); });
  std::size_t merged = 0;
  for (const Run& run : runs_) {
    if (merged > 0 && runs_[merged - 1].block == run.block) {
      runs_[merged - 1].count += run.count;
    } else {
      runs_[merged++] = run;
    }
  }
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(merged), runs_.end());
  auto spare = [](const Run& run) {
    return run.block->size == kLargestPackedBlockSize && run.count == run.block->refs;
  };
  try {
    spares_.reserve(spares_.size() +
                    static_cast<std::size_t>(std::count_if(runs_.begin(), runs_.end(), spare)));
  } catch (...) {
    return;
  }
  std::size_t kept = 0;
  for (const Run& run : runs_) {
    if (spare(run)) {
      spares_.push_back(run.block);
    } else {
      runs_[kept++] = run;
    }
  }
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(kept), runs_.end());
}

char* TextReferences::TakeSpare() noexcept {
  if (spares_.empty()) return nullptr;
  TextBlock* block = spares_.back();
  spares_.pop_back();
  block->refs = 1;
  return static_cast<char*>(static_cast<void*>(block));
}

void TextReferences::Release() noexcept {
  for (const Run& run : runs_) ReleaseBlock(run.block, static_cast<uint32_t>(run.count));
  for (TextBlock* block : spares_) std::free(block);
  Forget();
}

void TextReferences::Forget() noexcept {
  runs_.clear();
  spares_.clear();
}

TextPacker::~TextPacker() {
  if (block_ != nullptr) ReleaseBlock(static_cast<TextBlock*>(static_cast<void*>(block_)));
}

char* TextPacker::BeginInNewBlock(std::size_t max_length) {
  begun_ = nullptr;
  if (max_length > std::numeric_limits<std::size_t>::max() - kSingleTextOffset - 1) return nullptr;
  if (!MoveToNewBlock(kPackedTextOverhead + max_length)) return nullptr;
  begun_ = PlaceText(block_, used_ + kTextDistanceSize);
  return begun_;
}

bool TextPacker::ReserveInNewBlock(std::size_t bytes) {
  last_ = nullptr;
  last_refs_ = nullptr;
  return bytes <= kMaxReservedBytes && MoveToNewBlock(bytes);
}

bool TextPacker::MoveToNewBlock(std::size_t bytes) {
  // A spare block, while there are any; else a new block, as large as the
  // doubling allows, and when memory is too tight for that, just large
  // enough for these bytes. A text too long for any packed block gets one
  // of its own.
  const std::size_t exact = kTextBlockHeaderSize + bytes;
  std::size_t size = next_size_ == 0 ? kFirstPackedBlockSize : next_size_;
  char* block = nullptr;
  if (spares_ != nullptr && exact < kLargestPackedBlockSize) {
    block = spares_->TakeSpare();
    if (block != nullptr) size = kLargestPackedBlockSize;
  }
  if (block == nullptr && size > exact) block = NewBlock(size);
  if (block == nullptr) {
    size = exact;
    block = NewBlock(size);
  }
  if (block == nullptr) return false;
  if (block_ != nullptr) ReleaseBlock(static_cast<TextBlock*>(static_cast<void*>(block_)));
  block_ = block;
  block_refs_ = &static_cast<TextBlock*>(static_cast<void*>(block))->refs;
  used_ = kTextBlockHeaderSize;
  size_ = size;
  packed_end_ = std::min(size, kLargestPackedBlockSize);
  next_size_ = std::min(kLargestPackedBlockSize, std::max(size, kFirstPackedBlockSize) * 2);
  return true;
}

char* TextPacker::FinishEmpty() {
  // Empty text takes no room and no count, as everywhere else.
  last_ = g_empty_text;
  last_refs_ = nullptr;
  return g_empty_text;
}

}  // namespace torvane::slots
