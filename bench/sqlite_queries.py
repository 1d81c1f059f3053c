#!/usr/bin/env python3
"""Benchmark of the SQLite extension over a big database.

    bench/sqlite_queries.py LIBTORVANE EXTENSION [CLIPS]

Writes a video database of CLIPS clips (default 500,000), one a second, of
camera 1 into a temporary folder of $TMPDIR, then measures in this process,
as medians of nine runs:

  - the full load through the exports of libtorvane (ReLoadDB, then LoadDB,
    called through ctypes), the library's own cost of the question;
  - SELECT count(*) FROM torvane_clips(D) WHERE camera = 1;
  - the clips of one hour, by a range on start, read by SQLite: with the
    bounds written in the query, which the table applies alone, and with
    them as parameters, which SQLite checks again on each row;

and, each in a process of its own, the peak resident memory of the load and
of each query. Targets: the count at most 1.5 times the load, the hour in
either form at most the load + 1 ms, each query's peak memory at most the
load's (the library's tables and the program) + 16 MB. Prints each target
with its verdict; exits 1 when a target is missed, 2 when the benchmark
could not run.
"""

import ctypes
import datetime
import os
import resource
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

RUNS = 9
COUNT_RATIO = 1.5
HOUR_MARGIN_S = 0.001
MEMORY_MARGIN_KB = 16 * 1024
FIRST = datetime.datetime(2024, 3, 1)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import Targets, bench_folder, write_database  # noqa: E402

COUNT = "SELECT count(*) FROM torvane_clips(?) WHERE camera = 1"
# The hour's rows, read by SQLite itself: the time of handing 3,600 rows to
# Python is Python's.
HOUR = ("SELECT count(*), max(path) FROM torvane_clips(?) WHERE camera = 1 AND sub = 0 AND "
        "audio = 0 AND start >= '2024-03-02T10' AND start < '2024-03-02T11'")
HOUR_PARAMETERS = (HOUR.replace("'2024-03-02T10'", "?2").replace("'2024-03-02T11'", "?3"),
                   ("2024-03-02T10", "2024-03-02T11"))


def stamp(seconds):
    return (FIRST + datetime.timedelta(seconds=seconds)).strftime("%Y%m%d%H%M%S000")


def windows_form(folder):
    return folder.replace("/", "\\").encode()


def library(path, folder):
    """libtorvane through ctypes, reading `folder` read-only."""
    lib = ctypes.CDLL(path)
    lib.TorvaneSetDatabaseDirectory(windows_form(folder))
    lib.TorvaneSetReadOnly(1)
    return lib


def full_load(lib):
    lib.ReLoadDB(0, 0, 0)
    if not lib.LoadDB(0, 0, 1):
        raise RuntimeError("LoadDB answered false")


def connection(extension):
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(extension)
    return db


def median_times(actions):
    """The median time of each action, their runs interleaved, so that a
    change in the machine's speed meets them alike."""
    for action in actions:
        action()  # the first run reads the file into the page cache
    times = [[] for _ in actions]
    for _ in range(RUNS):
        for action, spent in zip(actions, times):
            start = time.perf_counter()
            action()
            spent.append(time.perf_counter() - start)
    return [statistics.median(spent) for spent in times]


def peak_memory(argv, what):
    """The peak resident memory (KB) of this script run as `what` in a
    process of its own."""
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--peak", what] + argv,
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        print(done.stderr, file=sys.stderr)
        sys.exit(2)
    return int(done.stdout)


def run_once(what, lib_path, extension, folder):
    """One load or query, then the process's peak memory on stdout."""
    # Both load the same modules, so that their peaks differ by the work.
    lib = library(lib_path, folder)
    db = connection(extension)
    if what == "load":
        full_load(lib)
    elif what == "count":
        db.execute(COUNT, (folder,)).fetchall()
    else:
        db.execute(HOUR, (folder,)).fetchall()
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)


def main(argv):
    if argv[1] == "--peak":
        run_once(argv[2], argv[3], argv[4], argv[5])
        return 0
    lib_path, extension = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    clips = int(argv[3]) if len(argv) > 3 else 500000
    work, env = bench_folder("sqlite")
    # The library in this process and in the children it starts.
    os.environ["TORVANE_LOCK_DIR"] = env["TORVANE_LOCK_DIR"]
    try:
        write_database(os.path.join(work, "Cam1.db"), clips, stamp)
        # Before this process holds any table: a child's peak counts the
        # memory of the process it was started from.
        peaks = {what: peak_memory([lib_path, extension, work], what)
                 for what in ("load", "count", "hour")}
        lib = library(lib_path, work)
        db = connection(extension)
        hour_rows = db.execute(HOUR, (work,)).fetchone()[0]
        parameters_rows = db.execute(HOUR_PARAMETERS[0],
                                     (work,) + HOUR_PARAMETERS[1]).fetchone()[0]
        counted = db.execute(COUNT, (work,)).fetchone()[0]
        if counted != clips or hour_rows != 3600 or parameters_rows != 3600:
            print("wrong answers: %d clips counted, %d and %d in the hour" %
                  (counted, hour_rows, parameters_rows), file=sys.stderr)
            return 2
        load, count, hour, hour_parameters = median_times([
            lambda: full_load(lib),
            lambda: db.execute(COUNT, (work,)).fetchall(),
            lambda: db.execute(HOUR, (work,)).fetchall(),
            lambda: db.execute(HOUR_PARAMETERS[0], (work,) + HOUR_PARAMETERS[1]).fetchall()])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d clips in one camera, medians of %d runs" % (clips, RUNS))
    print("%-44s %9s %7s %12s" % ("", "time", "ratio", "peak memory"))
    rows = [("full load through the exports", load, peaks["load"]),
            ("count(*) WHERE camera = 1", count, peaks["count"]),
            ("one hour by start", hour, peaks["hour"]),
            ("the same, its bounds as parameters", hour_parameters, None)]
    for what, seconds, peak in rows:
        print("%-44s %7.2fms %7.2f %12s" % (what, seconds * 1000, seconds / load,
                                            "%d KB" % peak if peak else ""))
    targets = Targets()
    targets.at_most("count(*) / full load, time", count / load, COUNT_RATIO)
    targets.at_most("one hour - full load, ms", (hour - load) * 1000, HOUR_MARGIN_S * 1000)
    targets.at_most("one hour by parameters - full load, ms", (hour_parameters - load) * 1000,
                    HOUR_MARGIN_S * 1000)
    for what in ("count", "hour"):
        targets.at_most("%s peak memory - the full load's, MB" % what,
                        (peaks[what] - peaks["load"]) / 1024, MEMORY_MARGIN_KB / 1024)
    return targets.exit_status()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
