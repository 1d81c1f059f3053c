// Texts packed many to a block by TextPacker, and the table storage calls
// the loads use around them (ShrinkToFit, SwapContents, the references a
// load keeps of its previous texts): a packed text is an element like any
// other, whatever happens to the packer, to its block's other texts or to
// the arrays that share it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "slots/record_array.h"
#include "slots/text_blocks.h"

namespace torvane::slots {
namespace {

std::vector<std::string> Contents(const CStringArray& array) {
  std::vector<std::string> result;
  for (int32_t i = 0; i < array.GetSize(); ++i) result.emplace_back(array[i]);
  return result;
}

// Counts the allocator's calls and fails those from a chosen call on.
class CountingAllocator {
 public:
  CountingAllocator() {
    calls_ = 0;
    fail_from_ = -1;
    previous_ = SetReallocForTesting(&Realloc);
  }
  ~CountingAllocator() {
    SetReallocForTesting(previous_);
    fail_from_ = -1;
  }
  CountingAllocator(const CountingAllocator&) = delete;
  CountingAllocator& operator=(const CountingAllocator&) = delete;

  int calls() const { return calls_; }
  // From now on, calls numbered `from` (0 = the next) to `until` - 1 fail.
  void FailCalls(int from, int until) {
    calls_ = 0;
    fail_from_ = from;
    fail_until_ = until;
  }

 private:
  static void* Realloc(void* block, std::size_t size) {
    const int call = calls_++;
    if (fail_from_ >= 0 && call >= fail_from_ && call < fail_until_) return nullptr;
    return std::realloc(block, size);
  }

  static inline int calls_ = 0;
  static inline int fail_from_ = -1;
  static inline int fail_until_ = 0;
  ReallocFunction previous_ = nullptr;
};

// Texts of many lengths up to some 300 characters, each telling its number,
// and now and then an empty one.
std::string TextNumber(int i) {
  if (i % 7 == 0) return std::string();
  return std::to_string(i) + ":" + std::string(static_cast<size_t>(i % 300), 'a');
}

// Packs `text` and answers it; null when no memory could be had.
char* PackText(TextPacker& packer, const std::string& text) {
  char* room = packer.Begin(text.size());
  if (room != nullptr && !text.empty()) std::memcpy(room, text.data(), text.size());
  return packer.Finish(text.size());
}

// Packs `text` and appends it to every array given.
bool Pack(TextPacker& packer, const std::string& text, std::vector<CStringArray*> arrays) {
  if (PackText(packer, text) == nullptr) return false;
  for (CStringArray* array : arrays) {
    if (!packer.AppendLast(array)) return false;
  }
  return true;
}

TEST(TextPackerTest, PackedTextsOutliveThePackerAndEachOther) {
  CStringArray names;
  CStringArray copies;
  std::vector<std::string> expected;
  {
    TextPacker packer;
    for (int i = 0; i < 5000; ++i) {
      expected.push_back(TextNumber(i));
      ASSERT_TRUE(Pack(packer, expected.back(), {&names, &copies}));
    }
  }  // the packer goes first
  EXPECT_EQ(Contents(names), expected);
  EXPECT_EQ(Contents(copies), expected);
  for (int32_t i = 0; i < names.GetSize(); ++i) {
    // One text, two holders.
    EXPECT_EQ(names.data[i], copies.data[i]);
  }

  // Removing, replacing and cutting texts in one array leaves the other.
  ASSERT_TRUE(names.RemoveAt(100, 2000));
  ASSERT_TRUE(names.SetAt(0, "replaced"));
  ASSERT_TRUE(names.SetSize(1000));
  EXPECT_EQ(Contents(copies), expected);
  copies.RemoveAll();
  EXPECT_STREQ("replaced", names[0]);
  for (int32_t i = 1; i < names.GetSize(); ++i) {
    const int original = i < 100 ? i : i + 2000;
    EXPECT_EQ(names[i], expected[static_cast<size_t>(original)]) << i;
  }
}

TEST(TextPackerTest, ManyTextsAskTheAllocatorRarely) {
  CStringArray paths;
  ASSERT_TRUE(Reserve(&paths, 20000));
  CountingAllocator allocator;
  TextPacker packer;
  const std::string path(67, 'p');
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(Pack(packer, path, {&paths}));
  // 20,000 texts of 70 bytes with their distances are some 1.4 MB: a few
  // dozen blocks, not one each.
  EXPECT_LE(allocator.calls(), 40);
  EXPECT_EQ(paths.GetSize(), 20000);
  EXPECT_EQ(std::string(paths[19999]), path);
}

TEST(TextPackerTest, TextLongerThanAnyPackedBlockGetsABlockOfItsOwn) {
  CStringArray array;
  TextPacker packer;
  const std::string small = "before";
  const std::string huge(200000, 'h');
  ASSERT_TRUE(Pack(packer, small, {&array}));
  ASSERT_TRUE(Pack(packer, huge, {&array}));
  ASSERT_TRUE(Pack(packer, small, {&array}));
  EXPECT_EQ(Contents(array), (std::vector<std::string>{small, huge, small}));
  ASSERT_TRUE(array.RemoveAt(1));
  EXPECT_EQ(Contents(array), (std::vector<std::string>{small, small}));
}

TEST(TextPackerTest, EmptyTextIsTheSharedEmptyText) {
  CStringArray array;
  TextPacker packer;
  ASSERT_TRUE(Pack(packer, "", {&array}));
  ASSERT_EQ(array.Add(""), 1);
  EXPECT_EQ(array.data[0], array.data[1]);
  EXPECT_STREQ("", array[0]);
}

TEST(TextPackerTest, TightMemoryFallsBackToABlockForOneText) {
  CStringArray array;
  ASSERT_TRUE(Reserve(&array, 4));
  CountingAllocator allocator;
  TextPacker packer;
  // The first block of the usual size is refused, one just large enough is
  // granted.
  allocator.FailCalls(0, 1);
  ASSERT_TRUE(Pack(packer, "first", {&array}));
  EXPECT_EQ(allocator.calls(), 2);
  ASSERT_TRUE(Pack(packer, "second", {&array}));
  EXPECT_EQ(Contents(array), (std::vector<std::string>{"first", "second"}));
}

TEST(TextPackerTest, NoMemoryAddsNothing) {
  CStringArray array;
  ASSERT_TRUE(array.SetSize(2));
  ASSERT_TRUE(array.SetAt(1, "kept"));
  CountingAllocator allocator;
  TextPacker packer;
  allocator.FailCalls(0, 1000);
  EXPECT_EQ(packer.Begin(10), nullptr);
  EXPECT_EQ(packer.Finish(3), nullptr);
  EXPECT_FALSE(packer.AppendLast(&array));
  EXPECT_EQ(Contents(array), (std::vector<std::string>{"", "kept"}));
}

TEST(TextPackerTest, FullArrayGrowsOrRefusesWholly) {
  CStringArray array;
  ASSERT_TRUE(array.SetSize(8));  // full: capacity 8
  ASSERT_EQ(array.capacity, 8);
  TextPacker packer;
  char* room = packer.Begin(4);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "text", 4);
  packer.Finish(4);
  {
    CountingAllocator allocator;
    allocator.FailCalls(0, 1000);
    EXPECT_FALSE(packer.AppendLast(&array));
  }
  EXPECT_EQ(array.GetSize(), 8);
  ASSERT_TRUE(packer.AppendLast(&array));
  EXPECT_STREQ("text", array[8]);
}

// Texts written in pairs through one reservation, as a load writes a clip's
// name and path: each pair's block counts the holders given, and every text
// outlives the packer and the other texts' elements.
TEST(TextPackerTest, ReservedTextsLiveAsLongAsTheirHolders) {
  std::vector<std::unique_ptr<CStringArray>> arrays;
  for (int i = 0; i < 2; ++i) arrays.push_back(std::make_unique<CStringArray>());
  constexpr int kPairs = 3000;  // several blocks of the largest size
  for (auto& array : arrays) ASSERT_TRUE(Reserve(array.get(), kPairs));
  {
    TextPacker packer;
    for (int i = 0; i < kPairs; ++i) {
      const std::string first = TextNumber(i);
      const std::string second = TextNumber(i + 1) + "/";
      TextPacker::Run run;
      ASSERT_TRUE(packer.ReserveTexts(2, 320 + 301, &run));
      std::memcpy(run.Start(), first.data(), first.size());
      char* first_text = run.End(first.size());
      std::memcpy(run.Start(), second.data(), second.size());
      char* second_text = run.End(second.size());
      ASSERT_TRUE(packer.Keep(run, first.empty() ? 1 : 2));
      arrays[0]->data[arrays[0]->size++] = first_text;
      arrays[1]->data[arrays[1]->size++] = second_text;
      if (first.empty()) {
        EXPECT_EQ(first_text, EmptyText());
      }
    }
  }
  RemoveAll(arrays[1].get());
  ASSERT_EQ(arrays[0]->GetSize(), kPairs);
  for (int i = 0; i < kPairs; ++i) EXPECT_EQ(std::string((*arrays[0])[i]), TextNumber(i));
  RemoveAll(arrays[0].get());
}

TEST(TextPackerTest, ReservationsBeyondABlockOrWithoutMemoryAreRefused) {
  TextPacker packer;
  TextPacker::Run run;
  EXPECT_FALSE(packer.ReserveTexts(1, kMaxReservedBytes, &run));
  EXPECT_TRUE(packer.ReserveTexts(1, kMaxReservedBytes - kPackedTextOverhead, &run));
  CountingAllocator allocator;
  allocator.FailCalls(0, 1000);
  TextPacker starved;
  EXPECT_FALSE(starved.ReserveTexts(2, 20, &run));
}

// A load stores its elements itself and has the packer count them.
TEST(TextPackerTest, TextsHeldForElementsStoredElsewhereLiveAsLongAsThey) {
  CStringArray names;
  CStringArray paths;
  ASSERT_TRUE(Reserve(&names, 2000));
  ASSERT_TRUE(Reserve(&paths, 2000));
  std::vector<std::string> expected;
  {
    TextPacker packer;
    for (int i = 0; i < 2000; ++i) {
      expected.push_back(TextNumber(i));
      char* element = PackText(packer, expected.back());
      ASSERT_NE(element, nullptr);
      ASSERT_TRUE(packer.HoldLast(2));
      names.data[names.size++] = element;
      paths.data[paths.size++] = element;
    }
  }
  EXPECT_EQ(Contents(names), expected);
  names.RemoveAll();
  EXPECT_EQ(Contents(paths), expected);

  // Nothing to hold after a Begin that failed.
  CountingAllocator allocator;
  allocator.FailCalls(0, 1000);
  TextPacker packer;
  ASSERT_EQ(PackText(packer, "text"), nullptr);
  EXPECT_FALSE(packer.HoldLast(1));
}

TEST(TableStorageTest, MakeRoomGrowsAsAppendsDoOrNotAtAll) {
  CDWordArray dwords;
  ASSERT_TRUE(AppendDWord(&dwords, 1));
  ASSERT_TRUE(MakeRoom(&dwords, 100));
  EXPECT_GE(dwords.capacity, 101);
  const int32_t capacity = dwords.capacity;
  ASSERT_TRUE(MakeRoom(&dwords, 10));  // room already
  EXPECT_EQ(dwords.capacity, capacity);
  EXPECT_FALSE(MakeRoom(&dwords, -1));
  EXPECT_FALSE(MakeRoom(&dwords, INT32_MAX));
  {
    CountingAllocator allocator;
    allocator.FailCalls(0, 1000);
    EXPECT_FALSE(MakeRoom(&dwords, capacity));
  }
  EXPECT_EQ(dwords.capacity, capacity);
  EXPECT_EQ(dwords.GetSize(), 1);
  EXPECT_EQ(dwords[0], 1u);
}

TEST(TableStorageTest, ShrinkToFitKeepsEveryElement) {
  CStringArray strings;
  CByteArray bytes;
  CDWordArray dwords;
  ASSERT_TRUE(Reserve(&strings, 1000));
  ASSERT_TRUE(Reserve(&bytes, 1000));
  ASSERT_TRUE(Reserve(&dwords, 1000));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(AppendText(&strings, std::to_string(i)));
    ASSERT_TRUE(AppendByte(&bytes, static_cast<uint8_t>(i)));
    ASSERT_TRUE(AppendDWord(&dwords, static_cast<uint32_t>(i) * 1000));
  }
  ShrinkToFit(&strings);
  ShrinkToFit(&bytes);
  ShrinkToFit(&dwords);
  EXPECT_EQ(strings.capacity, 10);
  EXPECT_EQ(bytes.capacity, 10);
  EXPECT_EQ(dwords.capacity, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(std::string(strings[i]), std::to_string(i));
    EXPECT_EQ(bytes[i], i);
    EXPECT_EQ(dwords[i], static_cast<uint32_t>(i) * 1000);
  }
  // An empty array gives all its storage back.
  CDWordArray empty;
  ASSERT_TRUE(Reserve(&empty, 50));
  ShrinkToFit(&empty);
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.capacity, 0);
}

TEST(TableStorageTest, FailedShrinkKeepsTheLargerStorage) {
  CByteArray bytes;
  ASSERT_TRUE(Reserve(&bytes, 100));
  ASSERT_TRUE(AppendByte(&bytes, 7));
  CountingAllocator allocator;
  allocator.FailCalls(0, 1000);
  ShrinkToFit(&bytes);
  EXPECT_EQ(bytes.capacity, 100);
  EXPECT_EQ(bytes.GetSize(), 1);
  EXPECT_EQ(bytes[0], 7);
}

TEST(TableStorageTest, SwapContentsMovesEverythingAndAllocatesNothing) {
  CStringArray a;
  CStringArray b;
  ASSERT_TRUE(AppendText(&a, "one"));
  ASSERT_TRUE(AppendText(&a, "two"));
  ASSERT_TRUE(AppendText(&b, "other"));
  char** const a_data = a.data;
  const int32_t a_capacity = a.capacity;
  CountingAllocator allocator;
  SwapContents(&a, &b);
  EXPECT_EQ(allocator.calls(), 0);
  EXPECT_EQ(b.data, a_data);
  EXPECT_EQ(b.capacity, a_capacity);
  EXPECT_EQ(Contents(b), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Contents(a), (std::vector<std::string>{"other"}));
}

// What a load does with its previous entries: their references are counted,
// the arrays forget them and keep their storage, and a packer fills the
// blocks that only they pointed into with the new texts. A block that
// another array shares keeps its texts.
TEST(TextReferencesTest, APackerFillsAgainOnlyTheBlocksNoOtherElementPointsInto) {
  CStringArray names;
  CStringArray paths;
  std::vector<std::string> old_texts;
  {
    TextPacker packer;
    for (int i = 0; i < 5000; ++i) {
      old_texts.push_back(TextNumber(i));
      ASSERT_TRUE(Pack(packer, old_texts.back(), {&names, &paths}));
    }
  }
  // Another holder of a text in an early large block and of the last text.
  CStringArray other;
  ASSERT_TRUE(AppendPacked(&other, names.data[1500]));
  ASSERT_TRUE(AppendPacked(&other, paths.data[4999]));
  const char* const shared_early = names.data[1500];

  TextReferences references;
  ASSERT_TRUE(references.Count(names));
  ASSERT_TRUE(references.Count(paths));
  references.FindSpares();
  EXPECT_EQ(Contents(names), old_texts);  // counting changes nothing
  const int32_t capacity = names.capacity;
  ForgetElements(&names);
  ForgetElements(&paths);
  EXPECT_EQ(names.capacity, capacity);

  std::vector<std::string> new_texts;
  {
    CountingAllocator allocator;
    TextPacker packer;
    packer.FillSparesOf(&references);
    for (int i = 0; i < 3000; ++i) {
      new_texts.push_back("new " + std::to_string(i));
      ASSERT_TRUE(Pack(packer, new_texts.back(), {&names, &paths}));
    }
    // Some 30 KB of texts: spare blocks enough, and the arrays' storage.
    EXPECT_EQ(allocator.calls(), 0);
  }
  EXPECT_EQ(Contents(names), new_texts);
  EXPECT_EQ(Contents(paths), new_texts);
  EXPECT_EQ(std::string(other[0]), old_texts[1500]);
  EXPECT_EQ(other.data[0], shared_early);
  EXPECT_EQ(std::string(other[1]), old_texts[4999]);

  references.Release();
  EXPECT_EQ(std::string(other[0]), old_texts[1500]);
  EXPECT_EQ(std::string(other[1]), old_texts[4999]);
  EXPECT_EQ(Contents(names), new_texts);
}

TEST(TextReferencesTest, ForgottenReferencesGiveNothingUp) {
  CStringArray names;
  {
    TextPacker packer;
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(Pack(packer, TextNumber(i), {&names}));
  }
  std::vector<std::string> expected = Contents(names);
  TextReferences references;
  ASSERT_TRUE(references.Count(names));
  references.FindSpares();
  references.Forget();
  // The elements still hold their own references: a packer given the
  // forgotten references finds no spare block, and the texts stay.
  TextPacker packer;
  packer.FillSparesOf(&references);
  CStringArray more;
  ASSERT_TRUE(Pack(packer, "more", {&more}));
  EXPECT_EQ(Contents(names), expected);
}

}  // namespace
}  // namespace torvane::slots
