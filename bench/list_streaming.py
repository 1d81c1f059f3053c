#!/usr/bin/env python3
"""Benchmark of `torvane list` over a big database: does it stream?

    bench/list_streaming.py TORVANE [RECORDS]

Writes a database of RECORDS clips (default 500,000) into a temporary folder
of $TMPDIR, then measures, as medians of five runs, the wall time and the
peak resident memory of

  - the full load: `torvane exec` of one LoadDB, which leaves the library's
    tables in memory and prints one line;
  - `torvane list --camera 1` in CSV, as a table and as JSON, into /dev/null;
  - `torvane list --camera 1 --at T`, the one clip that covers a time.

Targets for CSV: time at most 4 times the full load's, peak memory at most
the full load's (the library's tables and the program) + 32 MB; for --at
the same memory. Prints each target with its verdict; exits 1 when a target
is missed, 2 when the benchmark could not run.
"""

import datetime
import os
import shutil
import sys

from bench_support import Targets, bench_folder, measure, write_database

TIME_RATIO = 4.0
MEMORY_MARGIN_KB = 32 * 1024
RUNS = 5
FIRST_CLIP = datetime.datetime(2024, 3, 1)
CLIP_EVERY = datetime.timedelta(seconds=10)


def stamp(clip_time):
    return (clip_time.strftime("%Y%m%d%H%M%S").encode() +
            b"%03d" % (clip_time.microsecond // 1000))


def clip_stamp(i):
    """The i-th clip's stamp: one every CLIP_EVERY from FIRST_CLIP."""
    return stamp(FIRST_CLIP + CLIP_EVERY * i)


def main(argv):
    tool = os.path.abspath(argv[1])
    records = int(argv[2]) if len(argv) > 2 else 500000
    work, env = bench_folder("list")
    try:
        write_database(os.path.join(work, "Cam1.db"), records, clip_stamp)
        base = [tool]
        load = measure(base + ["exec", "-q", "--db-dir", work], b"LoadDB 0 0 1\n", env, RUNS)
        rows = []
        for name in ("csv", "table", "json"):
            rows.append(("list --format " + name,
                         measure(base + ["list", "-q", "--db-dir", work, "-c", "1", "-f", name],
                                 b"", env, RUNS)))
        middle = FIRST_CLIP + CLIP_EVERY * (records // 2)
        rows.append(("list --at", measure(base + ["list", "-q", "--db-dir", work, "-c", "1",
                                                   "--at", middle.isoformat()], b"", env,
                                                  RUNS)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d clips, medians of %d runs" % (records, RUNS))
    print_rows(rows, load)
    csv_time, csv_peak = rows[0][1]
    targets = Targets()
    targets.at_most("list --format csv / full load, time", csv_time / load[0], TIME_RATIO)
    targets.at_most("list --format csv peak memory - the full load's, MB",
                    (csv_peak - load[1]) / 1024, MEMORY_MARGIN_KB / 1024)
    targets.at_most("list --at peak memory - the full load's, MB",
                    (rows[-1][1][1] - load[1]) / 1024, MEMORY_MARGIN_KB / 1024)
    return targets.exit_status()


def print_rows(rows, load):
    """The table of the runs: `rows` as (name, (time, peak)), against `load`."""
    print("%-22s %9s %7s %12s" % ("", "time", "ratio", "peak memory"))
    print("%-22s %8.3fs %7s %9d KB" % ("full load (exec)", load[0], "1.00", load[1]))
    for name, (seconds, peak) in rows:
        print("%-22s %8.3fs %7.2f %9d KB" % (name, seconds, seconds / load[0], peak))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
