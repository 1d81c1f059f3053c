#!/usr/bin/env python3
"""Benchmark of `torvane list` over a big database: does it stream?

    bench/list_streaming.py TORVANE [RECORDS]

Writes a database of RECORDS clips (default 500,000) into a temporary folder
of $TMPDIR, then measures, as medians of five runs, the wall time and the
peak resident memory of

  - the full load: `torvane exec` of one LoadDB, which leaves the library's
    tables in memory and prints one line;
  - `torvane list --camera 1` in CSV, as a table and as JSON, into /dev/null.

Targets for CSV: time at most 4 times the full load's, peak memory at most
the full load's (the library's tables and the program) + 32 MB. Exits 1
when a target is missed, saying which.
"""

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


def write_database(path, records):
    folder = b"\\srv\\rec\\Cam1"
    with open(path, "wb") as f:
        f.write(struct.pack("<ii", records, records) + b"20240301120000000".ljust(18, b"\0") +
                bytes([1, 0]) + struct.pack("<I", 32))
        block = bytearray()
        for i in range(records):
            record = bytearray(352)
            record[0] = 1
            record[1:18] = ("2024%013d" % i).encode()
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
            sys.exit("%s exited with %d" % (" ".join(command), child.returncode))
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
            rows.append((name, measure(base + ["list", "-q", "--db-dir", work, "-c", "1", "-f",
                                               name], b"", env)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d clips, medians of %d runs" % (records, RUNS))
    print("%-22s %9s %7s %12s" % ("", "time", "ratio", "peak memory"))
    print("%-22s %8.3fs %7s %9d KB" % ("full load (exec)", load[0], "1.00", load[1]))
    for name, (seconds, peak) in rows:
        print("%-22s %8.3fs %7.2f %9d KB" % ("list --format " + name, seconds, seconds / load[0],
                                              peak))
    csv_time, csv_peak = rows[0][1]
    missed = []
    if csv_time > TIME_RATIO * load[0]:
        missed.append("list csv takes %.2f times the full load (target %.1f)" %
                      (csv_time / load[0], TIME_RATIO))
    if csv_peak > load[1] + MEMORY_MARGIN_KB:
        missed.append("list csv peaks at %d KB, beyond the full load's %d KB + 32 MB" %
                      (csv_peak, load[1]))
    for line in missed:
        print("MISSED: " + line)
    if not missed:
        print("targets met: time <= %.0f x the full load, memory <= the full load's + 32 MB" %
              TIME_RATIO)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
