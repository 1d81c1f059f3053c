"""Shared fixtures of the extension's tests: the tool that records and
lists, the extension to load, and recordings made by `torvane record`.

The paths come from the environment that CTest sets: TORVANE_TOOL (the
built torvane) and TORVANE_SQLITE_EXTENSION (libtorvane_sqlite.so). The
database locks live in a lock place of the run's own, which the recorder,
the tool and the extension loaded into this process share."""

import csv
import io
import os
import shutil
import sqlite3
import subprocess
import tempfile

import pytest

TOOL = os.environ["TORVANE_TOOL"]
EXTENSION = os.environ["TORVANE_SQLITE_EXTENSION"]

_WORK = tempfile.mkdtemp(prefix="torvane-sqlite.")
os.environ["TORVANE_LOCK_DIR"] = os.path.join(_WORK, "locks")
os.mkdir(os.environ["TORVANE_LOCK_DIR"], 0o700)
os.environ["TMPDIR"] = os.path.join(_WORK, "tmp")
os.mkdir(os.environ["TMPDIR"])
for name in list(os.environ):
    if name.startswith("TORVANE_DRIVE_") or name == "TORVANE_MAP":
        del os.environ[name]


def pytest_sessionfinish(session, exitstatus):
    shutil.rmtree(_WORK, ignore_errors=True)


def tool(*args, check=True):
    """Runs the tool; its standard output."""
    done = subprocess.run([TOOL] + list(args), capture_output=True, text=True, timeout=120)
    if check and done.returncode != 0:
        raise AssertionError("torvane %s: exit %d\n%s" % (" ".join(args), done.returncode,
                                                          done.stderr))
    return done


def record(folder, camera, *args):
    tool("record", "--db-dir", folder, "--camera", str(camera), *args)


def record_with_clips(folder, camera, *args):
    record(folder, camera, "--clips", "avi", *args)


def listed(folder, camera, sub=0, audio=False, refresh=False, extra=()):
    """The rows of `torvane list --format csv`, as dictionaries."""
    args = ["list", "--db-dir", folder, "--camera", str(camera), "--sub", str(sub),
            "--read-only", "--format", "csv"] + list(extra)
    if audio:
        args.append("--audio")
    if refresh:
        args.append("--refresh")
    return list(csv.DictReader(io.StringIO(tool(*args).stdout)))


def connect():
    """A connection with the extension loaded."""
    connection = sqlite3.connect(":memory:", check_same_thread=False)
    connection.enable_load_extension(True)
    connection.load_extension(EXTENSION)
    return connection


def query(connection, sql, *parameters):
    """The rows of a query as dictionaries."""
    cursor = connection.execute(sql, parameters)
    names = [column[0] for column in cursor.description]
    return [dict(zip(names, row)) for row in cursor.fetchall()]


def new_folder(name):
    folder = os.path.join(_WORK, name)
    os.mkdir(folder)
    return folder


@pytest.fixture(scope="session")
def recording():
    """A recording of several cameras, sub-indices and audio channels:
    camera 1 with sub-indices 0 and 1 and AVI clips, camera 2 with a gap
    of ten minutes, camera 4 with removed clips, a clock that went back on
    camera 5, and audio channels 3 (sub-indices 0 and 2) and 7."""
    folder = new_folder("recording")
    record_with_clips(folder, 1, "--count", "30", "--start", "20240301120000000")
    record_with_clips(folder, 1, "--sub", "1", "--count", "7", "--start", "20240301120010000", "--every",
           "90")
    record_with_clips(folder, 2, "--count", "10", "--start", "20240301115500000", "--every", "30")
    record_with_clips(folder, 2, "--count", "10", "--start", "20240301121500000", "--every", "30")
    record_with_clips(folder, 4, "--count", "40", "--start", "20240301000000000", "--every", "3600",
           "--remove-every", "4")
    record_with_clips(folder, 5, "--count", "5", "--start", "20240301120000000")
    record_with_clips(folder, 5, "--count", "5", "--start", "20240301110000000")
    record_with_clips(folder, 3, "--audio", "--count", "6", "--start", "20240301120000000")
    record_with_clips(folder, 3, "--audio", "--sub", "2", "--count", "4", "--start", "20240301120000000")
    record_with_clips(folder, 7, "--audio", "--count", "3", "--start", "20240302000000000")
    return folder


# The slots of the recording: (camera, sub, audio).
SLOTS = [(1, 0, False), (1, 1, False), (2, 0, False), (4, 0, False), (5, 0, False),
         (3, 0, True), (3, 2, True), (7, 0, True)]
