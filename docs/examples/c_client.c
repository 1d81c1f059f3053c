/* A C client of torvane: loads the clips of one camera and prints them.
 *
 *   c_client [CAMERA]      camera number 1-64 (Cam1.db is 1), default 1
 *
 * The library finds the database folder through DOM in VokMulti.INI. */
#include <stdio.h>
#include <stdlib.h>

#include <torvane/torvane.h>

#ifdef _WIN32
#include <windows.h>
#include <vfw.h> /* the calling program initialises the AVI file library */
#endif

int main(int argc, char** argv) {
  int camera = argc > 1 ? atoi(argv[1]) : 1;
  CStringArray* names;
  CByteArray* kinds;
  CStringArray* starts;
  CStringArray* ends;
  CDWordArray* offsets;
  CStringArray* paths;
  int32_t i;
  int status = 0;

  if (camera < 1 || camera > 64) {
    fprintf(stderr, "camera numbers run from 1 to 64\n");
    return 2;
  }
#ifdef _WIN32
  AVIFileInit();
#endif
  SeLogMode(1);
  /* The exports take the camera index: the number less one. */
  if (!LoadDB(camera - 1, 0, 1) ||
      !GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, camera - 1, 0)) {
    fprintf(stderr, "camera %d has no video database\n", camera);
    status = 1;
  } else {
    /* The six tables are read in place: `size` elements at `data`. */
    for (i = 0; i < names->size; ++i) {
      printf("%s %u %s %s %lu %s\n", names->data[i], (unsigned)kinds->data[i], starts->data[i],
             ends->data[i], (unsigned long)offsets->data[i], paths->data[i]);
    }
    printf("%ld clips\n", (long)names->size);
  }
#ifdef _WIN32
  AVIFileExit();
#endif
  return status;
}
