#!/usr/bin/env python3
"""The polling client of docs/examples as a user runs it: it shows the clips
of a recording once, and a clip recorded between two polls at the next one.

  polling_client_test.py CLIENT TOOL [WINE PREFIX]

CLIENT is the built docs/examples/polling_client, TOOL the built torvane
tool, which records the clips; with WINE and PREFIX both are Windows programs
run under Wine in that prefix. Every wait for the client is bounded."""

import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

CLIENT = os.path.abspath(sys.argv[1])
TOOL = os.path.abspath(sys.argv[2])
WINDOWS = len(sys.argv) >= 5 and sys.argv[3] != ""
RUNNER = []
if WINDOWS:
    RUNNER = ["env", "WINEPREFIX=" + sys.argv[4], "WINEDEBUG=-all",
              "WINEDLLOVERRIDES=mscoree,mshtml=", sys.argv[3]]
WAIT_SECONDS = 120

failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(name)
        print("FAIL: %s%s" % (name, ("\n" + detail) if detail else ""))


def program_path(host_path):
    """The folder as the programs name it: under Wine, drive Z: is /."""
    return "Z:" + host_path.replace("/", "\\") if WINDOWS else host_path


def record(folder, start, count):
    subprocess.run(RUNNER + [TOOL, "record", "--db-dir", program_path(folder), "--camera", "1",
                             "--count", str(count), "--start", start, "--clips", "avi"],
                   check=True, stdout=subprocess.DEVNULL, timeout=WAIT_SECONDS)


def read_poll(lines):
    """The lines of one poll, up to its "polled:" line; None when the client
    says nothing more within the bound."""
    poll = []
    while True:
        try:
            line = lines.get(timeout=WAIT_SECONDS)
        except queue.Empty:
            return None
        if line is None:
            return None
        line = line.rstrip("\r\n")
        poll.append(line)
        if line.startswith("polled:"):
            return poll


def clip_names(poll):
    return [line.split()[1] for line in poll if line.startswith("clip ")]


def main():
    work = tempfile.mkdtemp(prefix="torvane-polling.")
    env = dict(os.environ)
    env["TORVANE_LOCK_DIR"] = os.path.join(work, "locks")
    os.mkdir(env["TORVANE_LOCK_DIR"], 0o700)
    os.environ.update(env)
    folder = os.path.join(work, "rec")
    os.mkdir(folder)
    client = None
    try:
        record(folder, "20240301120000000", 2)
        client = subprocess.Popen(RUNNER + [CLIENT, "1", "0", program_path(folder)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, env=env)
        lines = queue.Queue()

        def pump():
            for line in client.stdout:
                lines.put(line)
            lines.put(None)

        threading.Thread(target=pump, daemon=True).start()

        first = read_poll(lines)
        check("the first poll shows both clips",
              first is not None and clip_names(first) == ["20240301120000000",
                                                          "20240301120100000"], str(first))
        check("the first poll counts them",
              first is not None and first[-1] == "polled: 2 clips, 2 new", str(first))

        # Recorded between two polls: a refresh reads it, as LoadDB would not.
        record(folder, "20240301120200000", 1)
        client.stdin.write("\n")
        client.stdin.flush()
        second = read_poll(lines)
        check("the next poll shows the new clip alone",
              second is not None and clip_names(second) == ["20240301120200000"], str(second))
        check("the next poll counts it",
              second is not None and second[-1] == "polled: 3 clips, 1 new", str(second))

        client.stdin.write("\n")
        client.stdin.flush()
        third = read_poll(lines)
        check("a poll without new clips shows none",
              third == ["polled: 3 clips, 0 new"], str(third))

        client.stdin.close()
        status = client.wait(timeout=WAIT_SECONDS)
        errors = client.stderr.read()
        check("the client ends at the end of its input", status == 0, "status %d" % status)
        check("the client met no problem", errors == "", errors)
    finally:
        if client is not None and client.poll() is None:
            client.kill()
            client.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
