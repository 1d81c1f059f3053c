#!/usr/bin/env python3
"""Runs the command examples of Markdown documents as transcripts.

    transcripts.py [--tool-dir DIR] [--clone SOURCE] DOCUMENT...

A transcript is a fenced block of the language `console`. Its lines that
start with "$ " are commands (a line that starts with "> ", or follows one
that ends in a backslash, continues the command above it); the lines after a command, up to the next one, are what
the command writes, standard output and standard error together, as a
terminal shows them (CR LF line ends as LF). A last output line "[N]" is the exit status, which is
otherwise 0. An output line "..." stands for any number of lines.

A fenced block right after the comment <!-- file: NAME --> is written to
the file NAME before the commands that follow it run.

All transcripts of one document run in order in one shell, with no
TORVANE_ variable but a lock place of the run's own, in a fresh folder
that stands for /tmp in the expected output: the folder's path,
with slashes or backslashes (and doubled backslashes in JSON), is written
/tmp there. --tool-dir puts DIR first on PATH. --clone makes the folder a
fresh clone of the git repository SOURCE (a copy of it when it is not
one), so that a document is checked as a new user meets it.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(`{3,})\s*(\S*)")
FILE_MARK = re.compile(r"^<!--\s*file:\s*(\S+)\s*-->\s*$")
STATUS = re.compile(r"^\[(\d+)\]$")


class Step:
    def __init__(self, kind, text, expected=None, where=""):
        self.kind = kind  # "command" or "file"
        self.text = text
        self.expected = expected if expected is not None else []
        self.where = where


def parse(path):
    """The steps of a document: its files and its commands, in order."""
    steps = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    pending_file = None
    while i < len(lines):
        mark = FILE_MARK.match(lines[i])
        if mark:
            pending_file = mark.group(1)
            i += 1
            continue
        fence = FENCE.match(lines[i])
        if not fence:
            if lines[i].strip():
                pending_file = None
            i += 1
            continue
        start = i
        body = []
        i += 1
        while i < len(lines) and not lines[i].startswith(fence.group(1)):
            body.append(lines[i])
            i += 1
        i += 1
        where = "%s:%d" % (path, start + 1)
        if pending_file is not None:
            steps.append(Step("file", "\n".join(body) + "\n", where=pending_file))
            pending_file = None
        elif fence.group(2) == "console":
            steps.extend(commands(body, where))
    return steps


def commands(body, where):
    steps = []
    for number, line in enumerate(body):
        if line.startswith("$ "):
            steps.append(Step("command", line[2:], where="%s+%d" % (where, number + 1)))
        elif steps and not steps[-1].expected and (line.startswith("> ") or
                                                   steps[-1].text.endswith("\\")):
            steps[-1].text += "\n" + (line[2:] if line.startswith("> ") else line)
        elif steps:
            steps[-1].expected.append(line)
    return steps


def matches(expected, got):
    """`got` (lines) against `expected`, where "..." takes any lines."""
    if not expected:
        return not got
    if expected[0] == "...":
        return any(matches(expected[1:], got[k:]) for k in range(len(got) + 1))
    return bool(got) and got[0] == expected[0] and matches(expected[1:], got[1:])


def standing_for_tmp(text, folder):
    """The output with the run's folder written as /tmp."""
    forms = [(folder, "/tmp")]
    back = folder.replace("/", "\\")
    forms += [(back.replace("\\", "\\\\"), "\\\\tmp"), (back, "\\tmp")]
    for form, tmp in forms:
        text = text.replace(form, tmp)
    return text


def run_document(path, folder, tool_dir, locks):
    steps = parse(path)
    if not any(step.kind == "command" for step in steps):
        print("FAIL: %s has no transcript" % path)
        return 0, 1
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("TORVANE_"):
            del env[name]
    env["TORVANE_LOCK_DIR"] = locks
    if tool_dir:
        env["PATH"] = tool_dir + os.pathsep + env["PATH"]
    env["LC_ALL"] = "C"
    # One shell for the document; each command's output ends at a mark
    # that carries its exit status.
    mark = "@@transcript-step@@"
    script = ["exec 2>&1\n"]
    for number, step in enumerate(steps):
        if step.kind == "file":
            script.append("cat > %s <<'TRANSCRIPT_FILE_END'\n%sTRANSCRIPT_FILE_END\n" %
                          (step.where, step.text))
        else:
            script.append("%s\necho \"%s %d $?\"\n" % (step.text, mark, number))
    done = subprocess.run(["bash"], input="".join(script).encode(), capture_output=True,
                          cwd=folder, env=env, timeout=1800)
    # CR LF line ends (CSV) look as LF ones do on a terminal.
    output = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    passed = failed = 0
    chunks = output.split("\n")
    got = []
    results = {}
    for line in chunks:
        if line.startswith(mark + " "):
            _, number, status = line.split(" ")
            results[int(number)] = (got, int(status))
            got = []
        else:
            got.append(line)
    for number, step in enumerate(steps):
        if step.kind != "command":
            continue
        expected = list(step.expected)
        while expected and expected[-1] == "":
            expected.pop()
        want_status = 0
        if expected and STATUS.match(expected[-1]):
            want_status = int(STATUS.match(expected[-1]).group(1))
            expected.pop()
        if number not in results:
            print("FAIL: %s: $ %s did not finish" % (step.where, step.text))
            failed += 1
            continue
        lines, status = results[number]
        lines = standing_for_tmp("\n".join(lines), folder).split("\n")
        while lines and lines[-1] == "":
            lines.pop()
        if status == want_status and matches(expected, lines):
            passed += 1
        else:
            failed += 1
            print("FAIL: %s: $ %s\n  exit status %d (expected %d)\n  got:\n%s\n  expected:\n%s" %
                  (step.where, step.text, status, want_status,
                   "\n".join("    " + l for l in lines), "\n".join("    " + l for l in expected)))
    return passed, failed


def fresh_clone(source, folder):
    target = os.path.join(folder, "torvane")
    is_repository = subprocess.run(["git", "-C", source, "rev-parse", "--git-dir"],
                                   capture_output=True).returncode == 0
    if is_repository:
        subprocess.run(["git", "clone", "--quiet", source, target], check=True)
    else:
        shutil.copytree(source, target, ignore=shutil.ignore_patterns("build", ".git"))
    return target


def main(argv):
    tool_dir = None
    clone = None
    documents = []
    i = 0
    while i < len(argv):
        if argv[i] == "--tool-dir":
            tool_dir = os.path.abspath(argv[i + 1])
            i += 2
        elif argv[i] == "--clone":
            clone = os.path.abspath(argv[i + 1])
            i += 2
        else:
            documents.append(os.path.abspath(argv[i]))
            i += 1
    total_passed = total_failed = 0
    for document in documents:
        folder = tempfile.mkdtemp(prefix="torvane-transcript.")
        # The database locks of the run, in a place of its own that goes
        # with it.
        locks = tempfile.mkdtemp(prefix="torvane-transcript-locks.")
        try:
            where = fresh_clone(clone, folder) if clone else folder
            passed, failed = run_document(document if not clone else
                                          os.path.join(where, os.path.relpath(document, clone)),
                                          where, tool_dir, locks)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(locks, ignore_errors=True)
        print("%s: %d passed, %d failed" % (os.path.basename(document), passed, failed))
        total_passed += passed
        total_failed += failed
    print("%d passed, %d failed" % (total_passed, total_failed))
    return 1 if total_failed or not documents else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
