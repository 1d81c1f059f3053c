// The last clip's end comes from its file on a thread of the client that has
// never initialised the AVI file library: the library initialises it for its
// own probe. The program's main thread initialised it (tests/main.cc, as a
// calling program does); the threads of this test start without it, and
// some set up COM or the AVI file library as a client may.
#include <torvane/torvane.h>

#include <string>
#include <thread>

#include <windows.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <vfw.h>

#include "support/avi_writer.h"
#include "support/db_builder.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

constexpr char kFirst[] = "20240301120000000";
constexpr char kLast[] = "20240301120100000";

struct LoadOutcome {
  bool loaded = false;
  int32_t clips = 0;
  std::string last_start;
  std::string last_end;
};

// Loads camera index `camera` and reads its last clip's times.
LoadOutcome LoadAndReadTheLastClip(int32_t camera) {
  LoadOutcome outcome;
  CStringArray* names = nullptr;
  CByteArray* kinds = nullptr;
  CStringArray* starts = nullptr;
  CStringArray* ends = nullptr;
  CDWordArray* offsets = nullptr;
  CStringArray* paths = nullptr;
  outcome.loaded = LoadDB(camera, 0, 1) != 0 &&
                   GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, camera, 0) != 0;
  if (!outcome.loaded) return outcome;
  outcome.clips = names->size;
  if (outcome.clips > 0) {
    outcome.last_start = starts->data[outcome.clips - 1];
    outcome.last_end = ends->data[outcome.clips - 1];
  }
  return outcome;
}

TEST(AviInitialisationTest, TheLastClipsEndIsProbedOnAThreadThatNeverInitialisedTheLibrary) {
  TempDir dir;
  RecordFields record;
  record.directory = dir.WinPath("Rec");
  DbBuilder database;
  for (const char* stamp : {kFirst, kLast}) {
    record.stamp = stamp;
    database.AppendRecord(record);
    // One text sample: the clip ends a second after its start.
    dir.WriteFile(std::string("Rec\\Event") + stamp + ".avi",
                  AviWriter().AddStream("vids", 1, 1).AddStream("txts", 1, 1).Build());
  }
  // Camera 2, index 1: no other test of the program uses it.
  dir.WriteFile("Cam2.db", database.Bytes());
  ASSERT_EQ(TorvaneSetDatabaseDirectory(dir.win().c_str()), 1);

  // How the client's thread is set up before its load and taken down after.
  struct Case {
    const char* name;
    void (*set_up)();
    void (*take_down)();
  };
  const Case cases[] = {
      {"nothing", [] {}, [] {}},
      {"COM's multithreaded apartment", [] { ::CoInitializeEx(nullptr, COINIT_MULTITHREADED); },
       [] { ::CoUninitialize(); }},
      {"the client's own AVIFileInit", [] { ::AVIFileInit(); }, [] { ::AVIFileExit(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each load reads the database afresh.
    ASSERT_EQ(ReLoadDB(1, 0, 0), 1);
    LoadOutcome outcome;
    std::thread client([&outcome, &c] {
      c.set_up();
      outcome = LoadAndReadTheLastClip(1);
      c.take_down();
    });
    client.join();
    ASSERT_TRUE(outcome.loaded);
    ASSERT_EQ(outcome.clips, 2);
    EXPECT_EQ(outcome.last_start, kLast);
    EXPECT_EQ(outcome.last_end, "20240301120101000") << "the last clip's end was not probed";
  }
  EXPECT_EQ(TorvaneSetDatabaseDirectory(nullptr), 1);
}

}  // namespace
}  // namespace torvane::testing
