#include "dbfile/db_names.h"

#include <gtest/gtest.h>

#include <string>

#include "dbfile/db_format.h"

namespace torvane::dbfile {
namespace {

constexpr char kStamp[] = "20240102030405123";

struct ClipCase {
  int sub_index;
  bool audio;
  uint8_t file_type;
  const char* name;
};

// The tool writes its clip files under ClipFileName; the library reads the
// path of the same clip from its record. Both must name one file.
TEST(ClipFileNameTest, NamesTheFileThatTheRecordsPathNames) {
  const ClipCase cases[] = {
      {0, false, 0, "Event20240102030405123.avi"},
      {0, false, 2, "Event20240102030405123.m1v"},
      {0, false, 1, "Event20240102030405123.m1v"},
      {5, false, 0, "QzDST20240102030405123.avi"},
      {0, true, 0, "Event20240102030405123.wav"},
      {99, true, 2, "QzDST20240102030405123.wav"},  // an audio clip's FileType does not count
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = ClipFileName(kStamp, c.sub_index, c.audio, c.file_type);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(name.size(), kClipFileNameLength);

    DBRecord record;
    record.status = 1;
    record.stamp = kStamp;
    record.directory = "D:\\Rec\\Cam1\\";
    record.file_type = c.file_type;
    record.sub_index = static_cast<uint8_t>(c.sub_index);
    RecordBytes bytes;
    EncodeRecord(record, bytes);
    RecordClip clip;
    ASSERT_TRUE(SelectClip(bytes, c.sub_index, c.audio, &clip));
    std::string path(kMaxClipPathLength, '\0');
    clip.WritePath(&path[0]);
    path.resize(clip.path_length());
    EXPECT_EQ(path, "D:\\Rec\\Cam1\\" + name);
  }
}

// The tool keeps a database's clip files in a folder named by the stem of
// the database's file name.
TEST(DatabaseStemTest, StartsTheNameOfEveryFileOfItsNumber) {
  EXPECT_EQ(DatabaseStem(kRecorderMode, false, 3), "Cam3");
  EXPECT_EQ(DatabaseStem(kRecorderMode, true, 3), "Aud3");
  EXPECT_EQ(DatabaseStem(0, false, 64), "Backup64");
  EXPECT_EQ(DatabaseStem(2, true, 1), "BackupA1");
  for (uint16_t mode : {0, 1, 2}) {
    for (bool audio : {false, true}) {
      for (int sub_index : {0, 1, 99}) {
        const std::string stem = DatabaseStem(mode, audio, 12);
        const std::string name = DatabaseFileName(mode, audio, 12, sub_index);
        EXPECT_EQ(name.compare(0, stem.size(), stem), 0) << name;
        EXPECT_EQ(name[stem.size()], '.') << name;
      }
    }
  }
}

}  // namespace
}  // namespace torvane::dbfile
