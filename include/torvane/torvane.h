/* Torvane: the clip database loader of the recording system.
 *
 * This header is the whole public surface of the library: the three record
 * table array types, the DB array bundle, the nine exports, the exported
 * functions that allocate and free array storage and two library switches
 * for inspection tools. It compiles as C and as C++. Nothing else in the
 * library is public.
 *
 * Array storage is always allocated and freed inside the library, through
 * the TorvaneXxxArray functions below, so a caller built by another compiler
 * or against another run time can fill and empty arrays safely. A caller
 * reads the arrays in place: `size` elements at `data`; strings are
 * NUL-terminated narrow text owned by the array. */
#ifndef TORVANE_TORVANE_H_
#define TORVANE_TORVANE_H_

#include <stddef.h>
#include <stdint.h>

#define TORVANE_VERSION_MAJOR 0
#define TORVANE_VERSION_MINOR 1
#define TORVANE_VERSION_PATCH 0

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
/* Frees a bundle from CreateDBArray and its arrays' storage; null does nothing. */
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

/* Hands out the six record tables of the video slot of (camera 0..63,
 * sub-index 0..99), creating the slot when its database file exists. On
 * false the six variables are left untouched. */
TORVANE_API TorvaneBool TORVANE_CALL GetDBArray(CStringArray** names, CByteArray** kinds,
                                                CStringArray** starts, CStringArray** ends,
                                                CDWordArray** offsets, CStringArray** paths,
                                                int32_t camera, int32_t sub_index);
/* Full load of an unloaded slot; kind 0 = audio, other = video. False for
 * arguments out of range or a camera without a database file, and when the
 * file could not be read to its end (a read failed, or the file ended
 * before its length): the slot's tables are then empty and it stays
 * unloaded, so that the next load reads the file again. */
TORVANE_API TorvaneBool TORVANE_CALL LoadDB(int32_t camera, int32_t sub_index, int32_t kind);
/* Refresh load, on every call. Results as LoadDB. */
TORVANE_API TorvaneBool TORVANE_CALL LoadDBNoReLoad(int32_t camera, int32_t sub_index,
                                                    int32_t kind);
/* Marks the video slot of (camera, sub-index) for a full reload; creates no
 * slot. True, for arguments out of range and a camera without a slot as
 * well; false only when the call could not run to its end (out of memory). */
TORVANE_API TorvaneBool TORVANE_CALL ReLoadDB(int32_t camera, int32_t sub_index, uint32_t unused);

/* For inspection tools, beside the nine exports, which never hand out an
 * audio slot: the six record tables of the audio slot of (camera 0..63,
 * sub-index 0..99), as GetDBArray hands out a video slot's, creating the
 * slot when its database file exists (LoadDB with kind 0 fills them). On
 * false the six variables are left untouched. */
TORVANE_API TorvaneBool TORVANE_CALL TorvaneGetAudioDBArray(
    CStringArray** names, CByteArray** kinds, CStringArray** starts, CStringArray** ends,
    CDWordArray** offsets, CStringArray** paths, int32_t camera, int32_t sub_index);

#ifdef __cplusplus
}
#endif

#endif /* TORVANE_TORVANE_H_ */
