#!/usr/bin/env bash
# Tests of the tool's commands of time as a user runs them: the time queries
# of `list` and its concat list stitched by ffmpeg, `watch` following
# a live `torvane record`, `timeline` rendered in a real browser (headless
# Chromium: a screenshot kept as an artefact, and the bars and gaps of each
# lane read back from the page's DOM), and the progress line, which appears
# on a terminal and nowhere else.
#
#   time_tool_test.sh TORVANE ARTEFACT_DIR [WINE WINEPREFIX]
#
# With WINE, TORVANE is torvane.exe and runs under Wine in WINEPREFIX; the
# browser, the terminal and the closed-pipe checks run natively only.
set -u

tool=$1
artefacts=$2
# shellcheck source=tests/tool/lib/tool_runner.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/tool_runner.sh" "${3:-}" "${4:-}" time-test
mkdir -p "$artefacts"

watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 60 s until FILE holds at least N lines.
wait_for_lines() {
  local file=$1 want=$2 tries=0 lines=0
  while [ $tries -lt 600 ]; do
    [ -f "$file" ] && lines=$(wc -l < "$file")
    [ "$lines" -ge "$want" ] && return
    sleep 0.1
    tries=$((tries + 1))
  done
}

# Warm-up: under Wine the first run may set the prefix up.
run --version

# --- watch against a live recorder: one step at a time, one clip appended
# a step and, from the second on, the oldest clip of the run removed every
# second step, each step reported before the next.
live=$work/live
mkdir -p "$live"
"${runner[@]}" "$tool" watch --db-dir "$live" --camera 1 --format csv \
  --interval 0.2 > "$work/watch.out" 2> "$work/watch.err" < /dev/null &
watcher=$!
# Its header line: the first load is done.
wait_for_lines "$work/watch.out" 1
steps=8
expected_lines=1
mkfifo "$work/steps"
"${runner[@]}" "$tool" record --db-dir "$live" --camera 1 --start 20240301120000000 --every 1 \
  --clips avi --remove-every 2 --steps < "$work/steps" > "$work/record.out" 2> "$work/record.err" &
recorder=$!
exec 3> "$work/steps"
for step in $(seq 1 $steps); do
  echo 1 >&3
  # One line for the clip appended, one more on every second step for the
  # clip removed.
  expected_lines=$((expected_lines + 1 + (step % 2 == 0 ? 1 : 0)))
  wait_for_lines "$work/watch.out" "$expected_lines"
done
exec 3>&-
wait $recorder
record_rc=$?
sleep 0.5
kill -INT $watcher
for _ in $(seq 1 100); do kill -0 $watcher 2> /dev/null || break; sleep 0.1; done
if kill -0 $watcher 2> /dev/null; then
  fail "watch did not end on SIGINT"
  kill -KILL $watcher
fi
wait $watcher
watch_rc=$?
watcher=
if [ "$record_rc" = 0 ] && [ "$watch_rc" = 0 ] && [ ! -s "$work/watch.err" ]; then
  pass
else
  fail "watch and record: status $watch_rc and $record_rc; $(cat "$work/watch.err" "$work/record.err")"
fi
# The recorder never waited for the lock long enough to say so.
if [ ! -s "$work/record.err" ]; then pass; else fail "the recorder waited: $(cat "$work/record.err")"; fi
python3 - "$work/watch.out" $steps <<'EOF' && pass || fail "watch reports every clip appended and removed once"
import csv, sys
lines = list(csv.DictReader(open(sys.argv[1], encoding="latin-1", newline="")))
steps = int(sys.argv[2])
stamps = ["2024030112%04d000" % (second // 60 * 100 + second % 60) for second in range(steps)]
appeared = [l["name"] for l in lines if l["event"] == "appeared"]
removed = [l["name"] for l in lines if l["event"] == "removed"]
assert sorted(appeared) == stamps, appeared
# --remove-every 2: the oldest clips of the run, one every second step.
assert removed == stamps[:steps // 2], removed
assert all(l["event"] in ("appeared", "removed") for l in lines), lines
assert all(l["camera"] == "1" and l["sub"] == "0" for l in lines)
# Each removed clip: first appeared, then removed, once each.
for stamp in removed:
    events = [l["event"] for l in lines if l["name"] == stamp]
    assert events == ["appeared", "removed"], (stamp, events)
EOF

# A watch started on a database that has clips lists them first as present;
# its output closed, it ends with status 0.
if [ $windows = 0 ]; then
  timeout 20 "$tool" watch --db-dir "$live" --camera 1 --format jsonl 2> "$work/head.err" |
    head -1 > "$work/head.out"
  statuses=("${PIPESTATUS[@]}")
  if [ "${statuses[0]}" = 0 ] && [ ! -s "$work/head.err" ] &&
     [[ "$(cat "$work/head.out")" == '{"event":"present","camera":1,"sub":0,"name":"2024030112000'* ]]; then
    pass
  else
    fail "watch | head: status ${statuses[*]}; $(cat "$work/head.out" "$work/head.err")"
  fi
  "$tool" watch --db-dir "$live" > /dev/null 2> "$work/term.err" &
  pid=$!
  sleep 0.5
  kill -TERM $pid
  wait $pid
  term_rc=$?
  if [ $term_rc = 0 ] && [ ! -s "$work/term.err" ]; then pass; else fail "watch on SIGTERM: $term_rc"; fi
fi

# --- Time queries of list over a recording with a gap: clips every minute
# from 12:00 to 12:04, none from 12:05 to 12:10, clips from 12:10 to 12:12
# whose last file gives it one second.
q=$work/queries
mkdir -p "$q"
run record --db-dir "$q" --camera 1 --count 5 --start 20240301120000000 --clips avi
run record --db-dir "$q" --camera 1 --count 3 --start 20240301121000000 --clips avi
# T, then the clip name expected, "-" for none (exit status 1).
at_cases=(
  "2024-03-01T12:00:00|20240301120000000"
  "2024-03-01T12:01:00|20240301120100000"
  "20240301120100000|20240301120100000"
  "2024-03-01 12:00:59.999|20240301120000000"
  "20240301120317250|20240301120300000"
  "2024-03-01T12:04:59.999|20240301120400000"
  "2024-03-01T12:05|-"
  "2024-03-01 12:07:00|-"
  "2024-03-01T12:12:00.500|20240301121200000"
  "2024-03-01T12:12:01|-"
  "2024-03-01T11:59:59.999|-"
)
for case in "${at_cases[@]}"; do
  time=${case%%|*}
  want=${case#*|}
  run list --db-dir "$q" -c 1 --at "$time" -f csv
  got=$(printf '%s\n' "$out" | tail -n +2 | cut -d, -f1)
  if [ "$want" = - ]; then
    if [ "$rc" = 1 ] && [ -z "$out" ] && [ "$(printf '%s' "$err" | grep -c '')" = 1 ] &&
       [[ "$err" == *"no clip of camera 1 covers"* ]]; then
      pass
    else
      fail "list --at $time: $rc $out $err"
    fi
  elif [ "$rc" = 0 ] && [ "$got" = "$want" ] && [ -z "$err" ]; then
    pass
  else
    fail "list --at $time: $rc, $got, expected $want; $err"
  fi
done
# FROM|TO|the clip names expected.
interval_cases=(
  # --from inside a clip that started earlier: that clip first.
  "2024-03-01T12:01:30|2024-03-01T12:03|20240301120100000 20240301120200000"
  "20240301120100000|20240301120300001|20240301120100000 20240301120200000 20240301120300000"
  "2024-03-01T12:04:30|2024-03-01T12:10:30|20240301120400000 20240301121000000"
  "2024-03-01T12:05|2024-03-01T12:09:59.999|"
  "2024-03-01T11:00|2024-03-01T12:00|"
  "2024-03-01T12:12:01|2024-03-01T13:00|"
)
for case in "${interval_cases[@]}"; do
  IFS='|' read -r from to want <<< "$case"
  run list --db-dir "$q" -c 1 --from "$from" --to "$to" -f json
  got=$(python3 -c 'import json, sys; print(" ".join(r["name"] for r in json.load(open(sys.argv[1]))))' \
    "$work/stdout")
  if [ "$rc" = 0 ] && [ "$got" = "$want" ] && [ -z "$err" ]; then
    pass
  else
    fail "list --from $from --to $to: $rc, $got, expected $want; $err"
  fi
done
# The spans, and ISO times as strings that JSON keeps as they are.
run list --db-dir "$q" -c 1 --from 2024-03-01T12:04:30 --to 2024-03-01T12:12:30 --time iso -f json
python3 - "$work/stdout" <<'END' && pass || fail "list --time iso with the spans"
import json, sys
rows = json.load(open(sys.argv[1]))
assert [(r["name"], r["span_start"], r["span_end"]) for r in rows] == [
    ("2024-03-01T12:04:00.000", "2024-03-01T12:04:00.000", "2024-03-01T12:05:00.000"),
    ("2024-03-01T12:10:00.000", "2024-03-01T12:10:00.000", "2024-03-01T12:11:00.000"),
    ("2024-03-01T12:11:00.000", "2024-03-01T12:11:00.000", "2024-03-01T12:12:00.000"),
    ("2024-03-01T12:12:00.000", "2024-03-01T12:12:00.000", "2024-03-01T12:12:01.000")], rows
assert rows[3]["end"] == "2024-03-01T12:12:01.000" and rows[0]["kind"] == 1
END
run list --db-dir "$q" -c 1 --from 2024-03-01T12:00:30 --to 2024-03-01T12:01:30 --max-clip 20 -f csv
if [ "$rc" = 0 ] && [ "$(printf '%s\n' "$out" | tail -n +2 | cut -d, -f1,7,8 | tr -d '\r' | tr '\n' ' ')" = \
  "20240301120100000,20240301120100000,20240301120120000 " ]; then
  pass
else
  fail "list --max-clip: $out $err"
fi
run list --db-dir "$q" --time iso -f csv
want_line='1,8,2024-03-01T12:00:00.000,2024-03-01T12:12:00.000,2024-03-01T12:12:00.000,2024-03-01T12:12:01.000'
if [ "$rc" = 0 ] && [ "$(printf '%s\n' "$out" | tail -1 | tr -d '\r')" = "$want_line" ]; then
  pass
else
  fail "list --time iso of every camera: $out $err"
fi
run list --db-dir "$q" -c 1 --format ffconcat --from 2024-03-01T12:00
if [ "$rc" = 2 ] && [[ "$err" == *"needs --from and --to"* ]]; then pass; else fail "ffconcat without --to: $rc $err"; fi

# --- An interval as one video: the concat list of list, played by ffmpeg
# over clip files that are real ten-second videos of ten frames a second
# (every frame a key frame), lasts as long as the clips cover the interval.
if [ $windows = 0 ]; then
  command -v ffmpeg > /dev/null || fail "ffmpeg is needed (Debian's ffmpeg)"
  v=$work/video
  mkdir -p "$v/Cam1"
  ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=10 -c:v mjpeg "$v/model.avi"
  run record --db-dir "$v" --camera 1 --count 4 --start 20240301120000000 --every 10
  run record --db-dir "$v" --camera 1 --count 2 --start 20240301120100000 --every 10
  for stamp in 20240301120000000 20240301120010000 20240301120020000 20240301120030000 \
    20240301120100000 20240301120110000; do
    cp "$v/model.avi" "$v/Cam1/Event$stamp.avi"
  done
  # FROM|TO|the milliseconds of the interval that clips cover.
  video_cases=(
    # From inside the first clip to inside the third.
    "2024-03-01T12:00:05.500|2024-03-01T12:00:27.300|21800"
    # Across the gap: its 20 s are not in the video.
    "2024-03-01T12:00:35|2024-03-01T12:01:05|10000"
    # Both ends inside one clip.
    "20240301120102000|20240301120105500|3500"
  )
  number=0
  for case in "${video_cases[@]}"; do
    IFS='|' read -r from to covered <<< "$case"
    number=$((number + 1))
    run list --db-dir "$v" -c 1 --from "$from" --to "$to" --format ffconcat
    cp "$work/stdout" "$work/list$number.txt"
    ffmpeg -v error -y -f concat -safe 0 -i "$work/list$number.txt" -c copy "$work/out$number.avi" \
      > "$work/ffmpeg.log" 2>&1
    duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 \
      "$work/out$number.avi" 2> /dev/null)
    # Within a frame.
    if [ "$rc" = 0 ] && python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) * 1000 - int(sys.argv[2])) > 100)' \
      "${duration:-0}" "$covered"; then
      pass
    else
      fail "list --format ffconcat $from to $to: $rc, ${duration:-no video}, expected $covered ms; $(cat "$work/list$number.txt" "$work/ffmpeg.log") $err"
    fi
  done
  # A recording moved under a folder with a quote in its name, found with
  # --map: the list names its files as the format quotes them.
  moved="$work/it's here"
  mkdir -p "$moved"
  mv "$v/Cam1" "$moved/Cam1"
  run list --db-dir "$v" -c 1 --from 2024-03-01T12:00:05 --to 2024-03-01T12:00:06 --format ffconcat \
    --map "$(printf '%s' "$v/Cam1" | tr / '\\')=$moved/Cam1"
  quoted=${moved//\'/\'\\\'\'}
  if [ "$rc" = 0 ] && [[ "$out" == *"file '$quoted/Cam1/Event20240301120000000.avi'"* ]] &&
     ffmpeg -v error -y -f concat -safe 0 -i "$work/stdout" -c copy "$work/moved.avi" > /dev/null 2>&1; then
    pass
  else
    fail "list --format ffconcat of a path with a quote: $rc $out $err"
  fi
fi

# --- timeline of a fixture recording: camera 1 with a gap of half an hour,
# its sub-index 1 whose clips have forty text samples (so the last clip ends
# as it starts), camera 3 with a removed clip.
rec=$work/rec
mkdir -p "$rec"
run record --db-dir "$rec" --camera 1 --count 30 --start 20240301080000000 --every 60 --clips avi
run record --db-dir "$rec" --camera 1 --count 20 --start 20240301090000000 --every 60 --clips avi
run record --db-dir "$rec" --camera 1 --sub 1 --count 40 --start 20240301083000000 --every 30 \
  --clips avi --text-samples 40
run record --db-dir "$rec" --camera 3 --count 40 --start 20240301081500000 --every 120 --clips avi
run record --db-dir "$rec" --camera 3 --remove 20240301083500000
cp -r "$rec" "$work/rec-before"
run timeline --db-dir "$rec" --output "$work/timeline.html"
if [ "$rc" = 0 ] && [[ "$out" == *"timeline.html: 3 lanes, 129 clips, 2024-03-01T08:00:00.000 to 2024-03-01T09:33:01.000" ]] &&
   [ -z "$err" ]; then
  pass
else
  fail "timeline: $rc $out $err"
fi
# The summary counts the clips of the window drawn: camera 1's from 09:00 to
# 09:09, camera 3's from 08:59 (which runs into the window) to 09:09.
run timeline --db-dir "$rec" --from 2024-03-01T09:00 --to 2024-03-01T09:10 \
  --output "$work/window.svg"
if [ "$rc" = 0 ] && [[ "$out" == *"window.svg: 3 lanes, 16 clips, 2024-03-01T09:00:00.000 to 2024-03-01T09:10:00.000" ]] &&
   [ -z "$err" ]; then
  pass
else
  fail "timeline of a window: $rc $out $err"
fi
run timeline --db-dir "$rec" --camera 3,1 --output "$work/timeline.svg"
expect_svg="$rc"
if diff -r "$rec" "$work/rec-before" > /dev/null; then pass; else fail "timeline changed the recording"; fi

# What every lane must show: bars as [start, end, clips], removed clips.
cat > "$work/expected.json" <<'EOF'
[{"camera": "1", "sub": "0", "removed": [],
  "bars": [["2024-03-01T08:00:00.000", "2024-03-01T08:30:00.000", "30"],
           ["2024-03-01T09:00:00.000", "2024-03-01T09:19:01.000", "20"]]},
 {"camera": "1", "sub": "1", "removed": [],
  "bars": [["2024-03-01T08:30:00.000", "2024-03-01T08:49:30.000", "39"]]},
 {"camera": "3", "sub": "0", "removed": ["2024-03-01T08:35:00.000"],
  "bars": [["2024-03-01T08:15:00.000", "2024-03-01T08:35:00.000", "10"],
           ["2024-03-01T08:37:00.000", "2024-03-01T09:33:01.000", "29"]]}]
EOF
# The SVG is well-formed XML, self-contained, with the same lanes and bars.
python3 - "$work/timeline.svg" "$work/expected.json" "$expect_svg" <<'EOF' && pass || fail "timeline SVG"
import json, sys, xml.etree.ElementTree as ET
assert sys.argv[3] == "0", "timeline --output .svg failed"
text = open(sys.argv[1], encoding="ascii").read()
assert "http" not in text.replace('xmlns="http://www.w3.org/2000/svg"', ""), "fetches something"
ns = {"s": "http://www.w3.org/2000/svg"}
root = ET.fromstring(text)
expected = json.load(open(sys.argv[2]))
# --camera 3,1: the lanes in the order asked.
expected = [e for e in expected if e["camera"] == "3"] + [e for e in expected if e["camera"] == "1"]
lanes = root.findall(".//s:g[@class='lane']", ns)
got = [{"camera": g.get("data-camera"), "sub": g.get("data-sub"),
        "removed": [p.get("data-time") for p in g.findall("s:path[@class='removed']", ns)],
        "bars": [[r.get("data-start"), r.get("data-end"), r.get("data-clips")]
                 for r in g.findall("s:rect[@class='bar']", ns)]} for g in lanes]
assert got == expected, got
assert not root.findall(".//s:title", ns), "hover titles belong to the HTML page"
EOF

if [ $windows = 0 ]; then
  command -v chromium > /dev/null || { fail "chromium is needed (Debian's chromium)"; }
  # A copy of the page with a probe that writes what the browser laid out
  # into the DOM: each lane's bars with their boxes, its removed marks and
  # the box of its background.
  python3 - "$work/timeline.html" "$work/probe.html" <<'EOF'
import sys
page = open(sys.argv[1], encoding="ascii").read()
probe = """<pre id="probe"></pre><script>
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
open(sys.argv[2], "w", encoding="ascii").write(page.replace("</body>", probe + "</body>"))
EOF
  browser=(chromium --headless --disable-gpu --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --window-size=1240,420)
  [ "$(id -u)" = 0 ] && browser+=(--no-sandbox)
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 "${browser[@]}" --user-data-dir="$profile" --dump-dom "file://$work/probe.html" \
    > "$work/dom.html" 2> "$work/browser.log"
  profile=$(mktemp -d "$work/profile.XXXXXX")
  rm -f "$artefacts/timeline.png"
  timeout 120 "${browser[@]}" --user-data-dir="$profile" \
    --screenshot="$artefacts/timeline.png" "file://$work/timeline.html" >> "$work/browser.log" 2>&1
  cp "$work/timeline.html" "$artefacts/timeline.html"
  if [ -s "$artefacts/timeline.png" ]; then pass; else fail "no screenshot: $(tail -5 "$work/browser.log")"; fi
  python3 - "$work/dom.html" "$work/expected.json" <<'EOF' && pass || fail "timeline as the browser lays it out"
import html, json, re, sys
dom = open(sys.argv[1], encoding="utf-8").read()
match = re.search(r'<pre id="probe">(.*?)</pre>', dom, re.S)
assert match and match.group(1), "the probe did not run: " + dom[:300]
lanes = json.loads(html.unescape(match.group(1)))
expected = json.load(open(sys.argv[2]))
assert [(l["camera"], l["sub"]) for l in lanes] == [(e["camera"], e["sub"]) for e in expected], lanes
for lane, want in zip(lanes, expected):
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
        assert "\\Event" in bar["title"] or "/Event" in bar["title"] or "QzDST" in bar["title"], bar["title"]
    for a, b in zip(lane["bars"], lane["bars"][1:]):
        assert b["box"][0] - a["box"][1] >= 2, (name, "gap not visible", a, b)
    # A removed clip is marked inside the gap it left.
    for mark in lane["removed"]:
        centre = (mark["box"][0] + mark["box"][1]) / 2
        assert any(a["box"][1] - 1 <= centre <= b["box"][0] + 1
                   for a, b in zip(lane["bars"], lane["bars"][1:])), (name, mark)
EOF

  # --- Progress: on a terminal a count and a rate, redrawn in place; with
  # standard error a file, nothing.
  command -v script > /dev/null || fail "script (util-linux) is needed"
  TERM=dumb script -qec "'$tool' timeline --db-dir '$rec' --output '$work/p.svg'" /dev/null \
    > "$work/pty.out" 2>&1
  if grep -aq $'\rtorvane timeline: [0-9]* clips' "$work/pty.out" &&
     grep -aq 'clips/s' "$work/pty.out"; then
    pass
  else
    fail "no progress on a terminal: $(cat -v "$work/pty.out")"
  fi

  # Interrupted on a terminal, record ends its progress line, so that the
  # shell's prompt starts on a line of its own, and still ends as
  # interrupted.
  mkdir "$work/interrupted"
  python3 - "$tool" "$work/interrupted" <<'EOF' && pass || fail "record interrupted on a terminal"
import os, pty, select, signal, sys, time
tool, folder = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.execv(tool, [tool, "record", "--db-dir", folder, "--camera", "1", "--count", "1000000",
                    "--every", "1", "--start", "20240301000000000"])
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
assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, status
# The last line drawn, then its end (a newline, which the terminal writes
# as CR LF).
assert seen.endswith(b" clips/s\r\n"), "the line is left unfinished: %r" % seen[-80:]
EOF
fi
run timeline --db-dir "$rec" --output "$work/p.svg"
if [ "$rc" = 0 ] && [ -z "$err" ]; then pass; else fail "progress written to a file: $err"; fi

# --- Refused arguments: one line on standard error, exit status 2.
for args in "timeline" "timeline --output x.png" "timeline --output x.svg --camera 0" \
  "timeline --output x.svg --camera 1,,2" "timeline --output x.svg --from 2024-03-01T12:00Z" \
  "timeline --output x.svg --from 2024-03-02 --to 2024-03-01" "timeline --output x.svg --max-clip 0" \
  "watch --format json" "watch --interval 0" "watch --time local" "watch --camera 65" \
  "list --at 2024-03-01T12:00" "list -c 1 --at 2024-03-01T12:00 --from 2024-03-01" \
  "list -c 1 --at 2024-13-01" "list -c 1 --time local" "list -c 1 --max-clip -1"; do
  # shellcheck disable=SC2086
  run $args
  if [ "$rc" = 2 ] && [ "$(printf '%s' "$err" | grep -c '')" = 1 ] && [ -z "$out" ]; then
    pass
  else
    fail "torvane $args: $rc $out $err"
  fi
done

echo "$passed passed, $failed failed"
[ $failed = 0 ]
