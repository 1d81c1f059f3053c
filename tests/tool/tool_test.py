"""The torvane tool as a user runs it: arguments and messages, record then
list round trips (removed clips, partial records, pruned clips), damaged and
empty databases, and the exec protocol against the answers kept in
data/every_call.expected.

    python3 -m pytest tool_test.py --tool TORVANE --data DATA_DIR [--wine WINE --wine-prefix PREFIX]

The tests of one section share the database folder the section's first test
records, in the order they are written.
"""

import csv
import io
import json
import os
import re
import resource
import shutil
import signal
import subprocess

import pytest

import db_layout as layout
from db_layout import offset_of

VERSION = "torvane 0.1.0"


def rows_of(outcome):
    """The rows of a JSON answer."""
    return json.loads(outcome.out)


def csv_rows(outcome):
    return list(csv.reader(io.StringIO(outcome.out, newline="")))


def lines_of(text):
    return text.splitlines()


def assert_refused(outcome, status):
    """A refused command: the exit status, one line on standard error that
    names the tool, nothing on standard output, no sign of a crash."""
    assert outcome.rc == status, outcome
    assert len(lines_of(outcome.err)) == 1 and outcome.err.startswith("torvane"), outcome
    assert outcome.out == "", outcome


def check_line(outcome):
    """The row that record --check wrote, as "FILE: VERDICT, R records, L
    live: DETAIL" (FILE without its folder). The table's cells are told
    apart by two blanks or more, which none of the tests' holds."""
    lines = lines_of(outcome.out)
    assert len(lines) == 2, "not a table of one row: %r" % lines
    row = dict(zip(lines[0].split(), re.split(r"  +", lines[1].strip())))
    return "%s: %s, %s records, %s live: %s" % (re.split(r"[\\/]", row["file"])[-1], row["verdict"],
                                                row["records"], row["live"], row["detail"])


def folder(work, name):
    path = os.path.join(work, name)
    os.makedirs(path, exist_ok=True)
    return path


# --- Help, version and wrong arguments ------------------------------------------


def test_version(tool):
    got = tool.run("--version")
    assert (got.rc, got.out.rstrip("\n")) == (0, VERSION), got
    got = tool.run("list", "--version")
    assert (got.rc, got.out.rstrip("\n")) == (0, VERSION), got


@pytest.mark.parametrize("command", [[], ["list"], ["exec"], ["record"]],
                         ids=["torvane", "list", "exec", "record"])
def test_help(tool, command):
    got = tool.run(*command, "--help")
    # A usage line, whatever the text around it and its letter case.
    assert got.rc == 0 and re.search(r"(?im)^usage: torvane", got.out) and got.err == "", got


def test_no_command(tool):
    got = tool.run()
    assert got.rc == 2 and got.out == "", got


# Each is refused with exit status 2 and one message line; DB stands for an
# empty database folder, MISSING for a folder that does not exist.
REFUSED_USAGE = [
    "bogus",
    "list --camera 0",
    "list --camera 65",
    "list --camera x",
    "list --camera",
    "list --sub 100",
    "list --sub -1",
    "list --format xml",
    "list --mode 70000",
    "list --bogus",
    "list --refresh=1",
    "list stray",
    "list --db-dir MISSING",
    "list --db-dir DB/Cam1.db",
    "exec --db-dir MISSING",
    "exec MISSING/script.txt",
    "exec one two",
    "record",
    "record --db-dir DB",
    "record --camera 1",
    "record --db-dir MISSING --camera 1",
    "record --db-dir DB --camera 0",
    "record --db-dir DB --camera 1 --start 2024",
    "record --db-dir DB --camera 1 --start 20241301000000000",
    "record --db-dir DB --camera 1 --start 20230229000000000",
    "record --db-dir DB --camera 1 --every -1",
    "record --db-dir DB --camera 1 --every 1.2345",
    "record --db-dir DB --camera 1 --status 0",
    "record --db-dir DB --camera 1 --status 256",
    "record --db-dir DB --camera 1 --count -1",
    "record --db-dir DB --camera 1 --file-type 256",
    "record --db-dir DB --camera 1 --clips mp4",
    "record --db-dir DB --camera 1 --text-samples -1",
    "record --db-dir DB --camera 1 --partial --partial-bytes 352",
    "record --db-dir DB --camera 1 --partial-bytes 10",
    "record --db-dir DB --camera 1 --remove 123",
    "record --db-dir DB --camera 1 --remove 20240301120000000 --count 2",
    "record --db-dir DB --camera 1 --remove-every 0",
    "record --db-dir DB --camera 1 --remove 20240301120000000 --remove-every 2",
    "record --db-dir DB --camera 1 --check --count 2",
    "record --db-dir DB --camera 1 --check --steps",
    "record --db-dir DB --camera 1 --check --remove 20240301120000000",
]


@pytest.fixture(scope="module")
def refused_db(work):
    return folder(work, "refused")


@pytest.mark.parametrize("words", REFUSED_USAGE)
def test_refused_usage(tool, work, refused_db, words):
    places = {"DB": refused_db, "MISSING": os.path.join(work, "no-such-folder")}
    args = [re.sub(r"^(DB|MISSING)", lambda m: places[m.group(1)], w) for w in words.split()]
    assert_refused(tool.run(*args), 2)


def test_exec_db_dir_and_script_refused_on_windows(tool, work, refused_db):
    if not tool.windows:
        pytest.skip("a Windows build's refusal")
    assert_refused(tool.run("exec", "--db-dir", refused_db, os.path.join(work, "none")), 2)


def test_refused_commands_leave_no_file(tool, refused_db):
    # After the refusals above, which run first.
    assert os.listdir(refused_db) == []


# --- record, then list: every clip written comes back ----------------------------


@pytest.fixture(scope="module")
def db(tool, work):
    path = folder(work, "db")
    got = tool.run("record", "--db-dir", path, "--camera", 1, "--count", 5, "--start",
                   "20240301120000250", "--clips", "avi", "--text-samples", 1)
    assert got.rc == 0, got
    got = tool.run("record", "--db-dir", path, "--camera", 1, "--sub", 1, "--count", 3, "--start",
                   "20240301120000123", "--every", "0.027", "--clips", "avi", "--text-samples", 40)
    assert got.rc == 0, got
    return path


def test_list_camera_lists_every_clip_written(tool, db):
    got = tool.run("list", "--db-dir", db, "--camera", 1, "--format", "json")
    assert got.rc == 0, got
    rows = rows_of(got)
    dir1 = tool.win_form(os.path.join(db, "Cam1"))
    stamps = ["2024030112%02d00250" % m for m in range(5)]
    assert [r["name"] for r in rows] == stamps, rows
    assert all(r["kind"] == 1 for r in rows)
    assert [r["offset"] for r in rows] == [offset_of(i) for i in range(5)]
    assert [r["path"] for r in rows] == [dir1 + "\\Event" + s + ".avi" for s in stamps]
    assert all(r["start"] == r["end"] == r["name"] for r in rows[:-1])
    # The last clip's times come from its file: the name's time, and one
    # second on for a text stream of one sample.
    assert rows[-1]["start"] == "20240301120400000" and rows[-1]["end"] == "20240301120401000", \
        rows[-1]


def test_list_of_a_sub_index(tool, db):
    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 1, "--sub", 1, "--format", "json"))
    dir1 = tool.win_form(os.path.join(db, "Cam1"))
    stamps = ["20240301120000123", "20240301120000150", "20240301120000177"]
    assert [r["name"] for r in rows] == stamps, rows
    assert [r["offset"] for r in rows] == [offset_of(i) for i in (5, 6, 7)]
    assert [r["path"] for r in rows] == [dir1 + "\\QzDST" + s + ".avi" for s in stamps]
    # Forty text samples: start and end are both the name's time.
    assert rows[-1]["start"] == rows[-1]["end"] == "20240301120000000", rows[-1]


def test_refresh_of_a_sub_index(tool, db):
    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 1, "--sub", 1, "--refresh",
                            "--format", "json"))
    # Stamps cut to tenths of a second: 123, 150 and 177 all become 100, one
    # entry.
    assert [r["name"] for r in rows] == ["20240301120000100"], rows
    assert rows[0]["offset"] == offset_of(6)
    assert rows[0]["path"] == tool.win_form(os.path.join(db, "Cam1")) + \
        "\\QzDST20240301120000123.avi"


def test_list_of_all_cameras(tool, db):
    rows = rows_of(tool.run("list", "--db-dir", db, "--format", "json"))
    assert rows == [{"camera": 1, "clips": 5, "first": "20240301120000250",
                     "last": "20240301120400250", "last_start": "20240301120400000",
                     "last_end": "20240301120401000"}], rows


def test_list_table(tool, db):
    # The same clips as a table.
    got = tool.run("list", "--db-dir", db, "--camera", 1)
    lines = lines_of(got.out)
    assert got.rc == 0 and len(lines) == 6, got
    assert re.match(r"name .*kind.*start.*end.*offset.*path$", lines[0]), got


def test_list_csv(tool, db):
    got = tool.run("list", "--db-dir", db, "--camera", 1, "--format", "csv")
    raw = got.out.encode("latin-1")
    assert raw.count(b"\r\n") == 6 and raw.count(b"\n") == 6, raw[:200]
    rows = csv_rows(got)
    assert rows[0] == ["name", "kind", "start", "end", "offset", "path"], rows[0]
    assert len(rows) == 6 and rows[1][4] == "32", rows
    assert rows[1][5].startswith(tool.win_form(os.path.join(db, "Cam1"))), rows


def test_list_table_of_all_cameras(tool, db):
    got = tool.run("list", "--db-dir", db)
    lines = lines_of(got.out)
    assert got.rc == 0 and lines[0].startswith("camera  clips  first") and len(lines) == 2, got


def test_list_and_exec_write_nothing_into_a_consistent_database(tool, work, db):
    before = layout.read(os.path.join(db, "Cam1.db"))
    calls = b"LoadDB 0 0 1\nLoadDBNoReLoad 0 1 1\nReLoadDB 0 0 0\nLoadDB 0 0 1\nGetDBArray 0 0\n"
    script = os.path.join(work, "calls.txt")
    layout.write(script, calls)
    got = tool.run("exec", "--db-dir", db, script)
    assert got.rc == 0, got
    tool.run("list", "--db-dir", db, "--refresh")
    assert layout.read(os.path.join(db, "Cam1.db")) == before, "list or exec changed Cam1.db"
    if tool.windows:
        assert not os.path.exists(os.path.join(tool.prefix, "drive_c", "windows", "VokMulti.INI")), \
            "--db-dir left VokMulti.INI in the Windows directory"


def test_a_camera_without_a_database(tool, db):
    # A failure of its own, with one message.
    assert_refused(tool.run("list", "--db-dir", db, "--camera", 9), 1)


def test_list_of_an_empty_folder(tool, work):
    got = tool.run("list", "--db-dir", folder(work, "empty"), "--format", "json")
    assert got.rc == 0 and got.out.rstrip("\n") == "[]", got


# --remove: the clip is no longer listed and LiveCount is one lower.
def test_remove(tool, db):
    got = tool.run("record", "--db-dir", db, "--camera", 1, "--remove", "20240301120200250")
    assert got.rc == 0, got
    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 1, "--format", "json"))
    assert [r["name"][8:12] for r in rows] == ["1200", "1201", "1203", "1204"], rows
    data = layout.read(os.path.join(db, "Cam1.db"))
    assert layout.counts(data) == (8, 7)
    assert layout.status_of(data, 2) == 0 and layout.status_of(data, 3) == 1
    # A clip removed already, and one of another sub-index.
    assert_refused(tool.run("record", "--db-dir", db, "--camera", 1, "--remove",
                            "20240301120200250"), 1)
    assert_refused(tool.run("record", "--db-dir", db, "--camera", 1, "--sub", 1, "--remove",
                            "20240301120000250"), 1)


# --partial: listed by the full load, never by a refresh, overwritten by the
# next append.
def test_partial_record(tool, db):
    got = tool.run("record", "--db-dir", db, "--camera", 2, "--count", 2, "--start",
                   "20240302080000000", "--every", 30, "--clips", "avi", "--text-samples", 1,
                   "--partial")
    assert got.rc == 0, got
    cam2 = os.path.join(db, "Cam2.db")
    data = layout.read(cam2)
    assert len(data) == offset_of(2) + 300, len(data)
    assert layout.counts(data) == (2, 2)
    assert layout.stamp_of(data, 2) == b"20240302080100000"

    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 2, "--format", "json"))
    assert [r["name"] for r in rows] == ["20240302080000000", "20240302080030000",
                                         "20240302080100000"], rows
    assert rows[2]["offset"] == offset_of(2)
    assert rows[2]["path"] == tool.win_form(os.path.join(db, "Cam2")) + \
        "\\Event20240302080100000.avi"

    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 2, "--refresh", "--format",
                            "json"))
    assert [r["name"] for r in rows] == ["20240302080000000", "20240302080030000"], rows
    assert [r["offset"] for r in rows] == [offset_of(1), offset_of(2)]

    got = tool.run("record", "--db-dir", db, "--camera", 2, "--count", 1)
    assert got.rc == 0, got
    data = layout.read(cam2)
    assert len(data) == offset_of(3) and layout.counts(data) == (3, 3)
    # Without --start the clip follows the header's LatestStamp by --every.
    assert layout.stamp_of(data, 2) == b"20240302080130000"


def test_a_cut_partial_record_counts_as_sub_index_0(tool, db):
    # A partial record cut before its SubIndex byte reads as sub-index 0.
    tool.run("record", "--db-dir", db, "--camera", 3, "--sub", 1, "--count", 1, "--start",
             "20240303000000000", "--partial", "--partial-bytes", 200)
    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 3, "--format", "json"))
    assert [(r["name"], r["offset"]) for r in rows] == [("20240303000100000", offset_of(1))], rows
    assert rows[0]["path"].endswith("\\Event20240303000100000.avi")
    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 3, "--sub", 1, "--format", "json"))
    assert [r["name"] for r in rows] == ["20240303000000000"], rows


def test_a_refresh_prunes_the_leading_clips_whose_files_are_gone(tool, db):
    tool.run("record", "--db-dir", db, "--camera", 4, "--count", 4, "--start", "20240304000000000",
             "--every", 600, "--clips", "avi", "--text-samples", 40)
    for stamp in ("20240304000000000", "20240304001000000"):
        os.remove(os.path.join(db, "Cam4", "Event%s.avi" % stamp))
    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 4, "--refresh", "--format",
                            "json"))
    assert [r["name"] for r in rows] == ["20240304002000000", "20240304003000000"], rows
    # The full load keeps them.
    rows = rows_of(tool.run("list", "--db-dir", db, "--camera", 4, "--format", "json"))
    assert len(rows) == 4, rows


# Audio and backup databases, under their own names and locks.
def test_audio_and_backup_databases(tool, work, db):
    got = tool.run("record", "--db-dir", db, "--camera", 1, "--audio", "--count", 2, "--start",
                   "20240301120000000", "--clips", "avi")
    assert got.rc == 0, got
    tool.run("record", "--db-dir", db, "--camera", 1, "--audio", "--sub", 3, "--count", 1,
             "--start", "20240301120000000")
    tool.run("record", "--db-dir", db, "--camera", 5, "--backup", "--count", 2, "--start",
             "20240305000000000", "--clips", "avi")
    for name in ("Aud1.db", "Aud1.dst03", "Backup5.db", "Aud1/Event20240301120000000.wav",
                 "Backup5/Event20240305000000000.avi"):
        assert os.path.isfile(os.path.join(db, name)), (name, sorted(os.listdir(db)))

    script = os.path.join(work, "audio.txt")
    layout.write(script, b"LoadDB 0 0 0\nLoadDB 0 3 0\nLoadDB 0 4 0\nGetDBArray 4 0\n"
                 b"SeLogMode 0\nLoadDB 4 0 1\nGetDBArray 4 0\n")
    answers = [json.loads(line) for line in lines_of(tool.run("exec", "--db-dir", db, script).out)]
    assert [a["result"] for a in answers] == [True, True, False, False, None, True, True], answers
    assert answers[6]["tables"]["name"] == ["20240305000000000", "20240305000100000"], answers[6]

    rows = rows_of(tool.run("list", "--db-dir", db, "--mode", 0, "--camera", 5, "--format",
                            "json"))
    assert len(rows) == 2, rows


# list --audio lists the audio databases through the library, as video is
# listed; check --audio diagnoses every audio file of a channel.
def test_list_and_check_audio(tool, db):
    rows = rows_of(tool.run("list", "--db-dir", db, "--audio", "--format", "json"))
    assert rows == [{"camera": 1, "clips": 2, "first": "20240301120000000",
                     "last": "20240301120100000", "last_start": "20240301120100000",
                     "last_end": "20240301120100000"}], rows
    rows = rows_of(tool.run("list", "--db-dir", db, "--audio", "-c", 1, "-s", 3, "-f", "json"))
    assert [(r["name"], r["path"]) for r in rows] == [
        ("20240301120000000",
         tool.win_form(os.path.join(db, "Aud1")) + "\\QzDST20240301120000000.wav")], rows
    assert_refused(tool.run("list", "--db-dir", db, "--audio", "--camera", 2), 1)
    got = tool.run("check", "--db-dir", db, "--audio", "-f", "json")
    rows = rows_of(got)
    assert [(r["file"].endswith(name), r["verdict"], r["live"])
            for r, name in zip(rows, ["Aud1.db", "Aud1.dst03"])] == [
        (True, "consistent", 2), (True, "consistent", 1)], rows
    assert got.rc == 0, got


def test_short_options(tool, db):
    got = tool.run("list", "--db-dir", db, "-rq", "-c1", "-s", 1, "-f", "csv")
    assert got.rc == 0 and len(lines_of(got.out)) == 2, got


# The nearest name for a slip.
@pytest.mark.parametrize("words, suggestion", [
    ("list --camra 1", "--camera"),
    ("list -camera 1", "--camera"),
    ("check --formt json", "--format"),
    ("lst", "list"),
    ("chek", "check"),
    ("exec --read-onyl", "--read-only"),
])
def test_a_slip_is_answered_with_the_nearest_name(tool, words, suggestion):
    got = tool.run(*words.split())
    assert got.rc == 2 and "(did you mean %s?)" % suggestion in got.err, got


def test_no_suggestion_for_a_word_far_from_any(tool):
    got = tool.run("list", "--bogus-option")
    assert got.rc == 2 and "did you mean" not in got.err, got


# --- Empty and damaged databases: a clear answer, no crash ----------------------


def test_a_database_of_0_bytes(tool, work):
    d0 = folder(work, "zero")
    cam1 = os.path.join(d0, "Cam1.db")
    layout.write(cam1, b"")
    rows = rows_of(tool.run("list", "--db-dir", d0, "--format", "json"))
    assert rows == [{"camera": 1, "clips": 0, "first": "", "last": "", "last_start": "",
                     "last_end": ""}], rows
    # The library gave it its header: all zero but Written 1 and DataOffset 32.
    assert layout.read(cam1) == layout.header(0, 0)
    got = tool.run("list", "--db-dir", d0, "--camera", 1)
    assert got.rc == 0 and got.out.rstrip("\n") == "name  kind  start  end  offset  path", got


TWO_RECORDS = layout.record("20240306000000000", "C:\\Rec") + \
    layout.record("20240306000100000", "C:\\Rec")
# Recording into each fails: into the first four it is refused with one line
# and changes no byte, into the fifth (DataOffset 16) it fails.
DAMAGED = {
    1: layout.header(-1, 99) + TWO_RECORDS,  # counts out of range
    2: layout.header(2, 2, 0xFFFFFFF0) + TWO_RECORDS,  # DataOffset beyond the file
    3: b"\x07" * 10,  # shorter than a header
    4: layout.header(9, 9) + TWO_RECORDS + b"\x01" * 100,  # too few records, a partial one
    5: layout.header(2, 2, 16) + TWO_RECORDS,  # DataOffset inside the header
}


@pytest.fixture(scope="module")
def damaged(work):
    """Two folders of the same damaged databases: one to list, one to record
    into."""
    listed, recorded = folder(work, "damaged"), folder(work, "damaged-copy")
    for camera, data in DAMAGED.items():
        for where in (listed, recorded):
            layout.write(os.path.join(where, "Cam%d.db" % camera), data)
    return listed, recorded


def test_list_of_damaged_databases(tool, damaged):
    rows = rows_of(tool.run("list", "--db-dir", damaged[0], "--format", "json"))
    assert [r["camera"] for r in rows] == [1, 2, 3, 4, 5], rows
    # Counts out of range: the library repairs the header and reads both
    # clips.
    assert rows[0]["clips"] == 2 and rows[0]["first"] == "20240306000000000", rows[0]
    # DataOffset beyond the file: no clips.
    assert rows[1]["clips"] == 0, rows[1]


@pytest.mark.parametrize("camera", sorted(DAMAGED))
def test_a_damaged_database(tool, damaged, camera):
    # Each one says why on standard error, in one line naming the file, and
    # exits 1 (camera 1's clips all lie in C:\Rec, which is not there).
    got = tool.run("list", "--db-dir", damaged[0], "--camera", camera, "--refresh")
    assert got.rc == 1 and len(lines_of(got.err)) == 1, got
    assert "Cam%d.db: " % camera in got.err, got
    # Recording into it fails; it changes no byte of the first four.
    path = os.path.join(damaged[1], "Cam%d.db" % camera)
    before = layout.read(path)
    got = tool.run("record", "--db-dir", damaged[1], "--camera", camera, "--count", 1)
    if camera == 5:
        assert got.rc == 1, got
    else:
        assert_refused(got, 1)
        assert layout.read(path) == before, "record changed damaged Cam%d.db" % camera


# --- exec: the answers to a script of every call kind ----------------------------

# Text of every byte class: high bytes, control characters, a quote and a
# trailing backslash in the folder.
ODD_FOLDER = b'C:\\Rec\\caf\xe9\x01\x7f\x80\xff"q\\'
ODD_PATH = ODD_FOLDER + b"Event20240305101010101.avi"


@pytest.fixture(scope="module")
def golden(tool, work):
    g = folder(work, "golden")
    runs = [
        "--camera 1 --count 3 --start 20240301120000250 --clips avi --text-samples 1",
        "--camera 1 --sub 1 --count 2 --start 20240301120000123 --every 0.027 --clips avi "
        "--text-samples 40",
        "--camera 3 --count 2 --start 20240302080000000 --every 30 --clips avi --text-samples 1 "
        "--partial",
        "--camera 1 --audio --count 2 --start 20240301120000000 --clips avi",
        "--camera 7 --count 4 --start 20240303000000000 --every 600 --clips avi --text-samples 1",
        "--camera 7 --remove 20240303002000000",
        "--camera 8 --backup --count 1 --start 20231231235959500 --clips avi --text-samples 1",
    ]
    for i, words in enumerate(runs):
        tool.run("record", "--db-dir", g, *words.split())
        if i == 1:
            layout.write(os.path.join(g, "Cam2.db"), b"")
    for stamp in ("20240303000000000", "20240303001000000"):
        os.remove(os.path.join(g, "Cam7", "Event%s.avi" % stamp))
    cam5 = [layout.record("20240305101010101", ODD_FOLDER, status=2),
            layout.record("20240305101011000", ODD_FOLDER, status=0),
            layout.record("20240305101012000", ODD_FOLDER, sub=2)]
    layout.write(os.path.join(g, "Cam5.db"), layout.header(3, 2) + b"".join(cam5))
    cam6 = [layout.record("20240306000000000", "C:\\Rec6"),
            layout.record("20240306000100000", "C:\\Rec6")]
    layout.write(os.path.join(g, "Cam6.db"), layout.header(-1, 99) + b"".join(cam6))
    return g


def test_exec_of_every_call_kind(tool, data, golden):
    got = tool.run("exec", "--db-dir", golden, os.path.join(data, "every_call.txt"))
    assert got.rc == 2, got
    assert got.out.endswith("\n") and "\r" not in got.out, "line ends"
    answers = got.out.split("\n")[:-1]
    parsed = [json.loads(line) for line in answers]  # every line is valid JSON
    # The folder of the records, as JSON writes it, stands as <DB> in the
    # expected answers.
    folder_json = json.dumps(tool.win_form(golden))[1:-1]
    answers = [line.replace(folder_json, "<DB>") for line in answers]
    with open(os.path.join(data, "every_call.expected"), encoding="ascii") as f:
        expected = f.read().split("\n")[:-1]
    assert answers == expected
    # Strings come back byte for byte.
    paths = [a["tables"]["path"][0].encode("latin-1") for a in parsed
             if a.get("args") == [4, 0] and a.get("tables")]
    assert paths and all(path == ODD_PATH for path in paths), paths


def test_csv_keeps_text_with_quotes_and_high_bytes_whole(tool, golden):
    # The quote doubled inside a quoted field.
    got = tool.run("list", "--db-dir", golden, "--camera", 5, "--format", "csv")
    rows = csv_rows(got)
    assert len(rows) == 2 and rows[1][1] == "2", rows
    assert rows[1][5].encode("latin-1") == ODD_PATH, rows
    assert '""q' in got.out


def test_exec_from_standard_input_with_crlf(tool):
    got = tool.run("exec", "-", stdin=b"SetDBArray\r\n# a comment\r\n\r\nCreateDBArray\r\n")
    assert got.rc == 0, got
    assert got.out == ('{"call":"SetDBArray","args":[],"result":false}\n'
                       '{"call":"CreateDBArray","args":[],"result":true}\n'), got


# --- --steps and --remove-every: one answer a step, the oldest clips of the run
# removed as it goes; --check agrees with the counts and finds a damaged header.


@pytest.fixture(scope="module")
def steps(work):
    return folder(work, "steps")


def test_record_steps(tool, steps):
    got = tool.run("record", "--db-dir", steps, "--camera", 7, "--start", "20240307000000000",
                   "--every", 1, "--remove-every", 2, "--steps", stdin=b"2\n\n3\n0\n")
    assert got.rc == 0, got
    assert lines_of(got.out) == [
        "appended 2 removed 1", "appended 3 removed 1", "appended 6 removed 3",
        "appended 6 removed 3",
        "Cam7.db: 6 clips appended (20240307000000000 to 20240307000005000), 3 removed"], got
    # --remove-every removes the oldest clips.
    rows = rows_of(tool.run("list", "--db-dir", steps, "--camera", 7, "--format", "json"))
    assert [r["name"] for r in rows] == ["20240307000003000", "20240307000004000",
                                         "20240307000005000"], rows
    got = tool.run("record", "--db-dir", steps, "--camera", 7, "--check")
    assert got.rc == 0 and check_line(got) == "Cam7.db: consistent, 6 records, 3 live: consistent", got


def test_record_steps_end_at_count(tool, steps):
    got = tool.run("record", "--db-dir", steps, "--camera", 7, "--every", 1, "--steps", "--count", 1,
                   stdin=b"1\n1\n")
    assert got.rc == 0 and lines_of(got.out) == [
        "appended 1 removed 0",
        "Cam7.db: 1 clip appended (20240307000006000 to 20240307000006000)"], got
    assert_refused(tool.run("record", "--db-dir", steps, "--camera", 7, "--steps", stdin=b"x\n"), 2)


def test_record_check_of_a_damaged_header(tool, steps):
    layout.set_live_count(os.path.join(steps, "Cam7.db"), 9)
    got = tool.run("record", "--db-dir", steps, "--camera", 7, "--check")
    assert got.rc == 1, got
    assert check_line(got) == ("Cam7.db: counts-damaged, 7 records, 4 live: LiveCount does not fit "
                               "the records: LiveCount 9, 4 records live"), got
    assert_refused(tool.run("record", "--db-dir", steps, "--camera", 8, "--check"), 1)


# --- A full disk, natively: the file size limit stands for it. A clip whose
# record cannot be written whole is not appended: the database is cut back to
# its length before the clip, the clip file goes, the clips before it stay, and
# the next run goes on from them.


def run_full_disk(tool, kib, *args):
    """Runs the tool with the size of every file it writes limited to `kib`
    KiB, with SIGXFSZ ignored: a write past the limit fails. Its output goes
    through pipes, which the limit does not reach."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (kib * 1024, kib * 1024))
    return tool.run(*args, preexec_fn=limit, through_pipes=True)


@pytest.fixture(scope="module")
def full(tool, work):
    if tool.windows:
        pytest.skip("the file size limit is a Linux one")
    return folder(work, "full")


def test_record_on_a_full_disk(tool, full):
    tool.run("record", "--db-dir", full, "--camera", 1, "--count", 20, "--start",
             "20240308000000000", "--clips", "avi", "--text-samples", 1)
    # 8 KiB hold the header and 23 records; the write of the 24th stops at
    # the limit, part way through the record.
    got = run_full_disk(tool, 8, "record", "--db-dir", full, "--camera", 1, "--count", 5, "--clips",
                        "avi", "--text-samples", 1)
    assert got.rc == 1, got
    assert got.err == ("torvane record: cannot write %s/Cam1.db: File too large (3 of 5 clips "
                       "appended)\n" % full), got
    # A failed append leaves no part of its clip.
    data = layout.read(os.path.join(full, "Cam1.db"))
    assert len(data) == offset_of(23), len(data)
    assert layout.counts(data) == (23, 23)
    assert layout.latest_stamp(data) == b"20240308002200000\0"
    clips = sorted(os.listdir(os.path.join(full, "Cam1")))
    assert clips == ["Event2024030800%02d00000.avi" % m for m in range(23)], clips

    got = tool.run("record", "--db-dir", full, "--camera", 1, "--check")
    assert got.rc == 0, got
    assert check_line(got) == "Cam1.db: consistent, 23 records, 23 live: consistent", got
    rows = rows_of(tool.run("list", "--db-dir", full, "--camera", 1, "--format", "json"))
    assert [r["name"] for r in rows] == ["2024030800%02d00000" % m for m in range(23)], rows
    got = tool.run("record", "--db-dir", full, "--camera", 1, "--count", 1, "--clips", "avi",
                   "--text-samples", 1)
    assert got.rc == 0, got
    assert got.out == "Cam1.db: 1 clip appended (20240308002300000 to 20240308002300000)\n", got


def test_a_failed_first_append_leaves_no_file(tool, full):
    # No database file is left, nor a clip file when its own write is the one
    # that fails.
    assert_refused(run_full_disk(tool, 0, "record", "--db-dir", full, "--camera", 2, "--count", 1,
                                 "--start", "20240308000000000"), 1)
    assert_refused(run_full_disk(tool, 0, "record", "--db-dir", full, "--camera", 3, "--count", 1,
                                 "--start", "20240308000000000", "--clips", "avi"), 1)
    assert not os.path.exists(os.path.join(full, "Cam2.db"))
    assert not os.path.exists(os.path.join(full, "Cam3.db"))
    assert os.listdir(os.path.join(full, "Cam3")) == []


# --- After a killed run (a record written, its header not): --check calls the
# header repairable, the next run brings it up to date and its clips follow the
# newest record, so no clip file is written over.


def test_the_run_after_a_killed_one(tool, work):
    kr = folder(work, "killed")
    tool.run("record", "--db-dir", kr, "--camera", 4, "--count", 2, "--start", "20240309000000000",
             "--clips", "avi")
    path = os.path.join(kr, "Cam4.db")
    data = layout.read(path)
    last = bytearray(data[offset_of(1):offset_of(2)])
    last[1:1 + layout.STAMP_SIZE] = b"20240309000200000"
    layout.write(path, data + bytes(last))
    kept = os.path.join(kr, "Cam4", "Event20240309000200000.avi")
    layout.write(kept, b"kept")

    got = tool.run("record", "--db-dir", kr, "--camera", 4, "--check")
    assert got.rc == 0, got
    assert check_line(got) == ("Cam4.db: header-behind, 3 records, 3 live: header behind its file: "
                               "RecordCount 2, 3 whole records (the library repairs the header at "
                               "its next load)"), got
    got = tool.run("record", "--db-dir", kr, "--camera", 4, "--count", 1, "--clips", "avi")
    assert got.rc == 0, got
    assert got.out == "Cam4.db: 1 clip appended (20240309000300000 to 20240309000300000)\n", got
    data = layout.read(path)
    assert len(data) == offset_of(4) and layout.counts(data) == (4, 4)
    assert layout.latest_stamp(data) == b"20240309000300000\0"
    assert layout.read(kept) == b"kept"
    got = tool.run("record", "--db-dir", kr, "--camera", 4, "--check")
    assert got.rc == 0 and check_line(got) == "Cam4.db: consistent, 4 records, 4 live: consistent", \
        got


# --- Progress of the appends: on a terminal a count and a rate, erased before
# the summary line; with standard error a file, nothing.


def test_progress_on_a_terminal(tool, work):
    if tool.windows:
        pytest.skip("the terminal runs natively only")
    assert shutil.which("script"), "script (util-linux) is needed"
    pr = folder(work, "progress")
    command = "'%s' record --db-dir '%s' --camera 1 --count 2000 --every 1" % (tool.path, pr)
    done = subprocess.run(["script", "-qec", command, "/dev/null"], capture_output=True,
                          env=dict(tool.env, TERM="dumb"), stdin=subprocess.DEVNULL, timeout=300)
    shown = done.stdout + done.stderr
    assert re.search(rb"\rtorvane record: [0-9]* clips, [0-9]* clips/s", shown), shown[-300:]
    assert re.search(rb"\r *\rCam1.db: 2000 clips appended", shown), shown[-300:]


def test_no_progress_into_a_file(tool, work):
    got = tool.run("record", "--db-dir", folder(work, "progress-file"), "--camera", 2, "--count", 200,
                   "--every", 1)
    assert got.rc == 0 and got.err == "", got
