#!/usr/bin/env python3
"""Benchmark of a refresh with missing leading clips in a new process.

    bench/fresh_refresh.py TORVANE

Writes into a temporary folder of $TMPDIR one folder of 100,000 clip files
(empty: only their names count) and two databases whose records name clips
in it, one second apart: Cam1.db with 101,000 clips whose first 1,000 files
are missing, Cam2.db with the other 100,000 alone. It measures, interleaved,
as medians of nine runs: the refresh of each (`torvane exec` of one
LoadDBNoReLoad, a new process each time, which reads the folder's names
afresh), and one listing of the folder (Python's os.listdir, timed around
the call alone); first once the folder has settled (its last change more
than three seconds back), then with the folder changed (a file made and
removed) 0.1 s before each refresh, as a client's refresh soon after the
recorder removed old clips.

Target, in each of the two: the refresh with the missing clips at most the
refresh with none missing + 1.5 x the listing. Prints the figures, the
processes' kernel time, and the targets with their verdicts; exits 1 when
one is missed, 2 when the benchmark could not run.
"""

import os
import resource
import shutil
import statistics
import sys
import time

from bench_support import bench_folder, run_command, write_database

RUNS = 9
CLIPS = 100000
MISSING = 1000
LISTING_FACTOR = 1.5
SETTLED_SECONDS = 3.5
CHANGED_BEFORE = 0.1


def stamp(second):
    """The 17-digit stamp of 2024-01-01 00:00:00 plus `second` (under a day)."""
    return "20240101%02d%02d%02d000" % (second // 3600, second // 60 % 60, second % 60)


def write_clips_database(path, folder, first, count):
    """A database of `count` clips one second apart from second `first` on."""
    write_database(path, count, lambda i: stamp(first + i), folder.replace("/", "\\").encode())


def run(command, stdin, env):
    """Wall time and kernel time (s) of one run of `command`."""
    wall, usage = run_command(command, stdin, env)
    return wall, usage.ru_stime


def listing(folder):
    """Wall time and kernel time (s) of one os.listdir of `folder`."""
    kernel = resource.getrusage(resource.RUSAGE_SELF).ru_stime
    start = time.perf_counter()
    names = os.listdir(folder)
    seconds = time.perf_counter() - start
    kernel = resource.getrusage(resource.RUSAGE_SELF).ru_stime - kernel
    if len(names) != CLIPS:
        print("the folder holds %d names, not %d" % (len(names), CLIPS), file=sys.stderr)
        sys.exit(2)
    return seconds, kernel


def main(argv):
    tool = os.path.abspath(argv[1])
    work, env = bench_folder("fresh-refresh")
    try:
        clips = os.path.join(work, "clips")
        os.mkdir(clips)
        for second in range(MISSING, MISSING + CLIPS):
            open(os.path.join(clips, "Event%s.avi" % stamp(second)), "wb").close()
        write_clips_database(os.path.join(work, "Cam1.db"), clips, 0, MISSING + CLIPS)
        write_clips_database(os.path.join(work, "Cam2.db"), clips, MISSING, CLIPS)
        base = [tool, "exec", "-q", "--db-dir", work]

        def after_change():
            probe = os.path.join(clips, "changed")
            open(probe, "wb").close()
            os.remove(probe)
            time.sleep(CHANGED_BEFORE)
            return run(base, b"LoadDBNoReLoad 0 0 1\n", env)

        # Settled: a new process reads the names once, whatever it tests.
        changed = os.stat(clips).st_mtime
        while time.time() - changed <= SETTLED_SECONDS:
            time.sleep(SETTLED_SECONDS - (time.time() - changed) + 0.1)
        settled = measure_interleaved({
            "missing": lambda: run(base, b"LoadDBNoReLoad 0 0 1\n", env),
            "none": lambda: run(base, b"LoadDBNoReLoad 1 0 1\n", env),
            "listing": lambda: listing(clips),
        })
        changed = measure_interleaved({
            "missing": after_change,
            "none": lambda: run(base, b"LoadDBNoReLoad 1 0 1\n", env),
            "listing": lambda: listing(clips),
        })
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("A folder of %d clip files; medians of %d runs, each refresh a new process" %
          (CLIPS, RUNS))
    print("%-66s %9s %9s" % ("", "time", "kernel"))
    rows = (("refresh, the first %d clips missing (torvane exec)" % MISSING, "missing"),
            ("refresh, none missing (torvane exec)", "none"),
            ("one listing of the folder (os.listdir)", "listing"))
    for title, figures in (("the folder settled", settled),
                           ("the folder changed %.1f s before each refresh" % CHANGED_BEFORE,
                            changed)):
        print(title + ":")
        for label, name in rows:
            print("  %-64s %8.4fs %8.4fs" % (label, figures[name][0], figures[name][1]))
    print("\nTargets:")
    missed = 0
    for title, figures in (("settled folder", settled), ("folder changed %.1f s before" %
                                                         CHANGED_BEFORE, changed)):
        limit = figures["none"][0] + LISTING_FACTOR * figures["listing"][0]
        met = figures["missing"][0] <= limit
        missed += 0 if met else 1
        print("- %s: refresh with %d missing leading clips in a new process, at most the refresh"
              " with none missing + %.1f x one listing of the folder (%.4f s): %.4f s, %s" %
              (title, MISSING, LISTING_FACTOR, limit, figures["missing"][0],
               "met" if met else "NOT MET"))
    print("All 2 targets met." if missed == 0 else "%d of 2 targets NOT MET." % missed)
    return 0 if missed == 0 else 1


def measure_interleaved(measurements):
    """Median wall and kernel time of each measurement, run in turn."""
    figures = {name: [] for name in measurements}
    for _ in range(RUNS):
        for name, measure in measurements.items():
            figures[name].append(measure())
    return {name: (statistics.median(f[0] for f in runs), statistics.median(f[1] for f in runs))
            for name, runs in figures.items()}


if __name__ == "__main__":
    sys.exit(main(sys.argv))
