// A client that marks every slot it can have for a reload. Each mark holds
// the slot's database open until its next load; on POSIX that holding must
// cost no descriptor, or a few hundred marks would use up the process's
// descriptors and every later slot would load nothing.
#ifndef _WIN32

#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/library_state.h"
#include "exports/camera_calls.h"
#include "slots/slot_registry.h"
#include "support/child_process.h"
#include "support/db_builder.h"
#include "support/started_library.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace torvane::testing {
namespace {

constexpr char kStamp[] = "20240102030405123";
// Far below the 6,400 video slots a client can mark, far above what a load
// needs at once.
constexpr rlim_t kDescriptorLimit = 256;
constexpr int kHelperTimeoutMs = 300000;

std::string Failure(const char* call, int camera, int sub_index) {
  return std::string(call) + " " + std::to_string(camera) + " " + std::to_string(sub_index);
}

// Counts the clips of a slot's tables; -1 when the slot has none.
int32_t ClipCount(app::LibraryState& state, int camera, int sub_index, int32_t kind) {
  const int32_t slot = state.slots().SlotIndex(camera, sub_index, kind);
  if (slot < 0) return -1;
  return state.slots().tables(slot).names->GetSize();
}

// With at most kDescriptorLimit descriptors: loads every video slot of the
// database folder args[0], marks them all, then makes and loads every audio
// slot and loads the marked ones again. Writes "ok", or the first call that
// did not deliver the slot's one clip.
TORVANE_TEST_HELPER(mark_every_slot) {
  const rlimit limit = {kDescriptorLimit, kDescriptorLimit};
  if (args.empty() || setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::cout << "cannot lower the descriptor limit" << std::endl;
    return 1;
  }
  TestPlatform platform(platform::Platform::Default());
  platform.set_dom(args[0]);
  StartedLibrary state(platform);
  std::string failure;
  auto check = [&](bool answer, const char* call, int camera, int sub_index, int32_t kind) {
    if (failure.empty() && (!answer || ClipCount(state, camera, sub_index, kind) != 1)) {
      failure = Failure(call, camera, sub_index);
    }
  };
  for (int camera = 0; camera < slots::kCameraCount; ++camera) {
    for (int sub = 0; sub < slots::kSubIndexCount; ++sub) {
      check(exports::LoadDB(state, camera, sub, 1), "LoadDB video", camera, sub, 1);
      if (!exports::ReLoadDB(state, camera, sub)) failure = Failure("ReLoadDB", camera, sub);
    }
  }
  for (int camera = 0; camera < slots::kCameraCount; ++camera) {
    for (int sub = 0; sub < slots::kSubIndexCount; ++sub) {
      check(exports::LoadDB(state, camera, sub, 0), "LoadDB audio", camera, sub, 0);
      check(exports::LoadDBNoReLoad(state, camera, sub, 0), "LoadDBNoReLoad audio", camera, sub, 0);
      check(exports::LoadDB(state, camera, sub, 1), "LoadDB marked video", camera, sub, 1);
      check(exports::LoadDBNoReLoad(state, camera, sub, 1), "LoadDBNoReLoad video", camera, sub, 1);
      slots::SlotTables tables{};
      if (!exports::GetDBArray(state, camera, sub, &tables)) {
        failure = Failure("GetDBArray", camera, sub);
      }
    }
  }
  state.application().ExitInstance();
  std::cout << (failure.empty() ? "ok" : failure) << std::endl;
  return 0;
}

TEST(MarkedSlotsTest, MarkingEverySlotLeavesEveryLaterExportWorking) {
  TempDir dir;
  // One clip of each sub-index in every camera's video database and in each
  // of its audio databases, all of one stamp, so that four clip files serve
  // them all.
  const std::string rec = dir.WinPath("Rec");
  for (const char* file : {"Event", "QzDST"}) {
    for (const char* extension : {".avi", ".wav"}) {
      dir.WriteFile(std::string("Rec\\") + file + kStamp + extension, std::vector<uint8_t>{0});
    }
  }
  for (int camera = 0; camera < slots::kCameraCount; ++camera) {
    DbBuilder video;
    for (int sub = 0; sub < slots::kSubIndexCount; ++sub) {
      RecordFields clip;
      clip.stamp = kStamp;
      clip.directory = rec;
      clip.sub_index = static_cast<uint8_t>(sub);
      video.AppendRecord(clip);
      const std::string audio = slots::DatabaseFileName("", camera, sub, 0, config::kRecorderMode);
      dir.WriteFile(audio, DbBuilder().AppendRecord(clip).Bytes());
    }
    dir.WriteFile(slots::DatabaseFileName("", camera, 0, 1, config::kRecorderMode), video.Bytes());
  }

  std::unique_ptr<ChildProcess> child = ChildProcess::Start("mark_every_slot", {dir.win()});
  ASSERT_NE(child, nullptr);
  std::string line;
  EXPECT_TRUE(child->ReadLine(&line, kHelperTimeoutMs));
  EXPECT_EQ(line, "ok");
  EXPECT_EQ(child->Wait(), 0);
}

}  // namespace
}  // namespace torvane::testing

#endif  // _WIN32
