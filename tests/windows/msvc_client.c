/* A client of torvane.dll as Visual Studio's tool chain builds one: compiled
 * for the MSVC target and linked against torvane.lib by a linker that keeps
 * its default /safeseh. It needs no C run time (no Microsoft one is at
 * hand): it starts at its own entry point and takes only ExitProcess and
 * WriteFile from kernel32. Its exit status is 0 when every check holds,
 * otherwise the number of the first one that failed. */
#include <torvane/torvane.h>

__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);

static int SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

static unsigned Run(void) {
  DBArray* bundle;
  CStringArray* names = 0;
  CByteArray* kinds = 0;
  CStringArray* starts = 0;
  CStringArray* ends = 0;
  CDWordArray* offsets = 0;
  CStringArray* paths = 0;

  if (TorvaneVersion() != TORVANE_VERSION_NUMBER) return 1;
  bundle = CreateDBArray();
  if (bundle == 0) return 2;
  if (TorvaneStringArrayAdd(&bundle->paths, "D:\\Rec\\Event20240301120000000.avi") != 0) return 3;
  if (TorvaneDWordArrayAdd(&bundle->offsets, 384) != 0) return 4;
  if (bundle->paths.size != 1 ||
      !SameText(bundle->paths.data[0], "D:\\Rec\\Event20240301120000000.avi"))
    return 5;
  if (RemoveDBArray(&bundle->names, &bundle->kinds, &bundle->starts, &bundle->ends,
                    &bundle->offsets, &bundle->paths, 0, 0) != 1 ||
      bundle->paths.size != 0 || bundle->offsets.size != 0)
    return 6;
  DestroyDBArray(bundle);
  if (SetDBArray(1, 2, 3, 4, 5, 6, 7, 8, 9, 10) != 0) return 7;
  /* Camera 64 is out of range: refused, the variables untouched. */
  if (GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, 64, 0) != 0 || names != 0)
    return 8;
  if (LoadDB(64, 0, 1) != 0 || ReLoadDB(64, 0, 0) != 1) return 9;
  return 0;
}

void __cdecl ClientMain(void) {
  unsigned long written = 0;
  unsigned status = Run();
  if (status == 0) {
    /* -11: the standard output handle. */
    WriteFile(GetStdHandle((unsigned long)-11), "ok\n", 3, &written, 0);
  }
  ExitProcess(status);
}
