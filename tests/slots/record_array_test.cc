/*
 * Checks the growable arrays of texts, bytes and 32-bit numbers through their members, the free
 * append functions and the exported C functions, all of which work on the same data, size and
 * capacity fields. Contents copies an array into a vector, so that a test compares the whole state
 * after a change. ScopedAllocator stands between the arrays and realloc while it lives: it counts
 * the requests and can refuse a chosen range of them. A test therefore creates it after any set-up
 * whose requests should not count, and calls FailCalls or FailAll just before the changes that are
 * to fail.
 */
#include "slots/record_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace torvane::slots {
namespace {

// Overload resolution prefers this plain function to the template below when both fit, so text
// arrays come here and number arrays go there. The texts are copied, so the result stays valid
// after the array changes.
std::vector<std::string> Contents(const CStringArray& array) {
  std::vector<std::string> result;
  for (int32_t i = 0; i < array.GetSize(); ++i) result.emplace_back(array[i]);
  return result;
}

template <typename Array>
std::vector<uint32_t> Contents(const Array& array) {
  std::vector<uint32_t> result;
  // Bytes widen to 32 bits here, which lets one expected vector serve both number arrays.
  for (int32_t i = 0; i < array.GetSize(); ++i) result.push_back(array[i]);
  return result;
}

// The allocator seam: counts every call and fails them from a chosen call on.
class ScopedAllocator {
 public:
  // Sets no counters: they start at 0 calls and no failures, and the destructor leaves them that
  // way for the next test.
  ScopedAllocator() { previous_ = SetReallocForTesting(&Realloc); }
  ~ScopedAllocator() {
    SetReallocForTesting(previous_);
    calls_ = 0;
    fail_from_ = -1;
  }
  // A copy would put the previous allocator back a second time, possibly while the other object
  // still counts on its own.
  ScopedAllocator(const ScopedAllocator&) = delete;
  ScopedAllocator& operator=(const ScopedAllocator&) = delete;

  // Restarts the count; the calls numbered from..until-1 from now on fail.
  void FailCalls(int from, int until) {
    // Starting again from 0 makes `from` relative to the next call: FailCalls(0, 1) refuses just
    // that one and grants those after it.
    calls_ = 0;
    fail_from_ = from;
    fail_until_ = until;
  }
  void FailAll() { FailCalls(0, INT32_MAX); }
  // A negative start switches the refusals off; the count runs on.
  void Succeed() { fail_from_ = -1; }
  int calls() const { return calls_; }

 private:
  // Static, because the seam takes a plain function pointer, and so the counters are static too. A
  // refusal returns null without touching `block`, as a failed realloc does, so the array's old
  // storage remains valid.
  static void* Realloc(void* block, std::size_t size) {
    // Refused calls are counted as well: a refusal followed by a success makes calls() answer 2.
    const int call = calls_++;
    if (fail_from_ >= 0 && call >= fail_from_ && call < fail_until_) return nullptr;
    return std::realloc(block, size);
  }

  static int calls_;
  static int fail_from_;
  static int fail_until_;
  ReallocFunction previous_ = nullptr;
};

int ScopedAllocator::calls_ = 0;
int ScopedAllocator::fail_from_ = -1;
// Looked at only while fail_from_ is 0 or more.
int ScopedAllocator::fail_until_ = 0;

// Appends the element that `from` holds at `index` as one more holder of its
// text; false when there is no such element or no memory could be had.
bool AppendShared(CStringArray* array, const CStringArray& from, int32_t index) {
  // The last valid index is size - 1. The check comes first because the element is read directly
  // from `data`.
  if (index < 0 || index >= from.size) return false;
  // Read before growing: `from` may be `array` itself, whose storage moves.
  return AppendPacked(array, from.data[index]);
}

TEST(StringArrayTest, AddAnswersIndicesAndStoresNullAsEmpty) {
  CStringArray array;
  EXPECT_EQ(0, array.Add("first"));
  EXPECT_EQ(1, array.Add(nullptr));
  // The exported function and the member fill the same array, so the indices simply continue.
  EXPECT_EQ(2, TorvaneStringArrayAdd(&array, ""));
  EXPECT_EQ(3, TorvaneStringArrayAdd(&array, "last"));
  EXPECT_EQ((std::vector<std::string>{"first", "", "", "last"}), Contents(array));
  // A caller reads the elements in place, through the C layout.
  ASSERT_NE(nullptr, array.data);
  EXPECT_EQ(4, array.size);
  EXPECT_GE(array.capacity, 4);
  EXPECT_STREQ("last", array.data[3]);
  EXPECT_STREQ("", array.data[1]);
}

TEST(StringArrayTest, TextIsCopied) {
  CStringArray array;
  std::string text = "20150302143005250";
  ASSERT_EQ(0, array.Add(text.c_str()));
  // Changes the caller's string after the call; an array that had kept the pointer would now show
  // the X.
  text[0] = 'X';
  EXPECT_STREQ("20150302143005250", array[0]);
}

TEST(StringArrayTest, SetAtReplacesOnlyInRange) {
  CStringArray array;
  array.Add("a");
  array.Add("b");
  EXPECT_TRUE(array.SetAt(1, "changed"));
  EXPECT_TRUE(array.SetAt(0, nullptr));
  // With two elements, index 2 is the first one refused: SetAt replaces and does not extend.
  EXPECT_FALSE(array.SetAt(2, "past the end"));
  EXPECT_FALSE(array.SetAt(-1, "before the start"));
  EXPECT_EQ((std::vector<std::string>{"", "changed"}), Contents(array));
  // An element's own text can be put back into it, or appended again.
  EXPECT_TRUE(array.SetAt(1, array[1]));
  EXPECT_EQ(2, array.Add(array[1]));
  EXPECT_EQ((std::vector<std::string>{"", "changed", "changed"}), Contents(array));
}

TEST(StringArrayTest, SetSizeGrowsWithEmptyTextAndShrinksFromTheEnd) {
  CStringArray array;
  array.Add("keep");
  array.Add("drop");
  ASSERT_TRUE(array.SetSize(4));
  EXPECT_EQ((std::vector<std::string>{"keep", "drop", "", ""}), Contents(array));
  ASSERT_TRUE(array.SetSize(1));
  EXPECT_EQ((std::vector<std::string>{"keep"}), Contents(array));
  EXPECT_FALSE(array.SetSize(-1));
  EXPECT_EQ(1, array.GetSize());
  // The places added by growth are ordinary elements.
  ASSERT_TRUE(array.SetSize(3));
  EXPECT_TRUE(array.SetAt(2, "set"));
  EXPECT_EQ((std::vector<std::string>{"keep", "", "set"}), Contents(array));
  ASSERT_TRUE(array.SetSize(0));
  EXPECT_EQ(0, array.GetSize());
  // Size 0 gives the element storage back, so both the pointer and the capacity are reset.
  EXPECT_EQ(nullptr, array.data);
  EXPECT_EQ(0, array.capacity);
}

// New places share one static empty text, so growing by a million of them costs a single request,
// for the pointers alone.
TEST(StringArrayTest, SetSizeToAMillionPlacesAllocatesNoText) {
  ScopedAllocator allocator;
  CStringArray array;
  ASSERT_TRUE(array.SetSize(1000000));
  EXPECT_EQ(1, allocator.calls());  // the element storage only
  EXPECT_STREQ("", array[999999]);
}

TEST(StringArrayTest, RemoveAllFreesEverything) {
  CStringArray array;
  for (int i = 0; i < 100; ++i) array.Add(std::to_string(i).c_str());
  array.RemoveAll();
  EXPECT_EQ(0, array.GetSize());
  EXPECT_EQ(nullptr, array.data);
  EXPECT_EQ(0, array.capacity);
  // The array stays usable.
  EXPECT_EQ(0, array.Add("again"));
  EXPECT_EQ((std::vector<std::string>{"again"}), Contents(array));
}

// One call of RemoveAt on five elements. Where `ok` is false, `left` still lists all five, since a
// refused call must change nothing.
struct RemoveAtCase {
  const char* name;
  int32_t index;
  int32_t count;
  bool ok;
  std::vector<uint32_t> left;  // of the five elements 0..4
};

// Index 5 is the boundary: removing none there is allowed, removing one is not. In the overflow
// row, 2 + INT32_MAX does not fit in 32 bits, so a bounds check must not rest on that sum;
// comparing the count with size - index, here 3, needs no such addition.
const RemoveAtCase kRemoveAtCases[] = {
    {"first", 0, 1, true, {1, 2, 3, 4}},
    {"middle two", 1, 2, true, {0, 3, 4}},
    {"last", 4, 1, true, {0, 1, 2, 3}},
    {"all", 0, 5, true, {}},
    {"none at the end", 5, 0, true, {0, 1, 2, 3, 4}},
    {"none in the middle", 2, 0, true, {0, 1, 2, 3, 4}},
    {"one past the end", 5, 1, false, {0, 1, 2, 3, 4}},
    {"count past the end", 3, 3, false, {0, 1, 2, 3, 4}},
    {"negative index", -1, 1, false, {0, 1, 2, 3, 4}},
    {"negative count", 1, -1, false, {0, 1, 2, 3, 4}},
    {"count that overflows", 2, INT32_MAX, false, {0, 1, 2, 3, 4}},
    {"index far past the end", INT32_MAX, 0, false, {0, 1, 2, 3, 4}},
};

TEST(RecordArrayTest, RemoveAtChecksBoundsOnEveryType) {
  for (const RemoveAtCase& c : kRemoveAtCases) {
    SCOPED_TRACE(c.name);
    CStringArray strings;
    CByteArray bytes;
    CDWordArray dwords;
    // Each element equals its index, so the numbers in `left` tell directly which places survived.
    for (uint32_t i = 0; i < 5; ++i) {
      strings.Add(std::to_string(i).c_str());
      bytes.Add(static_cast<uint8_t>(i));
      dwords.Add(i);
    }
    EXPECT_EQ(c.ok, strings.RemoveAt(c.index, c.count));
    EXPECT_EQ(c.ok, bytes.RemoveAt(c.index, c.count));
    EXPECT_EQ(c.ok, dwords.RemoveAt(c.index, c.count));
    std::vector<std::string> left_text;
    // The text array holds the same numbers in decimal, so the expected row is converted to match.
    for (uint32_t value : c.left) left_text.push_back(std::to_string(value));
    EXPECT_EQ(left_text, Contents(strings));
    EXPECT_EQ(c.left, Contents(bytes));
    EXPECT_EQ(c.left, Contents(dwords));
  }
}

TEST(RecordArrayTest, RemoveAtDefaultsToOneElement) {
  CDWordArray array;
  array.Add(7);
  array.Add(8);
  EXPECT_TRUE(array.RemoveAt(0));
  EXPECT_EQ((std::vector<uint32_t>{8}), Contents(array));
}

template <typename Array>
class NumberArrayTest : public ::testing::Test {};

using NumberArrays = ::testing::Types<CByteArray, CDWordArray>;
// Must stand before the first TYPED_TEST. Each body is then built once for every listed type,
// which it sees as TypeParam.
TYPED_TEST_SUITE(NumberArrayTest, NumberArrays);

TYPED_TEST(NumberArrayTest, AddSetSizeAndRemoveAll) {
  TypeParam array;
  // 200 fits in a byte but is above 127, so an element read as signed would widen to a huge number
  // in Contents and fail the comparison.
  EXPECT_EQ(0, array.Add(200));
  EXPECT_EQ(1, array.Add(5));
  ASSERT_TRUE(array.SetSize(4));
  EXPECT_EQ((std::vector<uint32_t>{200, 5, 0, 0}), Contents(array));
  array[3] = 9;  // callers may change elements in place
  // The array holds 200, 5, 0, 9 at this point. Shrinking to 1 and growing to 3 brings the place
  // of the 5 back into use, and it must read 0.
  ASSERT_TRUE(array.SetSize(1));
  ASSERT_TRUE(array.SetSize(3));
  // Places dropped by a shrink come back as 0, not as their old values.
  EXPECT_EQ((std::vector<uint32_t>{200, 0, 0}), Contents(array));
  EXPECT_FALSE(array.SetSize(-5));
  EXPECT_EQ(3, array.GetSize());
  array.RemoveAll();
  EXPECT_EQ(0, array.GetSize());
  EXPECT_EQ(nullptr, array.data);
  EXPECT_EQ(0, array.capacity);
}

// Both values have the top bit set, so storing them in a narrower type would show.
TEST(RecordArrayTest, DWordsKeepAllThirtyTwoBits) {
  CDWordArray array;
  array.Add(0xFFFFFFFFu);
  array.Add(0x80000000u);
  EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0x80000000u}), Contents(array));
}

TEST(RecordArrayTest, AppendsGrowGeometrically) {
  ScopedAllocator allocator;
  CStringArray strings;
  CDWordArray dwords;
  // Starting from 8, fourteen doublings reach 131,072, the first such capacity that holds them
  // all. Two arrays need about 30 calls that way, and the limit of 40 leaves some slack; growing
  // by a fixed step would go far beyond it.
  constexpr int kCount = 100000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(AppendText(&strings, ""));
    ASSERT_TRUE(AppendDWord(&dwords, static_cast<uint32_t>(i)));
  }
  // Empty text needs no block, so every call here grew one of the two
  // arrays; a doubling capacity needs about 15 steps for each.
  EXPECT_LE(allocator.calls(), 40);
  EXPECT_EQ(kCount, strings.GetSize());
  EXPECT_EQ(static_cast<uint32_t>(kCount - 1), dwords[kCount - 1]);
}

TEST(RecordArrayTest, ReserveGrowsCapacityOnly) {
  CByteArray array;
  ASSERT_TRUE(Reserve(&array, 1000));
  EXPECT_GE(array.capacity, 1000);
  EXPECT_EQ(0, array.GetSize());
  // Installed after Reserve, so only requests made by the appends would be counted.
  ScopedAllocator allocator;
  // The cast wraps values above 255; only the number of elements matters here.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(AppendByte(&array, static_cast<uint8_t>(i)));
  EXPECT_EQ(0, allocator.calls());
  ASSERT_TRUE(Reserve(&array, 10));  // smaller than the capacity: nothing to do
  EXPECT_EQ(1000, array.GetSize());
}

TEST(SharedTextTest, AppendSharedPointsAtTheSameText) {
  CStringArray names;
  CStringArray starts;
  ASSERT_TRUE(AppendText(&names, "20150302143005250"));
  ASSERT_TRUE(AppendShared(&starts, names, 0));
  // Compares the pointers, not the characters: both arrays hold the very same text.
  EXPECT_EQ(names.data[0], starts.data[0]);
  EXPECT_FALSE(AppendShared(&starts, names, 1));
  EXPECT_FALSE(AppendShared(&starts, names, -1));
  EXPECT_EQ(1, starts.GetSize());
}

TEST(SharedTextTest, EachHolderFreesIndependently) {
  auto names = std::make_unique<CStringArray>();
  CStringArray starts;
  CStringArray ends;
  ASSERT_TRUE(AppendText(names.get(), "20150302143005250"));
  ASSERT_TRUE(AppendShared(&starts, *names, 0));
  ASSERT_TRUE(AppendShared(&ends, *names, 0));
  // The unique_ptr makes it possible to destroy this array while the other two still hold its
  // text.
  names.reset();  // the first holder goes
  EXPECT_STREQ("20150302143005250", starts[0]);
  ASSERT_TRUE(starts.RemoveAt(0));
  EXPECT_STREQ("20150302143005250", ends[0]);
  // Replacing a shared element gives that holder new text and leaves the
  // other holders' text alone.
  ASSERT_TRUE(AppendShared(&starts, ends, 0));
  ASSERT_TRUE(ReplaceText(&starts, 0, "20150302143010000"));
  EXPECT_STREQ("20150302143005250", ends[0]);
  EXPECT_STREQ("20150302143010000", starts[0]);
  // Drops the last holder of the first text; the replacement in `starts` is a text of its own and
  // must not be affected.
  ASSERT_TRUE(ends.SetSize(0));
  EXPECT_STREQ("20150302143010000", starts[0]);
}

TEST(SharedTextTest, SharingWithinOneArraySurvivesItsGrowth) {
  CStringArray array;
  ASSERT_TRUE(AppendText(&array, "shared"));
  // Each round shares the element the round before appended, so the holders form a chain that
  // leads back to element 0. The array is source and target at once, and its storage moves as it
  // grows.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(AppendShared(&array, array, i));
  EXPECT_EQ(101, array.GetSize());
  EXPECT_EQ(array.data[0], array.data[100]);
  // Releases 100 of the 101 holders; the one that is left must keep the text alive.
  ASSERT_TRUE(array.RemoveAt(0, 100));
  EXPECT_STREQ("shared", array[0]);
}

TEST(SharedTextTest, SharingNeedsNoTextAllocation) {
  CStringArray names;
  CStringArray starts;
  ASSERT_TRUE(AppendText(&names, "20150302143005250"));
  // Makes room before the allocator is counted, so any call seen later could only be for the text.
  ASSERT_TRUE(Reserve(&starts, 4));
  ScopedAllocator allocator;
  ASSERT_TRUE(AppendShared(&starts, names, 0));
  EXPECT_EQ(0, allocator.calls());
}

TEST(AllocationFailureTest, EveryChangeLeavesTheArrayAsItWas) {
  ScopedAllocator allocator;
  CStringArray strings;
  CByteArray bytes;
  CDWordArray dwords;
  // Fill each to its capacity so that one more element needs storage.
  ASSERT_TRUE(strings.SetSize(8));
  ASSERT_TRUE(strings.SetAt(3, "kept"));
  ASSERT_TRUE(bytes.SetSize(8));
  ASSERT_TRUE(dwords.SetSize(8));
  // The failures below depend on this: with spare capacity, appending an empty or shared text
  // would need no memory and succeed.
  ASSERT_EQ(8, strings.capacity);
  ASSERT_EQ(8, bytes.capacity);
  ASSERT_EQ(8, dwords.capacity);
  // Kept to show that the refused calls did not move the storage.
  char** const string_data = strings.data;

  allocator.FailAll();
  EXPECT_EQ(-1, strings.Add("more"));
  EXPECT_EQ(-1, strings.Add(""));  // no text block, but still no room
  // The place exists, but the new text needs a block. The old text may be released only once that
  // block is there, or "kept" would be lost.
  EXPECT_FALSE(strings.SetAt(3, "replacement"));
  EXPECT_FALSE(strings.SetSize(9));
  EXPECT_FALSE(AppendText(&strings, "more"));
  // Sharing needs no block for the text, so what fails here is the room for one more element.
  EXPECT_FALSE(AppendShared(&strings, strings, 3));
  EXPECT_FALSE(Reserve(&strings, 100));
  EXPECT_EQ(-1, bytes.Add(1));
  EXPECT_FALSE(bytes.SetSize(100));
  EXPECT_FALSE(AppendByte(&bytes, 1));
  EXPECT_EQ(-1, dwords.Add(1));
  EXPECT_FALSE(dwords.SetSize(100));
  EXPECT_FALSE(AppendDWord(&dwords, 1));

  EXPECT_EQ(string_data, strings.data);
  EXPECT_EQ(8, strings.size);
  EXPECT_EQ(8, strings.capacity);
  EXPECT_STREQ("kept", strings[3]);
  EXPECT_EQ(8, bytes.size);
  EXPECT_EQ(8, bytes.capacity);
  EXPECT_EQ(8, dwords.size);
  EXPECT_EQ(8, dwords.capacity);

  // Shrinking and removing need no memory.
  EXPECT_TRUE(strings.SetSize(4));
  EXPECT_TRUE(strings.RemoveAt(0));
  // "kept" stood at index 3, the last place after the cut to four, and moved down by one when the
  // first element went.
  EXPECT_STREQ("kept", strings[2]);

  allocator.Succeed();
  // Three elements are left, so the new index is 3. The text needs a block of its own, which the
  // allocator grants again.
  EXPECT_EQ(3, strings.Add("more"));
}

TEST(AllocationFailureTest, TextThatCannotBeCopiedIsNotAdded) {
  ScopedAllocator allocator;
  CStringArray array;
  // Room for the elements is there beforehand, so the only request that can fail below is the one
  // for the text.
  ASSERT_TRUE(Reserve(&array, 8));
  allocator.FailAll();
  EXPECT_EQ(-1, array.Add("text"));
  EXPECT_EQ(0, array.size);
  // Empty and null text share one static text and still fit.
  EXPECT_EQ(0, array.Add(""));
  EXPECT_EQ(1, array.Add(nullptr));
}

TEST(AllocationFailureTest, GrowthFallsBackToTheExactSize) {
  ScopedAllocator allocator;
  CDWordArray array;
  ASSERT_TRUE(array.SetSize(8));
  ASSERT_TRUE(array.SetSize(9));
  // One element beyond a full 8 doubles the capacity instead of adding a single place.
  EXPECT_EQ(16, array.capacity);
  ASSERT_TRUE(array.SetSize(16));
  // Memory too tight to double: the doubled request fails, the exact one
  // is granted.
  allocator.FailCalls(0, 1);
  EXPECT_TRUE(array.SetSize(17));
  EXPECT_EQ(17, array.capacity);
  // One refused request for the doubled capacity and one granted for exactly 17.
  EXPECT_EQ(2, allocator.calls());
  // realloc does not clear the memory it adds, so the new element must be set to 0 on the fallback
  // path as well.
  EXPECT_EQ(0u, array[16]);
}

// The Add functions answer -1 because 0 is a valid index, the others 0 for false. Removing none at
// index 0 would succeed on an empty array, so that 0 comes from the null pointer alone. The
// RemoveAll functions have no answer; they only have to return.
TEST(ExportedArrayFunctionsTest, NullArraysAnswerFailure) {
  EXPECT_EQ(-1, TorvaneStringArrayAdd(nullptr, "x"));
  EXPECT_EQ(0, TorvaneStringArraySetAt(nullptr, 0, "x"));
  EXPECT_EQ(0, TorvaneStringArraySetSize(nullptr, 1));
  EXPECT_EQ(0, TorvaneStringArrayRemoveAt(nullptr, 0, 0));
  TorvaneStringArrayRemoveAll(nullptr);
  EXPECT_EQ(-1, TorvaneByteArrayAdd(nullptr, 1));
  EXPECT_EQ(0, TorvaneByteArraySetSize(nullptr, 1));
  EXPECT_EQ(0, TorvaneByteArrayRemoveAt(nullptr, 0, 0));
  TorvaneByteArrayRemoveAll(nullptr);
  EXPECT_EQ(-1, TorvaneDWordArrayAdd(nullptr, 1));
  EXPECT_EQ(0, TorvaneDWordArraySetSize(nullptr, 1));
  EXPECT_EQ(0, TorvaneDWordArrayRemoveAt(nullptr, 0, 0));
  TorvaneDWordArrayRemoveAll(nullptr);
}

TEST(ExportedArrayFunctionsTest, AnswerOneByteBooleans) {
  CByteArray array;
  EXPECT_EQ(1, TorvaneByteArraySetSize(&array, 2));
  EXPECT_EQ(1, TorvaneByteArrayRemoveAt(&array, 0, 2));
  // The call before emptied the array, so even index 0 is now out of range for one element.
  EXPECT_EQ(0, TorvaneByteArrayRemoveAt(&array, 0, 1));
}

}  // namespace
}  // namespace torvane::slots
