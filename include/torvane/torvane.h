/* Torvane: the clip database loader of the recording system.
 *
 * This header is the whole public surface of the library: the three record
 * table array types, the DB array bundle, the nine exports, the exported
 * functions that allocate and free array storage, two library switches
 * for inspection tools, the calling thread's last problem
 * (TorvaneLastProblem) and the library's version (TorvaneVersion). It
 * compiles as C and as C++. Nothing else in the library is public.
 *
 * Array storage is always allocated and freed inside the library, through
 * the TorvaneXxxArray functions below, so a caller built by another compiler
 * or against another run time can fill and empty arrays safely. A caller
 * reads the arrays in place: `size` elements at `data`; strings are
 * NUL-terminated narrow text owned by the array.
 *
 * What the camera exports do, how long the tables they hand out stay valid,
 * the rules for threads and the encoding of texts: THE CONTRACT, above the
 * camera exports below. */
#ifndef TORVANE_TORVANE_H_
#define TORVANE_TORVANE_H_

/* Languages: the header compiles as C99 or later and as C++11 or later
 * (tested as C99, C11, C17, C++11, C++14, C++17 and C++20). The check below
 * leaves out Microsoft's compilers, which report an older __cplusplus
 * unless told otherwise. */
#if defined(__cplusplus) && !defined(_MSC_VER) && __cplusplus < 201103L
#error "torvane/torvane.h needs C++11 or later"
#endif

#include <stddef.h>
#include <stdint.h>

/* The version of this header. TorvaneVersion() answers the library's as
 * TORVANE_VERSION_NUMBER encodes it, (major << 16) | (minor << 8) | patch,
 * so a client compares numbers: TorvaneVersion() >= TORVANE_VERSION_NUMBER
 * means the library it loaded is at least the one it was built against. */
#define TORVANE_VERSION_MAJOR 0
#define TORVANE_VERSION_MINOR 1
#define TORVANE_VERSION_PATCH 0
#define TORVANE_VERSION_NUMBER \
  ((TORVANE_VERSION_MAJOR << 16) | (TORVANE_VERSION_MINOR << 8) | TORVANE_VERSION_PATCH)

/* A client that uses MFC, whose classes CStringArray, CByteArray and
 * CDWordArray have the names of this header's array types, defines
 * TORVANE_MFC_CLIENT before including it: the three types are then named
 * TorvaneStringArray, TorvaneByteArray and TorvaneDWordArray, with the same
 * layout and the same functions, and MFC's names stay MFC's. */
#ifdef TORVANE_MFC_CLIENT
#define CStringArray TorvaneStringArray
#define CByteArray TorvaneByteArray
#define CDWordArray TorvaneDWordArray
#endif

#ifndef TORVANE_API
#if defined(TORVANE_STATIC)
#define TORVANE_API
#elif defined(_WIN32)
#if defined(TORVANE_BUILDING_LIBRARY)
#define TORVANE_API __declspec(dllexport)
#else
#define TORVANE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TORVANE_API __attribute__((visibility("default")))
#else
#define TORVANE_API
#endif
#endif

/* Every export takes its arguments on the stack and removes them itself on
 * 32-bit Windows, as the recording system's clients expect. */
#ifndef TORVANE_CALL
#if defined(_WIN32) && !defined(_WIN64)
#define TORVANE_CALL __stdcall
#else
#define TORVANE_CALL
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One-byte boolean of the exports: 1 = true, 0 = false. */
typedef uint8_t TorvaneBool;

struct CStringArray;
struct CByteArray;
struct CDWordArray;
typedef struct CStringArray CStringArray;
typedef struct CByteArray CByteArray;
typedef struct CDWordArray CDWordArray;

/* Array storage. Each answers 1 on success and 0 when an index is out of
 * range or no memory could be had; on failure the array is unchanged.
 * Add answers the new element's index, or -1. SetSize keeps the first
 * elements, fills new places with "" / 0 and frees dropped ones.
 * RemoveAt removes `count` elements from `index` on. RemoveAll frees all
 * storage. A null string is stored as "". */
TORVANE_API int32_t TORVANE_CALL TorvaneStringArrayAdd(CStringArray* array, const char* text);
TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArraySetAt(CStringArray* array, int32_t index,
                                                             const char* text);
TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArraySetSize(CStringArray* array, int32_t size);
TORVANE_API TorvaneBool TORVANE_CALL TorvaneStringArrayRemoveAt(CStringArray* array, int32_t index,
                                                                int32_t count);
TORVANE_API void TORVANE_CALL TorvaneStringArrayRemoveAll(CStringArray* array);

TORVANE_API int32_t TORVANE_CALL TorvaneByteArrayAdd(CByteArray* array, uint8_t value);
TORVANE_API TorvaneBool TORVANE_CALL TorvaneByteArraySetSize(CByteArray* array, int32_t size);
TORVANE_API TorvaneBool TORVANE_CALL TorvaneByteArrayRemoveAt(CByteArray* array, int32_t index,
                                                              int32_t count);
TORVANE_API void TORVANE_CALL TorvaneByteArrayRemoveAll(CByteArray* array);

TORVANE_API int32_t TORVANE_CALL TorvaneDWordArrayAdd(CDWordArray* array, uint32_t value);
TORVANE_API TorvaneBool TORVANE_CALL TorvaneDWordArraySetSize(CDWordArray* array, int32_t size);
TORVANE_API TorvaneBool TORVANE_CALL TorvaneDWordArrayRemoveAt(CDWordArray* array, int32_t index,
                                                               int32_t count);
TORVANE_API void TORVANE_CALL TorvaneDWordArrayRemoveAll(CDWordArray* array);

/* Library switches for inspection tools and evidence copies; unless a
 * caller uses them the nine exports behave as they always do.
 *
 * TorvaneSetReadOnly: nonzero opens every database read-only and writes
 * nothing to any (no repair of a header behind its file, no header for an
 * empty file); 0, the default, opens databases for reading and writing, and
 * read-only only a file that refuses write access, whose writes alone are
 * skipped. Counts from the next load.
 *
 * TorvaneSetDatabaseDirectory: the folder of the databases, used in place
 * of "DOM" in VokMulti.INI, which is then not read for it; NULL goes back
 * to "DOM". Counts for the cameras not used yet, as a change of "DOM" does.
 * 1 on success; 0 when no memory could be had, the setting unchanged. */
TORVANE_API void TORVANE_CALL TorvaneSetReadOnly(int32_t on);
TORVANE_API TorvaneBool TORVANE_CALL TorvaneSetDatabaseDirectory(const char* path);

/* --- LAST PROBLEM ---------------------------------------------------------
 * TorvaneLastProblem: why the calling thread's latest call into the library
 * (any function of this header, the C++ members that call them included)
 * answered false or delivered less than it was asked, as one line of text for
 * a person, for example
 *   no database file D:\Rec\Cam6.db
 *   D:\Rec\Cam1.db: every clip was pruned, as its file is missing; the first: ...
 *   D:\Rec\Cam1.db: cannot create the database lock "...": <the reason>
 * and "" when that call did all it was asked. Every call sets it or clears
 * it; TorvaneLastProblem itself changes nothing. Each thread has its own.
 * Among what sets it: arguments out of range, a database file that is
 * missing or in a folder that cannot be reached (a drive that is not
 * mapped), a database lock that cannot be created, a database that cannot be
 * opened or read to its end, a refresh that pruned every clip, no memory, a
 * DestroyDBArray that was passed anything but a live bundle of CreateDBArray.
 *
 * Copies the text into `buffer`, cut to `size` - 1 characters and ended by
 * a NUL, when buffer is not NULL and size > 0; writes nothing otherwise.
 * Answers the text's full length (without the NUL), whatever `size` is: 0
 * means no problem, and a result >= size means the copy was cut. So
 *   char why[512];
 *   if (!LoadDB(0, 0, 1) && TorvaneLastProblem(why, sizeof why) > 0) puts(why);
 * The text is narrow, in the system's ANSI code page, at most 2047
 * characters. */
TORVANE_API int32_t TORVANE_CALL TorvaneLastProblem(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

/* The three array types. Layout, on every target: the element pointer, then
 * the element count, then the allocated capacity (both signed 32-bit). A C
 * caller reads `data[0 .. size-1]` directly and changes the arrays only
 * through the functions above. */
struct CStringArray {
  char** data;
  int32_t size;
  int32_t capacity;
#ifdef __cplusplus
  CStringArray() : data(nullptr), size(0), capacity(0) {}
  ~CStringArray() { RemoveAll(); }
  CStringArray(const CStringArray&) = delete;
  CStringArray& operator=(const CStringArray&) = delete;
  int32_t GetSize() const { return size; }
  const char* GetAt(int32_t index) const { return data[index]; }
  const char* operator[](int32_t index) const { return data[index]; }
  int32_t Add(const char* text) { return TorvaneStringArrayAdd(this, text); }
  bool SetAt(int32_t index, const char* text) {
    return TorvaneStringArraySetAt(this, index, text) != 0;
  }
  bool SetSize(int32_t new_size) { return TorvaneStringArraySetSize(this, new_size) != 0; }
  bool RemoveAt(int32_t index, int32_t count = 1) {
    return TorvaneStringArrayRemoveAt(this, index, count) != 0;
  }
  void RemoveAll() { TorvaneStringArrayRemoveAll(this); }
#endif
};

struct CByteArray {
  uint8_t* data;
  int32_t size;
  int32_t capacity;
#ifdef __cplusplus
  CByteArray() : data(nullptr), size(0), capacity(0) {}
  ~CByteArray() { RemoveAll(); }
  CByteArray(const CByteArray&) = delete;
  CByteArray& operator=(const CByteArray&) = delete;
  int32_t GetSize() const { return size; }
  uint8_t GetAt(int32_t index) const { return data[index]; }
  uint8_t& operator[](int32_t index) { return data[index]; }
  uint8_t operator[](int32_t index) const { return data[index]; }
  int32_t Add(uint8_t value) { return TorvaneByteArrayAdd(this, value); }
  bool SetSize(int32_t new_size) { return TorvaneByteArraySetSize(this, new_size) != 0; }
  bool RemoveAt(int32_t index, int32_t count = 1) {
    return TorvaneByteArrayRemoveAt(this, index, count) != 0;
  }
  void RemoveAll() { TorvaneByteArrayRemoveAll(this); }
#endif
};

struct CDWordArray {
  uint32_t* data;
  int32_t size;
  int32_t capacity;
#ifdef __cplusplus
  CDWordArray() : data(nullptr), size(0), capacity(0) {}
  ~CDWordArray() { RemoveAll(); }
  CDWordArray(const CDWordArray&) = delete;
  CDWordArray& operator=(const CDWordArray&) = delete;
  int32_t GetSize() const { return size; }
  uint32_t GetAt(int32_t index) const { return data[index]; }
  uint32_t& operator[](int32_t index) { return data[index]; }
  uint32_t operator[](int32_t index) const { return data[index]; }
  int32_t Add(uint32_t value) { return TorvaneDWordArrayAdd(this, value); }
  bool SetSize(int32_t new_size) { return TorvaneDWordArraySetSize(this, new_size) != 0; }
  bool RemoveAt(int32_t index, int32_t count = 1) {
    return TorvaneDWordArrayRemoveAt(this, index, count) != 0;
  }
  void RemoveAll() { TorvaneDWordArrayRemoveAll(this); }
#endif
};

/* DB array bundle: six arrays in record-table order, then one 32-bit field
 * that the library neither sets nor reads. Made by CreateDBArray, freed by
 * DestroyDBArray; owned by the caller in between. */
typedef struct DBArray {
  CStringArray names;  /* clip-name table */
  CByteArray kinds;    /* clip-kind table */
  CStringArray starts; /* start-time table */
  CStringArray ends;   /* end-time table */
  CDWordArray offsets; /* record-offset table */
  CStringArray paths;  /* clip-path table */
  uint32_t user_value;
} DBArray;

#ifdef __cplusplus
extern "C" {
#endif

/* A new bundle with six empty arrays, or null when no memory could be had. */
TORVANE_API DBArray* TORVANE_CALL CreateDBArray(void);
/* Frees a bundle from CreateDBArray and its arrays' storage; null does
 * nothing. Anything else is left alone (TorvaneLastProblem says so): a
 * bundle destroyed already, a table from GetDBArray, a bundle the caller made
 * itself (free that one as the caller made it; in C++ its arrays' destructors
 * free their storage). */
TORVANE_API void TORVANE_CALL DestroyDBArray(DBArray* bundle);
/* Empties the six arrays (a bundle's or a slot's tables); always true. */
TORVANE_API TorvaneBool TORVANE_CALL RemoveDBArray(CStringArray* names, CByteArray* kinds,
                                                   CStringArray* starts, CStringArray* ends,
                                                   CDWordArray* offsets, CStringArray* paths,
                                                   uint32_t unused1, uint32_t unused2);
/* Does nothing; always false. */
TORVANE_API TorvaneBool TORVANE_CALL SetDBArray(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                                                uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8,
                                                uint32_t a9, uint32_t a10);
/* Sets the database mode to the low 16 bits of `mode`: 1 = the recorder's
 * own databases, 2 = backup databases beside the calling program, any other
 * value = backup databases in the database directory. */
TORVANE_API void TORVANE_CALL SeLogMode(uint32_t mode);

/* --- THE CONTRACT OF THE CAMERA EXPORTS ------------------------------------
 *
 * CAMERAS. The exports take the camera INDEX 0..63; the files and the locks
 * carry the camera NUMBER, the index plus one: camera 0 is Cam1.db, camera 63
 * is Cam64.db. The sub-index 0..99 selects one stream of a camera: its
 * records in the camera's video database (Cam1.db serves all 100), for audio
 * also the file (Aud1.db, Aud1.dst05). Kind 0 is audio, any other value
 * video. GetDBArray and ReLoadDB act on video slots only.
 *
 * SLOTS AND TABLES. The first call for (camera, sub-index, kind) that finds
 * the database file makes that key's slot, which lives until the library is
 * unloaded. A slot has six tables; element i of all six describes one clip:
 *   names    the clip's stamp, 17 digits YYYYMMDDhhmmssmmm, as its record
 *            holds it (a refresh cuts it, see below)
 *   kinds    the record's status byte
 *   starts   the clip's start and end stamps: the name for every clip but
 *   ends     the last, whose start and end are read from its clip file
 *   offsets  where the clip's record lies in the database file
 *   paths    the full path of the clip file, a Windows path
 * LIFETIME. GetDBArray hands out the slot's own tables, not copies, and the
 * same six addresses on every call until the library is unloaded. Later
 * loads, ReLoadDB and RemoveDBArray of that slot change them IN PLACE: their
 * size, their data and their strings. So a table's address stays valid until
 * unload, but `data`, an element and a string of it only until the next call
 * that changes that slot; copy what must live longer.
 *
 * LOADS.
 *   LoadDB reads the database only into an UNLOADED slot, one whose names
 *     table is empty; on a loaded slot it reads nothing and answers true. A
 *     client that calls LoadDB every second therefore never sees a new clip:
 *     poll with LoadDBNoReLoad, or ReLoadDB and then LoadDB.
 *   LoadDBNoReLoad (a refresh) reads the database on every call, then PRUNES
 *     the leading clips whose files are gone, up to the first whose file
 *     exists. What it delivers differs from LoadDB's: each name is CUT to
 *     tenths of a second ("20150302143005250" gives "20150302143005200";
 *     paths keep the stamp as stored), each offset points JUST PAST its
 *     record (the record's own offset + 352), and a database that cannot be
 *     opened leaves the tables of the previous load. A refresh that prunes
 *     every clip answers TRUE WITH NO CLIPS (TorvaneLastProblem says why).
 *   ReLoadDB marks the video slot for a full reload by emptying ONLY ITS
 *     NAMES TABLE: until the next load the other five keep their entries, so
 *     the six sizes differ (names 0, the others as before). Read none of them
 *     in between. It makes no slot.
 *   RemoveDBArray of a slot's six tables empties all of them, and the slot is
 *     unloaded too.
 *
 * RESULTS. GetDBArray, LoadDB and LoadDBNoReLoad answer
 *   false: the camera or the sub-index is out of range, there is no database
 *     file for the key (nothing is kept: the next call looks again, so a file
 *     the recorder makes later is found), or its database lock cannot be
 *     created. Nothing is made or changed; GetDBArray leaves the variables
 *     untouched. LoadDB and LoadDBNoReLoad also answer false when the
 *     database could not be read to its end (a read failed part way, or the
 *     file ended before its length, as a failing disk or a share that cuts
 *     off does): the slot's tables are then EMPTY, never the front of the
 *     recording alone, the slot is unloaded, and TorvaneLastProblem says
 *     after how many records, where and why.
 *   true: the slot exists and the load ran, or was not needed. It says
 *     nothing about clips: a database that cannot be opened, one read only in
 *     part for want of memory, one with no clip of the sub-index, give true
 *     with what was read, and TorvaneLastProblem tells what was not (it is ""
 *     when all was read).
 * ReLoadDB answers true, for a key without a slot or out of range as well;
 * false only when it could not run to its end (no memory). Every export that
 * cannot run to its end for want of memory answers its failure value.
 *
 * THREADS. The library serialises its own calls: any threads may call any
 * functions of this header at once, and each call runs whole under the
 * library's lock, with the camera it names or any other. Reading the tables
 * is no call: a thread that reads a slot's tables while another thread's
 * call changes THAT slot (a load, ReLoadDB, RemoveDBArray or an array
 * function on its tables) reads tables that are being rewritten. A client
 * that loads on one thread and reads on another therefore holds a lock of its
 * own around every such call and around every read of that slot's tables,
 * as the loop below does. Calls for other slots do not touch them. The
 * library starts no thread and calls nothing of the client's.
 *
 * TEXT. Every text that crosses this header is narrow text in the system's
 * ANSI code page (Windows-1252 on a Western system), on Linux too: the
 * paths of the tables as the recorder wrote them, the folder of
 * TorvaneSetDatabaseDirectory, the problem texts. Paths are Windows paths
 * with backslashes on both builds (the Linux build maps them onto host
 * paths as docs/platform.md says).
 *
 * POLLING. One loop that does see new clips, with the client's own lock
 * `tables_lock` (a mutex, a CRITICAL_SECTION, ...) held by each thread that
 * reads the tables of camera 0:
 *
 *   CStringArray *names, *starts, *ends, *paths;
 *   CByteArray *kinds;
 *   CDWordArray *offsets;
 *   char last[18] = "";  // the name of the last clip seen, "" at first
 *   char why[512];
 *   for (;;) {
 *     lock(&tables_lock);
 *     if (LoadDBNoReLoad(0, 0, 1) &&
 *         GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, 0, 0)) {
 *       // New clips are those after the last one seen, all of them when
 *       // that one is no longer there (the first round, or pruned since).
 *       int32_t first_new = names->size;
 *       while (first_new > 0 && strcmp(names->data[first_new - 1], last) != 0) --first_new;
 *       for (int32_t i = first_new; i < names->size; ++i) show(names->data[i], paths->data[i]);
 *       if (names->size > 0) strcpy(last, names->data[names->size - 1]);
 *     }
 *     if (TorvaneLastProblem(why, sizeof why) > 0) report(why);
 *     unlock(&tables_lock);
 *     sleep_one_second();
 *   }
 *
 * docs/examples/polling_client.c is this loop as a whole program, and
 * docs/integration.md the guide for integrators. */

/* Hands out the six record tables of the video slot of (camera 0..63,
 * sub-index 0..99), creating the slot when its database file exists. Each
 * out-argument is the address of the caller's variable; a NULL one is
 * passed over and the others are still filled. On false the variables are
 * left untouched. */
TORVANE_API TorvaneBool TORVANE_CALL GetDBArray(CStringArray** names, CByteArray** kinds,
                                                CStringArray** starts, CStringArray** ends,
                                                CDWordArray** offsets, CStringArray** paths,
                                                int32_t camera, int32_t sub_index);
/* Full load of an unloaded slot; kind 0 = audio, other = video. False for
 * arguments out of range or a camera without a database file or lock, and
 * when the file could not be read to its end (a read failed, or the file
 * ended before its length): the slot's tables are then empty and it stays
 * unloaded, so that the next load reads the file again. */
TORVANE_API TorvaneBool TORVANE_CALL LoadDB(int32_t camera, int32_t sub_index, int32_t kind);
/* Refresh load, on every call: reads again, prunes, cuts. Results as LoadDB. */
TORVANE_API TorvaneBool TORVANE_CALL LoadDBNoReLoad(int32_t camera, int32_t sub_index,
                                                    int32_t kind);
/* Marks the video slot of (camera, sub-index) for a full reload by emptying
 * its names table; creates no slot. True, for arguments out of range and a
 * camera without a slot as well; false only when the call could not run to
 * its end (out of memory). */
TORVANE_API TorvaneBool TORVANE_CALL ReLoadDB(int32_t camera, int32_t sub_index, uint32_t unused);

/* For inspection tools, beside the nine exports, which never hand out an
 * audio slot: the six record tables of the audio slot of (camera 0..63,
 * sub-index 0..99), as GetDBArray hands out a video slot's, creating the
 * slot when its database file exists (LoadDB with kind 0 fills them). On
 * false the six variables are left untouched. */
TORVANE_API TorvaneBool TORVANE_CALL TorvaneGetAudioDBArray(
    CStringArray** names, CByteArray** kinds, CStringArray** starts, CStringArray** ends,
    CDWordArray** offsets, CStringArray** paths, int32_t camera, int32_t sub_index);

/* The version of the library, encoded as TORVANE_VERSION_NUMBER is. */
TORVANE_API uint32_t TORVANE_CALL TorvaneVersion(void);

#ifdef __cplusplus
}
#endif

#ifdef TORVANE_MFC_CLIENT
#undef CStringArray
#undef CByteArray
#undef CDWordArray
#endif

#endif /* TORVANE_TORVANE_H_ */
