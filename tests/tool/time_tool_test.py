"""The tool's commands of time as a user runs them: the time queries of
`list` and its concat list stitched by ffmpeg, `watch` following a live
`torvane record`, `timeline` rendered in a real browser (headless Chromium: a
screenshot kept as an artefact, and the bars and gaps of each lane read back
from the page's DOM), and the progress line, which appears on a terminal and
nowhere else.

    python3 -m pytest time_tool_test.py --tool TORVANE --artefacts DIR [--wine WINE --wine-prefix PREFIX]

With --wine the browser, the terminal, ffmpeg and the closed-pipe checks are
skipped: they run natively only.
"""

import contextlib
import csv
import html
import io
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ET

import pytest

from polling import wait_until


def native_only(tool, what):
    if tool.windows:
        pytest.skip(what + " runs natively only")


def names(outcome):
    return [r["name"] for r in json.loads(outcome.out)]


def assert_refused(outcome):
    """One line on standard error, exit status 2, nothing on standard output."""
    assert outcome.rc == 2 and len(outcome.err.splitlines()) == 1 and outcome.out == "", outcome


def folder(work, name):
    path = os.path.join(work, name)
    os.makedirs(path, exist_ok=True)
    return path


def lines_in(path):
    with open(path, encoding="latin-1") as f:
        return f.read().count("\n")


@contextlib.contextmanager
def started(command, env, **streams):
    """A process of the tool that is killed if the test leaves it running."""
    process = subprocess.Popen(command, env=env, **streams)
    try:
        yield process
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()


def run_on_a_terminal(tool, command_line):
    """What `command_line` writes to a terminal (util-linux's script)."""
    assert shutil.which("script"), "script (util-linux) is needed"
    done = subprocess.run(["script", "-qec", command_line, "/dev/null"], capture_output=True,
                          env=dict(tool.env, TERM="dumb"), stdin=subprocess.DEVNULL, timeout=300)
    return done.stdout + done.stderr


# --- watch against a live recorder: one step at a time, one clip appended a
# step and, from the second on, the oldest clip of the run removed every second
# step, each step reported before the next.

STEPS = 8


@pytest.fixture(scope="module")
def live(tool, work):
    return folder(work, "live")


def test_watch_follows_a_live_recorder(tool, work, live):
    watch_out = os.path.join(work, "watch.out")
    watch_err = os.path.join(work, "watch.err")
    with open(watch_out, "wb") as out, open(watch_err, "wb") as err, \
            started(tool.command("watch", "--db-dir", live, "--camera", 1, "--format", "csv",
                                 "--interval", "0.2"), tool.env, stdout=out, stderr=err,
                    stdin=subprocess.DEVNULL) as watcher:
        # Its header line: the first load is done.
        assert wait_until(lambda: lines_in(watch_out) >= 1), "watch wrote no header"
        with started(tool.command("record", "--db-dir", live, "--camera", 1, "--start",
                                  "20240301120000000", "--every", 1, "--clips", "avi",
                                  "--remove-every", 2, "--steps"), tool.env,
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     stderr=subprocess.PIPE) as recorder:
            expected_lines = 1
            for step in range(1, STEPS + 1):
                recorder.stdin.write(b"1\n")
                recorder.stdin.flush()
                # One line for the clip appended, one more on every second
                # step for the clip removed.
                expected_lines += 1 + (1 if step % 2 == 0 else 0)
                assert wait_until(lambda: lines_in(watch_out) >= expected_lines), \
                    "watch did not report step %d" % step
            _, record_err = recorder.communicate(timeout=300)
        # Nothing more comes: an event reported twice would show within a
        # few of watch's polls.
        assert not wait_until(lambda: lines_in(watch_out) > expected_lines, 1), \
            "watch reported more than the steps"
        watcher.send_signal(signal.SIGINT)
        watch_rc = watcher.wait(timeout=10)
    with open(watch_err, encoding="latin-1") as f:
        errors = f.read()
    # Started before the database exists, watch says once where it waits for
    # one, and nothing else.
    said = [entry for entry in errors.splitlines()
            if not entry.startswith("torvane watch: no video database in ")]
    assert recorder.returncode == 0 and watch_rc == 0 and not said and \
        errors.count("no video database in ") == 1, (recorder.returncode, watch_rc, errors, record_err)
    # The recorder never waited for the lock long enough to say so.
    assert record_err == b"", record_err

    with open(watch_out, encoding="latin-1", newline="") as f:
        lines = list(csv.DictReader(f))
    stamps = ["2024030112%04d000" % (second // 60 * 100 + second % 60) for second in range(STEPS)]
    appeared = [line["name"] for line in lines if line["event"] == "appeared"]
    removed = [line["name"] for line in lines if line["event"] == "removed"]
    assert sorted(appeared) == stamps, appeared
    # --remove-every 2: the oldest clips of the run, one every second step.
    assert removed == stamps[:STEPS // 2], removed
    assert all(line["event"] in ("appeared", "removed") for line in lines), lines
    assert all(line["camera"] == "1" and line["sub"] == "0" for line in lines)
    # Each removed clip: first appeared, then removed, once each.
    for stamp in removed:
        events = [line["event"] for line in lines if line["name"] == stamp]
        assert events == ["appeared", "removed"], (stamp, events)


def test_watch_whose_output_closes(tool, live):
    # Started on a database that has clips, it lists them first as present;
    # its output closed, it ends with status 0.
    native_only(tool, "the closed pipe")
    with started(tool.command("watch", "--db-dir", live, "--camera", 1, "--format", "jsonl"),
                 tool.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                 stdin=subprocess.DEVNULL) as watcher:
        first = watcher.stdout.readline()
        watcher.stdout.close()
        rc = watcher.wait(timeout=20)
        err = watcher.stderr.read()
    assert rc == 0 and err == b"", (rc, err)
    assert first.startswith(b'{"event":"present","camera":1,"sub":0,"name":"2024030112000'), first


def test_watch_ends_on_sigterm(tool, live):
    native_only(tool, "the signal")
    with started(tool.command("watch", "--db-dir", live), tool.env, stdout=subprocess.PIPE,
                 stderr=subprocess.PIPE, stdin=subprocess.DEVNULL) as watcher:
        # Its first load is done once it reports the clips present.
        assert watcher.stdout.readline(), "watch reported nothing"
        watcher.send_signal(signal.SIGTERM)
        _, err = watcher.communicate(timeout=20)
    assert watcher.returncode == 0 and err == b"", (watcher.returncode, err)


# --- The loads watch makes, counted by its debug lines (one a look): none
# while the recording is idle, although each load opens the files for
# writing; one per change, of the changed database only; and a database that
# goes away has its clips removed, with one line on standard error, and
# appearing again when it returns.

LOOK = re.compile(r"torvane watch: look (\d+): (\d+) loads, (\d+) bytes:(.*)")


def matches_in(path, pattern):
    with open(path, encoding="latin-1") as f:
        return sum(1 for entry in f if re.match(pattern, entry))


def test_watch_loads_only_what_changed_once_per_change(tool, work):
    counted = folder(work, "counted")
    for camera in (1, 2, 3):
        tool.run("record", "--db-dir", counted, "--camera", camera, "--count", 3, "--start",
                 "20240301120000000", "--clips", "avi")
    # The file system's clock past the tick of those writes: a file written in
    # the very tick in which watch first looks at it is loaded once more.
    written = os.stat(os.path.join(counted, "Cam3.db")).st_mtime_ns
    assert wait_until(lambda: time.time_ns() - written > 50_000_000)
    out_path = os.path.join(work, "counted.out")
    err_path = os.path.join(work, "counted.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err, \
            started(tool.command("watch", "--db-dir", counted, "--format", "csv", "--interval",
                                 "0.1"), dict(tool.env, TORVANE_WATCH_DEBUG="1"), stdout=out,
                    stderr=err, stdin=subprocess.DEVNULL) as watcher:
        # Some looks with nothing written, and then three one-clip appends to
        # Cam2.db, each seen before the next.
        assert wait_until(lambda: matches_in(err_path, "torvane watch: look ") >= 10)
        for step in (1, 2, 3):
            tool.run("record", "--db-dir", counted, "--camera", 2, "--clips", "avi")
            assert wait_until(lambda: matches_in(out_path, "appeared,2,") >= step), step
        looks = matches_in(err_path, "torvane watch: look ")
        assert wait_until(lambda: matches_in(err_path, "torvane watch: look ") >= looks + 5)
        away = os.path.join(work, "Cam3.db.away")
        os.rename(os.path.join(counted, "Cam3.db"), away)
        assert wait_until(lambda: matches_in(out_path, "removed,3,") >= 3)
        os.rename(away, os.path.join(counted, "Cam3.db"))
        assert wait_until(lambda: matches_in(out_path, "appeared,3,") >= 3)
        watcher.send_signal(signal.SIGINT)
        assert watcher.wait(timeout=30) == 0
    with open(out_path, encoding="latin-1", newline="") as f:
        rows = list(csv.DictReader(f))
    with open(err_path, encoding="latin-1") as f:
        err_lines = f.read().splitlines()
    looked = [LOOK.fullmatch(entry) for entry in err_lines
              if entry.startswith("torvane watch: look ")]
    assert all(looked), err_lines
    loaded = [(int(m[2]), int(m[3]), m[4].split()) for m in looked]
    # The first look loads the three databases; then each append one load of
    # Cam2.db alone, reading no more than that file; the return of Cam3.db one
    # load of it.
    assert loaded[0][0] == 3 and loaded[0][2] == ["Cam1.db", "Cam2.db", "Cam3.db"], loaded[0]
    later = [entry for entry in loaded[1:] if entry[0] > 0]
    assert [names for _, _, names in later] == [["Cam2.db"]] * 3 + [["Cam3.db"]], later
    cam2_size = os.path.getsize(os.path.join(counted, "Cam2.db"))
    assert all(count == 1 and 0 < size <= cam2_size for count, size, _ in later[:3]), later
    # Idle looks before the appends made no load.
    assert len(loaded) >= 10 and all(entry[0] == 0 for entry in loaded[1:9]), loaded
    events = [(row["event"], row["camera"], row["name"]) for row in rows]
    stamps = ["2024030112%02d00000" % minute for minute in range(3)]
    assert events[:9] == [("present", c, t) for c in "123" for t in stamps], events
    assert [e for e in events[9:] if e[1] == "2"] == [
        ("appeared", "2", "2024030112%02d00000" % minute) for minute in (3, 4, 5)], events
    assert [e for e in events[9:] if e[1] == "3"] == \
        [("removed", "3", t) for t in stamps] + [("appeared", "3", t) for t in stamps], events
    gone = [entry for entry in err_lines if not entry.startswith("torvane watch: look ")]
    assert len(gone) == 1 and "Cam3.db is gone: its 3 clips are reported removed" in gone[0], gone


# --- Time queries of list over a recording with a gap: clips every minute from
# 12:00 to 12:04, none from 12:05 to 12:10, clips from 12:10 to 12:12 whose last
# file gives it one second.


@pytest.fixture(scope="module")
def queries(tool, work):
    q = folder(work, "queries")
    tool.run("record", "--db-dir", q, "--camera", 1, "--count", 5, "--start", "20240301120000000",
             "--clips", "avi")
    tool.run("record", "--db-dir", q, "--camera", 1, "--count", 3, "--start", "20240301121000000",
             "--clips", "avi")
    return q


# T, then the clip name expected, None for none (exit status 1).
@pytest.mark.parametrize("at, clip", [
    ("2024-03-01T12:00:00", "20240301120000000"),
    ("2024-03-01T12:01:00", "20240301120100000"),
    ("20240301120100000", "20240301120100000"),
    ("2024-03-01 12:00:59.999", "20240301120000000"),
    ("20240301120317250", "20240301120300000"),
    ("2024-03-01T12:04:59.999", "20240301120400000"),
    ("2024-03-01T12:05", None),
    ("2024-03-01 12:07:00", None),
    ("2024-03-01T12:12:00.500", "20240301121200000"),
    ("2024-03-01T12:12:01", None),
    ("2024-03-01T11:59:59.999", None),
])
def test_list_at(tool, queries, at, clip):
    got = tool.run("list", "--db-dir", queries, "-c", 1, "--at", at, "-f", "csv")
    if clip is None:
        assert got.rc == 1 and got.out == "" and len(got.err.splitlines()) == 1, got
        assert "no clip of camera 1 covers" in got.err, got
    else:
        rows = list(csv.reader(io.StringIO(got.out, newline="")))[1:]
        assert got.rc == 0 and [r[0] for r in rows] == [clip] and got.err == "", got


@pytest.mark.parametrize("start, end, clips", [
    # --from inside a clip that started earlier: that clip first.
    ("2024-03-01T12:01:30", "2024-03-01T12:03", ["20240301120100000", "20240301120200000"]),
    ("20240301120100000", "20240301120300001",
     ["20240301120100000", "20240301120200000", "20240301120300000"]),
    ("2024-03-01T12:04:30", "2024-03-01T12:10:30", ["20240301120400000", "20240301121000000"]),
    ("2024-03-01T12:05", "2024-03-01T12:09:59.999", []),
    ("2024-03-01T11:00", "2024-03-01T12:00", []),
    ("2024-03-01T12:12:01", "2024-03-01T13:00", []),
])
def test_list_from_to(tool, queries, start, end, clips):
    got = tool.run("list", "--db-dir", queries, "-c", 1, "--from", start, "--to", end, "-f", "json")
    assert got.rc == 0 and names(got) == clips and got.err == "", got


def test_list_time_iso_with_the_spans(tool, queries):
    # ISO times as strings that JSON keeps as they are.
    got = tool.run("list", "--db-dir", queries, "-c", 1, "--from", "2024-03-01T12:04:30", "--to",
                   "2024-03-01T12:12:30", "--time", "iso", "-f", "json")
    rows = json.loads(got.out)
    assert [(r["name"], r["span_start"], r["span_end"]) for r in rows] == [
        ("2024-03-01T12:04:00.000", "2024-03-01T12:04:00.000", "2024-03-01T12:05:00.000"),
        ("2024-03-01T12:10:00.000", "2024-03-01T12:10:00.000", "2024-03-01T12:11:00.000"),
        ("2024-03-01T12:11:00.000", "2024-03-01T12:11:00.000", "2024-03-01T12:12:00.000"),
        ("2024-03-01T12:12:00.000", "2024-03-01T12:12:00.000", "2024-03-01T12:12:01.000")], rows
    assert rows[3]["end"] == "2024-03-01T12:12:01.000" and rows[0]["kind"] == 1


def test_list_max_clip(tool, queries):
    got = tool.run("list", "--db-dir", queries, "-c", 1, "--from", "2024-03-01T12:00:30", "--to",
                   "2024-03-01T12:01:30", "--max-clip", 20, "-f", "csv")
    rows = list(csv.reader(io.StringIO(got.out, newline="")))[1:]
    assert got.rc == 0 and [(r[0], r[6], r[7]) for r in rows] == [
        ("20240301120100000", "20240301120100000", "20240301120120000")], got


def test_list_time_iso_of_every_camera(tool, queries):
    got = tool.run("list", "--db-dir", queries, "--time", "iso", "-f", "csv")
    assert got.rc == 0, got
    assert got.out.splitlines()[-1] == ("1,8,2024-03-01T12:00:00.000,2024-03-01T12:12:00.000,"
                                        "2024-03-01T12:12:00.000,2024-03-01T12:12:01.000"), got


def test_ffconcat_needs_from_and_to(tool, queries):
    got = tool.run("list", "--db-dir", queries, "-c", 1, "--format", "ffconcat", "--from",
                   "2024-03-01T12:00")
    assert got.rc == 2 and "needs --from and --to" in got.err, got


# --- An interval as one video: the concat list of list, played by ffmpeg over
# clip files that are real ten-second videos of ten frames a second (every
# frame a key frame), lasts as long as the clips cover the interval.

VIDEO_STAMPS = ["20240301120000000", "20240301120010000", "20240301120020000",
                "20240301120030000", "20240301120100000", "20240301120110000"]


@pytest.fixture(scope="module")
def video(tool, work):
    native_only(tool, "ffmpeg")
    assert shutil.which("ffmpeg"), "ffmpeg is needed (Debian's ffmpeg)"
    v = folder(work, "video")
    os.makedirs(os.path.join(v, "Cam1"), exist_ok=True)
    model = os.path.join(v, "model.avi")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=64x48:rate=10:duration=10", "-c:v", "mjpeg", model], check=True,
                   stdin=subprocess.DEVNULL)
    tool.run("record", "--db-dir", v, "--camera", 1, "--count", 4, "--start", "20240301120000000",
             "--every", 10)
    tool.run("record", "--db-dir", v, "--camera", 1, "--count", 2, "--start", "20240301120100000",
             "--every", 10)
    for stamp in VIDEO_STAMPS:
        shutil.copy(model, os.path.join(v, "Cam1", "Event%s.avi" % stamp))
    return v


def concat_duration(work, concat_list, name):
    """The seconds that ffmpeg's concatenation of `concat_list` lasts."""
    listed = os.path.join(work, name + ".txt")
    with open(listed, "w", encoding="latin-1") as f:
        f.write(concat_list)
    out = os.path.join(work, name + ".avi")
    done = subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", listed,
                           "-c", "copy", out], capture_output=True, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, (concat_list, done.stderr)
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                            "default=nw=1:nk=1", out], capture_output=True, text=True)
    return float(probe.stdout or 0)


# FROM, TO, the milliseconds of the interval that clips cover.
@pytest.mark.parametrize("number, start, end, covered", [
    # From inside the first clip to inside the third.
    (1, "2024-03-01T12:00:05.500", "2024-03-01T12:00:27.300", 21800),
    # Across the gap: its 20 s are not in the video.
    (2, "2024-03-01T12:00:35", "2024-03-01T12:01:05", 10000),
    # Both ends inside one clip.
    (3, "20240301120102000", "20240301120105500", 3500),
])
def test_ffconcat_lasts_as_long_as_the_clips_cover(tool, work, video, number, start, end, covered):
    got = tool.run("list", "--db-dir", video, "-c", 1, "--from", start, "--to", end, "--format",
                   "ffconcat")
    assert got.rc == 0, got
    # Within a frame.
    assert abs(concat_duration(work, got.out, "out%d" % number) * 1000 - covered) <= 100, got


def test_ffconcat_quotes_a_path_with_a_quote(tool, work, video):
    # A recording moved under a folder with a quote in its name, found with
    # --map: the list names its files as the format quotes them.
    moved = os.path.join(work, "it's here")
    os.makedirs(moved, exist_ok=True)
    shutil.move(os.path.join(video, "Cam1"), os.path.join(moved, "Cam1"))
    got = tool.run("list", "--db-dir", video, "-c", 1, "--from", "2024-03-01T12:00:05", "--to",
                   "2024-03-01T12:00:06", "--format", "ffconcat", "--map",
                   os.path.join(video, "Cam1").replace("/", "\\") + "=" +
                   os.path.join(moved, "Cam1"))
    quoted = moved.replace("'", "'\\''")
    assert got.rc == 0, got
    assert "file '%s/Cam1/Event20240301120000000.avi'" % quoted in got.out, got
    concat_duration(work, got.out, "moved")


# --- timeline of a fixture recording: camera 1 with a gap of half an hour, its
# sub-index 1 whose clips have forty text samples (so the last clip ends as it
# starts), camera 3 with a removed clip.

# What every lane must show: bars as [start, end, clips], removed clips.
LANES = [
    {"camera": "1", "sub": "0", "removed": [],
     "bars": [["2024-03-01T08:00:00.000", "2024-03-01T08:30:00.000", "30"],
              ["2024-03-01T09:00:00.000", "2024-03-01T09:19:01.000", "20"]]},
    {"camera": "1", "sub": "1", "removed": [],
     "bars": [["2024-03-01T08:30:00.000", "2024-03-01T08:49:30.000", "39"]]},
    {"camera": "3", "sub": "0", "removed": ["2024-03-01T08:35:00.000"],
     "bars": [["2024-03-01T08:15:00.000", "2024-03-01T08:35:00.000", "10"],
              ["2024-03-01T08:37:00.000", "2024-03-01T09:33:01.000", "29"]]},
]


def snapshot(top):
    files = {}
    for base, _, found in os.walk(top):
        for name in found:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, top)] = f.read()
    return files


@pytest.fixture(scope="module")
def timeline(tool, work):
    """The recording, and the page and the SVG that timeline made of it."""
    rec = folder(work, "rec")
    for words in [
            "--camera 1 --count 30 --start 20240301080000000 --every 60 --clips avi",
            "--camera 1 --count 20 --start 20240301090000000 --every 60 --clips avi",
            "--camera 1 --sub 1 --count 40 --start 20240301083000000 --every 30 --clips avi "
            "--text-samples 40",
            "--camera 3 --count 40 --start 20240301081500000 --every 120 --clips avi",
            "--camera 3 --remove 20240301083500000"]:
        tool.run("record", "--db-dir", rec, *words.split())
    before = snapshot(rec)
    page = os.path.join(work, "timeline.html")
    got = tool.run("timeline", "--db-dir", rec, "--output", page)
    assert got.rc == 0 and got.err == "", got
    assert got.out.rstrip("\n").endswith(
        "timeline.html: 3 lanes, 129 clips, 2024-03-01T08:00:00.000 to 2024-03-01T09:33:01.000"), got
    svg = os.path.join(work, "timeline.svg")
    got = tool.run("timeline", "--db-dir", rec, "--camera", "3,1", "--output", svg)
    assert got.rc == 0, "timeline --output .svg failed: %r" % got
    assert snapshot(rec) == before, "timeline changed the recording"
    return rec, page, svg


def test_timeline_counts_the_clips_of_the_window(tool, work, timeline):
    # Camera 1's from 09:00 to 09:09, camera 3's from 08:59 (which runs into
    # the window) to 09:09.
    got = tool.run("timeline", "--db-dir", timeline[0], "--from", "2024-03-01T09:00", "--to",
                   "2024-03-01T09:10", "--output", os.path.join(work, "window.svg"))
    assert got.rc == 0 and got.err == "", got
    assert got.out.rstrip("\n").endswith(
        "window.svg: 3 lanes, 16 clips, 2024-03-01T09:00:00.000 to 2024-03-01T09:10:00.000"), got


def test_timeline_svg(timeline):
    # Well-formed XML, self-contained, with the same lanes and bars.
    with open(timeline[2], encoding="ascii") as f:
        text = f.read()
    assert "http" not in text.replace('xmlns="http://www.w3.org/2000/svg"', ""), "fetches something"
    ns = {"s": "http://www.w3.org/2000/svg"}
    root = ET.fromstring(text)
    # --camera 3,1: the lanes in the order asked.
    expected = [e for e in LANES if e["camera"] == "3"] + [e for e in LANES if e["camera"] == "1"]
    got = [{"camera": g.get("data-camera"), "sub": g.get("data-sub"),
            "removed": [p.get("data-time") for p in g.findall("s:path[@class='removed']", ns)],
            "bars": [[r.get("data-start"), r.get("data-end"), r.get("data-clips")]
                     for r in g.findall("s:rect[@class='bar']", ns)]}
           for g in root.findall(".//s:g[@class='lane']", ns)]
    assert got == expected, got
    assert not root.findall(".//s:title", ns), "hover titles belong to the HTML page"


# A probe that writes what the browser laid out into the DOM: each lane's bars
# with their boxes, its removed marks and the box of its background.
PROBE = """<pre id="probe"></pre><script>
const lanes = [...document.querySelectorAll('g.lane')].map(g => {
  const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.right, r.top, r.bottom]; };
  return {camera: g.dataset.camera, sub: g.dataset.sub,
          lane: box(g.querySelector('rect.lane-bg')),
          bars: [...g.querySelectorAll('rect.bar')].map(r => ({
            start: r.dataset.start, end: r.dataset.end, clips: r.dataset.clips,
            box: box(r), title: r.querySelector('title').textContent})),
          removed: [...g.querySelectorAll('path.removed')].map(p => ({
            time: p.dataset.time, box: box(p)}))};
});
document.getElementById('probe').textContent = JSON.stringify(lanes);
</script>"""


def browser(work, *args):
    """Headless Chromium with a fresh profile; its standard output."""
    assert shutil.which("chromium"), "chromium is needed (Debian's chromium)"
    command = ["chromium", "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--window-size=1240,420", "--user-data-dir=" + tempfile.mkdtemp(dir=work)]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    done = subprocess.run(command + list(args), capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=120)
    return done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")


def test_timeline_screenshot(tool, work, artefacts, timeline):
    native_only(tool, "the browser")
    screenshot = os.path.join(artefacts, "timeline.png")
    if os.path.exists(screenshot):
        os.remove(screenshot)
    _, log = browser(work, "--screenshot=" + screenshot, "file://" + timeline[1])
    shutil.copy(timeline[1], os.path.join(artefacts, "timeline.html"))
    assert os.path.exists(screenshot) and os.path.getsize(screenshot) > 0, \
        "no screenshot: " + log[-500:]


def test_timeline_as_the_browser_lays_it_out(tool, work, timeline):
    native_only(tool, "the browser")
    with open(timeline[1], encoding="ascii") as f:
        page = f.read()
    probe = os.path.join(work, "probe.html")
    with open(probe, "w", encoding="ascii") as f:
        f.write(page.replace("</body>", PROBE + "</body>"))
    dom, _ = browser(work, "--dump-dom", "file://" + probe)
    match = re.search(r'<pre id="probe">(.*?)</pre>', dom, re.S)
    assert match and match.group(1), "the probe did not run: " + dom[:300]
    lanes = json.loads(html.unescape(match.group(1)))
    assert [(l["camera"], l["sub"]) for l in lanes] == [(e["camera"], e["sub"]) for e in LANES], \
        lanes
    for lane, want in zip(lanes, LANES):
        name = "camera %s sub %s" % (lane["camera"], lane["sub"])
        bars = [[b["start"], b["end"], b["clips"]] for b in lane["bars"]]
        assert bars == want["bars"], (name, bars)
        assert [r["time"] for r in lane["removed"]] == want["removed"], (name, lane["removed"])
        left, right, top, bottom = lane["lane"]
        previous_right = left
        for bar in lane["bars"]:
            b_left, b_right, b_top, b_bottom = bar["box"]
            # Inside its lane, visibly wide, and a gap visibly empty before it.
            assert left - 0.5 <= b_left and b_right <= right + 0.5, (name, bar)
            assert top <= b_top and b_bottom <= bottom, (name, bar)
            assert b_right - b_left >= 1, (name, bar)
            assert b_left >= previous_right, (name, bar)
            previous_right = b_right
            assert bar["title"].startswith("Camera %s" % lane["camera"]), bar["title"]
            assert "\\Event" in bar["title"] or "/Event" in bar["title"] or \
                "QzDST" in bar["title"], bar["title"]
        for a, b in zip(lane["bars"], lane["bars"][1:]):
            assert b["box"][0] - a["box"][1] >= 2, (name, "gap not visible", a, b)
        # A removed clip is marked inside the gap it left.
        for mark in lane["removed"]:
            centre = (mark["box"][0] + mark["box"][1]) / 2
            assert any(a["box"][1] - 1 <= centre <= b["box"][0] + 1
                       for a, b in zip(lane["bars"], lane["bars"][1:])), (name, mark)


# --- Progress: on a terminal a count and a rate, redrawn in place; with
# standard error a file, nothing.


def test_timeline_progress_on_a_terminal(tool, work, timeline):
    native_only(tool, "the terminal")
    shown = run_on_a_terminal(tool, "'%s' timeline --db-dir '%s' --output '%s'" % (
        tool.path, timeline[0], os.path.join(work, "p.svg")))
    assert re.search(rb"\rtorvane timeline: [0-9]* clips", shown) and b"clips/s" in shown, shown


def test_record_interrupted_on_a_terminal_ends_its_line(tool, work):
    # So that the shell's prompt starts on a line of its own; the run still
    # ends as interrupted.
    native_only(tool, "the terminal")
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(tool.path, [tool.path, "record", "--db-dir", folder(work, "interrupted"),
                              "--camera", "1", "--count", "1000000", "--every", "1", "--start",
                              "20240301000000000"], tool.env)
    seen = b""
    deadline = time.monotonic() + 60
    while b"clips/s" not in seen and time.monotonic() < deadline:
        if select.select([fd], [], [], 1)[0]:
            try:
                seen += os.read(fd, 4096)
            except OSError:  # the child ended, and the terminal with it
                break
    assert b"clips/s" in seen, "no progress line: %r" % seen
    os.kill(pid, signal.SIGINT)
    while True:
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        seen += data
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, status
    # The last line drawn, then its end (a newline, which the terminal writes
    # as CR LF).
    assert seen.endswith(b" clips/s\r\n"), "the line is left unfinished: %r" % seen[-80:]


def test_no_timeline_progress_into_a_file(tool, work, timeline):
    got = tool.run("timeline", "--db-dir", timeline[0], "--output", os.path.join(work, "p.svg"))
    assert got.rc == 0 and got.err == "", got


@pytest.mark.parametrize("words", [
    "timeline",
    "timeline --output x.png",
    "timeline --output x.svg --camera 0",
    "timeline --output x.svg --camera 1,,2",
    "timeline --output x.svg --from 2024-03-01T12:00Z",
    "timeline --output x.svg --from 2024-03-02 --to 2024-03-01",
    "timeline --output x.svg --max-clip 0",
    "watch --format json",
    "watch --interval 0",
    "watch --time local",
    "watch --camera 65",
    "list --at 2024-03-01T12:00",
    "list -c 1 --at 2024-03-01T12:00 --from 2024-03-01",
    "list -c 1 --at 2024-13-01",
    "list -c 1 --time local",
    "list -c 1 --max-clip -1",
])
def test_refused_arguments(tool, work, words):
    assert_refused(tool.run(*words.split(), cwd=work))
