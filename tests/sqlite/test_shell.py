"""The extension in the sqlite3 shell, loaded with .load, as the docs show
it: rows, the plan, an error and its exit status."""

import os
import subprocess

import pytest

from conftest import EXTENSION, new_folder, record

SHELL = os.environ.get("TORVANE_SQLITE_SHELL", "sqlite3")


def shell(script):
    done = subprocess.run([SHELL, "-bail", ":memory:"], input=".load %s\n%s" % (
        os.path.splitext(EXTENSION)[0], script), capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


@pytest.fixture(scope="module")
def folder():
    folder = new_folder("shell")
    record(folder, 2, "--count", "3", "--start", "20240301120000000")
    return folder


def test_rows_in_the_shell(folder):
    status, out, err = shell(".mode csv\nSELECT camera, name, start FROM torvane_clips('%s');\n"
                             % folder)
    assert (status, err) == (0, "")
    assert out.splitlines() == ["2,20240301120000000,2024-03-01T12:00:00.000",
                                "2,20240301120100000,2024-03-01T12:01:00.000",
                                "2,20240301120200000,2024-03-01T12:02:00.000"]


def test_plan_in_the_shell(folder):
    status, out, _ = shell("EXPLAIN QUERY PLAN SELECT * FROM torvane_clips('%s') WHERE "
                           "camera = 2 AND sub = 0 AND audio = 0 AND start >= '2024-03-01T12:01' "
                           "ORDER BY start;\n" % folder)
    assert status == 0
    assert ("SCAN torvane_clips VIRTUAL TABLE INDEX" in out and
            "camera=? sub=? audio=? start>=? (binary search) in start order" in out)
    assert "ORDER BY" not in out


def test_error_in_the_shell(folder):
    status, out, err = shell("SELECT * FROM torvane_clips('%s/none');\nSELECT 1;\n" % folder)
    assert status == 1 and out == ""
    assert "torvane_clips: no such folder: %s/none" % folder in err
