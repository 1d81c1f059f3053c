#!/usr/bin/env python3
"""Reads that fail in a real kernel file system, as the tool's user sees them.

A 3,000-clip Cam1.db made by `torvane record` is shown through a FUSE file
system (failing_fs.py) whose reads of it fail with EIO, or end early, past
byte 600,000; and one whose reads of the last clip's file fail. list, with
the full and the refresh load, says which file, after how many records,
where and why, prints no clip and exits 1; check gives the offset; a last
clip that is there but cannot be read is named as a missing one is.

    failing_reads_test.py TORVANE

Exits 0 when every check passed, 1 when one failed, and 77 (skipped, with
the reason) where FUSE cannot be used: no usable /dev/fuse, no fusermount3,
no fusepy for this Python, or a mount that does not come up. No mount is
left behind: the file system unmounts itself when its process ends, which
ends with this test (SIGTERM, SIGINT and failures included).
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

NAME = "torvane_tool_failing_reads"
SKIPPED = 77
TOOL = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
CLIPS = 3000
CUT = 600000
# Whole records before the cut: the header is 32 bytes, a record 352.
RECORDS_BEFORE_CUT = (CUT - 32) // 352
LAST_CLIP = "Event20240101004959000.avi"

failures = []
passed = 0


def check(name, condition, detail=""):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(name)
        print("FAILED: %s%s" % (name, ": " + detail if detail else ""))


def skip(reason):
    print("SKIPPED: %s: %s" % (NAME, reason))
    sys.exit(SKIPPED)


def fuse_problem():
    """Why FUSE cannot be used here, or None."""
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse does not exist"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "/dev/fuse cannot be opened for reading and writing"
    if shutil.which("fusermount3") is None:
        return "fusermount3 is not installed (Debian package fuse3)"
    try:
        import fusepy  # noqa: F401  pylint: disable=import-outside-toplevel,unused-import
    except ImportError:
        return "%s cannot import fusepy (Debian package python3-fusepy)" % sys.executable
    except OSError as error:
        return "fusepy cannot load libfuse: %s" % error
    return None


def end_with_parent():
    """In the file system's process: SIGTERM when this test ends."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGTERM)


class FailingMount:
    """The folder `source` seen at `mountpoint` through failing_fs.py."""

    def __init__(self, source, mountpoint, rules):
        self.mountpoint = mountpoint
        self.log = open(mountpoint + ".log", "w")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "failing_fs.py"), source, mountpoint] + rules,
            stdout=self.log, stderr=subprocess.STDOUT, preexec_fn=end_with_parent)
        deadline = time.monotonic() + 20
        while not os.path.ismount(mountpoint):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                with open(mountpoint + ".log") as log:
                    skip("the FUSE mount did not come up: " + log.read().strip()[-300:])
            time.sleep(0.05)

    def close(self):
        if os.path.ismount(self.mountpoint):
            subprocess.run(["fusermount3", "-u", "-z", self.mountpoint], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=20)
        self.log.close()


# The tool's database locks, private to this test.
ENV = dict(os.environ)


def run(*args):
    result = subprocess.run([TOOL] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=120, check=False, env=ENV)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def windows_form(path):
    return path.replace("/", "\\")


def database_cut(work, source, rule, reason):
    """Cam1.db read through a mount that cuts its reads at CUT."""
    mountpoint = os.path.join(work, "mnt-" + rule.strip("-"))
    os.mkdir(mountpoint)
    mount = FailingMount(source, mountpoint, [rule, "Cam1.db:%d" % CUT])
    try:
        database = os.path.join(mountpoint, "Cam1.db")
        said = "%s: cannot read it after %d records, at offset %d: %s" % (
            database, RECORDS_BEFORE_CUT, CUT, reason)
        for load in ([], ["--refresh"]):
            name = "%s list %s" % (rule, " ".join(load) or "(full load)")
            status, out, err = run("list", "--db-dir", mountpoint, "--camera", "1", *load)
            check(name + ": exit status 1", status == 1, str(status))
            check(name + ": no clip listed", out == "", out[:200])
            check(name + ": which file, after how many records, why",
                  err == "torvane list: %s\n" % said, err)
        for call in ("LoadDB", "LoadDBNoReLoad"):
            result = subprocess.run([TOOL, "exec", "--db-dir", mountpoint],
                                    input=("%s 0 0 1\n" % call).encode(), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=120, check=False, env=ENV)
            out, err = result.stdout.decode(), result.stderr.decode()
            check("%s exec %s: answers false" % (rule, call), '"result":false' in out, out)
            check("%s exec %s: said" % (rule, call), err == "torvane exec: %s\n" % said, err)
        status, out, err = run("list", "--db-dir", mountpoint)
        check(rule + " list of every camera: exit status 1", status == 1, str(status))
        check(rule + " list of every camera: said", "torvane list: %s\n" % said in err, err)
        status, out, err = run("check", "--db-dir", mountpoint, "--camera", "1",
                               "--format", "json")
        check(rule + " check: exit status 1", status == 1, str(status))
        detail = "unreadable after %d whole records, at offset %d: %s" % (
            RECORDS_BEFORE_CUT, CUT, reason)
        check(rule + " check: the offset", '"verdict":"unreadable"' in out and detail in out, out)
    finally:
        mount.close()
    check(rule + ": unmounted", not os.path.ismount(mountpoint))


def last_clip_unreadable(work, source):
    """The full load's probe of a last clip that is there but cannot be read."""
    mountpoint = os.path.join(work, "mnt-clip")
    os.mkdir(mountpoint)
    mount = FailingMount(source, mountpoint, ["--fail", "Cam1/%s:0" % LAST_CLIP])
    try:
        status, out, err = run("list", "--db-dir", mountpoint, "--camera", "1", "--map",
                               windows_form(source) + "=" + mountpoint)
        clip = os.path.join(mountpoint, "Cam1", LAST_CLIP)
        check("unreadable last clip: exit status 0", status == 0, str(status))
        check("unreadable last clip: every clip listed", len(out.splitlines()) == CLIPS + 1)
        check("unreadable last clip: said as a missing one is",
              err == "torvane list: %s: the last clip's file cannot be read: %s: "
              "Input/output error\n" % (os.path.join(mountpoint, "Cam1.db"), clip), err)
    finally:
        mount.close()
    check("unreadable last clip: unmounted", not os.path.ismount(mountpoint))
    # The same clip missing, read straight from the source: the same form.
    os.rename(os.path.join(source, "Cam1", LAST_CLIP), os.path.join(work, LAST_CLIP))
    status, out, err = run("list", "--db-dir", source, "--camera", "1")
    check("missing last clip: said", status == 0 and err == (
        "torvane list: %s: the last clip's file is missing: %s\n" % (
            os.path.join(source, "Cam1.db"), os.path.join(source, "Cam1", LAST_CLIP))), err)


def main():
    problem = fuse_problem()
    if problem is not None:
        skip(problem)
    # Ended by a signal, the test still runs its clean-up.
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, lambda number, frame: sys.exit(128 + number))
    work = tempfile.mkdtemp(prefix="torvane-failing-reads.")
    try:
        ENV["TORVANE_LOCK_DIR"] = os.path.join(work, "locks")
        os.mkdir(ENV["TORVANE_LOCK_DIR"], 0o700)
        source = os.path.join(work, "src")
        os.mkdir(source)
        status, _, err = run("record", "--db-dir", source, "--camera", "1", "--count", str(CLIPS),
                             "--start", "20240101000000000", "--every", "1", "--clips", "avi")
        if status != 0:
            print("FAILED: torvane record: " + err)
            return 1
        database_cut(work, source, "--fail", "Input/output error")
        database_cut(work, source, "--end", "the file ended early")
        last_clip_unreadable(work, source)
    finally:
        for entry in os.listdir(work):
            path = os.path.join(work, entry)
            if os.path.ismount(path):
                subprocess.run(["fusermount3", "-u", "-z", path], check=False)
        shutil.rmtree(work, ignore_errors=True)
    print("%s: %d checks passed, %d failed" % (NAME, passed, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
