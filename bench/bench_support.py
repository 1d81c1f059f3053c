"""What the Python benchmarks share: a folder of their own with a lock
place, a database written record by record, a command's time and peak
memory, and the targets with their verdicts."""

import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HEADER_SIZE = 32
RECORD_SIZE = 352


def bench_folder(name):
    """A new folder of $TMPDIR for the benchmark `name`, with a lock place
    inside it, and the environment that gives the tool that place."""
    work = tempfile.mkdtemp(prefix="torvane-%s-bench." % name)
    locks = os.path.join(work, "locks")
    os.mkdir(locks, 0o700)
    return work, dict(os.environ, TORVANE_LOCK_DIR=locks)


def write_database(path, records, name, folder=b"\\srv\\rec\\Cam1"):
    """A database of `records` live clips of sub-index 0 in `folder`
    (Windows form), the i-th named name(i), a 17-digit stamp as bytes or
    text."""

    def named(i):
        text = name(i)
        return text.encode() if isinstance(text, str) else text

    latest = named(max(records - 1, 0))
    with open(path, "wb") as f:
        f.write(struct.pack("<ii", records, records) + latest.ljust(18, b"\0") +
                bytes([1, 0]) + struct.pack("<I", HEADER_SIZE))
        block = bytearray()
        for i in range(records):
            record = bytearray(RECORD_SIZE)
            record[0] = 1
            record[1:18] = named(i)
            record[19:19 + len(folder)] = folder
            block += record
            if len(block) >= 1 << 22:
                f.write(block)
                block = bytearray()
        f.write(block)


def run_command(command, stdin, env):
    """Wall time (s) and resource usage of one run of `command` with
    `stdin`, its output thrown away; exits 2 when it fails."""
    with open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=sink,
                                 stderr=subprocess.DEVNULL, env=env)
        child.stdin.write(stdin)
        child.stdin.close()
        # Reaped here, for this child's own resource usage.
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        print("%s exited with %d" % (" ".join(command), os.waitstatus_to_exitcode(status)),
              file=sys.stderr)
        sys.exit(2)
    return wall, usage


def measure(command, stdin, env, runs):
    """Median wall time (s) and peak resident memory (KB) of `runs` runs of
    `command`."""
    times = []
    peaks = []
    for _ in range(runs):
        wall, usage = run_command(command, stdin, env)
        times.append(wall)
        peaks.append(usage.ru_maxrss)
    return statistics.median(times), max(peaks)


class Targets:
    """Each target with its figure and verdict, printed after the figures;
    exit status 1 when one is missed."""

    def __init__(self):
        self.results = []

    def at_most(self, what, figure, limit):
        self.results.append((what, figure, limit, figure <= limit))

    def exit_status(self):
        print("\nTargets:")
        for what, figure, limit, met in self.results:
            print("- %s, at most %.2f: %.2f, %s" % (what, limit, figure,
                                                   "met" if met else "NOT MET"))
        missed = sum(1 for result in self.results if not result[3])
        if missed == 0:
            print("All %d targets met." % len(self.results))
            return 0
        print("%d of %d targets NOT MET." % (missed, len(self.results)))
        return 1
