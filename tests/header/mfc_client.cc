// A client that has classes of its own named CStringArray, CByteArray and
// CDWordArray, as an MFC client has, and takes the header's array types
// under the names that TORVANE_MFC_CLIENT gives them.
#include <cstdint>

class CStringArray {
 public:
  int GetCount() const { return 1; }
};
class CByteArray {
 public:
  int GetCount() const { return 2; }
};
class CDWordArray {
 public:
  int GetCount() const { return 3; }
};

#define TORVANE_MFC_CLIENT
#include <torvane/torvane.h>

static_assert(sizeof(TorvaneStringArray) == sizeof(void*) + 8, "layout of the string array");
static_assert(sizeof(TorvaneByteArray) == sizeof(void*) + 8, "layout of the byte array");
static_assert(sizeof(TorvaneDWordArray) == sizeof(void*) + 8, "layout of the number array");

int UsesBothNames();

int UsesBothNames() {
  CStringArray own_names;
  CByteArray own_bytes;
  CDWordArray own_numbers;
  TorvaneStringArray* names = nullptr;
  TorvaneByteArray* kinds = nullptr;
  TorvaneStringArray* starts = nullptr;
  TorvaneStringArray* ends = nullptr;
  TorvaneDWordArray* offsets = nullptr;
  TorvaneStringArray* paths = nullptr;
  int count = own_names.GetCount() + own_bytes.GetCount() + own_numbers.GetCount();
  if (GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, 0, 0)) {
    count += names->GetSize();
  }
  DBArray* bundle = CreateDBArray();
  if (bundle != nullptr) {
    TorvaneStringArray& bundle_paths = bundle->paths;
    bundle_paths.Add("D:\\Rec\\Event20240301120000000.avi");
    DestroyDBArray(bundle);
  }
  return count;
}
