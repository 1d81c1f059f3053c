/* A client's use of every part of the public header, compiled as C and as
 * C++ in each language standard the header claims. */
#include <torvane/torvane.h>

int UsesTheHeader(void);

int UsesTheHeader(void) {
  CStringArray* names = 0;
  CByteArray* kinds = 0;
  CStringArray* starts = 0;
  CStringArray* ends = 0;
  CDWordArray* offsets = 0;
  CStringArray* paths = 0;
  DBArray* bundle = CreateDBArray();
  int count = 0;
  if (TorvaneVersion() < TORVANE_VERSION_NUMBER) return -1;
  if (bundle != 0) {
    TorvaneStringArrayAdd(&bundle->names, "name");
    TorvaneByteArrayAdd(&bundle->kinds, 1);
    TorvaneDWordArrayAdd(&bundle->offsets, 32);
    RemoveDBArray(&bundle->names, &bundle->kinds, &bundle->starts, &bundle->ends, &bundle->offsets,
                  &bundle->paths, 0, 0);
    DestroyDBArray(bundle);
  }
  SeLogMode(1);
  if (LoadDB(0, 0, 1) && GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, 0, 0)) {
    count = names->size;
  }
  return count;
}
