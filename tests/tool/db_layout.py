"""The layout of a video database file, for the tool's tests to build files
byte by byte and to read back what the tool wrote.

A file is a header of 32 bytes (RecordCount, LiveCount, LatestStamp of 18
bytes, Written, a pad byte, DataOffset) and from DataOffset on its records of
352 bytes each (Status, the stamp of 17 bytes, the clip's folder from byte 19,
the sub-index at byte 281).
"""

import struct

HEADER_SIZE = 32
RECORD_SIZE = 352
STAMP_SIZE = 17
LATEST_STAMP_SIZE = 18
DIRECTORY_AT = 19
SUB_INDEX_AT = 281


def header(count, live, offset=HEADER_SIZE, latest=b"", written=1):
    """A header: `latest` is the LatestStamp's text (bytes), zero-padded."""
    return (struct.pack("<ii", count, live) + latest.ljust(LATEST_STAMP_SIZE, b"\0") +
            bytes([written, 0]) + struct.pack("<I", offset))


def record(stamp, directory, status=1, sub=0):
    """A record: `stamp` and `directory` as bytes or Latin-1 text."""
    if isinstance(stamp, str):
        stamp = stamp.encode()
    if isinstance(directory, str):
        directory = directory.encode("latin-1")
    r = bytearray(RECORD_SIZE)
    r[0] = status
    r[1:1 + STAMP_SIZE] = stamp
    r[DIRECTORY_AT:DIRECTORY_AT + len(directory)] = directory
    r[SUB_INDEX_AT] = sub
    return bytes(r)


def offset_of(index, offset=HEADER_SIZE):
    """Where record `index` (0 = the first) starts."""
    return offset + RECORD_SIZE * index


def counts(data):
    """(RecordCount, LiveCount) of a file's bytes."""
    return struct.unpack_from("<ii", data, 0)


def latest_stamp(data):
    """The LatestStamp field, all 18 bytes."""
    return bytes(data[8:8 + LATEST_STAMP_SIZE])


def status_of(data, index):
    return data[offset_of(index)]


def stamp_of(data, index):
    """The stamp of record `index`, as bytes."""
    start = offset_of(index) + 1
    return bytes(data[start:start + STAMP_SIZE])


def set_live_count(path, live):
    """Writes LiveCount in place."""
    with open(path, "r+b") as f:
        f.seek(4)
        f.write(struct.pack("<i", live))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
