#!/usr/bin/env python3
"""The tool in the situations a user meets it in.

For each situation (a read-only database, a read-only folder, damaged
headers of each kind, a file shorter than a header, a folder named Cam1.db, a
recording copied from a Windows recorder with its drive unmapped, mapped and
moved, no configuration at all, an empty camera), the exact standard output,
standard error and exit status of list, check and exec. check and every
--read-only run leave every byte of every database and of the configuration
as it was; a list killed with SIGTERM, or whose output pipe closes, leaves
nothing behind in the temporary folder or the Windows directory.

    situations_test.py TORVANE [WINE WINEPREFIX]

With WINE, TORVANE is torvane.exe and runs under Wine in WINEPREFIX. Run as
root, the situations of a read-only file and folder run as user 65534, which
the file modes bind; under Wine they are skipped (Wine will not use a prefix
that another user owns).
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import db_layout
from polling import wait_until

TOOL = os.path.abspath(sys.argv[1])
WINDOWS = len(sys.argv) >= 4 and sys.argv[2] != ""
RUNNER = []
if WINDOWS:
    RUNNER = ["env", "WINEPREFIX=" + sys.argv[3], "WINEDEBUG=-all",
              "WINEDLLOVERRIDES=mscoree,mshtml=", sys.argv[2]]
UNPRIVILEGED = 65534
AS_ROOT = os.geteuid() == 0

WORK = tempfile.mkdtemp(prefix="torvane-situations.")
os.chmod(WORK, 0o755)
# The tool's temporary folder and, on Linux, the Windows directory and the
# lock place: private to this test, so that anything left behind shows.
TMP = os.path.join(WORK, "tmp")
WINDIR = os.path.join(WORK, "windir")
LOCKS = os.path.join(WORK, "locks")
for folder in (TMP, WINDIR, LOCKS):
    os.mkdir(folder, 0o700)
if WINDOWS:
    WINDIR = os.path.join(sys.argv[3], "drive_c", "windows")

failures = []
passed = 0


def check(name, condition, detail=""):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(name)
        print("FAIL: %s%s" % (name, ("\n" + detail) if detail else ""))


def env_for(user=None):
    env = dict(os.environ)
    env["TMPDIR"] = TMP
    env["TORVANE_WINDIR"] = WINDIR
    env["TORVANE_LOCK_DIR"] = LOCKS
    for name in list(env):
        if name.startswith("TORVANE_DRIVE_") or name == "TORVANE_MAP":
            del env[name]
    if user is not None:
        env["TORVANE_LOCK_DIR"] = user_locks()
    return env


def user_locks():
    folder = os.path.join(WORK, "locks-%d" % UNPRIVILEGED)
    if not os.path.isdir(folder):
        os.mkdir(folder, 0o700)
        os.chown(folder, UNPRIVILEGED, UNPRIVILEGED)
    return folder


def run(args, stdin=b"", user=None, cwd=None):
    """Runs the tool: (stdout, stderr, exit status), texts as Latin-1."""
    command = RUNNER + [TOOL] + args
    if user is not None:
        command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + command
    # The output goes to files, not pipes: a process that Wine starts on the
    # side keeps a pipe open well after the tool has ended.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(command, input=stdin, stdout=out, stderr=err, env=env_for(user),
                              cwd=cwd or WORK, timeout=300)
        out.seek(0)
        err.seek(0)
        return (out.read().decode("latin-1"), err.read().decode("latin-1"), done.returncode)


def shown(host_path):
    """A host path as the tool shows it: Windows form under Wine (drive Z:)."""
    return "Z:" + host_path.replace("/", "\\") if WINDOWS else host_path


def recorded(host_path):
    """A folder as `torvane record` writes it into its records."""
    return shown(host_path).replace("/", "\\")


# --- Databases, built byte by byte -------------------------------------------

STAMPS = ["20240301120000000", "20240301120100000", "20240301120200000"]


def header(count, live, offset=32, latest=STAMPS[-1].encode(), written=1):
    return db_layout.header(count, live, offset, latest, written)


record = db_layout.record


def avi_clip():
    """The clip `torvane record --clips avi` writes: one text sample."""
    folder = os.path.join(WORK, "template")
    if not os.path.isdir(folder):
        os.mkdir(folder)
        subprocess.run(RUNNER + [TOOL, "record", "--db-dir", folder, "--camera", "1",
                                 "--start", STAMPS[0], "--clips", "avi"],
                       check=True, capture_output=True, env=env_for())
    with open(os.path.join(folder, "Cam1", "Event%s.avi" % STAMPS[0]), "rb") as f:
        return f.read()


def recording(folder, directory, clips_in=None, count=None, offset=32, extra=b"",
              subs=(0, 0, 0)):
    """Cam1.db in `folder`: three clips whose records name `directory`, and
    their AVI files in `clips_in` (a host folder) when given."""
    os.makedirs(folder, exist_ok=True)
    body = b"".join(record(s, directory, sub=sub) for s, sub in zip(STAMPS, subs))
    data = header(3 if count is None else count, 3, offset) + body + extra
    with open(os.path.join(folder, "Cam1.db"), "wb") as f:
        f.write(data)
    if clips_in is not None:
        os.makedirs(clips_in, exist_ok=True)
        for stamp in STAMPS:
            with open(os.path.join(clips_in, "Event%s.avi" % stamp), "wb") as f:
                f.write(avi_clip())


def snapshot(*folders):
    """Every file's bytes under `folders`, and the configuration."""
    files = {}
    for top in folders + (WINDIR,):
        for base, _, names in os.walk(top):
            for name in names:
                path = os.path.join(base, name)
                if os.path.isfile(path) and (top != WINDIR or name.lower() == "vokmulti.ini"):
                    with open(path, "rb") as f:
                        files[path] = f.read()
    return files


# --- Expected outputs ---------------------------------------------------------

CSV_HEADER = "name,kind,start,end,offset,path\r\n"


def clip_rows(directory, refresh=False, exists=None, native=None):
    """The CSV of list -c 1 for the three clips: a full load's or a refresh's."""
    lines = [CSV_HEADER.replace("path\r\n", "path,exists\r\n") if exists else CSV_HEADER]
    for i, stamp in enumerate(STAMPS):
        offset = 32 + 352 * (i + 1 if refresh else i)
        end = "20240301120201000" if i == 2 else stamp
        path = (native or directory) + ("/" if native and not WINDOWS else "\\") + \
            "Event%s.avi" % stamp
        line = "%s,1,%s,%s,%d,%s" % (stamp, stamp, end, offset, path)
        if exists:
            line += ",yes"
        lines.append(line + "\r\n")
    return "".join(lines)


def exec_answers(*results):
    calls = [("LoadDB", r) for r in results[:1]] + [("LoadDBNoReLoad", r) for r in results[1:]]
    return "".join('{"call":"%s","args":[0,0,1],"result":%s}\n' % (c, "true" if r else "false")
                   for c, r in calls)


EXEC_SCRIPT = b"LoadDB 0 0 1\nLoadDBNoReLoad 0 0 1\n"


def report(file, size, verdict, detail, header_fields=(3, 3, STAMPS[-1], 1, 32), scan=(3, 3, 0),
           subs="0", first=STAMPS[0], last=STAMPS[-1]):
    count, live_count, latest, written, offset = header_fields if header_fields else (None,) * 5
    records, live, removed = scan if scan else (None,) * 3
    return {"file": shown(file), "bytes": size, "RecordCount": count, "LiveCount": live_count,
            "LatestStamp": latest or "", "Written": written, "DataOffset": offset,
            "records": records, "live": live, "removed": removed,
            "subs": subs if scan else "", "first": first if scan else "",
            "last": last if scan else "", "verdict": verdict, "detail": detail}


def expect(name, got, stdout, stderr, status):
    out, err, rc = got
    check(name + ": exit status", rc == status, "exit status %d, expected %d; stderr: %s" %
          (rc, status, err))
    check(name + ": standard error", err == stderr, "got      %r\nexpected %r" % (err, stderr))
    if isinstance(stdout, list):
        try:
            parsed = json.loads(out)
        except ValueError:
            parsed = out
        check(name + ": standard output", parsed == stdout,
              "got      %r\nexpected %r" % (parsed, stdout))
    else:
        check(name + ": standard output", out == stdout, "got      %r\nexpected %r" % (out, stdout))


def line(command, text):
    return "torvane %s: %s\n" % (command, text)


def unchanged(name, before, *folders):
    after = snapshot(*folders)
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    check(name + " changes no byte", not changed, "changed: %s" % changed)


# --- The situations -----------------------------------------------------------

def situation_sound():
    folder = os.path.join(WORK, "sound")
    rec = recorded(os.path.join(folder, "Cam1"))
    recording(folder, rec, os.path.join(folder, "Cam1"))
    db = os.path.join(folder, "Cam1.db")
    before = snapshot(folder)
    expect("sound: list", run(["list", "--db-dir", folder, "-c", "1", "-f", "csv"]),
           clip_rows(rec), "", 0)
    expect("sound: check", run(["check", "--db-dir", folder, "-f", "json"]),
           [report(db, 32 + 3 * 352, "consistent", "consistent")], "", 0)
    unchanged("sound: check", before, folder)
    expect("sound: exec", run(["exec", "--db-dir", folder], EXEC_SCRIPT), exec_answers(1, 1), "", 0)
    expect("sound: list --exists --paths native",
           run(["list", "--db-dir", folder, "-c", "1", "-f", "csv", "--exists", "--paths",
                "native"]),
           clip_rows(rec, exists=True, native=shown(os.path.join(folder, "Cam1"))), "", 0)


def situation_read_only_file():
    name = "read-only database (mode 0444)"
    if WINDOWS:
        print("skipped: %s: Wine will not run as user %d in this prefix" % (name, UNPRIVILEGED))
        return
    if not AS_ROOT:
        print("skipped: %s: needs root, to run it as user %d" % (name, UNPRIVILEGED))
        return
    folder = os.path.join(WORK, "read-only-file")
    rec = recorded(os.path.join(folder, "Cam1"))
    # A header behind its file as well: the library may not repair it.
    recording(folder, rec, os.path.join(folder, "Cam1"), count=2)
    os.chmod(folder, 0o755)
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            os.chmod(os.path.join(base, d), 0o755)
        for f in files:
            os.chmod(os.path.join(base, f), 0o444)
    db = os.path.join(folder, "Cam1.db")
    before = snapshot(folder)
    sharing = ("belongs to uid 0 (root), but the database locks of uid %d (nobody) are not "
               "shared with that user's (%s): its recorder is not kept out while the file is "
               "read; a lock place shared by a group (TORVANE_LOCK_DIR) does that"
               % (UNPRIVILEGED, user_locks()))
    behind = ("header behind its file (RecordCount 2, 3 whole records), left as it stands: "
              "the file may not be written")
    expect(name + ": list", run(["list", "--db-dir", folder, "-c", "1", "-f", "csv"],
                                user=UNPRIVILEGED),
           clip_rows(rec), line("list", shown(db) + ": " + behind) + line("list", shown(db) + ": " + sharing), 0)
    expect(name + ": check", run(["check", "--db-dir", folder, "-f", "json"], user=UNPRIVILEGED),
           [report(db, 32 + 3 * 352, "header-behind",
                   "header behind its file: RecordCount 2, 3 whole records (the library repairs "
                   "the header at its next load)", header_fields=(2, 3, STAMPS[-1], 1, 32))],
           line("check", shown(db) + ": " + sharing), 1)
    expect(name + ": exec", run(["exec", "--db-dir", folder], EXEC_SCRIPT, user=UNPRIVILEGED),
           exec_answers(1, 1), line("exec", shown(db) + ": " + behind) + line("exec", shown(db) + ": " + sharing),
           0)
    unchanged(name, before, folder)


def situation_read_only_folder():
    name = "read-only folder"
    folder = os.path.join(WORK, "read-only-folder")
    rec = recorded(os.path.join(folder, "Cam1"))
    recording(folder, rec, os.path.join(folder, "Cam1"))
    user = None
    if AS_ROOT and not WINDOWS:
        # Its files are the user's own; only the folders refuse new names.
        user = UNPRIVILEGED
        for base, dirs, files in os.walk(folder):
            for entry in dirs + files:
                os.chown(os.path.join(base, entry), user, user)
        os.chown(folder, user, user)
    os.chmod(os.path.join(folder, "Cam1"), 0o555)
    os.chmod(folder, 0o555)
    db = os.path.join(folder, "Cam1.db")
    expect(name + ": list", run(["list", "--db-dir", folder, "-c", "1", "-f", "csv"], user=user),
           clip_rows(rec), "", 0)
    expect(name + ": check", run(["check", "--db-dir", folder, "-f", "json"], user=user),
           [report(db, 32 + 3 * 352, "consistent", "consistent")], "", 0)
    expect(name + ": exec", run(["exec", "--db-dir", folder], EXEC_SCRIPT, user=user),
           exec_answers(1, 1), "", 0)
    check(name + ": nothing new in the folder", sorted(os.listdir(folder)) == ["Cam1", "Cam1.db"],
          str(os.listdir(folder)))
    os.chmod(folder, 0o755)
    os.chmod(os.path.join(folder, "Cam1"), 0o755)


def situation_damaged():
    """Each kind of damage: list exits 1 with one line, check names it, exec says it."""
    full_size = 32 + 3 * 352
    cases = [
        # name, Cam1.db bytes, check's verdict and detail, list's line, rows listed
        ("DataOffset beyond the end", dict(offset=0xFFFFFFF0), 32 + 3 * 352,
         "data-offset-beyond-end",
         "DataOffset 4294967280 beyond the end of the file: no record can be read",
         dict(header_fields=(3, 3, STAMPS[-1], 1, 0xFFFFFFF0), scan=None)),
        ("DataOffset inside the header", dict(offset=16), full_size, "data-offset-inside-header",
         "DataOffset 16 inside the header", dict(header_fields=(3, 3, STAMPS[-1], 1, 16),
                                                 scan=None)),
        # The first 100 bytes of a fourth clip's record, as a recorder
        # stopped in mid-append leaves them: the full load lists a clip whose
        # file was never written.
        ("partial record", dict(extra=None), full_size + 100, "partial-record",
         "partial record at the end: 100 of 352 bytes after 3 whole records", {}),
    ]
    for name, layout, size, verdict, detail, fields in cases:
        folder = os.path.join(WORK, "damaged-" + verdict)
        rec = recorded(os.path.join(folder, "Cam1"))
        phantom = "Event20240301120300000.avi"
        if "extra" in layout:
            layout = dict(extra=record("20240301120300000", rec)[:100])
        recording(folder, rec, os.path.join(folder, "Cam1"), **layout)
        db = os.path.join(folder, "Cam1.db")
        before = snapshot(folder)
        expect(name + ": check", run(["check", "--db-dir", folder, "-f", "json"]),
               [report(db, size, verdict, detail, **fields)], "", 1)
        unchanged(name + ": check", before, folder)
        damaged = [shown(db) + ": damaged: " + detail]
        rows = CSV_HEADER
        if "extra" in layout:
            damaged.append(shown(db) + ": the last clip's file is missing: " +
                           shown(os.path.join(folder, "Cam1", phantom)))
            rows = clip_rows(rec).replace("20240301120201000", STAMPS[-1]) + \
                "20240301120300000,1,20240301120300000,20240301120300000,1088,%s\\%s\r\n" % (
                    rec, phantom)
        expect(name + ": list --read-only",
               run(["list", "--db-dir", folder, "-c", "1", "-f", "csv", "--read-only"]), rows,
               "".join(line("list", text) for text in damaged), 1)
        unchanged(name + ": list --read-only", before, folder)
        expect(name + ": exec", run(["exec", "--db-dir", folder, "--read-only"], EXEC_SCRIPT),
               exec_answers(1, 1), "".join(line("exec", text) for text in damaged), 0)
    # Counts that disagree with the records: a LiveCount behind them is
    # repairable, one beyond them is not; the loads mind neither.
    folder = os.path.join(WORK, "damaged-counts")
    rec = recorded(os.path.join(folder, "Cam1"))
    recording(folder, rec, os.path.join(folder, "Cam1"))
    db = os.path.join(folder, "Cam1.db")
    counts = [
        ("counts behind", 2, "counts-behind",
         "counts behind the records (repairable): LiveCount 2, 3 records live"),
        ("counts damaged", 9, "counts-damaged",
         "LiveCount does not fit the records: LiveCount 9, 3 records live"),
    ]
    for name, live_count, verdict, detail in counts:
        db_layout.set_live_count(db, live_count)
        expect(name + ": check", run(["check", "--db-dir", folder, "-f", "json"]),
               [report(db, full_size, verdict, detail,
                       header_fields=(3, live_count, STAMPS[-1], 1, 32))], "", 1)
        expect(name + ": list", run(["list", "--db-dir", folder, "-c", "1", "-f", "csv"]),
               clip_rows(rec), "", 0)
    # A header behind its file: --read-only leaves it, a load repairs it.
    folder = os.path.join(WORK, "damaged-behind")
    recording(folder, rec, os.path.join(WORK, "damaged-counts", "Cam1"), count=1)
    db = os.path.join(folder, "Cam1.db")
    before = snapshot(folder)
    expect("header behind: check", run(["check", "--db-dir", folder, "-f", "json"]),
           [report(db, full_size, "header-behind",
                   "header behind its file: RecordCount 1, 3 whole records (the library repairs "
                   "the header at its next load)", header_fields=(1, 3, STAMPS[-1], 1, 32))], "", 1)
    expect("header behind: list --read-only",
           run(["list", "--db-dir", folder, "-c", "1", "-f", "csv", "--read-only"]),
           clip_rows(rec), line("list", shown(db) + ": header behind its file (RecordCount 1, 3 whole "
                                "records), left as it stands: --read-only"), 0)
    unchanged("header behind: check and list --read-only", before, folder)
    expect("header behind: list", run(["list", "--db-dir", folder, "-c", "1", "-f", "csv"]),
           clip_rows(rec), "", 0)
    expect("header behind: check after a load", run(["check", "--db-dir", folder, "-f", "json"]),
           [report(db, full_size, "consistent", "consistent")], "", 0)


def situation_not_a_database():
    short = os.path.join(WORK, "short")
    os.mkdir(short)
    with open(os.path.join(short, "Cam1.db"), "wb") as f:
        f.write(b"\x07" * 10)
    folder_db = os.path.join(WORK, "folder-db")
    os.makedirs(os.path.join(folder_db, "Cam1.db"))
    cases = [
        (short, "not a database: 10 bytes, shorter than a header (32 bytes)",
         report(os.path.join(short, "Cam1.db"), 10, "shorter-than-header",
                "not a database: 10 bytes, shorter than a header (32 bytes)", header_fields=None,
                scan=None)),
        (folder_db, "not a database: a folder",
         report(os.path.join(folder_db, "Cam1.db"), None, "not-a-file", "not a database: a folder",
                header_fields=None, scan=None)),
    ]
    for folder, text, row in cases:
        name = os.path.basename(folder)
        db = os.path.join(folder, "Cam1.db")
        before = snapshot(folder)
        expect(name + ": list", run(["list", "--db-dir", folder, "-c", "1", "-f", "csv"]),
               CSV_HEADER, line("list", shown(db) + ": " + text), 1)
        expect(name + ": list of every camera", run(["list", "--db-dir", folder, "-f", "csv"]),
               "camera,clips,first,last,last_start,last_end\r\n1,0,,,,\r\n",
               line("list", shown(db) + ": " + text), 1)
        expect(name + ": check", run(["check", "--db-dir", folder, "-f", "json"]), [row], "", 1)
        expect(name + ": exec", run(["exec", "--db-dir", folder], EXEC_SCRIPT), exec_answers(1, 1),
               line("exec", shown(db) + ": " + text), 0)
        unchanged(name, before, folder)


def situation_copied_from_windows():
    """Records that say D:\\Rec\\Cam1, copied to copy/Rec, then moved to moved/Cam1."""
    copy = os.path.join(WORK, "copy")
    recording(os.path.join(copy, "Rec"), "D:\\Rec\\Cam1", os.path.join(copy, "Rec", "Cam1"))
    folder = os.path.join(copy, "Rec")
    db = os.path.join(folder, "Cam1.db")
    first = "D:\\Rec\\Cam1\\Event%s.avi" % STAMPS[0]
    last = "D:\\Rec\\Cam1\\Event%s.avi" % STAMPS[-1]
    hint = "" if WINDOWS else " (drive D: is not mapped: --drive D=DIR)"
    rows_full = clip_rows("D:\\Rec\\Cam1").replace("20240301120201000", STAMPS[-1])
    expect("D: unmapped: list", run(["list", "--db-dir", folder, "-c", "1", "-f", "csv"]),
           rows_full, line("list", shown(db) + ": the last clip's file is missing: " + last + hint), 0)
    pruned = shown(db) + ": every clip was pruned, as its file is missing; the first: " + first + hint
    expect("D: unmapped: list --refresh", run(["list", "--db-dir", folder, "-c", "1", "-r",
                                               "-f", "csv"]),
           CSV_HEADER, line("list", pruned), 1)
    expect("D: unmapped: check", run(["check", "--db-dir", folder, "-f", "json"]),
           [report(db, 32 + 3 * 352, "consistent", "consistent")], "", 0)
    expect("D: unmapped: exec", run(["exec", "--db-dir", folder], b"LoadDBNoReLoad 0 0 1\n"),
           '{"call":"LoadDBNoReLoad","args":[0,0,1],"result":true}\n', line("exec", pruned), 0)
    if WINDOWS:
        refusal = ("--drive D=DIR is for the Linux build: on Windows the records' drives are the "
                   "machine's own")
        expect("--drive on Windows", run(["list", "--db-dir", folder, "--drive", "D=" + copy]),
               "", line("list", refusal), 2)
        return
    expect("D: mapped with --drive: list --refresh",
           run(["list", "--db-dir", folder, "-c", "1", "-r", "-f", "csv", "--drive", "d=" + copy]),
           clip_rows("D:\\Rec\\Cam1", refresh=True), "", 0)
    moved = os.path.join(WORK, "moved")
    shutil.move(os.path.join(copy, "Rec", "Cam1"), os.path.join(moved, "Cam1"))
    expect("moved: --drive finds nothing",
           run(["list", "--db-dir", folder, "-c", "1", "-r", "-f", "csv", "--drive", "D=" + copy]),
           CSV_HEADER, line("list", shown(db) + ": every clip was pruned, as its file is missing; the "
                            "first: " + os.path.join(copy, "Rec", "Cam1", "Event%s.avi" %
                                                     STAMPS[0])), 1)
    expect("moved: found with --map",
           run(["list", "--db-dir", folder, "-c", "1", "-r", "-f", "csv", "--exists",
                "--paths", "native", "--map", "D:\\Rec=" + moved]),
           clip_rows(None, refresh=True, exists=True, native=os.path.join(moved, "Cam1")), "", 0)
    expect("moved: exec with --map",
           run(["exec", "--db-dir", folder, "--map", "D:\\Rec=" + moved], b"LoadDBNoReLoad 0 0 1\n"),
           '{"call":"LoadDBNoReLoad","args":[0,0,1],"result":true}\n', "", 0)


def situation_no_configuration():
    if WINDOWS:
        # The prefix's Windows directory has no VokMulti.INI.
        for name in os.listdir(WINDIR):
            check("no configuration: none in the Windows directory", name.lower() != "vokmulti.ini")
        place = "C:\\windows\\VokMulti.INI"
        program = shown(os.path.dirname(os.path.abspath(TOOL))) + "\\"
    else:
        place = os.path.join(WINDIR, "VokMulti.INI")
        program = os.path.dirname(os.path.abspath(TOOL)) + "/"
    where = program + " (the program's folder, as there is no " + place + ")"
    expect("no configuration: list", run(["list", "-f", "csv"]),
           "camera,clips,first,last,last_start,last_end\r\n",
           line("list", "no video database in " + where), 1)
    expect("no configuration: list -c 1", run(["list", "-c", "1", "-f", "csv"]), "",
           line("list", "camera 1 has no video database: no Cam1.db in " + where), 1)
    expect("no configuration: check", run(["check"]), "",
           line("check", "no video database in " + where), 1)
    expect("no configuration: exec", run(["exec"], b"LoadDB 0 0 1\n"),
           '{"call":"LoadDB","args":[0,0,1],"result":false}\n',
           line("exec", "no Cam1.db in " + where), 0)


def situation_empty_camera():
    folder = os.path.join(WORK, "empty-camera")
    os.mkdir(folder)
    # A header and one record, of sub-index 1: camera 1 sub-index 0 has none.
    with open(os.path.join(folder, "Cam1.db"), "wb") as f:
        f.write(header(1, 1) + record(STAMPS[0], "C:\\Rec", sub=1))
    db = os.path.join(folder, "Cam1.db")
    expect("empty camera: list", run(["list", "--db-dir", folder, "-c", "1", "-f", "csv"]),
           CSV_HEADER, "", 0)
    expect("empty camera: list --refresh", run(["list", "--db-dir", folder, "-c", "1", "-r",
                                                "-f", "csv"]), CSV_HEADER, "", 0)
    expect("empty camera: check", run(["check", "--db-dir", folder, "-f", "json"]),
           [report(db, 32 + 352, "consistent", "consistent", header_fields=(1, 1, STAMPS[-1], 1, 32),
                   scan=(1, 1, 0), subs="1", first=STAMPS[0], last=STAMPS[0])], "", 0)
    expect("empty camera: exec", run(["exec", "--db-dir", folder], EXEC_SCRIPT),
           exec_answers(1, 1), "", 0)
    # A file of 0 bytes under --read-only stays so, and holds no clip.
    with open(db, "wb"):
        pass
    expect("0 bytes: list --read-only",
           run(["list", "--db-dir", folder, "-c", "1", "-f", "csv", "--read-only"]), CSV_HEADER,
           "", 0)
    check("0 bytes: --read-only writes no header", os.path.getsize(db) == 0)
    expect("0 bytes: check", run(["check", "--db-dir", folder, "-f", "json"]),
           [report(db, 0, "empty", "empty: no header yet (the library writes one at its first "
                   "load)", header_fields=None, scan=None)], "", 0)


def nothing_left_behind():
    """A list killed with SIGTERM, or whose pipe closes, leaves nothing."""
    folder = os.path.join(WORK, "big")
    os.mkdir(folder)
    count = 200000
    with open(os.path.join(folder, "Cam1.db"), "wb") as f:
        f.write(header(count, count))
        for i in range(count):
            f.write(record("2024%013d" % i, "C:\\Rec"))
    before_tmp = sorted(os.listdir(TMP))
    before_windir = snapshot()
    command = RUNNER + [TOOL, "list", "--db-dir", folder, "-c", "1"]
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             env=env_for(), cwd=WORK)
    child.stdout.readline()  # under way
    child.send_signal(signal.SIGTERM)
    child.stdout.close()
    child.wait(timeout=120)
    # Under Wine the program's own end may follow its process's: a file it
    # leaves behind stays, one it removes goes within the bound.
    wait_until(lambda: sorted(os.listdir(TMP)) == before_tmp and snapshot() == before_windir, 10)
    check("kill -TERM: nothing in the temporary folder", sorted(os.listdir(TMP)) == before_tmp,
          str(os.listdir(TMP)))
    unchanged("kill -TERM", before_windir)
    lister = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env_for(), cwd=WORK)
    head = subprocess.Popen(["head", "-1"], stdin=lister.stdout, stdout=subprocess.PIPE)
    lister.stdout.close()
    first, _ = head.communicate(timeout=120)
    lister.wait(timeout=120)
    check("| head -1: the first line", first.decode().startswith("name "), first)
    check("| head -1: nothing in the temporary folder", sorted(os.listdir(TMP)) == before_tmp,
          str(os.listdir(TMP)))
    unchanged("| head -1", before_windir)


try:
    run(["--version"])  # under Wine the first run may set the prefix up
    situation_sound()
    situation_read_only_file()
    situation_read_only_folder()
    situation_damaged()
    situation_not_a_database()
    situation_copied_from_windows()
    situation_no_configuration()
    situation_empty_camera()
    nothing_left_behind()
finally:
    for base, dirs, _ in os.walk(WORK):
        for d in dirs:
            try:
                os.chmod(os.path.join(base, d), 0o755)
            except OSError:
                pass
    shutil.rmtree(WORK, ignore_errors=True)
print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
