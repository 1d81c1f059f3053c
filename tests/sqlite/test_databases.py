"""torvane_databases gives check's diagnosis of every database file, and
torvane_clips refuses a database it cannot read whole: an SQL error naming
the file and the reason, never an empty or partial answer."""

import json
import os
import struct

import pytest

from conftest import connect, listed, new_folder, query, record, tool

RECORD = 352
HEADER = 32


def patch(path, offset, data):
    with open(path, "r+b") as file:
        file.seek(offset)
        file.write(data)


def cut(path, length):
    with open(path, "r+b") as file:
        file.truncate(length)


@pytest.fixture(scope="module")
def damaged():
    """One database of each verdict, camera by camera."""
    folder = new_folder("damaged")
    db = lambda name: os.path.join(folder, name)  # noqa: E731
    record(folder, 1, "--count", "3")                       # consistent
    open(db("Cam2.db"), "wb").close()                       # empty
    record(folder, 3, "--count", "3")
    patch(db("Cam3.db"), 0, struct.pack("<i", 2))           # header behind
    record(folder, 4, "--count", "3")
    cut(db("Cam4.db"), HEADER + 2 * RECORD)                 # header ahead
    record(folder, 5, "--count", "3")
    patch(db("Cam5.db"), 4, struct.pack("<i", 2))           # counts behind
    record(folder, 6, "--count", "3")
    patch(db("Cam6.db"), 4, struct.pack("<i", 9))           # counts damaged
    record(folder, 7, "--count", "2", "--partial")          # partial record
    record(folder, 8, "--count", "2")
    patch(db("Cam8.db"), 28, struct.pack("<I", 100000))     # data offset beyond the end
    record(folder, 9, "--count", "2")
    patch(db("Cam9.db"), 28, struct.pack("<I", 8))          # data offset inside the header
    with open(db("Cam10.db"), "wb") as file:                # shorter than a header
        file.write(b"\x01" * 10)
    os.mkdir(db("Cam11.db"))                                # a folder
    record(folder, 12, "--audio", "--count", "2")
    record(folder, 12, "--audio", "--sub", "3", "--count", "2", "--partial")
    return folder


def checked(folder, audio):
    args = ["check", "--db-dir", folder, "--format", "json", "-q"] + (["--audio"] if audio else [])
    return json.loads(tool(*args, check=False).stdout)


def test_rows_are_the_diagnosis_of_check(damaged):
    rows = query(connect(), "SELECT * FROM torvane_databases(?)", damaged)
    for audio in (0, 1):
        expected = checked(damaged, audio)
        got = [row for row in rows if row["audio"] == audio]
        assert len(got) == len(expected)
        for row, report in zip(got, expected):
            for column, value in report.items():
                assert row[column] == value, (column, report)
    verdicts = {row["camera"]: row["verdict"] for row in rows if row["audio"] == 0}
    assert verdicts == {1: "consistent", 2: "empty", 3: "header-behind", 4: "header-ahead",
                        5: "counts-behind", 6: "counts-damaged", 7: "partial-record",
                        8: "data-offset-beyond-end", 9: "data-offset-inside-header",
                        10: "shorter-than-header", 11: "not-a-file"}


def test_damaged_databases_query(damaged):
    rows = query(connect(), "SELECT camera, file, verdict FROM torvane_databases(?) "
                 "WHERE verdict NOT IN ('consistent', 'empty')", damaged)
    assert len(rows) == 10 and all(row["file"].startswith(damaged) for row in rows)


# What torvane_clips answers for each camera of the damaged folder: the
# clips of `torvane list --read-only`, or an error with these words.
LOADS = [
    (1, 3, None),
    (2, 0, None),
    (3, 3, None),   # a header behind its file is left as it stands, a note only
    (4, 2, None),
    (5, 3, None),
    (7, None, "Cam7.db: damaged: partial record at the end"),
    (8, None, "Cam8.db: damaged: DataOffset 100000 beyond the end"),
    (9, None, "Cam9.db: damaged: DataOffset 8 inside the header"),
    (10, None, "Cam10.db: not a database: 10 bytes"),
    (11, None, "Cam11.db: not a database: a folder"),
]


@pytest.mark.parametrize("camera,clips,error", LOADS)
def test_clips_of_a_damaged_folder(damaged, camera, clips, error):
    connection = connect()
    sql = "SELECT count(*) FROM torvane_clips(?) WHERE camera = ? AND audio = 0"
    if error is None:
        assert connection.execute(sql, (damaged, camera)).fetchone()[0] == clips
        assert len(listed(damaged, camera)) == clips
    else:
        with pytest.raises(Exception) as raised:
            connection.execute(sql, (damaged, camera)).fetchall()
        assert "torvane_clips: " + os.path.join(damaged, error) in str(raised.value)


def test_every_clip_of_a_damaged_folder_fails(damaged):
    with pytest.raises(Exception) as raised:
        connect().execute("SELECT * FROM torvane_clips(?)", (damaged,)).fetchall()
    assert "damaged" in str(raised.value)
    with pytest.raises(Exception) as raised:
        connect().execute("SELECT * FROM torvane_clips(?) WHERE camera = 12 AND audio = 1",
                          (damaged,)).fetchall()
    assert "Aud12.dst03: damaged: partial record" in str(raised.value)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads a file of mode 000")
def test_an_unreadable_database(damaged):
    folder = new_folder("unreadable")
    record(folder, 1, "--count", "2")
    os.chmod(os.path.join(folder, "Cam1.db"), 0)
    with pytest.raises(Exception) as raised:
        connect().execute("SELECT * FROM torvane_clips(?)", (folder,)).fetchall()
    assert "Cam1.db: cannot read it: Permission denied" in str(raised.value)


def test_read_only_unless_the_query_asks_otherwise():
    folder = new_folder("repair")
    record(folder, 1, "--count", "3")
    path = os.path.join(folder, "Cam1.db")
    patch(path, 0, struct.pack("<i", 2))  # the header behind its file
    before = open(path, "rb").read()
    connection = connect()
    verdict = "SELECT verdict FROM torvane_databases(?) WHERE camera = 1"
    assert query(connection, "SELECT count(*) AS n FROM torvane_clips(?)", folder) == [{"n": 3}]
    assert open(path, "rb").read() == before
    assert query(connection, verdict, folder) == [{"verdict": "header-behind"}]
    assert query(connection, "SELECT count(*) AS n FROM torvane_clips(?, 1, 0, 0)",
                 folder) == [{"n": 3}]
    assert query(connection, verdict, folder) == [{"verdict": "consistent"}]
