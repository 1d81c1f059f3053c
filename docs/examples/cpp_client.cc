// A C++ client of torvane: refreshes one camera's clips, reads them through
// the arrays' members and keeps a copy of the clip names in a DB array
// bundle of its own.
//
//   cpp_client [CAMERA]      camera number 1-64 (Cam1.db is 1), default 1
#include <cstdio>
#include <cstdlib>

#include <torvane/torvane.h>

#ifdef _WIN32
#include <windows.h>
#include <vfw.h>  // the calling program initialises the AVI file library
#endif

int main(int argc, char** argv) {
  int camera = argc > 1 ? std::atoi(argv[1]) : 1;
  if (camera < 1 || camera > 64) {
    std::fprintf(stderr, "camera numbers run from 1 to 64\n");
    return 2;
  }
#ifdef _WIN32
  AVIFileInit();
#endif
  CStringArray* names = nullptr;
  CByteArray* kinds = nullptr;
  CStringArray* starts = nullptr;
  CStringArray* ends = nullptr;
  CDWordArray* offsets = nullptr;
  CStringArray* paths = nullptr;
  int status = 0;
  if (!LoadDBNoReLoad(camera - 1, 0, 1) ||
      !GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, camera - 1, 0)) {
    std::fprintf(stderr, "camera %d has no video database\n", camera);
    status = 1;
  } else {
    // The bundle's arrays are the caller's; their storage still comes from
    // the library, so both sides may grow and empty them.
    DBArray* copy = CreateDBArray();
    if (copy == nullptr) return 1;
    for (int32_t i = 0; i < names->GetSize(); ++i) {
      std::printf("%s %s\n", names->GetAt(i), paths->GetAt(i));
      copy->names.Add(names->GetAt(i));
      copy->offsets.Add(offsets->GetAt(i));
    }
    std::printf("%d clips copied\n", static_cast<int>(copy->names.GetSize()));
    RemoveDBArray(&copy->names, &copy->kinds, &copy->starts, &copy->ends, &copy->offsets,
                  &copy->paths, 0, 0);
    DestroyDBArray(copy);
  }
#ifdef _WIN32
  AVIFileExit();
#endif
  return status;
}
