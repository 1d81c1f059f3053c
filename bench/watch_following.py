#!/usr/bin/env python3
"""Benchmark of `torvane watch` over 64 cameras: does it cost in proportion
to what changed?

    bench/watch_following.py TORVANE [RECORDS [SMALL_RECORDS]]

Writes 64 databases of RECORDS clips each (default 200,000; some 4.5 GB in
$TMPDIR; 0 leaves this part out) and follows them with `torvane watch` (without --read-only, so
that each load opens the files for writing), with TORVANE_WATCH_DEBUG set
so that it tells the loads of each look. It measures:

  - idle: the processor time of watch over some idle seconds, as seconds a
    minute, and the loads it made (target: none);
  - one appended clip: five times a `torvane record` of one clip to one
    camera; the time from the record's end to its line on watch's output
    (target: within 100 ms, the median) and the loads of that look (target:
    one load, of that database alone);
  - the peak resident memory of watch against that of `torvane exec`
    refreshing the 64 databases, the library's tables and the program
    (target: at most 32 MB more);

and then, over 64 databases of SMALL_RECORDS clips (default 2,000), the
processor time a minute and the latency of 20 appends a second spread over
the cameras. Prints each target with its verdict; exits 1 when a target is
missed, 2 when the benchmark could not run.
"""

import datetime
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

from bench_support import Targets, bench_folder, run_command, write_database

CAMERAS = 64
LATENCY_TARGET_S = 0.100
MEMORY_MARGIN_KB = 32 * 1024
IDLE_SECONDS = 5.0
APPEND_RUNS = 5
BUSY_SECONDS = 15.0
BUSY_RATE = 20.0
BASE = datetime.datetime(2024, 3, 1)


def stamp(second):
    return (BASE + datetime.timedelta(seconds=second)).strftime("%Y%m%d%H%M%S") + "000"


def write_recording(folder, records):
    """64 databases of `records` clips, one a second, and the first clip's
    file of each, so that the refresh keeps them all."""
    clips = os.path.join(folder, "clips")
    os.mkdir(clips)
    first = os.path.join(folder, "Cam1.db")
    write_database(first, records, stamp, clips.replace("/", "\\").encode())
    for camera in range(2, CAMERAS + 1):
        shutil.copyfile(first, os.path.join(folder, "Cam%d.db" % camera))
    open(os.path.join(clips, "Event%s.avi" % stamp(0)), "wb").close()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Watch:
    """A running `torvane watch`; its output lines and debug looks are
    gathered with the time each came."""

    def __init__(self, tool, folder, env):
        self.child = subprocess.Popen(
            [tool, "watch", "--db-dir", folder, "--format", "csv"], stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=dict(env, TORVANE_WATCH_DEBUG="1"))
        self.lock = threading.Lock()
        self.present = 0
        self.appeared = {}  # (camera, name) -> time it came
        self.looks = []  # (loads, bytes, names)
        threading.Thread(target=self._read_output, daemon=True).start()
        threading.Thread(target=self._read_looks, daemon=True).start()

    def _read_output(self):
        for line in self.child.stdout:
            now = time.perf_counter()
            fields = line.decode("latin-1").split(",")
            with self.lock:
                if fields[0] == "present":
                    self.present += 1
                elif fields[0] == "appeared":
                    self.appeared[(int(fields[1]), fields[3])] = now

    def _read_looks(self):
        for line in self.child.stderr:
            text = line.decode("latin-1").strip()
            if not text.startswith("torvane watch: look "):
                print(text, file=sys.stderr)
                continue
            counts, _, names = text.split(": ", 2)[2].partition(":")
            loads, size = (int(part.split()[0]) for part in counts.split(", "))
            with self.lock:
                self.looks.append((loads, size, names.split()))

    def wait_until(self, condition, bound):
        deadline = time.perf_counter() + bound
        while time.perf_counter() < deadline:
            with self.lock:
                if condition(self):
                    return True
            if self.child.poll() is not None:
                return False
            time.sleep(0.005)
        return False

    def stop(self):
        self.child.send_signal(2)
        _, status, usage = os.wait4(self.child.pid, 0)
        self.child.returncode = os.waitstatus_to_exitcode(status)
        return usage.ru_maxrss


def append(tool, folder, camera, second, env):
    subprocess.run([tool, "record", "--db-dir", folder, "--camera", str(camera),
                    "--start", stamp(second)], check=True, env=env, stdout=subprocess.DEVNULL)
    return time.perf_counter()


def tables_peak(tool, folder, env):
    """Peak resident memory (KB) of `torvane exec` refreshing every camera."""
    calls = "".join("LoadDBNoReLoad %d 0 1\n" % camera for camera in range(CAMERAS)).encode()
    return run_command([tool, "exec", "-q", "--db-dir", folder], calls, env)[1].ru_maxrss


def follow_big(tool, folder, records, env, targets):
    baseline = tables_peak(tool, folder, env)
    watch = Watch(tool, folder, env)
    if not watch.wait_until(lambda w: w.present == CAMERAS * records, 600):
        print("watch did not show the %d clips" % (CAMERAS * records), file=sys.stderr)
        sys.exit(2)
    watch.wait_until(lambda w: w.looks, 5)
    # Idle.
    looks_before = len(watch.looks)
    cpu_before = cpu_seconds(watch.child.pid)
    time.sleep(IDLE_SECONDS)
    idle_cpu = (cpu_seconds(watch.child.pid) - cpu_before) / IDLE_SECONDS * 60
    with watch.lock:
        # A tool that tells no looks has its loads counted as a miss.
        idle_loads = (sum(loads for loads, _, _ in watch.looks[looks_before:])
                      if watch.looks else float("inf"))
    # One appended clip at a time.
    latencies = []
    loads_per_append = []
    for run in range(APPEND_RUNS):
        camera = 1 + (run * 37) % CAMERAS
        name = stamp(records + run)
        looks_before = len(watch.looks)
        written = append(tool, folder, camera, records + run, env)
        if not watch.wait_until(lambda w: (camera, name) in w.appeared, 120):
            print("the clip appended to camera %d did not show" % camera, file=sys.stderr)
            sys.exit(2)
        latencies.append(watch.appeared[(camera, name)] - written)
        # The look that showed it, and any that followed at once.
        watch.wait_until(lambda w: len(w.looks) > looks_before, 5)
        time.sleep(0.3)
        with watch.lock:
            later = [look for look in watch.looks[looks_before:] if look[0] > 0]
        size = os.path.getsize(os.path.join(folder, "Cam%d.db" % camera))
        loads_per_append.append(later == [(1, size, ["Cam%d.db" % camera])])
    peak = watch.stop()
    print("64 databases of %d clips, without --read-only:" % records)
    print("  idle: %.2f processor seconds a minute, %s loads in %.0f s" %
          (idle_cpu, idle_loads if watch.looks else "(not told)", IDLE_SECONDS))
    print("  one appended clip: latency median %.1f ms, worst %.1f ms (%d runs)" %
          (statistics.median(latencies) * 1000, max(latencies) * 1000, APPEND_RUNS))
    print("  peak memory: watch %d KB, the library's tables (exec) %d KB" % (peak, baseline))
    targets.at_most("idle watch of 64 databases, loads", idle_loads, 0)
    targets.at_most("one appended clip among 64 databases of %d clips, median ms" % records,
                    statistics.median(latencies) * 1000, LATENCY_TARGET_S * 1000)
    targets.at_most("appends not shown by one load of their database alone",
                    loads_per_append.count(False), 0)
    targets.at_most("watch peak memory - the tables', MB", (peak - baseline) / 1024,
                    MEMORY_MARGIN_KB / 1024)


def follow_busy(tool, folder, records, env):
    watch = Watch(tool, folder, env)
    if not watch.wait_until(lambda w: w.present == CAMERAS * records, 600):
        sys.exit(2)
    watch.wait_until(lambda w: w.looks, 5)
    cpu_before = cpu_seconds(watch.child.pid)
    start = time.perf_counter()
    written = {}
    count = 0
    while time.perf_counter() - start < BUSY_SECONDS:
        camera = 1 + count % CAMERAS
        second = records + count // CAMERAS
        written[(camera, stamp(second))] = append(tool, folder, camera, second, env)
        count += 1
        pause = start + count / BUSY_RATE - time.perf_counter()
        if pause > 0:
            time.sleep(pause)
    watch.wait_until(lambda w: all(key in w.appeared for key in written), 60)
    elapsed = time.perf_counter() - start
    cpu = (cpu_seconds(watch.child.pid) - cpu_before) / elapsed * 60
    latencies = sorted(watch.appeared[key] - at for key, at in written.items()
                       if key in watch.appeared)
    with watch.lock:
        loads = sum(look[0] for look in watch.looks[1:])
    watch.stop()
    print("64 databases of %d clips, %d appends at %.0f a second:" % (records, count, BUSY_RATE))
    print("  %.2f processor seconds a minute; %s loads for %d appends; latency median %.1f ms, "
          "worst %.1f ms; %d not shown" %
          (cpu, loads if watch.looks else "(not told)", count, statistics.median(latencies) * 1000, latencies[-1] * 1000,
           count - len(latencies)))


def main(argv):
    tool = os.path.abspath(argv[1])
    records = int(argv[2]) if len(argv) > 2 else 200000
    small = int(argv[3]) if len(argv) > 3 else 2000
    work, env = bench_folder("watch")
    targets = Targets()
    try:
        for name, size in (("big", records), ("small", small)):
            os.mkdir(os.path.join(work, name))
            if size > 0:
                write_recording(os.path.join(work, name), size)
        if records > 0:
            follow_big(tool, os.path.join(work, "big"), records, env, targets)
        follow_busy(tool, os.path.join(work, "small"), small, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return targets.exit_status()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
