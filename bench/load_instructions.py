#!/usr/bin/env python3
"""User-space instructions per clip of a full load, counted by callgrind.

    bench/load_instructions.py DRIVER [RECORDS [LOADS]]

DRIVER is torvane_load_instructions (bench/load_instructions.cc). It writes
a database of RECORDS records (default 200,000; every other one a clip of
the sub-index loaded), loads it once, then runs LOADS full loads (default
4; ReLoadDB then LoadDB) inside one function, which valgrind's callgrind
alone counts (--toggle-collect). Unlike a time, the count does not move
with the machine or its load. Prints the count, the functions that take
the most, and the target with its verdict; exits 1 when it is missed, 2
when the count could not be taken (valgrind is Debian's `valgrind`).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

LIMIT = 220.0
MEASURED_FUNCTION = "torvane::bench::MeasuredFullLoads*"
TOP_FUNCTIONS = 6


def count(driver, arguments, out_file):
    """Runs the driver under callgrind; answers (clips, loads) or None."""
    command = ["valgrind", "--tool=callgrind", "--toggle-collect=" + MEASURED_FUNCTION,
               "--callgrind-out-file=" + out_file, driver] + arguments
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True)
    match = re.search(r"^clips (\d+) loads (\d+)$", result.stdout, re.MULTILINE)
    if result.returncode != 0 or match is None:
        sys.stderr.write(result.stderr[-2000:])
        print("%s exited with %d" % (driver, result.returncode), file=sys.stderr)
        return None
    return int(match.group(1)), int(match.group(2))


def total_instructions(out_file):
    with open(out_file) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    return None


def top_functions(out_file):
    """The functions with the most instructions of their own, as
    callgrind_annotate lists them."""
    if shutil.which("callgrind_annotate") is None:
        return []
    result = subprocess.run(["callgrind_annotate", out_file], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    rows = []
    for line in result.stdout.splitlines():
        match = re.match(r"^\s*([\d,]+)\s+\([^)]*\)\s+(\S.*)$", line)
        if match and "PROGRAM TOTALS" not in line:
            rows.append((int(match.group(1).replace(",", "")), match.group(2)))
    return rows[:TOP_FUNCTIONS]


def main():
    if len(sys.argv) < 2 or len(sys.argv) > 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    if shutil.which("valgrind") is None:
        print("valgrind is not installed: the instructions were not counted", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="torvane-instructions-") as folder:
        out_file = os.path.join(folder, "callgrind.out")
        counted = count(sys.argv[1], sys.argv[2:], out_file)
        if counted is None:
            return 2
        clips, loads = counted
        total = total_instructions(out_file)
        if total is None or clips == 0:
            print("callgrind wrote no total", file=sys.stderr)
            return 2
        top = top_functions(out_file)
    per_clip = total / (clips * loads)
    print("%d full loads of %d clips each: %d user-space instructions, %.1f per clip" %
          (loads, clips, total, per_clip))
    if top:
        print("Most instructions of their own, per clip:")
        for instructions, function in top:
            print("%8.1f  %s" % (instructions / (clips * loads), function[:110]))
    print("\nTargets:")
    met = per_clip <= LIMIT
    print("- user-space instructions per clip of a full load, at most %.2f: %.2f, %s" %
          (LIMIT, per_clip, "met" if met else "NOT MET"))
    print("All 1 targets met." if met else "1 of 1 targets NOT MET.")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
