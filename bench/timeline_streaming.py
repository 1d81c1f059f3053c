#!/usr/bin/env python3
"""Benchmark of `torvane timeline` over a big database: does it stream?

    bench/timeline_streaming.py TORVANE [RECORDS]

Writes the database of bench/list_streaming.py, RECORDS clips (default
500,000) one every ten seconds, into a temporary folder of $TMPDIR, then
measures, as medians of five runs, the wall time and the peak resident
memory of the full load (`torvane exec` of one LoadDB) and of `torvane
timeline` drawing the whole recording as an SVG picture and as an HTML page
(whose bars carry the names and paths of their clips), and drawing one day
of it.

Targets: the peak memory of each drawing at most the full load's (the
library's tables and the program) + 32 MB. Prints each target with its
verdict; exits 1 when a target is missed, 2 when the benchmark could not
run.
"""

import datetime
import os
import shutil
import sys

from bench_support import Targets, bench_folder, measure, write_database
from list_streaming import CLIP_EVERY, FIRST_CLIP, MEMORY_MARGIN_KB, RUNS, clip_stamp, print_rows


def main(argv):
    tool = os.path.abspath(argv[1])
    records = int(argv[2]) if len(argv) > 2 else 500000
    work, env = bench_folder("timeline")
    day = (FIRST_CLIP + CLIP_EVERY * (records // 2)).date()
    drawings = [
        ("timeline, SVG", ["--output", os.path.join(work, "t.svg")]),
        ("timeline, HTML", ["--output", os.path.join(work, "t.html")]),
        ("timeline of a day", ["--output", os.path.join(work, "day.svg"), "--from",
                               day.isoformat(), "--to",
                               (day + datetime.timedelta(days=1)).isoformat()]),
    ]
    try:
        write_database(os.path.join(work, "Cam1.db"), records, clip_stamp)
        load = measure([tool, "exec", "-q", "--db-dir", work], b"LoadDB 0 0 1\n", env, RUNS)
        rows = [(name, measure([tool, "timeline", "--db-dir", work] + args, b"", env, RUNS))
                for name, args in drawings]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d clips, medians of %d runs" % (records, RUNS))
    print_rows(rows, load)
    targets = Targets()
    for name, (_, peak) in rows:
        targets.at_most("%s peak memory - the full load's, MB" % name, (peak - load[1]) / 1024,
                        MEMORY_MARGIN_KB / 1024)
    return targets.exit_status()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
