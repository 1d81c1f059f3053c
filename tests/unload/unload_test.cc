// The library loaded and unloaded at run time, as a program that plugs it in
// does (dlopen and dlclose, LoadLibrary and FreeLibrary): an unload ends the
// library's state, and the next load starts a fresh one, on both builds.
#include <torvane/torvane.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/db_builder.h"
#include "support/debug_texts.h"
#include "support/temp_dir.h"
#include "support/windows_directory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef TORVANE_LIBRARY_FILE
#error "the build names the library in TORVANE_LIBRARY_FILE"
#endif

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace torvane::testing {
namespace {

using LoadFn = TorvaneBool(TORVANE_CALL*)(int32_t, int32_t, int32_t);
using SeLogModeFn = void(TORVANE_CALL*)(uint32_t);

// The library keeps a few objects for the whole process and never frees
// them (its platform, its table of lock mappings, which a thread may still
// use after it released the library). Once the library is unloaded nothing
// points at them, and the leak checker of a sanitized build would report
// them; it is paused while the library is in use.
#ifdef __SANITIZE_ADDRESS__
using LeakCheckPause = __lsan::ScopedDisabler;
#else
struct LeakCheckPause {};
#endif

// One load of the library by its file.
class LoadedLibrary {
 public:
  LoadedLibrary() {
#ifdef _WIN32
    handle_ = ::LoadLibraryA(TORVANE_LIBRARY_FILE);
#else
    handle_ = dlopen(TORVANE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~LoadedLibrary() { Unload(); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  template <typename Function>
  Function Find(const char* name) {
#ifdef _WIN32
    void* address = reinterpret_cast<void*>(::GetProcAddress(handle_, name));
#else
    void* address = dlsym(handle_, name);
#endif
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Function>(address);
  }

  // True when the system took the unload.
  bool Unload() {
    if (handle_ == nullptr) return false;
#ifdef _WIN32
    bool unloaded = ::FreeLibrary(handle_) != FALSE;
#else
    bool unloaded = dlclose(handle_) == 0;
#endif
    handle_ = nullptr;
    return unloaded;
  }

  // True when the library is still (or already) mapped into the process.
  static bool Mapped() {
#ifdef _WIN32
    return ::GetModuleHandleA(TORVANE_LIBRARY_FILE) != nullptr;
#else
    void* handle = dlopen(TORVANE_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
#endif
  }

 private:
#ifdef _WIN32
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
};

const std::vector<std::string> kOneLoad = {"Torvane InitInstance in", "Torvane InitInstance out",
                                           "Torvane ExitInstance in", "Torvane ExitInstance out"};

TEST(UnloadTest, UnloadingEndsTheLibraryAndTheNextLoadStartsFresh) {
  ASSERT_FALSE(LoadedLibrary::Mapped()) << "this program must not be linked to the library";
  DebugTextCapture debug;
  TempDir dir;
  const std::string ini = WindowsDirectoryForTests() + "VokMulti.INI";
  {
    std::ofstream out(ini, std::ios::binary);
    out << "[General]\r\nDOM=" << dir.win() << "\r\n";
  }
  RecordFields record;
  record.stamp = "20150302143005250";
  record.directory = dir.WinPath("Rec");
  dir.WriteFile("Cam1.db", DbBuilder().AppendRecord(record).Bytes());
  dir.WriteFile("Cam2.db", DbBuilder().AppendRecord(record).Bytes());

  {
    [[maybe_unused]] LeakCheckPause pause;
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    auto load_db = library.Find<LoadFn>("LoadDB");
    auto se_log_mode = library.Find<SeLogModeFn>("SeLogMode");
    ASSERT_TRUE(load_db != nullptr && se_log_mode != nullptr);
    // A load takes the database lock, as every load does.
    EXPECT_EQ(load_db(0, 0, 1), 1);
    se_log_mode(0);
    EXPECT_EQ(load_db(1, 0, 1), 0) << "mode 0 reads Backup2.db, which is not there";
    EXPECT_TRUE(library.Unload());
  }
  EXPECT_FALSE(LoadedLibrary::Mapped()) << "the library stayed loaded after its unload";
  EXPECT_EQ(debug.Texts(), kOneLoad);

  {
    [[maybe_unused]] LeakCheckPause pause;
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    auto load_db = library.Find<LoadFn>("LoadDB");
    ASSERT_TRUE(load_db != nullptr);
    EXPECT_EQ(load_db(1, 0, 1), 1) << "the database mode is not back to 1";
    EXPECT_TRUE(library.Unload());
  }
  EXPECT_FALSE(LoadedLibrary::Mapped());
  std::vector<std::string> two_loads = kOneLoad;
  two_loads.insert(two_loads.end(), kOneLoad.begin(), kOneLoad.end());
  EXPECT_EQ(debug.Texts(), two_loads);
  std::remove(ini.c_str());
}

}  // namespace
}  // namespace torvane::testing
