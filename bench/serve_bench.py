#!/usr/bin/env python3
"""Benchmark of `torvane serve` over big recordings.

    bench/serve_bench.py TORVANE

Writes into a temporary folder of $TMPDIR a recording of one camera of
1,000,000 minute clips, and one of 64 cameras of 100,000 clips each (one
database copied 64 times), serves each on a free loopback port and
measures, on this machine's loopback:

  - the coverage of the whole 1,000,000-clip lane at 2,000 buckets, once
    the load is done: the median of 50 answers (target <= 5 ms);
  - the first view of the 64 cameras, from the first request: the
    recording, then the coverage of every lane at 2,000 buckets, six
    requests at a time as a browser makes them (target <= 1 s);
  - the server's resident memory once loaded against the library's tables
    alone: the peak of `torvane exec` loading every camera (target: at most
    that + 32 MB);
  - 50 clients at once, each asking 40 coverage and clip questions of
    random lanes and intervals: the 99th percentile of the answers
    (target < 50 ms).

Prints each target with its verdict; exits 1 when a target is missed, 2
when the benchmark could not run.
"""

import concurrent.futures
import datetime
import http.client
import os
import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import Targets, bench_folder, run_command, write_database  # noqa: E402

BUCKETS = 2000
MEMORY_MARGIN_KB = 32 * 1024
START = datetime.datetime(2020, 1, 1)


def minute_stamp(i):
    return (START + datetime.timedelta(minutes=i)).strftime("%Y%m%d%H%M%S") + "000"


def iso(i):
    return (START + datetime.timedelta(minutes=i)).strftime("%Y-%m-%dT%H:%M:%S")


class Server:
    def __init__(self, tool, folder, env):
        started = time.perf_counter()
        self.process = subprocess.Popen([tool, "serve", "--db-dir", folder, "--listen",
                                         "127.0.0.1:0"], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([self.process.stdout], [], [], 600)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line.startswith("http://"):
            self.process.kill()
            print("serve printed no address", file=sys.stderr)
            sys.exit(2)
        self.load_seconds = time.perf_counter() - started
        self.port = int(line.strip().rstrip("/").rsplit(":", 1)[1])

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)

    def resident_kb(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)


def timed_get(connection, path):
    start = time.perf_counter()
    connection.request("GET", path)
    response = connection.getresponse()
    body = response.read()
    if response.status != 200:
        print("%s: %d %s" % (path, response.status, body[:200]), file=sys.stderr)
        sys.exit(2)
    return time.perf_counter() - start


def tables_kb(tool, folder, cameras, env):
    """Peak memory of the library's tables of every camera, loaded by exec."""
    calls = "".join("LoadDB %d 0 1\n" % i for i in range(cameras)).encode()
    return run_command([tool, "exec", "-q", "--db-dir", folder], calls, env)[1].ru_maxrss


def one_lane(tool, work, env, targets):
    folder = os.path.join(work, "one")
    os.mkdir(folder)
    clips = 1000000
    write_database(os.path.join(folder, "Cam1.db"), clips, minute_stamp)
    server = Server(tool, folder, env)
    try:
        connection = server.connection()
        path = "/api/coverage?camera=1&buckets=%d" % BUCKETS
        timed_get(connection, path)
        times = [timed_get(connection, path) for _ in range(50)]
        resident = server.resident_kb()
    finally:
        server.stop()
    tables = tables_kb(tool, folder, 1, env)
    shutil.rmtree(folder)
    print("1 camera of %d clips: loaded in %.2f s, resident %d KB (tables alone %d KB)"
          % (clips, server.load_seconds, resident, tables))
    targets.at_most("coverage of 1,000,000 clips at 2,000 buckets, median ms",
                    statistics.median(times) * 1000, 5)
    targets.at_most("1 camera: resident memory - the tables', MB", (resident - tables) / 1024,
                    MEMORY_MARGIN_KB / 1024)


def first_view(server):
    start = time.perf_counter()
    connection = server.connection()
    timed_get(connection, "/api/recording")
    connection.close()

    def lane(camera):
        connection = server.connection()
        try:
            timed_get(connection, "/api/coverage?camera=%d&buckets=%d" % (camera, BUCKETS))
        finally:
            connection.close()

    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        list(pool.map(lane, range(1, 65)))
    return time.perf_counter() - start


def client(port, seed, clips):
    rng = random.Random(seed)
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    times = []
    try:
        for _ in range(40):
            camera = rng.randint(1, 64)
            first = rng.randrange(clips)
            last = min(clips, first + rng.choice((10, 1000, 100000)))
            kind = rng.choice(("coverage", "clips"))
            extra = "&buckets=1000" if kind == "coverage" else "&limit=100"
            times.append(timed_get(connection, "/api/%s?camera=%d&from=%s&to=%s%s"
                                   % (kind, camera, iso(first), iso(last), extra)))
    finally:
        connection.close()
    return times


def many_cameras(tool, work, env, targets):
    folder = os.path.join(work, "many")
    os.mkdir(folder)
    clips = 100000
    write_database(os.path.join(folder, "Cam1.db"), clips, minute_stamp)
    for camera in range(2, 65):
        shutil.copyfile(os.path.join(folder, "Cam1.db"), os.path.join(folder, "Cam%d.db" % camera))
    server = Server(tool, folder, env)
    try:
        view = first_view(server)
        resident = server.resident_kb()
        # Processes, so that the clients do not queue behind one another
        # in this interpreter.
        with concurrent.futures.ProcessPoolExecutor(50) as pool:
            answers = sorted(t for times in pool.map(client, [server.port] * 50, range(50),
                                                     [clips] * 50) for t in times)
    finally:
        server.stop()
    tables = tables_kb(tool, folder, 64, env)
    p99 = answers[int(len(answers) * 0.99) - 1]
    print("64 cameras of %d clips: loaded in %.2f s, resident %d KB (tables alone %d KB), "
          "%d answers to 50 clients, median %.2f ms" % (clips, server.load_seconds, resident,
                                                        tables, len(answers),
                                                        statistics.median(answers) * 1000))
    targets.at_most("first view of 64 cameras x 100,000 clips, s", view, 1)
    targets.at_most("64 cameras: resident memory - the tables', MB", (resident - tables) / 1024,
                    MEMORY_MARGIN_KB / 1024)
    targets.at_most("50 clients at once, 99th percentile ms (below 50)", p99 * 1000, 49.99)


def main(argv):
    tool = os.path.abspath(argv[1])
    work, env = bench_folder("serve")
    targets = None
    try:
        targets = Targets()
        one_lane(tool, work, env, targets)
        many_cameras(tool, work, env, targets)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return targets.exit_status()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
