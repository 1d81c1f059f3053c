#include "loading/refresh_load.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exports/camera_calls.h"
#include "exports/frame_calls.h"
#include "support/db_builder.h"
#include "support/folder_settling.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

RecordFields Record(const std::string& stamp, const std::string& directory) {
  RecordFields fields;
  fields.stamp = stamp;
  fields.directory = directory;
  return fields;
}

// Five clips a second apart, in the folder "Rec".
std::string Stamp(int i) { return "2015030214300" + std::to_string(i) + "200"; }

class RefreshLoadTest : public LibraryTest {
 protected:
  // Cam1.db with clips 0 .. count-1 in "Rec"; clip files for those listed.
  void WriteClips(int count, const std::vector<int>& present) {
    DbBuilder builder;
    for (int i = 0; i < count; ++i) builder.AppendRecord(Record(Stamp(i), dir().WinPath("Rec")));
    Write("Cam1.db", builder);
    for (int i : present) dir().WriteFile(ClipName(i), std::string());
  }
  static std::string ClipName(int i) { return "Rec\\Event" + Stamp(i) + ".avi"; }
  std::vector<std::string> Names() { return Contents(0, 0, kVideo).names; }
};

TEST_F(RefreshLoadTest, OffsetsPointPastTheirRecords) {
  WriteClips(2, {0, 1});
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo).offsets, (std::vector<uint32_t>{32 + 352, 32 + 2 * 352}));
}

TEST_F(RefreshLoadTest, MillisecondsCutToTenths) {
  const std::string rec = dir().WinPath("Rec");
  Write("Cam1.db", DbBuilder()
                       .AppendRecord(Record("20150302143005123", rec))
                       .AppendRecord(Record("20150302143005150", rec)));
  dir().WriteFile("Rec\\Event20150302143005123.avi", std::string());
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  const TableContents t = Contents(0, 0, kVideo);
  EXPECT_EQ(t.names, (std::vector<std::string>{"20150302143005100"}));
  EXPECT_EQ(t.paths, (std::vector<std::string>{rec + "\\Event20150302143005123.avi"}));
  EXPECT_TRUE(EqualLengths(0, 0, kVideo));
}

TEST_F(RefreshLoadTest, PartialLastRecordIsNeverRead) {
  const std::string rec = dir().WinPath("Rec");
  Write("Cam1.db", DbBuilder()
                       .AppendRecord(Record(Stamp(0), rec))
                       .AppendRecord(Record(Stamp(1), rec))
                       .AppendPartial(300, Record(Stamp(2), rec)));
  for (int i = 0; i < 3; ++i) dir().WriteFile(ClipName(i), std::string());
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  EXPECT_EQ(Names(), (std::vector<std::string>{Stamp(0), Stamp(1)}));
}

TEST_F(RefreshLoadTest, RepeatedRefreshGivesTheSameTables) {
  WriteClips(3, {0, 1, 2});
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  const TableContents first = Contents(0, 0, kVideo);
  ASSERT_EQ(first.names.size(), 3u);
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo), first);
}

TEST_F(RefreshLoadTest, KeepsItsTablesWhenTheDatabaseHasGone) {
  WriteClips(3, {0, 1, 2});
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  const TableContents before = Contents(0, 0, kVideo);
  dir().Remove("Cam1.db");
  EXPECT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo), before);
}

TEST_F(RefreshLoadTest, DropsOnlyTheLeadingMissingClips) {
  // Clips 0, 1 and 4 are gone: 0 and 1 go, 4 stays behind the existing 2.
  WriteClips(5, {2, 3});
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  const TableContents t = Contents(0, 0, kVideo);
  EXPECT_EQ(t.names, (std::vector<std::string>{Stamp(2), Stamp(3), Stamp(4)}));
  EXPECT_EQ(t.offsets, (std::vector<uint32_t>{32 + 3 * 352, 32 + 4 * 352, 32 + 5 * 352}));
  EXPECT_EQ(t.paths[0], dir().WinPath(ClipName(2)));
  EXPECT_TRUE(EqualLengths(0, 0, kVideo));
}

TEST_F(RefreshLoadTest, AllClipsMissingEmptiesTheSlotUntilAFullLoad) {
  WriteClips(3, {});
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo), TableContents());
  // Unloaded now: LoadDB runs the full load, which does not prune.
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(Names(), (std::vector<std::string>{Stamp(0), Stamp(1), Stamp(2)}));
}

TEST_F(RefreshLoadTest, BesideProgramModeDropsAClipFoundUnderNoCandidate) {
  // Backups beside the program: the database and the clips that were copied
  // there. The recorder's folder is on a drive this machine does not have.
  test_platform().set_executable_path(dir().WinPath("Player.exe"));
  StartLibrary(test_platform());
  exports::SeLogMode(state(), 2);
  const std::string recorded = "Q:\\Rec\\Cam01\\0302";
  Write("Backup1.db", DbBuilder()
                          .AppendRecord(Record(Stamp(0), recorded))
                          .AppendRecord(Record(Stamp(1), recorded))
                          .AppendRecord(Record(Stamp(2), recorded)));
  // Clip 1 beside the program, clip 2 in its two folders below it.
  dir().WriteFile("Event" + Stamp(1) + ".avi", std::string());
  dir().WriteFile("Cam01\\0302\\Event" + Stamp(2) + ".avi", std::string());

  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  const TableContents t = Contents(0, 0, kVideo);
  EXPECT_EQ(t.names, (std::vector<std::string>{Stamp(1), Stamp(2)}));
  // The recorded paths stay; only the existence test uses the resolved ones.
  EXPECT_EQ(t.paths[0], recorded + "\\Event" + Stamp(1) + ".avi");
}

// Runs `change` once the pruning has tested its first run of clips.
class ChangingPlatform : public platform::PlatformWrapper {
 public:
  ChangingPlatform(platform::Platform& target, std::function<void()> change)
      : PlatformWrapper(target), change_(std::move(change)) {}

  size_t CountLeadingMissing(const std::vector<std::string>& paths) override {
    const size_t missing = target().CountLeadingMissing(paths);
    if (change_) {
      change_();
      change_ = nullptr;
    }
    return missing;
  }

 private:
  std::function<void()> change_;
};

TEST_F(RefreshLoadTest, SeesAClipFileMadeWhileItPrunes) {
  // Clips 0 to 6 are gone. Once clip 0 has been tested, clip 2 comes back,
  // named in other case than its record: it ends the pruning.
  WriteClips(8, {7});
  // Long enough ago that what a backend reads of the folder may be kept
  // from one test to the next.
  WaitForFoldersToSettle();
  ChangingPlatform platform(test_platform(), [this] {
    dir().WriteFile("Rec\\EVENT" + Stamp(2) + ".AVI", std::string());
  });
  StartLibrary(platform);
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{Stamp(2), Stamp(3), Stamp(4), Stamp(5), Stamp(6), Stamp(7)}));
  StopLibrary();
}

TEST_F(RefreshLoadTest, NothingForASlotThatDoesNotExist) {
  // The refresh load takes a slot that a look-up found; the look-up without
  // creation finds none for a missing slot or for arguments out of range.
  WriteClips(1, {0});
  for (const auto& [camera, sub_index] : {std::pair{0, 0}, std::pair{0, 100}}) {
    if (const auto slot = state().slots().Find(camera, sub_index, kVideo)) {
      loading::RefreshLoad(state().load_context(), *slot, sub_index);
    }
  }
  EXPECT_EQ(state().slots().slot_count(), 0);
}

}  // namespace
}  // namespace torvane::testing
