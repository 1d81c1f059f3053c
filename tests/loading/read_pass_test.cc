// The rule both loads apply while they read: one entry per delivered clip,
// a clip dropped when its stamp repeats that of the clip delivered just
// before it, every entry in all six tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/db_builder.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

// Milliseconds in whole tenths, so that both loads deliver the same names.
constexpr char kA[] = "20150302143005200";
constexpr char kB[] = "20150302143006200";
constexpr char kX[] = "20150302143007200";

struct Rec {
  uint8_t status;
  std::string stamp;
  uint8_t sub_index;
};

struct DuplicateCase {
  const char* name;
  std::vector<Rec> records;
  std::vector<std::string> names;  // expected clip names, in order
};

const DuplicateCase kDuplicateCases[] = {
    {"RepeatedStampDropped", {{1, kA, 0}, {1, kA, 0}, {1, kB, 0}}, {kA, kB}},
    {"EarlierStampAgainKept", {{1, kA, 0}, {1, kB, 0}, {1, kA, 0}}, {kA, kB, kA}},
    {"OtherSubIndexBetweenEqualStamps", {{1, kA, 0}, {1, kX, 1}, {1, kA, 0}}, {kA}},
    {"EmptyRecordBetweenEqualStamps", {{1, kA, 0}, {0, kB, 0}, {1, kA, 0}}, {kA}},
    {"EmptyStampFirstSkipped", {{1, "", 0}, {1, kA, 0}}, {kA}},
    {"EmptyStampAfterAStampKept", {{1, kA, 0}, {1, "", 0}}, {kA, ""}},
    {"NoRecordOfTheSubIndex", {{1, kA, 1}, {0, kB, 0}}, {}},
};

class DuplicateRuleTest : public LibraryTest,
                          public ::testing::WithParamInterface<std::tuple<Load, DuplicateCase>> {};

TEST_P(DuplicateRuleTest, NeighbouringStampsOnly) {
  const Load load = std::get<0>(GetParam());
  const DuplicateCase& c = std::get<1>(GetParam());
  const std::string rec = dir().WinPath("Rec");
  DbBuilder builder;
  for (const Rec& r : c.records) {
    RecordFields fields;
    fields.status = r.status;
    fields.stamp = r.stamp;
    fields.directory = rec;
    fields.file_type = 2;  // ".m1v": the last entry is not probed
    fields.sub_index = r.sub_index;
    builder.AppendRecord(fields);
    // The refresh drops leading clips whose files are gone; these exist.
    dir().WriteFile(
        std::string("Rec\\") + (r.sub_index == 0 ? "Event" : "QzDST") + r.stamp + ".m1v",
        std::string());
  }
  Write("Cam1.db", builder);

  const bool answer = RunLoad(load, kVideo);
  EXPECT_TRUE(answer);
  const TableContents t = Contents(0, 0, kVideo);
  EXPECT_EQ(t.names, c.names);
  EXPECT_EQ(t.starts, c.names);
  EXPECT_EQ(t.ends, c.names);
  EXPECT_TRUE(EqualLengths(0, 0, kVideo));
  for (size_t i = 0; i < t.paths.size(); ++i) {
    EXPECT_EQ(t.paths[i], rec + "\\Event" + c.names[i] + ".m1v") << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothLoads, DuplicateRuleTest,
    ::testing::Combine(::testing::Values(Load::kFull, Load::kRefresh),
                       ::testing::ValuesIn(kDuplicateCases)),
    [](const ::testing::TestParamInfo<DuplicateRuleTest::ParamType>& test_info) {
      return LoadName(std::get<0>(test_info.param)) + std::get<1>(test_info.param).name;
    });

}  // namespace
}  // namespace torvane::testing
