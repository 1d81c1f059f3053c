#include "loading/clip_times.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/camera_calls.h"
#include "exports/frame_calls.h"
#include "support/avi_writer.h"
#include "support/db_builder.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

// The size of the "txts" stream decides the end time: 1 sample puts it a second after the start,
// 40 samples leave it equal to the start.
std::vector<uint8_t> AviWithText(int samples) {
  return AviWriter().AddStream("vids", 3, 3).AddStream("txts", samples, samples).Build();
}

// An audio stream takes the place of the text one, so the file is still an AVI with two streams
// and only the text is lacking.
std::vector<uint8_t> AviWithoutText() {
  return AviWriter().AddStream("vids", 3, 3).AddStream("auds", 3, 3).Build();
}

// What a clip file on disk holds.
enum class Clip { kNone, kText1, kText40, kNoText };

// kNone gives no bytes, and the probe test checks for it first, because writing the empty result
// would create a file where none should be.
std::vector<uint8_t> ClipBytes(Clip clip) {
  switch (clip) {
    case Clip::kText1:
      return AviWithText(1);
    case Clip::kText40:
      return AviWithText(40);
    case Clip::kNoText:
      return AviWithoutText();
    case Clip::kNone:
      break;
  }
  return {};
}

// The last entry's start and end after a load; "=" stands for the entry's
// own clip name, as the load built it.
struct ProbeCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Goes into both the record and the clip's file name, which must agree for the load to find the
  // clip.
  const char* stamp;
  Clip clip;
  uint8_t file_type;  // 0 = ".avi", other = ".m1v"
  bool audio;         // an audio slot: ".wav" clips
  const char* start;
  const char* end;
  bool opens;  // whether the clip probe opens the file
};

const ProbeCase kProbeCases[] = {
    {"OneTextSampleEndsASecondLater", "20150302143005250", Clip::kText1, 0, false,
     "20150302143005000", "20150302143006000", true},
    {"OneSecondCarriesIntoTheNextYear", "20151231235959250", Clip::kText1, 0, false,
     "20151231235959000", "20160101000000000", true},
    // Day ends before 1900, where the second after 23:59:59 is the next
    // day's midnight on every build.
    {"DayEnd16011231", "16011231235959250", Clip::kText1, 0, false, "16011231235959000",
     "16020101000000000", true},
    {"DayEnd17200228LeapYear", "17200228235959250", Clip::kText1, 0, false, "17200228235959000",
     "17200229000000000", true},
    {"DayEnd18000228", "18000228235959250", Clip::kText1, 0, false, "18000228235959000",
     "18000301000000000", true},
    {"DayEnd18100413", "18100413235959250", Clip::kText1, 0, false, "18100413235959000",
     "18100414000000000", true},
    {"DayEnd18770726", "18770726235959250", Clip::kText1, 0, false, "18770726235959000",
     "18770727000000000", true},
    {"DayEnd18991027", "18991027235959250", Clip::kText1, 0, false, "18991027235959000",
     "18991028000000000", true},
    {"DayEnd18991228", "18991228235959250", Clip::kText1, 0, false, "18991228235959000",
     "18991229000000000", true},
    {"DayEnd18991229IntoDayZero", "18991229235959250", Clip::kText1, 0, false, "18991229235959000",
     "18991230000000000", true},
    // A stamp whose fields form no date keeps them in its start; its end is
    // the next second as the Windows conversion counts it: month 0 is
    // December of the year before, a day past the end of November is
    // counted on from January, a second past 59 carries.
    {"NoDateMonthZero", "20150005120000250", Clip::kText1, 0, false, "20150005120000000",
     "20141205120001000", true},
    {"NoDate31November", "19991131163722250", Clip::kText1, 0, false, "19991131163722000",
     "20000101163723000", true},
    {"NoDateSecond95", "20240301120095250", Clip::kText1, 0, false, "20240301120095000",
     "20240301120136000", true},
    {"ManyTextSamplesStartEqualsEnd", "20150302143005250", Clip::kText40, 0, false,
     "20150302143005000", "20150302143005000", true},
    {"NoTextStreamLeavesTheName", "20150302143005250", Clip::kNoText, 0, false, "=", "=", true},
    {"MissingFileLeavesTheName", "20150302143005250", Clip::kNone, 0, false, "=", "=", true},
    {"M1vIsNotProbed", "20150302143005250", Clip::kText1, 2, false, "=", "=", false},
    {"WavIsNotProbed", "20150302143005250", Clip::kText1, 0, true, "=", "=", false},
};

class ProbeTest : public LibraryTest,
                  public ::testing::WithParamInterface<std::tuple<Load, ProbeCase>> {};

TEST_P(ProbeTest, LastEntryTakesItsTimesFromTheClip) {
  const Load load = std::get<0>(GetParam());
  const ProbeCase& c = std::get<1>(GetParam());
  const std::string rec = dir().WinPath("Rec");
  RecordFields fields;
  fields.stamp = c.stamp;
  fields.directory = rec;
  fields.file_type = c.file_type;
  // A single record makes this clip the last entry, the one whose times are completed.
  Write(c.audio ? "Aud1.db" : "Cam1.db", DbBuilder().AppendRecord(fields));
  // Must match the extension the load derives from the record, or the clip would not lie at the
  // path in the tables.
  const char* extension = c.audio ? ".wav" : c.file_type == 0 ? ".avi" : ".m1v";
  const std::string clip = std::string("Rec\\Event") + c.stamp + extension;
  // For a missing clip the full load finds nothing at the path, yet one open is still expected,
  // since attempts that fail are listed too.
  if (c.clip != Clip::kNone) {
    Write(clip, ClipBytes(c.clip));
  } else if (load == Load::kRefresh) {
    // The refresh would drop a clip whose file is gone before probing it;
    // a folder of that name exists but is no AVI file.
    dir().MakeDir(clip);
  }
  const int32_t kind = c.audio ? kAudio : kVideo;

  const bool answer = RunLoad(load, kind);
  ASSERT_TRUE(answer);
  const TableContents t = Contents(0, 0, kind);
  ASSERT_EQ(t.names.size(), 1u);
  const std::string name = t.names[0];
  // "=" is compared with the entry's name, not with the stamp, because the refresh cuts names to
  // tenths: 20150302143005250 becomes 20150302143005200.
  EXPECT_EQ(t.starts[0], std::string(c.start) == "=" ? name : c.start);
  EXPECT_EQ(t.ends[0], std::string(c.end) == "=" ? name : c.end);
  // The other tables are not touched.
  EXPECT_EQ(t.paths[0], dir().WinPath(clip));
  EXPECT_EQ(test_platform().avi_opens().size(), c.opens ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(BothLoads, ProbeTest,
                         ::testing::Combine(::testing::Values(Load::kFull, Load::kRefresh),
                                            ::testing::ValuesIn(kProbeCases)),
                         [](const ::testing::TestParamInfo<ProbeTest::ParamType>& test_info) {
                           return LoadName(std::get<0>(test_info.param)) +
                                  std::get<1>(test_info.param).name;
                         });

class OnlyLastEntryTest : public LibraryTest, public ::testing::WithParamInterface<Load> {};

TEST_P(OnlyLastEntryTest, EarlierEntriesKeepTheirNames) {
  const std::string rec = dir().WinPath("Rec");
  // The stamps differ, so the duplicate rule drops none and three entries remain.
  const std::vector<std::string> stamps = {"20150302143005250", "20150302143010250",
                                           "20150302143015250"};
  DbBuilder builder;
  for (const std::string& stamp : stamps) {
    RecordFields fields;
    fields.stamp = stamp;
    fields.directory = rec;
    builder.AppendRecord(fields);
    // Each clip has a text sample, so probing an earlier entry would visibly change its times.
    Write("Rec\\Event" + stamp + ".avi", AviWithText(1));
  }
  Write("Cam1.db", builder);

  const bool answer = RunLoad(GetParam(), kVideo);
  ASSERT_TRUE(answer);
  const TableContents t = Contents(0, 0, kVideo);
  ASSERT_EQ(t.names.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(t.starts[i], t.names[i]) << i;
    EXPECT_EQ(t.ends[i], t.names[i]) << i;
  }
  EXPECT_EQ(t.starts[2], "20150302143015000");
  EXPECT_EQ(t.ends[2], "20150302143016000");
  // Comparing the whole list proves that one file was opened and that it was the last. The path
  // uses the full stamp, since the file name keeps the milliseconds that the refresh cuts from the
  // entry's name.
  EXPECT_EQ(test_platform().avi_opens(),
            (std::vector<std::string>{rec + "\\Event" + stamps[2] + ".avi"}));
}

INSTANTIATE_TEST_SUITE_P(BothLoads, OnlyLastEntryTest,
                         ::testing::Values(Load::kFull, Load::kRefresh), LoadParamName);

using CompleteClipTimesTest = LibraryTest;

TEST_F(CompleteClipTimesTest, CompleteEntryIsNotProbedAgain) {
  RecordFields fields;
  fields.stamp = "20150302143005250";
  fields.directory = dir().WinPath("Rec");
  Write("Cam1.db", DbBuilder().AppendRecord(fields));
  Write("Rec\\Event20150302143005250.avi", AviWithText(1));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  const TableContents loaded = Contents(0, 0, kVideo);
  // Differing start and end mark the entry as complete, here 20150302143005000 and
  // 20150302143006000. Were they equal, the calls below would test nothing.
  ASSERT_NE(loaded.starts[0], loaded.ends[0]);

  // Another clip now lies under that name; a complete entry never sees it.
  Write("Rec\\Event20150302143005250.avi", AviWithText(40));
  // The load has already probed the clip once, and that open must not count below.
  test_platform().clear_avi_opens();
  loading::CompleteClipTimes(state().load_context(), Tables(0, 0, kVideo), 0);
  // An index of -1 must change nothing and open nothing either.
  loading::CompleteClipTimes(state().load_context(), Tables(0, 0, kVideo), -1);
  EXPECT_EQ(Contents(0, 0, kVideo), loaded);
  EXPECT_TRUE(test_platform().avi_opens().empty());
}

TEST_F(CompleteClipTimesTest, CapitalExtensionIsNotProbed) {
  // Written in capitals the extension is not ".avi", although the file is an
  // AVI clip with one text sample.
  Write("Event20150302143005250.AVI", AviWithText(1));
  std::string start = "20150302143005250";
  std::string end = start;
  // Called directly, because the loads write the extension in small letters and would not build
  // this path.
  loading::ProbeClipTimes(state().load_context(), dir().WinPath("Event20150302143005250.AVI"),
                          &start, &end);
  EXPECT_EQ(start, "20150302143005250");
  EXPECT_EQ(end, "20150302143005250");
  EXPECT_TRUE(test_platform().avi_opens().empty());
}

TEST_F(CompleteClipTimesTest, ShortAndEmptyPathsAreNotProbed) {
  // Each path is shorter than the four characters of ".avi", so a comparison of the last four must
  // first check the length.
  for (const char* path : {"", "avi", ".av"}) {
    std::string start = "20150302143005250";
    std::string end = start;
    loading::ProbeClipTimes(state().load_context(), path, &start, &end);
    EXPECT_EQ(start, "20150302143005250") << path;
    EXPECT_EQ(end, start) << path;
  }
  EXPECT_TRUE(test_platform().avi_opens().empty());
}

TEST_F(CompleteClipTimesTest, ClipIsProbedWhereItIsFound) {
  // Backups beside the program: the recorded folder does not exist here, the
  // clip lies beside the program, and that copy is the one probed.
  test_platform().set_executable_path(dir().WinPath("Player.exe"));
  // Started again after the program's path is set, so that the library runs with that path from
  // the beginning.
  StartLibrary(test_platform());
  exports::SeLogMode(state(), 2);
  RecordFields fields;
  fields.stamp = "20150302143005250";
  fields.directory = "Q:\\Rec\\Cam01\\0302";
  Write("Backup1.db", DbBuilder().AppendRecord(fields));
  Write("Event20150302143005250.avi", AviWithText(1));

  // Creates the slot and attaches the database, so the mode, the database and the clip must all be
  // in place by now.
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  const TableContents t = Contents(0, 0, kVideo);
  EXPECT_EQ(t.starts, (std::vector<std::string>{"20150302143005000"}));
  EXPECT_EQ(t.ends, (std::vector<std::string>{"20150302143006000"}));
  // The table keeps the recorded path although the times came from the copy beside the program, so
  // only the list of opens tells which file was read.
  EXPECT_EQ(t.paths,
            (std::vector<std::string>{"Q:\\Rec\\Cam01\\0302\\Event20150302143005250.avi"}));
  EXPECT_EQ(test_platform().avi_opens(),
            (std::vector<std::string>{dir().WinPath("Event20150302143005250.avi")}));
}

}  // namespace
}  // namespace torvane::testing
