/* A C client of torvane that polls one camera and shows each new clip once.
 *
 *   polling_client [CAMERA [SECONDS [FOLDER]]]
 *
 * CAMERA   camera number 1-64 (Cam1.db is 1), default 1
 * SECONDS  the pause between two polls, default 1; 0 polls again whenever a
 *          line arrives on standard input, and ends at its end
 * FOLDER   the database folder, in place of DOM in VokMulti.INI
 *
 * Each poll prints the new clips, one "clip NAME START END PATH" line each,
 * then "polled: N clips, M new"; what the library could not deliver goes to
 * standard error. One thread makes every call and reads the tables, so no
 * lock of the client's is needed; a client that reads them on a second
 * thread holds one lock around the poll and around every read. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <torvane/torvane.h>

#ifdef _WIN32
#include <windows.h>
#include <vfw.h> /* the calling program initialises the AVI file library */
#else
#include <unistd.h>
#endif

/* The name of the last clip shown: stamps have 17 digits. */
static char last_shown[18] = "";

/* Refreshes the camera's tables and prints the clips after the last one
 * shown; all of them when that one is gone (the first poll, or pruned). */
static int Poll(int32_t camera) {
  CStringArray *names, *starts, *ends, *paths;
  CByteArray* kinds;
  CDWordArray* offsets;
  char why[512];
  int32_t first_new;
  int32_t i;

  /* LoadDBNoReLoad reads the database on every call; LoadDB would read it
   * once and never show a new clip. */
  if (!LoadDBNoReLoad(camera, 0, 1) ||
      !GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, camera, 0)) {
    TorvaneLastProblem(why, (int32_t)sizeof why);
    fprintf(stderr, "polling_client: %s\n", why);
    return 0;
  }
  /* A true load may still have delivered less than the file holds. */
  if (TorvaneLastProblem(why, (int32_t)sizeof why) > 0) {
    fprintf(stderr, "polling_client: %s\n", why);
  }
  first_new = names->size;
  while (first_new > 0 && strcmp(names->data[first_new - 1], last_shown) != 0) --first_new;
  for (i = first_new; i < names->size; ++i) {
    printf("clip %s %s %s %s\n", names->data[i], starts->data[i], ends->data[i], paths->data[i]);
  }
  if (names->size > 0) {
    strncpy(last_shown, names->data[names->size - 1], sizeof last_shown - 1);
  }
  printf("polled: %ld clips, %ld new\n", (long)names->size, (long)(names->size - first_new));
  fflush(stdout);
  return 1;
}

/* Waits for the next poll: the pause, or a line of standard input. False at
 * the end of the input. */
static int WaitForNextPoll(int seconds) {
  char line[256];
  if (seconds == 0) return fgets(line, (int)sizeof line, stdin) != NULL;
#ifdef _WIN32
  Sleep((DWORD)seconds * 1000);
#else
  sleep((unsigned)seconds);
#endif
  return 1;
}

int main(int argc, char** argv) {
  int camera = argc > 1 ? atoi(argv[1]) : 1;
  int seconds = argc > 2 ? atoi(argv[2]) : 1;

  if (camera < 1 || camera > 64 || seconds < 0) {
    fprintf(stderr, "usage: polling_client [CAMERA 1-64 [SECONDS [FOLDER]]]\n");
    return 2;
  }
  if (argc > 3 && !TorvaneSetDatabaseDirectory(argv[3])) {
    fprintf(stderr, "polling_client: no memory for the folder\n");
    return 1;
  }
#ifdef _WIN32
  AVIFileInit();
#endif
  /* The exports take the camera index: the number less one. */
  do {
    Poll(camera - 1);
  } while (WaitForNextPoll(seconds));
#ifdef _WIN32
  AVIFileExit();
#endif
  return 0;
}
