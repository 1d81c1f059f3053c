// torvane.dll as a calling program of the recording system uses it: loaded
// by name, every export found by its plain name and by its fixed ordinal and
// called through a __stdcall pointer of its exact signature; and the
// version it states in its resource and through its export.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <windows.h>

#include "torvane/torvane.h"

namespace {

// The exports' exact signatures, written out as a caller declares them.
using CreateDBArrayFn = DBArray*(__stdcall*)();
using DestroyDBArrayFn = void(__stdcall*)(DBArray*);
using RemoveDBArrayFn = TorvaneBool(__stdcall*)(CStringArray*, CByteArray*, CStringArray*,
                                                CStringArray*, CDWordArray*, CStringArray*,
                                                uint32_t, uint32_t);
using SetDBArrayFn = TorvaneBool(__stdcall*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                             uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
using SeLogModeFn = void(__stdcall*)(uint32_t);
using GetDBArrayFn = TorvaneBool(__stdcall*)(CStringArray**, CByteArray**, CStringArray**,
                                             CStringArray**, CDWordArray**, CStringArray**, int32_t,
                                             int32_t);
using LoadFn = TorvaneBool(__stdcall*)(int32_t, int32_t, int32_t);
using ReLoadDBFn = TorvaneBool(__stdcall*)(int32_t, int32_t, uint32_t);

using StringAddFn = int32_t(__stdcall*)(CStringArray*, const char*);
using StringSetAtFn = TorvaneBool(__stdcall*)(CStringArray*, int32_t, const char*);
using StringSetSizeFn = TorvaneBool(__stdcall*)(CStringArray*, int32_t);
using StringRemoveAtFn = TorvaneBool(__stdcall*)(CStringArray*, int32_t, int32_t);
using StringRemoveAllFn = void(__stdcall*)(CStringArray*);
using ByteAddFn = int32_t(__stdcall*)(CByteArray*, uint8_t);
using ByteSetSizeFn = TorvaneBool(__stdcall*)(CByteArray*, int32_t);
using ByteRemoveAtFn = TorvaneBool(__stdcall*)(CByteArray*, int32_t, int32_t);
using ByteRemoveAllFn = void(__stdcall*)(CByteArray*);
using DWordAddFn = int32_t(__stdcall*)(CDWordArray*, uint32_t);
using DWordSetSizeFn = TorvaneBool(__stdcall*)(CDWordArray*, int32_t);
using DWordRemoveAtFn = TorvaneBool(__stdcall*)(CDWordArray*, int32_t, int32_t);
using DWordRemoveAllFn = void(__stdcall*)(CDWordArray*);
using SetReadOnlyFn = void(__stdcall*)(int32_t);
using SetDatabaseDirectoryFn = TorvaneBool(__stdcall*)(const char*);
using VersionFn = uint32_t(__stdcall*)();
using LastProblemFn = int32_t(__stdcall*)(char*, int32_t);

// The public header declares the same signatures.
static_assert(std::is_same_v<CreateDBArrayFn, decltype(&::CreateDBArray)>);
static_assert(std::is_same_v<DestroyDBArrayFn, decltype(&::DestroyDBArray)>);
static_assert(std::is_same_v<RemoveDBArrayFn, decltype(&::RemoveDBArray)>);
static_assert(std::is_same_v<SetDBArrayFn, decltype(&::SetDBArray)>);
static_assert(std::is_same_v<SeLogModeFn, decltype(&::SeLogMode)>);
static_assert(std::is_same_v<GetDBArrayFn, decltype(&::GetDBArray)>);
static_assert(std::is_same_v<LoadFn, decltype(&::LoadDB)>);
static_assert(std::is_same_v<LoadFn, decltype(&::LoadDBNoReLoad)>);
static_assert(std::is_same_v<ReLoadDBFn, decltype(&::ReLoadDB)>);
static_assert(std::is_same_v<StringAddFn, decltype(&::TorvaneStringArrayAdd)>);
static_assert(std::is_same_v<StringSetAtFn, decltype(&::TorvaneStringArraySetAt)>);
static_assert(std::is_same_v<StringSetSizeFn, decltype(&::TorvaneStringArraySetSize)>);
static_assert(std::is_same_v<StringRemoveAtFn, decltype(&::TorvaneStringArrayRemoveAt)>);
static_assert(std::is_same_v<StringRemoveAllFn, decltype(&::TorvaneStringArrayRemoveAll)>);
static_assert(std::is_same_v<ByteAddFn, decltype(&::TorvaneByteArrayAdd)>);
static_assert(std::is_same_v<ByteSetSizeFn, decltype(&::TorvaneByteArraySetSize)>);
static_assert(std::is_same_v<ByteRemoveAtFn, decltype(&::TorvaneByteArrayRemoveAt)>);
static_assert(std::is_same_v<ByteRemoveAllFn, decltype(&::TorvaneByteArrayRemoveAll)>);
static_assert(std::is_same_v<DWordAddFn, decltype(&::TorvaneDWordArrayAdd)>);
static_assert(std::is_same_v<DWordSetSizeFn, decltype(&::TorvaneDWordArraySetSize)>);
static_assert(std::is_same_v<DWordRemoveAtFn, decltype(&::TorvaneDWordArrayRemoveAt)>);
static_assert(std::is_same_v<DWordRemoveAllFn, decltype(&::TorvaneDWordArrayRemoveAll)>);
static_assert(std::is_same_v<SetReadOnlyFn, decltype(&::TorvaneSetReadOnly)>);
static_assert(std::is_same_v<SetDatabaseDirectoryFn, decltype(&::TorvaneSetDatabaseDirectory)>);
static_assert(std::is_same_v<VersionFn, decltype(&::TorvaneVersion)>);
static_assert(std::is_same_v<LastProblemFn, decltype(&::TorvaneLastProblem)>);

// The caller-visible layout of the bundle: six arrays of three 32-bit words
// each, then the caller's field.
static_assert(sizeof(CStringArray) == 12 && sizeof(CByteArray) == 12 && sizeof(CDWordArray) == 12);
// The kinds follow the 12 bytes of the names; the paths are the sixth array, at 5 * 12 = 60; the
// caller's field follows at 6 * 12 = 72, and its 4 bytes make 76. The sizes hold only with 4-byte
// pointers, so this test builds only for 32-bit Windows.
static_assert(offsetof(DBArray, kinds) == 12 && offsetof(DBArray, paths) == 60 &&
              offsetof(DBArray, user_value) == 72 && sizeof(DBArray) == 76);

// What one call does to the stack: the callee's result (EAX) and how far ESP
// moved across the call. A __stdcall callee removes exactly its arguments,
// so `drift` is 0; a callee that leaves them gives -4 per argument.
struct CallOutcome {
  // The whole register. For a result narrower than 32 bits the upper bits may hold anything, so
  // the reader has to mask them off.
  uint32_t result;
  // ESP after the return minus ESP before the pushes. It is signed because the stack grows
  // downward: arguments left behind give a negative number.
  int32_t drift;
};

// Pushes `count` 32-bit arguments right to left, calls `function` and
// measures ESP before the pushes and after the return, outside the
// compiler's control of the stack.
CallOutcome CallRaw(FARPROC function, const uint32_t* arguments, uint32_t count) {
  CallOutcome outcome;
  // ESI keeps the starting ESP, since a callee must preserve that register. The loop counts ECX
  // down and pushes the word at that index, so for {2, 3} it pushes 3, then 2, and the first
  // argument ends up on top; with a count of 0 it goes straight to the call. The difference goes
  // to EDX before ESP is restored from ESI, which keeps the stack right even when the callee left
  // its arguments. ECX is an in-out operand because the loop changes it, and "memory" is listed
  // because the callee reads and writes the caller's objects.
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "decl %%ecx\n\t"
      "pushl (%%edi,%%ecx,4)\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%edx\n\t"
      "subl %%esi, %%edx\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(outcome.result), "=d"(outcome.drift), "+c"(count)
      : "b"(function), "D"(arguments)
      : "esi", "memory", "cc");
  return outcome;
}

// A callee that leaves its arguments to the caller, to show that CallRaw
// sees the difference.
extern "C" uint32_t __cdecl CallerRemovesArguments(uint32_t a, uint32_t b) { return a + b; }

// A drift of 0 in the tests below means something only if the probe can also report another value.
// This callee leaves two words, so the drift must be -8, and the sum 2 + 3 = 5 shows that the
// arguments arrived and EAX was read.
TEST(StackProbeTest, SeesACalleeThatLeavesItsArguments) {
  const uint32_t arguments[2] = {2, 3};
  CallOutcome outcome = CallRaw(
      reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&CallerRemovesArguments)), arguments, 2);
  EXPECT_EQ(outcome.result, 5u);
  EXPECT_EQ(outcome.drift, -8);
}

// Lets a pointer stand in an argument list of 32-bit words. Nothing is cut off, as pointers have 4
// bytes in this build.
uint32_t Word(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Each test gets its own fixture and its own load of the library. Pointers from Find and FindRaw
// are to be used only inside the test that looked them up.
class DllExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryA("torvane.dll");
    ASSERT_NE(module_, nullptr) << "LoadLibraryA failed, error " << ::GetLastError();
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there is no module to free.
    if (module_ != nullptr) {
      // Gives back the one reference that SetUp took.
      EXPECT_NE(::FreeLibrary(module_), FALSE);
    }
  }

  // The export of that plain name; fails the test when it is missing.
  template <typename Function>
  Function Find(const char* name) {
    // Being a function with a result, this can only use EXPECT, which does not stop the test. A
    // missing export therefore comes back as null, and the caller has to check the pointer or
    // HasFailure() before calling it.
    FARPROC address = ::GetProcAddress(module_, name);
    EXPECT_NE(address, nullptr) << name << " is not exported under its plain name";
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  }
  // The same lookup without a signature, for CallRaw, which takes the address and the argument
  // words separately.
  FARPROC FindRaw(const char* name) {
    FARPROC address = ::GetProcAddress(module_, name);
    EXPECT_NE(address, nullptr) << name << " is not exported under its plain name";
    return address;
  }

  HMODULE module_ = nullptr;
};

struct ExportName {
  const char* plain;
  int argument_bytes;
  // Fixed for good: a caller that imports by ordinal finds the same
  // function in every version.
  int ordinal;
};

constexpr ExportName kExports[] = {
    {"CreateDBArray", 0, 1},
    {"DestroyDBArray", 4, 2},
    {"RemoveDBArray", 32, 7},
    {"SetDBArray", 40, 9},
    {"SeLogMode", 4, 8},
    {"GetDBArray", 32, 3},
    {"LoadDB", 12, 4},
    {"LoadDBNoReLoad", 12, 5},
    {"ReLoadDB", 12, 6},
    {"TorvaneGetAudioDBArray", 32, 18},
    {"TorvaneStringArrayAdd", 8, 21},
    {"TorvaneStringArraySetAt", 12, 24},
    {"TorvaneStringArraySetSize", 8, 25},
    {"TorvaneStringArrayRemoveAt", 12, 23},
    {"TorvaneStringArrayRemoveAll", 4, 22},
    {"TorvaneByteArrayAdd", 8, 10},
    {"TorvaneByteArraySetSize", 8, 13},
    {"TorvaneByteArrayRemoveAt", 12, 12},
    {"TorvaneByteArrayRemoveAll", 4, 11},
    {"TorvaneDWordArrayAdd", 8, 14},
    {"TorvaneDWordArraySetSize", 8, 17},
    {"TorvaneDWordArrayRemoveAt", 12, 16},
    {"TorvaneDWordArrayRemoveAll", 4, 15},
    {"TorvaneSetReadOnly", 4, 20},
    {"TorvaneSetDatabaseDirectory", 4, 19},
    {"TorvaneVersion", 0, 26},
    {"TorvaneLastProblem", 8, 27},
};

TEST_F(DllExportsTest, EveryExportHasItsPlainNameItsOrdinalAndNoDecoratedName) {
  for (const ExportName& name : kExports) {
    SCOPED_TRACE(name.plain);
    FARPROC by_name = ::GetProcAddress(module_, name.plain);
    EXPECT_NE(by_name, nullptr);
    EXPECT_EQ(::GetProcAddress(module_, MAKEINTRESOURCEA(name.ordinal)), by_name)
        << "ordinal " << name.ordinal;
    std::string decorated = std::string(name.plain) + "@" + std::to_string(name.argument_bytes);
    EXPECT_EQ(::GetProcAddress(module_, decorated.c_str()), nullptr) << decorated;
    EXPECT_EQ(::GetProcAddress(module_, ("_" + decorated).c_str()), nullptr) << "_" << decorated;
  }
}

TEST_F(DllExportsTest, CreateDBArrayGivesSixEmptyArraysAndDestroyFreesThem) {
  auto create = Find<CreateDBArrayFn>("CreateDBArray");
  auto destroy = Find<DestroyDBArrayFn>("DestroyDBArray");
  ASSERT_TRUE(create != nullptr && destroy != nullptr);
  DBArray* bundle = create();
  // The checks that follow read through the pointer, so a null one has to end the test here.
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->names.size, 0);
  EXPECT_EQ(bundle->kinds.size, 0);
  EXPECT_EQ(bundle->starts.size, 0);
  EXPECT_EQ(bundle->ends.size, 0);
  EXPECT_EQ(bundle->offsets.size, 0);
  EXPECT_EQ(bundle->paths.size, 0);
  destroy(bundle);
  // A null bundle must be accepted and do nothing harmful.
  destroy(nullptr);
}

// One bundle is taken through its whole life. The steps build on each other: each expected index
// and size follows from the calls before it, so moving or adding a call changes the numbers after
// it.
TEST_F(DllExportsTest, CallerFillsABundleThroughTheArrayExportsAndRemoveDBArrayEmptiesIt) {
  auto create = Find<CreateDBArrayFn>("CreateDBArray");
  auto destroy = Find<DestroyDBArrayFn>("DestroyDBArray");
  auto remove = Find<RemoveDBArrayFn>("RemoveDBArray");
  auto string_add = Find<StringAddFn>("TorvaneStringArrayAdd");
  auto string_set_at = Find<StringSetAtFn>("TorvaneStringArraySetAt");
  auto string_set_size = Find<StringSetSizeFn>("TorvaneStringArraySetSize");
  auto string_remove_at = Find<StringRemoveAtFn>("TorvaneStringArrayRemoveAt");
  auto string_remove_all = Find<StringRemoveAllFn>("TorvaneStringArrayRemoveAll");
  auto byte_add = Find<ByteAddFn>("TorvaneByteArrayAdd");
  auto byte_set_size = Find<ByteSetSizeFn>("TorvaneByteArraySetSize");
  auto byte_remove_at = Find<ByteRemoveAtFn>("TorvaneByteArrayRemoveAt");
  auto byte_remove_all = Find<ByteRemoveAllFn>("TorvaneByteArrayRemoveAll");
  auto dword_add = Find<DWordAddFn>("TorvaneDWordArrayAdd");
  auto dword_set_size = Find<DWordSetSizeFn>("TorvaneDWordArraySetSize");
  auto dword_remove_at = Find<DWordRemoveAtFn>("TorvaneDWordArrayRemoveAt");
  auto dword_remove_all = Find<DWordRemoveAllFn>("TorvaneDWordArrayRemoveAll");
  // The lookups above only record a missing export; this stops the test before a null pointer is
  // called.
  if (HasFailure()) return;

  DBArray* bundle = create();
  ASSERT_NE(bundle, nullptr);

  // Clip names through the exported functions.
  EXPECT_EQ(string_add(&bundle->names, "20150302143005250"), 0);
  EXPECT_EQ(string_add(&bundle->names, "20150302143105250"), 1);
  // Add returns the index of the new element, here 2. A null text is accepted and stored as an
  // empty string, which the check of data[2] below reads back.
  EXPECT_EQ(string_add(&bundle->names, nullptr), 2);
  EXPECT_EQ(string_set_at(&bundle->names, 1, "replaced"), 1);
  // With three elements the valid indexes are 0 to 2. SetAt does not grow the array: 3 is refused
  // and the size stays 3.
  EXPECT_EQ(string_set_at(&bundle->names, 3, "out of range"), 0);
  ASSERT_EQ(bundle->names.size, 3);
  EXPECT_STREQ(bundle->names.data[0], "20150302143005250");
  EXPECT_STREQ(bundle->names.data[1], "replaced");
  EXPECT_STREQ(bundle->names.data[2], "");
  // Takes one element from index 0; "replaced" moves down from 1 to 0.
  EXPECT_EQ(string_remove_at(&bundle->names, 0, 1), 1);
  ASSERT_EQ(bundle->names.size, 2);
  EXPECT_STREQ(bundle->names.data[0], "replaced");
  // Growing from 2 to 4 fills the new places with empty strings, not null pointers, so a caller
  // can read them at once.
  EXPECT_EQ(string_set_size(&bundle->names, 4), 1);
  ASSERT_EQ(bundle->names.size, 4);
  EXPECT_STREQ(bundle->names.data[3], "");
  string_remove_all(&bundle->names);
  EXPECT_EQ(bundle->names.size, 0);

  // Kinds and offsets likewise.
  EXPECT_EQ(byte_add(&bundle->kinds, 1), 0);
  EXPECT_EQ(byte_add(&bundle->kinds, 0), 1);
  // The third byte was never added; growing the array must set it to 0.
  EXPECT_EQ(byte_set_size(&bundle->kinds, 3), 1);
  ASSERT_EQ(bundle->kinds.size, 3);
  EXPECT_EQ(bundle->kinds.data[0], 1);
  EXPECT_EQ(bundle->kinds.data[2], 0);
  // Two of the three elements go, from index 0 on, so one is left.
  EXPECT_EQ(byte_remove_at(&bundle->kinds, 0, 2), 1);
  EXPECT_EQ(bundle->kinds.size, 1);
  // The only element is now at index 0; a removal that starts at 1, just past the end, is refused.
  EXPECT_EQ(byte_remove_at(&bundle->kinds, 1, 1), 0);
  byte_remove_all(&bundle->kinds);
  EXPECT_EQ(bundle->kinds.size, 0);

  // The largest 32-bit value must come back unchanged. The result is the index, so it cannot be
  // confused with the stored value.
  EXPECT_EQ(dword_add(&bundle->offsets, 0xFFFFFFFFu), 0);
  EXPECT_EQ(dword_add(&bundle->offsets, 32), 1);
  // Shrinking from 2 to 1 drops the last element and keeps the first.
  EXPECT_EQ(dword_set_size(&bundle->offsets, 1), 1);
  ASSERT_EQ(bundle->offsets.size, 1);
  EXPECT_EQ(bundle->offsets.data[0], 0xFFFFFFFFu);
  EXPECT_EQ(dword_remove_at(&bundle->offsets, 0, 1), 1);
  EXPECT_EQ(bundle->offsets.size, 0);
  // The array is already empty here, and emptying it once more must be harmless.
  dword_remove_all(&bundle->offsets);

  // The C++ members of the header, which go through the same exports.
  bundle->names.Add("name");
  bundle->kinds.Add(1);
  bundle->starts.Add("20150302143005000");
  bundle->ends.Add("20150302143105000");
  bundle->offsets.Add(32);
  bundle->paths.Add("D:\\Rec\\Event20150302143005250.avi");
  // The paths get two elements and the other arrays one: RemoveDBArray must empty the six arrays
  // even when their lengths differ.
  bundle->paths.Add("D:\\Rec\\Event20150302143105250.avi");
  ASSERT_EQ(bundle->paths.GetSize(), 2);
  EXPECT_STREQ(bundle->paths[1], "D:\\Rec\\Event20150302143105250.avi");
  EXPECT_TRUE(bundle->paths.SetAt(0, "C:\\x.avi"));
  EXPECT_STREQ(bundle->paths.GetAt(0), "C:\\x.avi");

  // A recognizable value, to show below that emptying the arrays does not write past them into the
  // word that follows.
  bundle->user_value = 0xCAFEF00Du;
  // The arrays are passed one by one, not as a bundle. The last two arguments get unrelated
  // values, and the answer must still be 1.
  EXPECT_EQ(remove(&bundle->names, &bundle->kinds, &bundle->starts, &bundle->ends, &bundle->offsets,
                   &bundle->paths, 0xDEADBEEFu, 7),
            1);
  EXPECT_EQ(bundle->names.size, 0);
  EXPECT_EQ(bundle->kinds.size, 0);
  EXPECT_EQ(bundle->starts.size, 0);
  EXPECT_EQ(bundle->ends.size, 0);
  EXPECT_EQ(bundle->offsets.size, 0);
  EXPECT_EQ(bundle->paths.size, 0);
  EXPECT_EQ(bundle->user_value, 0xCAFEF00Du) << "the caller's field is the caller's";

  // Filled again, the bundle is freed with its storage.
  bundle->names.Add("left for DestroyDBArray");
  destroy(bundle);
}

// Each export removes exactly its own arguments from the stack. The camera
// exports are called with camera 64, which every one of them refuses before
// it touches a file.
TEST_F(DllExportsTest, EveryExportRemovesExactlyItsArguments) {
  FARPROC create = FindRaw("CreateDBArray");
  FARPROC destroy = FindRaw("DestroyDBArray");
  if (HasFailure()) return;
  CallOutcome created = CallRaw(create, nullptr, 0);
  EXPECT_EQ(created.drift, 0) << "CreateDBArray";
  DBArray* bundle = reinterpret_cast<DBArray*>(static_cast<uintptr_t>(created.result));
  ASSERT_NE(bundle, nullptr);

  CStringArray* out_names = nullptr;
  CByteArray* out_kinds = nullptr;
  CStringArray* out_starts = nullptr;
  CStringArray* out_ends = nullptr;
  CDWordArray* out_offsets = nullptr;
  CStringArray* out_paths = nullptr;

  struct Case {
    const char* name;
    uint32_t arguments[10];
    uint32_t count;
    uint32_t result_mask;  // the bits of EAX that carry the result
    uint32_t result;
  };
  const Case cases[] = {
      {"RemoveDBArray",
       {Word(&bundle->names), Word(&bundle->kinds), Word(&bundle->starts), Word(&bundle->ends),
        Word(&bundle->offsets), Word(&bundle->paths), 1, 2},
       8,
       0xFF,
       1},
      {"SetDBArray", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 0xFF, 0},
      {"SeLogMode", {0x00010001u}, 1, 0, 0},
      {"GetDBArray",
       {Word(&out_names), Word(&out_kinds), Word(&out_starts), Word(&out_ends), Word(&out_offsets),
        Word(&out_paths), 64, 0},
       8,
       0xFF,
       0},
      {"LoadDB", {64, 0, 1}, 3, 0xFF, 0},
      {"LoadDBNoReLoad", {64, 0, 1}, 3, 0xFF, 0},
      {"ReLoadDB", {64, 0, 0}, 3, 0xFF, 1},
      {"TorvaneStringArrayAdd", {Word(&bundle->paths), Word("C:\\a.avi")}, 2, 0xFFFFFFFFu, 0},
      {"TorvaneStringArraySetAt", {Word(&bundle->paths), 0, Word("C:\\b.avi")}, 3, 0xFF, 1},
      {"TorvaneStringArraySetSize", {Word(&bundle->paths), 2}, 2, 0xFF, 1},
      {"TorvaneStringArrayRemoveAt", {Word(&bundle->paths), 0, 1}, 3, 0xFF, 1},
      {"TorvaneStringArrayRemoveAll", {Word(&bundle->paths)}, 1, 0, 0},
      {"TorvaneByteArrayAdd", {Word(&bundle->kinds), 7}, 2, 0xFFFFFFFFu, 0},
      {"TorvaneByteArraySetSize", {Word(&bundle->kinds), 3}, 2, 0xFF, 1},
      {"TorvaneByteArrayRemoveAt", {Word(&bundle->kinds), 1, 2}, 3, 0xFF, 1},
      {"TorvaneByteArrayRemoveAll", {Word(&bundle->kinds)}, 1, 0, 0},
      {"TorvaneDWordArrayAdd", {Word(&bundle->offsets), 9}, 2, 0xFFFFFFFFu, 0},
      {"TorvaneDWordArraySetSize", {Word(&bundle->offsets), 5}, 2, 0xFF, 1},
      {"TorvaneDWordArrayRemoveAt", {Word(&bundle->offsets), 0, 5}, 3, 0xFF, 1},
      {"TorvaneDWordArrayRemoveAll", {Word(&bundle->offsets)}, 1, 0, 0},
      {"TorvaneSetReadOnly", {0}, 1, 0, 0},
      {"TorvaneSetDatabaseDirectory", {0}, 1, 0xFF, 1},
      // The switch before it succeeded: no problem, length 0.
      {"TorvaneLastProblem", {0, 0}, 2, 0xFFFFFFFFu, 0},
      {"TorvaneVersion", {}, 0, 0xFFFFFFFFu, TORVANE_VERSION_NUMBER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FARPROC function = FindRaw(c.name);
    if (function == nullptr) continue;
    CallOutcome outcome = CallRaw(function, c.arguments, c.count);
    EXPECT_EQ(outcome.drift, 0) << "ESP moved by " << outcome.drift << " bytes";
    EXPECT_EQ(outcome.result & c.result_mask, c.result);
  }
  EXPECT_EQ(out_names, nullptr) << "a refused GetDBArray leaves the variables untouched";
  EXPECT_EQ(out_paths, nullptr);

  uint32_t destroy_arguments[1] = {Word(bundle)};
  EXPECT_EQ(CallRaw(destroy, destroy_arguments, 1).drift, 0) << "DestroyDBArray";
  uint32_t null_argument[1] = {0};
  EXPECT_EQ(CallRaw(destroy, null_argument, 1).drift, 0) << "DestroyDBArray(NULL)";
}

// Through typed pointers, as a caller's compiler makes the calls: with a
// wrong convention the stack would run away within the loop.
TEST_F(DllExportsTest, ThousandsOfCallsThroughStdcallPointersKeepTheStack) {
  auto set = Find<SetDBArrayFn>("SetDBArray");
  auto mode = Find<SeLogModeFn>("SeLogMode");
  auto remove = Find<RemoveDBArrayFn>("RemoveDBArray");
  auto create = Find<CreateDBArrayFn>("CreateDBArray");
  auto destroy = Find<DestroyDBArrayFn>("DestroyDBArray");
  auto load = Find<LoadFn>("LoadDB");
  // A null pointer among the six must not reach the loop.
  if (HasFailure()) return;
  int false_answers = 0;
  int true_answers = 0;
  // The answers are counted rather than checked call by call, so a wrong one shows up in the
  // totals after the loop. The counter also varies the arguments: the answers must not depend on
  // them.
  for (uint32_t i = 0; i < 1000; ++i) {
    false_answers += set(i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7, i + 8, i + 9) == 0;
    mode(0x00010001u);
    // Camera -1 lies below the valid range, as 64 lies above it, and is refused in the same way,
    // whatever the second argument is.
    false_answers += load(-1, static_cast<int32_t>(i), 1) == 0;
    DBArray* bundle = create();
    ASSERT_NE(bundle, nullptr);
    // The bundle is new and its arrays are empty; emptying them still counts as success.
    true_answers += remove(&bundle->names, &bundle->kinds, &bundle->starts, &bundle->ends,
                           &bundle->offsets, &bundle->paths, i, i) == 1;
    destroy(bundle);
  }
  // Two refused calls in each of the 1000 passes, one to SetDBArray and one to LoadDB.
  EXPECT_EQ(false_answers, 2000);
  EXPECT_EQ(true_answers, 1000);
}

// The version a caller sees, in the three places it can look: the export,
// the fixed part of the version resource and its texts, all the version of
// the header the caller was built with.
TEST_F(DllExportsTest, TheExportAndTheVersionResourceStateTheHeadersVersion) {
  auto version = Find<VersionFn>("TorvaneVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), static_cast<uint32_t>(TORVANE_VERSION_NUMBER));
  EXPECT_EQ(version() >> 16, static_cast<uint32_t>(TORVANE_VERSION_MAJOR));

  char path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameA(module_, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_GT(size, 0u) << path << " has no version resource, error " << ::GetLastError();
  std::vector<char> block(size);
  ASSERT_NE(::GetFileVersionInfoA(path, 0, size, block.data()), FALSE);

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  ASSERT_NE(::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixed_size),
            FALSE);
  ASSERT_GE(fixed_size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD most = (TORVANE_VERSION_MAJOR << 16) | TORVANE_VERSION_MINOR;
  const DWORD least = static_cast<DWORD>(TORVANE_VERSION_PATCH) << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, most);
  EXPECT_EQ(fixed->dwFileVersionLS, least);
  EXPECT_EQ(fixed->dwProductVersionMS, most);
  EXPECT_EQ(fixed->dwProductVersionLS, least);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  const std::string text = std::to_string(TORVANE_VERSION_MAJOR) + "." +
                           std::to_string(TORVANE_VERSION_MINOR) + "." +
                           std::to_string(TORVANE_VERSION_PATCH);
  struct Field {
    const char* name;
    std::string want;
  };
  const Field fields[] = {{"FileVersion", text},
                          {"ProductVersion", text},
                          {"ProductName", "Torvane"},
                          {"OriginalFilename", "torvane.dll"}};
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    std::string query = std::string("\\StringFileInfo\\040904B0\\") + field.name;
    char* value = nullptr;
    UINT value_size = 0;
    ASSERT_NE(::VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value),
                               &value_size),
              FALSE);
    EXPECT_EQ(std::string(value), field.want);
  }
}

}  // namespace
