// Databases the library may read but not write: a file that refuses write
// access, and every file while the read-only switch is on. Each loads the
// tables its writable twin loads, and keeps every byte.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "exports/camera_calls.h"
#include "exports/frame_calls.h"
#include "support/child_process.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/library_fixture.h"
#include "support/read_only_file.h"
#include "support/started_library.h"

namespace torvane::testing {
namespace {

using platform::OpenMode;
using Bytes = std::vector<uint8_t>;

constexpr char kA[] = "20240102030405123";
constexpr char kB[] = "20240102030406456";
constexpr char kC[] = "20240102030407789";
constexpr int kHelperTimeoutMs = 30000;

struct FileCase {
  const char* name;
  Bytes bytes;
};

// Files whose writable twin the library writes to (a repair, a fresh
// header) and files it leaves alone.
std::vector<FileCase> Files(const std::string& rec) {
  DbBuilder three;
  for (const char* stamp : {kA, kB, kC}) {
    RecordFields clip;
    clip.stamp = stamp;
    clip.directory = rec;
    three.AppendRecord(clip);
  }
  RecordFields partial;
  partial.stamp = kC;
  return {
      {"consistent", three.Bytes()},
      {"header behind the file", DbBuilder(three).WithRecordCount(1).Bytes()},
      {"0 bytes", {}},
      {"partial record", DbBuilder(three).AppendPartial(100, partial).Bytes()},
  };
}

class ReadOnlyDatabaseTest : public LibraryTest {
 protected:
  ~ReadOnlyDatabaseTest() override { StopLibrary(); }

  void WriteClipFiles() {
    for (const char* stamp : {kA, kB, kC}) {
      Write(std::string("Rec\\Event") + stamp + ".avi", Bytes{0});
    }
  }

  // What the full load and then the refresh load of camera 0 give, on a
  // fresh library over `platform`.
  std::vector<TableContents> LoadBoth(platform::Platform& platform) {
    StartLibrary(platform);
    std::vector<TableContents> loads;
    EXPECT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
    loads.push_back(Contents(0, 0, kVideo));
    EXPECT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
    loads.push_back(Contents(0, 0, kVideo));
    return loads;
  }

  // The loads of `bytes` as Cam1.db, written where the library may write.
  std::vector<TableContents> LoadWritableTwin(const Bytes& bytes) {
    Write("Cam1.db", bytes);
    return LoadBoth(test_platform());
  }
};

TEST_F(ReadOnlyDatabaseTest, FileThatRefusesWritesLoadsAsItsWritableTwin) {
  WriteClipFiles();
  for (const FileCase& c : Files(dir().WinPath("Rec"))) {
    SCOPED_TRACE(c.name);
    const std::vector<TableContents> twin = LoadWritableTwin(c.bytes);

    Write("Cam1.db", c.bytes);
    FaultyPlatform refusing(test_platform());
    refusing.RefuseWriteAccess();
    EXPECT_EQ(LoadBoth(refusing), twin);
    EXPECT_EQ(dir().ReadFile("Cam1.db"), c.bytes);
    EXPECT_EQ(refusing.calls(FileOp::kWrite), 0);
    EXPECT_EQ(refusing.open_files(), 0);
    EXPECT_EQ(refusing.held_levels(), 0);
    StopLibrary();
  }
}

TEST_F(ReadOnlyDatabaseTest, SwitchOpensEveryFileReadOnlyAndWritesNothing) {
  WriteClipFiles();
  for (const FileCase& c : Files(dir().WinPath("Rec"))) {
    SCOPED_TRACE(c.name);
    const std::vector<TableContents> twin = LoadWritableTwin(c.bytes);

    Write("Cam1.db", c.bytes);
    FaultyPlatform counting(test_platform());
    StartLibrary(counting);
    exports::SetReadOnly(state(), 1);
    ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
    EXPECT_EQ(Contents(0, 0, kVideo), twin[0]) << "full load";
    ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
    EXPECT_EQ(Contents(0, 0, kVideo), twin[1]) << "refresh load";
    EXPECT_EQ(dir().ReadFile("Cam1.db"), c.bytes);
    EXPECT_EQ(counting.calls(FileOp::kWrite), 0);
    for (OpenMode mode : counting.open_modes()) EXPECT_EQ(mode, OpenMode::kRead);

    // Off again: the next open may write, and an empty file gets its header.
    exports::SetReadOnly(state(), 0);
    ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
    EXPECT_EQ(counting.open_modes().back(), OpenMode::kReadWrite);
    if (c.bytes.empty()) {
      EXPECT_EQ(dir().ReadFile("Cam1.db"), DbBuilder::FreshHeader());
    }
    StopLibrary();
  }
}

#ifndef _WIN32
// Loads camera 0 of the database folder args[0] (Windows form) as the
// unprivileged user when run as root, and writes one line per entry of the
// full load and then of the refresh load: "<load> <name> <offset> <path>".
TORVANE_TEST_HELPER(load_unwritable) {
  std::string error;
  if (args.empty() || !GiveUpRoot(&error)) {
    std::cout << "error " << error << std::endl;
    return 1;
  }
  TestPlatform platform(platform::Platform::Default());
  platform.set_dom(args[0]);
  StartedLibrary state(platform);
  for (const char* load : {"full", "refresh"}) {
    const bool full = std::string(load) == "full";
    if (!(full ? exports::LoadDB(state, 0, 0, 1) : exports::LoadDBNoReLoad(state, 0, 0, 1))) {
      std::cout << "error " << load << " load answered false" << std::endl;
      return 1;
    }
    const slots::SlotTables t = state.slots().tables(state.slots().SlotIndex(0, 0, 1));
    for (int32_t i = 0; i < t.names->GetSize(); ++i) {
      std::cout << load << " " << t.names->GetAt(i) << " " << t.offsets->GetAt(i) << " "
                << t.paths->GetAt(i) << std::endl;
    }
  }
  std::cout << "end" << std::endl;
  state.application().ExitInstance();
  return 0;
}

// The lines load_unwritable writes for the tables of `loads`.
std::vector<std::string> Lines(const std::vector<TableContents>& loads) {
  std::vector<std::string> lines;
  for (size_t load = 0; load < loads.size(); ++load) {
    const TableContents& t = loads[load];
    for (size_t i = 0; i < t.names.size(); ++i) {
      lines.push_back(std::string(load == 0 ? "full " : "refresh ") + t.names[i] + " " +
                      std::to_string(t.offsets[i]) + " " + t.paths[i]);
    }
  }
  lines.push_back("end");
  return lines;
}

// A file of mode 0444 in a process that the mode binds (not root): the
// read/write open is refused for lack of write access.
TEST_F(ReadOnlyDatabaseTest, FileOfMode0444LoadsAsItsWritableTwin) {
  WriteClipFiles();
  for (const FileCase& c : Files(dir().WinPath("Rec"))) {
    SCOPED_TRACE(c.name);
    const std::vector<TableContents> twin = LoadWritableTwin(c.bytes);
    StopLibrary();

    dir().Remove("Cam1.db");
    Write("Cam1.db", c.bytes);
    MakeReadOnly(dir().host(), dir().HostPath("Cam1.db"));
    std::unique_ptr<ChildProcess> child = ChildProcess::Start("load_unwritable", {dir().win()});
    ASSERT_NE(child, nullptr);
    std::vector<std::string> lines;
    std::string line;
    while (line != "end" && child->ReadLine(&line, kHelperTimeoutMs)) {
      lines.push_back(line);
      if (line.rfind("error", 0) == 0) break;
    }
    EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(lines, Lines(twin));
    EXPECT_EQ(dir().ReadFile("Cam1.db"), c.bytes);
    dir().Remove("Cam1.db");
  }
}
#endif

}  // namespace
}  // namespace torvane::testing
