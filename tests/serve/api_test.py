"""The API of torvane serve against recordings made by `torvane record`:
what it answers equals what `torvane list` gives and what the files hold;
clips appended and removed arrive on the event stream; an exported
interval lasts what the clips cover; hostile requests get their 4xx and
read nothing outside the tables."""

import datetime
import json
import os
import shutil
import signal
import socket
import subprocess
import time

import pytest

from conftest import WAIT

def iso(stamp):
    return "%s-%s-%sT%s:%s:%s.%s" % (stamp[0:4], stamp[4:6], stamp[6:8], stamp[8:10],
                                       stamp[10:12], stamp[12:14], stamp[14:17])


def listed(recording, camera, start, end, sub=0):
    return json.loads(recording.list(camera, "--from", start, "--to", end, "--format", "json",
                                     "--time", "iso", sub=sub))


def listed_length(start, end):
    """Milliseconds from one ISO time of the answers to another."""
    parse = lambda t: datetime.datetime.strptime(t, "%Y-%m-%dT%H:%M:%S.%f")
    return round((parse(end) - parse(start)).total_seconds() * 1000)


def merged_spans(rows, start, end):
    """The spans of `list --from --to` cut to the interval, touching ones
    joined: what coverage answers when every gap is longer than a bucket."""
    bars = []
    for row in rows:
        a, b = max(row["span_start"], start), min(row["span_end"], end)
        if b <= a:
            continue
        if bars and bars[-1][1] == a:
            bars[-1][1] = b
        else:
            bars.append([a, b])
    return bars


@pytest.fixture
def gapped(recording):
    """Camera 1: a 20 s gap, a removed clip, a second sub-index; camera 2."""
    recording.record(1, 12, "20240301120000000", 10)
    recording.record(1, 12, "20240301120220000", 10)
    recording.remove(1, "20240301120300000")
    recording.record(1, 5, "20240301120000000", 30, sub=1)
    recording.record(2, 4, "20240301110000000", 60)
    return recording


def test_cameras_and_their_slots(gapped, serve):
    server = serve(gapped.folder)
    answer = server.json("/api/recording")
    lanes = {(c["camera"], l["sub"]): l for c in answer["cameras"] for l in c["lanes"]}
    assert sorted(lanes) == [(1, 0), (1, 1), (2, 0)]
    assert lanes[(1, 0)]["clips"] == 23 and lanes[(1, 0)]["removed"] == 1
    assert lanes[(1, 0)]["first"] == "2024-03-01T12:00:00.000"
    # The last clip's end as the load probed it: a second after its start.
    assert lanes[(1, 0)]["last"] == "2024-03-01T12:04:11.000"
    assert lanes[(2, 0)]["first"] == "2024-03-01T11:00:00.000"


@pytest.mark.parametrize("camera,sub,start,end", [
    (1, 0, "2024-03-01T11:59:00.000", "2024-03-01T12:10:00.000"),   # the whole lane
    (1, 0, "2024-03-01T12:01:45.000", "2024-03-01T12:02:35.000"),   # across the gap
    (1, 0, "2024-03-01T12:02:55.000", "2024-03-01T12:03:25.000"),   # the removed clip
    (1, 0, "2024-03-01T12:00:03.250", "2024-03-01T12:00:03.750"),   # inside one clip
    (1, 1, "2024-03-01T12:00:00.000", "2024-03-01T12:05:00.000"),
    (2, 0, "2024-03-01T10:00:00.000", "2024-03-01T13:00:00.000"),
])
def test_coverage_equals_the_spans_list_gives(gapped, serve, camera, sub, start, end):
    server = serve(gapped.folder)
    rows = listed(gapped, camera, start, end, sub)
    answer = server.json("/api/coverage?camera=%d&sub=%d&from=%s&to=%s&buckets=4000"
                         % (camera, sub, start, end))
    bars = [[s["start"], s["end"]] for s in answer["stretches"]]
    assert bars == merged_spans(rows, start, end)
    # Buckets finer than every gap: each stretch is covered throughout.
    for stretch in answer["stretches"]:
        length = listed_length(stretch["start"], stretch["end"])
        assert stretch["covered"] == length, stretch


def test_coverage_joins_gaps_shorter_than_a_bucket(gapped, serve):
    server = serve(gapped.folder)
    # Ten buckets over five minutes: 30 s each, longer than the 20 s gap.
    answer = server.json("/api/coverage?camera=1&from=2024-03-01T12:00&to=2024-03-01T12:05"
                         "&buckets=10")
    assert answer["bucket"] == 30000
    assert len(answer["stretches"]) <= 10
    whole = answer["stretches"][0]
    assert (whole["start"], whole["end"]) == ("2024-03-01T12:00:00.000",
                                              "2024-03-01T12:04:11.000")
    # The gap and the removed clip's span are inside it, not covered.
    assert whole["covered"] == 251000 - 20000 - 10000
    assert answer["removed"] == [{"at": "2024-03-01T12:03:00.000", "count": 1}]


def test_clips_and_files_equal_the_tables(gapped, serve):
    server = serve(gapped.folder)
    start, end = "2024-03-01T12:00:05.000", "2024-03-01T12:03:35.000"
    rows = listed(gapped, 1, start, end)
    native = {r["name"]: r["path"] for r in json.loads(
        gapped.list(1, "--format", "json", "--time", "iso", "--paths", "native"))}
    got, offset = [], 0
    while True:
        page = server.json("/api/clips?camera=1&from=%s&to=%s&offset=%d&limit=7"
                           % (start, end, offset))
        assert page["total"] == len(rows)
        got += page["clips"]
        offset += 7
        if offset >= page["total"]:
            break
    fields = ["kind", "start", "end", "offset", "path", "span_start", "span_end"]
    assert [{f: c[f] for f in fields} for c in got] == [{f: r[f] for f in fields} for r in rows]
    for clip in got:
        assert iso(clip["name"]) == clip["start"]
        assert clip["host_path"] == native[clip["start"]] and clip["exists"]
        status, headers, body = server.get(clip["file"])
        assert status == 200, (clip, body)
        with open(clip["host_path"], "rb") as file:
            assert body == file.read()
        assert headers["Accept-Ranges"] == "bytes"


RANGES = [
    # Range header, the slice of the file, or None for 416.
    ("bytes=0-0", slice(0, 1)),
    ("bytes=10-19", slice(10, 20)),
    ("bytes=-5", slice(-5, None)),
    ("bytes=100-", slice(100, None)),
    ("bytes=0-99999999999", slice(0, None)),
    ("bytes=-99999999999", slice(0, None)),
    ("bytes=99999999-", None),
    ("bytes=5-3", None),
    ("bytes=-0", None),
    ("bytes=0-1,3-4", None),
    ("bytes=-1-2", None),
    ("bytes=99999999999999999999999-", None),
    ("bytes=--5", None),
    ("items=0-5", None),
]


def test_ranges_of_a_clip_file_are_exact(gapped, serve):
    server = serve(gapped.folder)
    path = os.path.join(gapped.folder, "Cam1", "Event20240301120010000.avi")
    with open(path, "rb") as file:
        whole = file.read()
    link = "/api/file?camera=1&name=20240301120010000"
    for header, part in RANGES:
        status, headers, body = server.get(link, {"Range": header})
        if part is None:
            assert status == 416, (header, status, body)
            assert "error" in json.loads(body), header
            continue
        wanted = whole[part]
        first = len(whole) - len(wanted) if part.start is None or part.start < 0 else part.start
        assert status == 206, (header, status)
        assert body == wanted, header
        assert headers["Content-Range"] == "bytes %d-%d/%d" % (
            first, first + len(wanted) - 1, len(whole)), header


class EventReader:
    """The event stream, read a line at a time with a bound."""

    def __init__(self, server):
        self.socket = socket.create_connection(("127.0.0.1", server.port), timeout=WAIT)
        self.socket.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n"
                            % server.port)
        self.buffer = b""

    def read_until(self, found, what):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            value = found(self.buffer)
            if value:
                return value
            self.socket.settimeout(max(0.1, deadline - time.monotonic()))
            chunk = self.socket.recv(65536)
            assert chunk, "the event stream ended"
            self.buffer += chunk
        raise AssertionError("not on the event stream within %d s: %s" % (WAIT, what))

    def wait_for(self, event, name):
        def clip_event(buffer):
            for line in buffer.split(b"\n"):
                if line.startswith(b"data: {"):
                    data = json.loads(line[6:].decode("latin-1"))
                    if data.get("event") == event and data.get("name") == name:
                        return data
            return None
        return self.read_until(clip_event, "%s %s" % (event, name))

    def close(self):
        self.socket.close()


def test_clips_appearing_and_going_arrive_on_the_event_stream(gapped, serve):
    server = serve(gapped.folder)
    events = EventReader(server)
    try:
        # The hello event: the stream is open before the clip is written.
        events.read_until(lambda buffer: b"event: hello" in buffer, "the hello event")
        gapped.record(1, 1, "20240301120500000", 10)
        appeared = events.wait_for("appeared", "20240301120500000")
        assert (appeared["camera"], appeared["sub"], appeared["start"]) == (
            1, 0, "2024-03-01T12:05:00.000")
        assert appeared["path"].endswith("Event20240301120500000.avi")
        gapped.remove(1, "20240301120010000")
        events.wait_for("removed", "20240301120010000")
    finally:
        events.close()
    # And the answers follow: the removed clip is no longer listed.
    names = [c["name"] for c in server.json("/api/clips?camera=1&limit=1000")["clips"]]
    assert "20240301120010000" not in names and "20240301120500000" in names


# FROM, TO, the milliseconds the clips cover of the interval.
EXPORTS = [
    ("2024-03-01T12:00:05.500", "2024-03-01T12:00:27.300", 21800),
    ("2024-03-01T12:00:35", "2024-03-01T12:01:05", 10000),  # across the 20 s gap
    ("20240301120102000", "20240301120105500", 3500),
]


@pytest.fixture
def videos(recording, work):
    """Clip files that are real ten-second videos (every frame a key frame)."""
    assert shutil.which("ffmpeg") and shutil.which("ffprobe"), "ffmpeg is needed"
    recording.record(1, 4, "20240301120000000", 10)
    recording.record(1, 2, "20240301120100000", 10)
    model = os.path.join(work, "model.avi")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=64x48:rate=10:duration=10", "-c:v", "mjpeg", model],
                   check=True, timeout=WAIT, stdin=subprocess.DEVNULL)
    for name in os.listdir(os.path.join(recording.folder, "Cam1")):
        shutil.copy(model, os.path.join(recording.folder, "Cam1", name))
    return recording


def played_ms(path):
    """How long the video plays, from its packets (a stream written as it
    is made carries no duration in its header)."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "packet=pts_time,duration_time", "-of", "csv=p=0", path],
                         capture_output=True, check=True, timeout=WAIT).stdout.decode()
    packets = [[float(x) for x in line.split(",")[:2]] for line in out.split()]
    return (packets[-1][0] + packets[-1][1] - packets[0][0]) * 1000


@pytest.mark.parametrize("start,end,covered", EXPORTS)
def test_an_exported_interval_lasts_what_the_clips_cover(videos, serve, work, start, end,
                                                         covered):
    server = serve(videos.folder)
    query = "/api/export?camera=1&from=%s&to=%s" % (start, end)
    status, _, listing = server.get(query + "&format=ffconcat")
    assert status == 200
    assert listing.decode("latin-1") == videos.list(1, "--from", start, "--to", end, "--format",
                                                    "ffconcat")
    status, headers, body = server.get(query + "&format=mkv")
    assert status == 200, body[:200]
    assert headers.get("Transfer-Encoding") == "chunked"
    out = os.path.join(work, "out.mkv")
    with open(out, "wb") as file:
        file.write(body)
    assert abs(played_ms(out) - covered) <= 100


def test_stops_on_sigint_and_sigterm(gapped, serve):
    for sig in (signal.SIGINT, signal.SIGTERM):
        server = serve(gapped.folder)
        server.json("/api/recording")
        assert server.stop(sig) == 0, server.errors()
