// What the tests of the library as a calling program meets share: only the
// public header and the shared library. The library's state is the
// process's, so every test uses cameras of its own; each suite names its
// database folder by the profile's "DOM", read when a camera's slot is made.
#ifndef TORVANE_TESTS_API_API_FIXTURE_H_
#define TORVANE_TESTS_API_API_FIXTURE_H_

#include <torvane/torvane.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/db_builder.h"
#include "support/temp_dir.h"

namespace torvane::testing {

std::string Text(const CStringArray* array, int32_t i);

// The calling thread's last problem, as TorvaneLastProblem answers it.
std::string LastProblem();

// The six tables GetDBArray hands out for one slot.
struct Tables {
  CStringArray* names = nullptr;
  CByteArray* kinds = nullptr;
  CStringArray* starts = nullptr;
  CStringArray* ends = nullptr;
  CDWordArray* offsets = nullptr;
  CStringArray* paths = nullptr;

  TorvaneBool Get(int32_t camera, int32_t sub_index) {
    return GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, camera, sub_index);
  }
};

class ApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // A record of `stamp` whose clip lies in the folder's Rec.
  static RecordFields Record(const std::string& stamp);
  // The AVI clip of `stamp` in Rec, with that many text samples.
  static void WriteClip(const std::string& stamp, int text_samples);

  static TempDir* dir_;
  static std::string ini_;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_API_API_FIXTURE_H_
