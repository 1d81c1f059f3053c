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
import statistics
import struct
import subprocess
import sys
import tempfile
import time

TIME_RATIO = 4.0
MEMORY_MARGIN_KB = 32 * 1024
RUNS = 5
FIRST_CLIP = datetime.datetime(2024, 3, 1)
CLIP_EVERY = datetime.timedelta(seconds=10)


def stamp(clip_time):
    return (clip_time.strftime("%Y%m%d%H%M%S").encode() +
            b"%03d" % (clip_time.microsecond // 1000))


def write_database(path, records, name=None):
    """A database of `records` live clips of sub-index 0: the i-th named
    name(i) when given, else one every CLIP_EVERY from FIRST_CLIP."""

    def named(i, clip_time):
        return name(i).encode() if name else stamp(clip_time)

    folder = b"\\srv\\rec\\Cam1"
    last = max(records - 1, 0)
    latest = named(last, FIRST_CLIP + CLIP_EVERY * last)
    with open(path, "wb") as f:
        f.write(struct.pack("<ii", records, records) + latest.ljust(18, b"\0") +
                bytes([1, 0]) + struct.pack("<I", 32))
        block = bytearray()
        clip_time = FIRST_CLIP
        for i in range(records):
            record = bytearray(352)
            record[0] = 1
            record[1:18] = named(i, clip_time)
            clip_time += CLIP_EVERY
            record[19:19 + len(folder)] = folder
            block += record
            if len(block) >= 1 << 22:
                f.write(block)
                block = bytearray()
        f.write(block)


def measure(command, stdin, env):
    """Median wall time (s) and peak resident memory (KB) of `command`."""
    times = []
    peaks = []
    for _ in range(RUNS):
        with open(os.devnull, "wb") as sink:
            start = time.perf_counter()
            child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=sink,
                                     stderr=subprocess.DEVNULL, env=env)
            child.stdin.write(stdin)
            child.stdin.close()
            # Reaped here, for this child's own resource usage.
            _, status, usage = os.wait4(child.pid, 0)
            times.append(time.perf_counter() - start)
            child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            print("%s exited with %d" % (" ".join(command), child.returncode), file=sys.stderr)
            sys.exit(2)
        peaks.append(usage.ru_maxrss)
    return statistics.median(times), max(peaks)


def main(argv):
    tool = os.path.abspath(argv[1])
    records = int(argv[2]) if len(argv) > 2 else 500000
    work = tempfile.mkdtemp(prefix="torvane-list-bench.")
    locks = os.path.join(work, "locks")
    os.mkdir(locks, 0o700)
    env = dict(os.environ, TORVANE_LOCK_DIR=locks)
    try:
        write_database(os.path.join(work, "Cam1.db"), records)
        base = [tool]
        load = measure(base + ["exec", "-q", "--db-dir", work], b"LoadDB 0 0 1\n", env)
        rows = []
        for name in ("csv", "table", "json"):
            rows.append(("list --format " + name,
                         measure(base + ["list", "-q", "--db-dir", work, "-c", "1", "-f", name],
                                 b"", env)))
        middle = FIRST_CLIP + CLIP_EVERY * (records // 2)
        rows.append(("list --at", measure(base + ["list", "-q", "--db-dir", work, "-c", "1",
                                                   "--at", middle.isoformat()], b"", env)))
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


class Targets:
    """Each target printed with its figure and verdict, as the benchmark
    programs print theirs; exit status 1 when one is missed."""

    def __init__(self):
        self.checked = 0
        self.missed = 0
        print("\nTargets:")

    def at_most(self, what, figure, limit):
        self.checked += 1
        met = figure <= limit
        if not met:
            self.missed += 1
        print("- %s, at most %.2f: %.2f, %s" % (what, limit, figure, "met" if met else "NOT MET"))

    def exit_status(self):
        if self.missed == 0:
            print("All %d targets met." % self.checked)
            return 0
        print("%d of %d targets NOT MET." % (self.missed, self.checked))
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
