// Files through the platform of this build: opening existing files only,
// the file pointer, reads, writes and lengths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/read_only_file.h"
#include "support/temp_dir.h"

namespace torvane::platform {
namespace {

// Gives the bytes of a literal in the form that ReadFile's result is compared with.
std::vector<uint8_t> Text(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

class FileTest : public ::testing::Test {
 protected:
  // Every open made through here also checks that a file is handed out exactly when the status is
  // kOk, so the tests need not repeat that for their failing opens.
  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, Status* status) {
    std::unique_ptr<File> file;
    *status = Platform::Default().OpenFile(folder_.WinPath(name), mode, &file);
    EXPECT_EQ(file == nullptr, *status != Status::kOk) << name;
    return file;
  }

  // A failed open is recorded but the test goes on, because a function that returns a value cannot
  // use the ASSERT macros. Callers must check for null themselves before using the file.
  std::unique_ptr<File> OpenOk(const std::string& name, OpenMode mode) {
    Status status;
    std::unique_ptr<File> file = Open(name, mode, &status);
    EXPECT_EQ(status, Status::kOk) << name;
    return file;
  }

  // Reads from the file pointer and returns only the bytes that arrived, so a short read shows as
  // a shorter string and a read at the end as an empty one.
  std::string ReadText(File* file, uint32_t size) {
    std::string text(size, '\0');
    // A start value above the sizes asked for here, so that a read which leaves the count unset
    // fails the check below.
    uint32_t got = 12345;
    EXPECT_EQ(file->Read(&text[0], size, &got), Status::kOk);
    EXPECT_LE(got, size);
    // The failed check above does not stop the function; without this clamp a count that is too
    // large would pad the text with zero bytes.
    text.resize(got <= size ? got : 0);
    return text;
  }

  // GoogleTest builds a new fixture for each test, so files of one test are not met by the next.
  testing::TempDir folder_;
};

TEST_F(FileTest, MissingFileIsNotFoundAndNeverCreated) {
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kRead}) {
    Status status;
    EXPECT_EQ(Open("missing.db", mode, &status), nullptr);
    EXPECT_EQ(status, Status::kNotFound);
    EXPECT_FALSE(folder_.Exists("missing.db")) << "the open created the file";
    // A missing parent folder must give the same status as a missing file, and must not be created
    // either.
    EXPECT_EQ(Open("nodir\\missing.db", mode, &status), nullptr);
    EXPECT_EQ(status, Status::kNotFound);
    EXPECT_FALSE(folder_.Exists("nodir"));
  }
  std::unique_ptr<File> file;
  // Called directly, since the fixture's Open would put the folder's path in front of the empty
  // name. Only failure is required here, not a particular status.
  EXPECT_NE(Platform::Default().OpenFile("", OpenMode::kRead, &file), Status::kOk);
  EXPECT_EQ(file, nullptr);
}

TEST_F(FileTest, FolderIsAccessDenied) {
  folder_.MakeDir("folder");
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kRead}) {
    // The trailing backslash must not change the answer.
    for (const char* name : {"folder", "folder\\"}) {
      Status status;
      EXPECT_EQ(Open(name, mode, &status), nullptr) << name;
      EXPECT_EQ(status, Status::kAccessDenied) << name;
    }
  }
}

// What the read/write and the read-only open of the file at `path`
// (Windows form) answer: "read/write <status>, read <status>".
std::string OpenStatuses(const std::string& path) {
  std::string text;
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kRead}) {
    std::unique_ptr<File> file;
    const Status status = Platform::Default().OpenFile(path, mode, &file);
    // The prefix depends on whether anything has been added yet, so the read/write mode has to
    // come first in the loop. A file open to both gives "read/write ok, read ok".
    text += std::string(text.empty() ? "read/write " : ", read ") +
            (status == Status::kOk             ? "ok"
             : status == Status::kWriteRefused ? "write refused"
             : status == Status::kAccessDenied ? "access denied"
                                               : "other failure");
  }
  return text;
}

#ifndef _WIN32
// OpenStatuses(args[0]) as the unprivileged user when run as root, whom
// file modes do not bind.
TORVANE_TEST_HELPER(open_statuses) {
  std::string error;
  if (args.empty() || !testing::GiveUpRoot(&error)) {
    // Goes to the same output as the answer, so the parent's comparison of the line fails with the
    // reason in view.
    std::cout << error << std::endl;
    return 1;
  }
  std::cout << OpenStatuses(args[0]) << std::endl;
  return 0;
}
#endif

// A file the process may read but not write: the read/write open is refused
// for lack of write access (not as a folder is), the read-only open works.
TEST_F(FileTest, ReadOnlyFileRefusesWritingOnlyExceptToWineRunAsRoot) {
  folder_.WriteFile("kept.db", "0123456789");
  testing::MakeReadOnly(folder_.host(), folder_.HostPath("kept.db"));
#ifdef _WIN32
  // Tries the file first: where writes go through despite the attribute, the expected refusal
  // cannot occur and the test is skipped instead of failing.
  if (!testing::WritesAreRefused(folder_.HostPath("kept.db"))) {
    GTEST_SKIP() << "Wine run as root writes to a file with the read-only attribute";
  }
  EXPECT_EQ(OpenStatuses(folder_.WinPath("kept.db")), "read/write write refused, read ok");
#else
  // Root is given up in a child process, so this process keeps its rights for the tests that
  // follow.
  std::unique_ptr<testing::ChildProcess> child =
      testing::ChildProcess::Start("open_statuses", {folder_.WinPath("kept.db")});
  ASSERT_NE(child, nullptr);
  std::string line;
  EXPECT_TRUE(child->ReadLine(&line, 30000));
  EXPECT_EQ(line, "read/write write refused, read ok");
  EXPECT_EQ(child->Wait(), 0);
#endif
  // The refused open must not have truncated or altered the file.
  EXPECT_EQ(folder_.ReadFile("kept.db"), Text("0123456789"));
}

TEST_F(FileTest, ReadsWritesAndSeeksInPlace) {
  folder_.WriteFile("data.bin", "0123456789");
  std::unique_ptr<File> file = OpenOk("data.bin", OpenMode::kReadWrite);
  ASSERT_NE(file, nullptr);

  uint64_t length = 0;
  EXPECT_EQ(file->Length(&length), Status::kOk);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(ReadText(file.get(), 4), "0123");
  EXPECT_EQ(ReadText(file.get(), 4), "4567") << "reads go on from the file pointer";
  ASSERT_EQ(file->Seek(8), Status::kOk);
  EXPECT_EQ(ReadText(file.get(), 10), "89") << "a short read at the end";
  EXPECT_EQ(ReadText(file.get(), 10), "") << "at the end a read gets nothing, without error";
  // Seeking beyond the end succeeds and by itself does not lengthen the file: the length is still
  // 10 further down.
  ASSERT_EQ(file->Seek(50), Status::kOk);
  EXPECT_EQ(ReadText(file.get(), 10), "") << "past the end";

  // The write replaces "23" at offsets 2 and 3 and leaves the pointer at 4, which is why the next
  // read gives "45".
  ASSERT_EQ(file->Seek(2), Status::kOk);
  EXPECT_EQ(file->Write("ab", 2), Status::kOk);
  EXPECT_EQ(ReadText(file.get(), 2), "45") << "the write moved the file pointer";
  EXPECT_EQ(file->Length(&length), Status::kOk);
  EXPECT_EQ(length, 10u);
  // Writing exactly at the end extends the file, from 10 bytes to 12.
  ASSERT_EQ(file->Seek(10), Status::kOk);
  EXPECT_EQ(file->Write("XY", 2), Status::kOk);
  EXPECT_EQ(file->Length(&length), Status::kOk);
  EXPECT_EQ(length, 12u);
  ASSERT_EQ(file->Seek(0), Status::kOk);
  EXPECT_EQ(ReadText(file.get(), 100), "01ab456789XY");
  EXPECT_EQ(file->Close(), Status::kOk);
  file.reset();
  EXPECT_EQ(folder_.ReadFile("data.bin"), Text("01ab456789XY"));
}

// A positioned read reads where it is told, whatever the file pointer, in
// both modes; at and past the end it gets what is there, without error.
TEST_F(FileTest, ReadsAtAnOffset) {
  folder_.WriteFile("data.bin", "0123456789");
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kRead}) {
    SCOPED_TRACE(mode == OpenMode::kRead ? "read-only" : "read/write");
    std::unique_ptr<File> file = OpenOk("data.bin", mode);
    ASSERT_NE(file, nullptr);
    // The first case starts at 6 while the file pointer is still at the start, so a read that
    // followed the pointer would give "012" instead of "678". The case of 10 bytes at 8 gets only
    // two, and the last asks for nothing inside the file.
    const struct {
      uint32_t offset;
      uint32_t size;
      const char* text;
    } cases[] = {
        {6, 3, "678"}, {0, 4, "0123"}, {8, 10, "89"}, {10, 4, ""}, {50, 4, ""}, {3, 0, ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", size " << c.size);
      std::string text(c.size, '\0');
      uint32_t got = 12345;
      EXPECT_EQ(file->ReadAt(c.offset, &text[0], c.size, &got), Status::kOk);
      // Must stop the test here, as the resize below relies on the count being within the buffer.
      ASSERT_LE(got, c.size);
      text.resize(got);
      EXPECT_EQ(text, c.text);
    }
    // The file pointer is where the last seek put it, whatever positioned
    // reads did in between, once it is moved again.
    ASSERT_EQ(file->Seek(1), Status::kOk);
    EXPECT_EQ(ReadText(file.get(), 2), "12");
    EXPECT_EQ(file->Close(), Status::kOk);
  }
}

TEST_F(FileTest, ReadOnlyOpenRefusesWrites) {
  folder_.WriteFile("data.bin", "0123456789");
  std::unique_ptr<File> file = OpenOk("data.bin", OpenMode::kRead);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadText(file.get(), 3), "012");
  // Any failure will do; the contents are compared after closing, to show that nothing reached the
  // file.
  EXPECT_NE(file->Write("ab", 2), Status::kOk);
  EXPECT_EQ(file->Close(), Status::kOk);
  file.reset();
  EXPECT_EQ(folder_.ReadFile("data.bin"), Text("0123456789"));
}

TEST_F(FileTest, OpenersShareTheFile) {
  folder_.WriteFile("shared.db", "aaaaaaaa");
  // All three stay open together, so a backend that opened files exclusively would fail at the
  // second open.
  std::unique_ptr<File> writer = OpenOk("shared.db", OpenMode::kReadWrite);
  std::unique_ptr<File> second_writer = OpenOk("shared.db", OpenMode::kReadWrite);
  std::unique_ptr<File> reader = OpenOk("shared.db", OpenMode::kRead);
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(second_writer, nullptr);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(writer->Seek(4), Status::kOk);
  ASSERT_EQ(writer->Write("bbbb", 4), Status::kOk);
  // The reader has not moved, so it starts at 0 although the writer stands at 8. It must see the
  // new bytes while the writer is still open, which a write held back until closing would fail.
  EXPECT_EQ(ReadText(reader.get(), 8), "aaaabbbb") << "each opener has its own file pointer";
  EXPECT_EQ(ReadText(second_writer.get(), 8), "aaaabbbb");
}

TEST_F(FileTest, FileSizeOfFilesAndFolders) {
  folder_.WriteFile("seven.bin", "1234567");
  folder_.MakeDir("folder");
  uint32_t size = 99;
  EXPECT_EQ(Platform::Default().FileSize(folder_.WinPath("seven.bin"), &size), Status::kOk);
  EXPECT_EQ(size, 7u);
  // The size still holds 7 from the file before, so the 0 expected for a folder has to be written
  // by the call.
  EXPECT_EQ(Platform::Default().FileSize(folder_.WinPath("folder"), &size), Status::kOk);
  EXPECT_EQ(size, 0u);
  // Set again because the folder left 0 behind; otherwise a call that did not touch the size on
  // failure would pass the last check.
  size = 99;
  EXPECT_EQ(Platform::Default().FileSize(folder_.WinPath("missing.bin"), &size), Status::kNotFound);
  EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace torvane::platform
