#!/usr/bin/env bash
# Tests of the torvane tool as a user runs it: arguments and messages,
# record then list round trips (removed clips, partial records, pruned
# clips), damaged and empty databases, and the exec protocol against the
# answers kept in data/every_call.expected.
#
#   tool_test.sh TORVANE DATA_DIR [WINE WINEPREFIX]
#
# With WINE, TORVANE is torvane.exe and runs under Wine in WINEPREFIX, the
# prefix of the build's other tests.
set -u

tool=$1
data=$2
prefix=${4:-}
# shellcheck source=tests/tool/lib/tool_runner.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/tool_runner.sh" "${3:-}" "$prefix" tool-test
trap 'rm -rf "$work"' EXIT

# Runs the tool with standard input from a file.
run_input() {
  local input=$1
  shift
  "${runner[@]}" "$tool" "$@" > "$work/stdout" 2> "$work/stderr" < "$input"
  rc=$?
  out=$(cat "$work/stdout")
  err=$(cat "$work/stderr")
}

# Runs the tool with the size of every file it writes limited to $1 KiB, as
# on a full disk: with SIGXFSZ ignored, a write past the limit fails.
# Standard error goes through a pipe, which the limit does not reach;
# standard output is dropped.
run_full_disk() {
  local kib=$1
  shift
  (trap '' XFSZ; ulimit -f "$kib"; exec "${runner[@]}" "$tool" "$@" 2>&1 > /dev/null < /dev/null) |
    cat > "$work/stderr"
  rc=${PIPESTATUS[0]}
  out=""
  err=$(cat "$work/stderr")
}

# The folder as the tool writes it into records: Windows form, and under
# Wine on drive Z:, the root of the Linux file system.
win_form() {
  local form=${1//\//\\}
  if [ $windows = 1 ]; then form="Z:$form"; fi
  printf '%s' "$form"
}

# The row that record --check wrote to $work/stdout, as "FILE: VERDICT, R
# records, L live: DETAIL" (FILE without its folder). The table's cells are
# told apart by two blanks or more, which none of the tests' holds.
check_line() {
  python3 - "$work/stdout" <<'EOF'
import re, sys
lines = open(sys.argv[1], encoding="latin-1").read().splitlines()
if len(lines) != 2:
    sys.exit("not a table of one row: %r" % lines)
row = dict(zip(lines[0].split(), re.split(r"  +", lines[1].strip())))
print("%s: %s, %s records, %s live: %s" % (re.split(r"[\\/]", row["file"])[-1], row["verdict"],
                                           row["records"], row["live"], row["detail"]))
EOF
}

expect_rc() {
  local name=$1 want=$2
  if [ "$rc" = "$want" ]; then pass; else fail "$name: exit status $rc, expected $want; stderr: $err"; fi
}

# A refused command: exit status, one line on standard error that names the
# tool, nothing on standard output, no sign of a crash.
expect_refused() {
  local name=$1 want=$2
  local lines
  lines=$(printf '%s' "$err" | grep -c '')
  if [ "$rc" != "$want" ]; then
    fail "$name: exit status $rc, expected $want"
  elif [ "$lines" != 1 ] || [[ "$err" != torvane* ]]; then
    fail "$name: expected one message line, got: $err"
  elif [ -n "$out" ]; then
    fail "$name: wrote to standard output: $out"
  else
    pass
  fi
}

# Warm-up: under Wine the first run creates the prefix and may talk about it.
run --version
run --version
if [ "$rc" = 0 ] && [ "$out" = "torvane 0.1.0" ]; then pass; else fail "--version: $rc $out"; fi

# --- Help, version and wrong arguments.
for command in "" list exec record; do
  run $command --help
  if [ "$rc" = 0 ] && [[ "$out" == usage:\ torvane* ]] && [ -z "$err" ]; then
    pass
  else
    fail "'$command --help': $rc $out $err"
  fi
done
run list --version
if [ "$rc" = 0 ] && [ "$out" = "torvane 0.1.0" ]; then pass; else fail "list --version"; fi
run
if [ "$rc" = 2 ] && [ -z "$out" ]; then pass; else fail "no command: $rc"; fi

db=$work/db
mkdir -p "$db" "$work/empty"
missing=$work/no-such-folder
refused_usage=(
  "bogus"
  "list --camera 0"
  "list --camera 65"
  "list --camera x"
  "list --camera"
  "list --sub 100"
  "list --sub -1"
  "list --format xml"
  "list --mode 70000"
  "list --bogus"
  "list --refresh=1"
  "list stray"
  "list --db-dir $missing"
  "list --db-dir $db/Cam1.db"
  "exec --db-dir $missing"
  "exec $missing/script.txt"
  "exec one two"
  "record"
  "record --db-dir $db"
  "record --camera 1"
  "record --db-dir $missing --camera 1"
  "record --db-dir $db --camera 0"
  "record --db-dir $db --camera 1 --start 2024"
  "record --db-dir $db --camera 1 --start 20241301000000000"
  "record --db-dir $db --camera 1 --start 20230229000000000"
  "record --db-dir $db --camera 1 --every -1"
  "record --db-dir $db --camera 1 --every 1.2345"
  "record --db-dir $db --camera 1 --status 0"
  "record --db-dir $db --camera 1 --status 256"
  "record --db-dir $db --camera 1 --count -1"
  "record --db-dir $db --camera 1 --file-type 256"
  "record --db-dir $db --camera 1 --clips mp4"
  "record --db-dir $db --camera 1 --text-samples -1"
  "record --db-dir $db --camera 1 --partial --partial-bytes 352"
  "record --db-dir $db --camera 1 --partial-bytes 10"
  "record --db-dir $db --camera 1 --remove 123"
  "record --db-dir $db --camera 1 --remove 20240301120000000 --count 2"
  "record --db-dir $db --camera 1 --remove-every 0"
  "record --db-dir $db --camera 1 --remove 20240301120000000 --remove-every 2"
  "record --db-dir $db --camera 1 --check --count 2"
  "record --db-dir $db --camera 1 --check --steps"
  "record --db-dir $db --camera 1 --check --remove 20240301120000000"
)
for args in "${refused_usage[@]}"; do
  # shellcheck disable=SC2086
  run $args
  expect_refused "torvane $args" 2
done
if [ $windows = 1 ]; then
  run exec --db-dir "$db" "$work/none"
  expect_refused "exec --db-dir without on Windows" 2
fi
if [ -z "$(ls -A "$db")" ]; then pass; else fail "refused commands left files: $(ls "$db")"; fi

# --- record, then list: every clip written comes back.
run record --db-dir "$db" --camera 1 --count 5 --start 20240301120000250 --clips avi --text-samples 1
expect_rc "record camera 1" 0
run record --db-dir "$db" --camera 1 --sub 1 --count 3 --start 20240301120000123 --every 0.027 \
  --clips avi --text-samples 40
expect_rc "record camera 1 sub-index 1" 0
dir1=$(win_form "$db/Cam1")

run list --db-dir "$db" --camera 1 --format json
expect_rc "list camera 1" 0
python3 - "$dir1" "$work/stdout" <<'EOF' && pass || fail "list camera 1 lists every clip written"
import json, sys
folder, path = sys.argv[1], sys.argv[2]
rows = json.load(open(path, encoding="latin-1"))
stamps = ["2024030112%02d00250" % m for m in range(5)]
assert [r["name"] for r in rows] == stamps, rows
assert all(r["kind"] == 1 for r in rows)
assert [r["offset"] for r in rows] == [32 + 352 * i for i in range(5)]
assert [r["path"] for r in rows] == [folder + "\\Event" + s + ".avi" for s in stamps]
assert all(r["start"] == r["end"] == r["name"] for r in rows[:-1])
# The last clip's times come from its file: the name's time, and one second
# on for a text stream of one sample.
assert rows[-1]["start"] == "20240301120400000" and rows[-1]["end"] == "20240301120401000", rows[-1]
EOF

run list --db-dir "$db" --camera 1 --sub 1 --format json
python3 - "$dir1" "$work/stdout" <<'EOF' && pass || fail "list camera 1 sub-index 1"
import json, sys
folder, path = sys.argv[1], sys.argv[2]
rows = json.load(open(path, encoding="latin-1"))
stamps = ["20240301120000123", "20240301120000150", "20240301120000177"]
assert [r["name"] for r in rows] == stamps, rows
assert [r["offset"] for r in rows] == [32 + 352 * i for i in (5, 6, 7)]
assert [r["path"] for r in rows] == [folder + "\\QzDST" + s + ".avi" for s in stamps]
# Forty text samples: start and end are both the name's time.
assert rows[-1]["start"] == rows[-1]["end"] == "20240301120000000", rows[-1]
EOF

run list --db-dir "$db" --camera 1 --sub 1 --refresh --format json
python3 - "$dir1" "$work/stdout" <<'EOF' && pass || fail "list --refresh camera 1 sub-index 1"
import json, sys
folder, path = sys.argv[1], sys.argv[2]
rows = json.load(open(path, encoding="latin-1"))
# Stamps cut to tenths of a second: 123, 150 and 177 all become 100, one entry.
assert [r["name"] for r in rows] == ["20240301120000100"], rows
assert rows[0]["offset"] == 32 + 352 * 6
assert rows[0]["path"] == folder + "\\QzDST20240301120000123.avi"
EOF

run list --db-dir "$db" --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "list of all cameras"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert rows == [{"camera": 1, "clips": 5, "first": "20240301120000250",
                 "last": "20240301120400250", "last_start": "20240301120400000",
                 "last_end": "20240301120401000"}], rows
EOF

# The same clips as a table and as CSV.
run list --db-dir "$db" --camera 1
if [ "$rc" = 0 ] && [ "$(printf '%s\n' "$out" | wc -l)" = 6 ] &&
   [[ "$(printf '%s\n' "$out" | head -1)" == "name "*"kind"*"start"*"end"*"offset"*"path" ]]; then
  pass
else
  fail "list table: $out"
fi
run list --db-dir "$db" --camera 1 --format csv
python3 - "$work/stdout" "$dir1" <<'EOF' && pass || fail "list CSV"
import csv, io, sys
raw = open(sys.argv[1], "rb").read()
assert raw.count(b"\r\n") == 6 and raw.count(b"\n") == 6, raw[:200]
rows = list(csv.reader(io.StringIO(raw.decode("latin-1"), newline="")))
assert rows[0] == ["name", "kind", "start", "end", "offset", "path"], rows[0]
assert len(rows) == 6 and rows[1][4] == "32" and rows[1][5].startswith(sys.argv[2]), rows
EOF
run list --db-dir "$db"
if [ "$rc" = 0 ] && [[ "$(printf '%s\n' "$out" | head -1)" == "camera  clips  first"* ]] &&
   [ "$(printf '%s\n' "$out" | wc -l)" = 2 ]; then
  pass
else
  fail "list table of all cameras: $out"
fi

# list and exec write nothing into a consistent database.
sum_before=$(cksum < "$db/Cam1.db")
printf 'LoadDB 0 0 1\nLoadDBNoReLoad 0 1 1\nReLoadDB 0 0 0\nLoadDB 0 0 1\nGetDBArray 0 0\n' > "$work/calls.txt"
run exec --db-dir "$db" "$work/calls.txt"
expect_rc "exec on camera 1" 0
run list --db-dir "$db" --refresh
if [ "$(cksum < "$db/Cam1.db")" = "$sum_before" ]; then pass; else fail "list or exec changed Cam1.db"; fi
if [ $windows = 1 ] && [ -e "$prefix/drive_c/windows/VokMulti.INI" ]; then
  fail "--db-dir left VokMulti.INI in the Windows directory"
fi

# A camera without a database is a failure of its own, with one message.
run list --db-dir "$db" --camera 9
expect_refused "list a camera without a database" 1
run list --db-dir "$work/empty" --format json
if [ "$rc" = 0 ] && [ "$out" = "[]" ]; then pass; else fail "list of an empty folder: $rc $out"; fi

# --- --remove: the clip is no longer listed and LiveCount is one lower.
run record --db-dir "$db" --camera 1 --remove 20240301120200250
expect_rc "remove" 0
run list --db-dir "$db" --camera 1 --format json
python3 - "$work/stdout" "$db/Cam1.db" <<'EOF' && pass || fail "a removed clip is not listed"
import json, struct, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [r["name"][8:12] for r in rows] == ["1200", "1201", "1203", "1204"], rows
data = open(sys.argv[2], "rb").read()
count, live = struct.unpack_from("<ii", data, 0)
assert (count, live) == (8, 7), (count, live)
assert data[32 + 352 * 2] == 0 and data[32 + 352 * 3] == 1
EOF
run record --db-dir "$db" --camera 1 --remove 20240301120200250
expect_refused "remove a clip twice" 1
run record --db-dir "$db" --camera 1 --sub 1 --remove 20240301120000250
expect_refused "remove a clip of another sub-index" 1

# --- --partial: listed by the full load, never by a refresh, overwritten by
# the next append.
run record --db-dir "$db" --camera 2 --count 2 --start 20240302080000000 --every 30 \
  --clips avi --text-samples 1 --partial
expect_rc "record with a partial record" 0
python3 - "$db/Cam2.db" <<'EOF' && pass || fail "partial record bytes"
import os, struct, sys
data = open(sys.argv[1], "rb").read()
assert len(data) == 32 + 2 * 352 + 300, len(data)
assert struct.unpack_from("<ii", data, 0) == (2, 2)
assert data[32 + 2 * 352 + 1:32 + 2 * 352 + 18] == b"20240302080100000"
EOF
dir2=$(win_form "$db/Cam2")
run list --db-dir "$db" --camera 2 --format json
python3 - "$work/stdout" "$dir2" <<'EOF' && pass || fail "the full load lists a partial record"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [r["name"] for r in rows] == ["20240302080000000", "20240302080030000",
                                     "20240302080100000"], rows
assert rows[2]["offset"] == 32 + 2 * 352
assert rows[2]["path"] == sys.argv[2] + "\\Event20240302080100000.avi"
EOF
run list --db-dir "$db" --camera 2 --refresh --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "a refresh never lists a partial record"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [r["name"] for r in rows] == ["20240302080000000", "20240302080030000"], rows
assert [r["offset"] for r in rows] == [32 + 352, 32 + 2 * 352]
EOF
run record --db-dir "$db" --camera 2 --count 1
expect_rc "append after a partial record" 0
python3 - "$db/Cam2.db" <<'EOF' && pass || fail "an append overwrites a partial record"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert len(data) == 32 + 3 * 352 and struct.unpack_from("<ii", data, 0) == (3, 3)
# Without --start the clip follows the header's LatestStamp by --every.
assert data[32 + 2 * 352 + 1:32 + 2 * 352 + 18] == b"20240302080130000"
EOF

# A partial record cut before its SubIndex byte reads as sub-index 0.
run record --db-dir "$db" --camera 3 --sub 1 --count 1 --start 20240303000000000 --partial \
  --partial-bytes 200
run list --db-dir "$db" --camera 3 --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "a cut partial record counts as sub-index 0"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [(r["name"], r["offset"]) for r in rows] == [("20240303000100000", 32 + 352)], rows
assert rows[0]["path"].endswith("\\Event20240303000100000.avi")
EOF
run list --db-dir "$db" --camera 3 --sub 1 --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "camera 3 sub-index 1"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [r["name"] for r in rows] == ["20240303000000000"], rows
EOF

# --- A refresh drops the leading clips whose files are gone.
run record --db-dir "$db" --camera 4 --count 4 --start 20240304000000000 --every 600 \
  --clips avi --text-samples 40
rm "$db/Cam4/Event20240304000000000.avi" "$db/Cam4/Event20240304001000000.avi"
run list --db-dir "$db" --camera 4 --refresh --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "a refresh prunes clips whose files are gone"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [r["name"] for r in rows] == ["20240304002000000", "20240304003000000"], rows
EOF
run list --db-dir "$db" --camera 4 --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "the full load keeps clips whose files are gone"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert len(rows) == 4, rows
EOF

# --- Audio and backup databases, under their own names and locks.
run record --db-dir "$db" --camera 1 --audio --count 2 --start 20240301120000000 --clips avi
expect_rc "record audio" 0
run record --db-dir "$db" --camera 1 --audio --sub 3 --count 1 --start 20240301120000000
run record --db-dir "$db" --camera 5 --backup --count 2 --start 20240305000000000 --clips avi
if [ -f "$db/Aud1.db" ] && [ -f "$db/Aud1.dst03" ] && [ -f "$db/Backup5.db" ] &&
   [ -f "$db/Aud1/Event20240301120000000.wav" ] && [ -f "$db/Backup5/Event20240305000000000.avi" ]; then
  pass
else
  fail "audio and backup files: $(ls "$db" "$db/Aud1" 2>&1)"
fi
printf 'LoadDB 0 0 0\nLoadDB 0 3 0\nLoadDB 0 4 0\nGetDBArray 4 0\nSeLogMode 0\nLoadDB 4 0 1\nGetDBArray 4 0\n' \
  > "$work/audio.txt"
run exec --db-dir "$db" "$work/audio.txt"
python3 - "$work/stdout" <<'EOF' && pass || fail "audio and backup databases through exec"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="latin-1")]
assert [l["result"] for l in lines] == [True, True, False, False, None, True, True], lines
assert lines[6]["tables"]["name"] == ["20240305000000000", "20240305000100000"], lines[6]
EOF
run list --db-dir "$db" --mode 0 --camera 5 --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "list --mode 0 reads the backup database"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert len(rows) == 2, rows
EOF

# list --audio lists the audio databases through the library, as video is
# listed; check --audio diagnoses every audio file of a channel.
run list --db-dir "$db" --audio --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "list --audio of every channel"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert rows == [{"camera": 1, "clips": 2, "first": "20240301120000000",
                 "last": "20240301120100000", "last_start": "20240301120100000",
                 "last_end": "20240301120100000"}], rows
EOF
run list --db-dir "$db" --audio -c 1 -s 3 -f json
python3 - "$work/stdout" "$(win_form "$db/Aud1")" <<'EOF' && pass || fail "list --audio of a sub-index"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [(r["name"], r["path"]) for r in rows] == [
    ("20240301120000000", sys.argv[2] + "\\QzDST20240301120000000.wav")], rows
EOF
run list --db-dir "$db" --audio --camera 2
expect_refused "list --audio of a channel without a database" 1
run check --db-dir "$db" --audio -f json
python3 - "$work/stdout" <<'EOF' && pass || fail "check --audio"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [(r["file"].endswith(name), r["verdict"], r["live"])
        for r, name in zip(rows, ["Aud1.db", "Aud1.dst03"])] == [
    (True, "consistent", 2), (True, "consistent", 1)], rows
EOF
if [ "$rc" = 0 ]; then pass; else fail "check --audio: exit status $rc"; fi

# --- Short options, and the nearest name for a slip.
run list --db-dir "$db" -rq -c1 -s 1 -f csv
if [ "$rc" = 0 ] && [ "$(printf '%s\n' "$out" | wc -l)" = 2 ]; then pass; else fail "short options: $rc $out"; fi
for slip in "list --camra 1:--camera" "list -camera 1:--camera" "check --formt json:--format" \
            "lst:list" "chek:check" "exec --read-onyl:--read-only"; do
  # shellcheck disable=SC2086
  run ${slip%%:*}
  if [ "$rc" = 2 ] && [[ "$err" == *"(did you mean ${slip##*:}?)"* ]]; then
    pass
  else
    fail "'${slip%%:*}' suggests ${slip##*:}: $rc $err"
  fi
done
run list --bogus-option
if [ "$rc" = 2 ] && [[ "$err" != *"did you mean"* ]]; then pass; else fail "no suggestion for a word far from any: $err"; fi

# --- Empty and damaged databases: a clear answer, no crash.
d0=$work/zero
mkdir -p "$d0"
: > "$d0/Cam1.db"
run list --db-dir "$d0" --format json
python3 - "$work/stdout" "$d0/Cam1.db" <<'EOF' && pass || fail "a database of 0 bytes"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert rows == [{"camera": 1, "clips": 0, "first": "", "last": "", "last_start": "",
                 "last_end": ""}], rows
# The library gave it its header: all zero but Written 1 and DataOffset 32.
assert open(sys.argv[2], "rb").read() == bytes(26) + b"\x01\x00\x20\x00\x00\x00"
EOF
run list --db-dir "$d0" --camera 1
if [ "$rc" = 0 ] && [ "$out" = "name  kind  start  end  offset  path" ]; then pass; else fail "empty table: $out"; fi

dd=$work/damaged
mkdir -p "$dd"
python3 - "$dd" <<'EOF'
import os, struct, sys
folder = sys.argv[1]
def record(stamp, directory=b"C:\\Rec", status=1, sub=0):
    r = bytearray(352)
    r[0] = status
    r[1:18] = stamp
    r[19:19 + len(directory)] = directory
    r[281] = sub
    return bytes(r)
def header(count, live, offset=32, stamp=bytes(18), written=1):
    return struct.pack("<ii", count, live) + stamp + bytes([written, 0]) + struct.pack("<I", offset)
two = record(b"20240306000000000") + record(b"20240306000100000")
files = {
    "Cam1.db": header(-1, 99) + two,             # counts out of range
    "Cam2.db": header(2, 2, 0xFFFFFFF0) + two,   # DataOffset beyond the file
    "Cam3.db": b"\x07" * 10,                     # shorter than a header
    "Cam4.db": header(9, 9) + two + b"\x01" * 100,  # too few records, a partial one
    "Cam5.db": header(2, 2, 16) + two,           # DataOffset inside the header
}
for name, data in files.items():
    open(os.path.join(folder, name), "wb").write(data)
EOF
cp -r "$dd" "$work/damaged-copy"
run list --db-dir "$dd" --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "list of damaged databases"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [r["camera"] for r in rows] == [1, 2, 3, 4, 5], rows
# Counts out of range: the library repairs the header and reads both clips.
assert rows[0]["clips"] == 2 and rows[0]["first"] == "20240306000000000", rows[0]
# DataOffset beyond the file: no clips.
assert rows[1]["clips"] == 0, rows[1]
EOF
# Each one says why on standard error, in one line naming the file, and
# exits 1 (camera 1's clips all lie in C:\Rec, which is not there).
for camera in 1 2 3 4 5; do
  run list --db-dir "$dd" --camera $camera --refresh
  if [ "$rc" = 1 ] && [ "$(printf '%s\n' "$err" | grep -c "Cam$camera.db: ")" = 1 ] &&
       [ "$(printf '%s\n' "$err" | wc -l)" = 1 ]; then
    pass
  else
    fail "list --refresh of damaged camera $camera: $rc, $err"
  fi
  cp "$work/damaged-copy/Cam$camera.db" "$work/before.db"
  run record --db-dir "$work/damaged-copy" --camera $camera --count 1
  case $camera in
    1|2|3|4) expect_refused "record into damaged camera $camera" 1
       if cmp -s "$work/before.db" "$work/damaged-copy/Cam$camera.db"; then pass; else fail "record changed damaged Cam$camera.db"; fi ;;
    5) expect_rc "record into a database whose DataOffset is 16" 1 ;;
  esac
done

# --- exec: the answers to a script of every call kind.
g=$work/golden
mkdir -p "$g"
run record --db-dir "$g" --camera 1 --count 3 --start 20240301120000250 --clips avi --text-samples 1
run record --db-dir "$g" --camera 1 --sub 1 --count 2 --start 20240301120000123 --every 0.027 \
  --clips avi --text-samples 40
: > "$g/Cam2.db"
run record --db-dir "$g" --camera 3 --count 2 --start 20240302080000000 --every 30 --clips avi \
  --text-samples 1 --partial
run record --db-dir "$g" --camera 1 --audio --count 2 --start 20240301120000000 --clips avi
run record --db-dir "$g" --camera 7 --count 4 --start 20240303000000000 --every 600 --clips avi \
  --text-samples 1
run record --db-dir "$g" --camera 7 --remove 20240303002000000
rm "$g/Cam7/Event20240303000000000.avi" "$g/Cam7/Event20240303001000000.avi"
run record --db-dir "$g" --camera 8 --backup --count 1 --start 20231231235959500 --clips avi \
  --text-samples 1
python3 - "$g" <<'EOF'
import os, struct, sys
folder = sys.argv[1]
def record(stamp, directory, status=1, sub=0):
    r = bytearray(352)
    r[0] = status
    r[1:18] = stamp
    r[19:19 + len(directory)] = directory
    r[281] = sub
    return bytes(r)
def header(count, live):
    return struct.pack("<ii", count, live) + bytes(18) + b"\x01\x00" + struct.pack("<I", 32)
# Text of every byte class: high bytes, control characters, a quote and a
# trailing backslash in the folder.
odd = b'C:\\Rec\\caf\xe9\x01\x7f\x80\xff"q\\'
cam5 = [record(b"20240305101010101", odd, status=2), record(b"20240305101011000", odd, status=0),
        record(b"20240305101012000", odd, sub=2)]
open(os.path.join(folder, "Cam5.db"), "wb").write(header(3, 2) + b"".join(cam5))
cam6 = [record(b"20240306000000000", b"C:\\Rec6"), record(b"20240306000100000", b"C:\\Rec6")]
open(os.path.join(folder, "Cam6.db"), "wb").write(header(-1, 99) + b"".join(cam6))
EOF
run exec --db-dir "$g" "$data/every_call.txt"
expect_rc "exec of every call kind" 2
python3 - "$work/stdout" "$data/every_call.expected" "$(win_form "$g")" <<'EOF' && pass || fail "exec answers"
import json, sys
got_path, expected_path, folder = sys.argv[1:]
got = open(got_path, "rb").read()
assert got.endswith(b"\n") and b"\r" not in got, "line ends"
lines = got.decode("ascii").split("\n")[:-1]
for line in lines:
    json.loads(line)  # every line is valid JSON
# The folder of the records, as JSON writes it, stands as <DB> in the
# expected answers.
folder_json = json.dumps(folder)[1:-1]
lines = [line.replace(folder_json, "<DB>") for line in lines]
expected = open(expected_path, encoding="ascii").read().split("\n")[:-1]
ok = True
for i in range(max(len(lines), len(expected))):
    a = lines[i] if i < len(lines) else "(none)"
    b = expected[i] if i < len(expected) else "(none)"
    if a != b:
        ok = False
        print("answer %d:\n  got      %s\n  expected %s" % (i + 1, a, b))
# Strings come back byte for byte.
for line in open(got_path, encoding="ascii"):
    answer = json.loads(line)
    if answer.get("args") == [4, 0] and answer.get("tables"):
        path = answer["tables"]["path"][0].encode("latin-1")
        assert path == b'C:\\Rec\\caf\xe9\x01\x7f\x80\xff"q\\Event20240305101010101.avi', path
sys.exit(0 if ok else 1)
EOF

# CSV keeps such text whole: the quote doubled inside a quoted field.
run list --db-dir "$g" --camera 5 --format csv
python3 - "$work/stdout" <<'EOF' && pass || fail "list CSV of text with quotes and high bytes"
import csv, io, sys
raw = open(sys.argv[1], "rb").read()
rows = list(csv.reader(io.StringIO(raw.decode("latin-1"), newline="")))
assert len(rows) == 2 and rows[1][1] == "2", rows
assert rows[1][5].encode("latin-1") == b'C:\\Rec\\caf\xe9\x01\x7f\x80\xff"q\\Event20240305101010101.avi', rows
assert b'""q' in raw
EOF

# Standard input, and a line end of CR LF.
printf 'SetDBArray\r\n# a comment\r\n\r\nCreateDBArray\r\n' > "$work/crlf.txt"
run_input "$work/crlf.txt" exec -
if [ "$rc" = 0 ] && [ "$out" = $'{"call":"SetDBArray","args":[],"result":false}\n{"call":"CreateDBArray","args":[],"result":true}' ]; then
  pass
else
  fail "exec from standard input: $rc $out"
fi

# --- --steps and --remove-every: one answer a step, the oldest clips of the
# run removed as it goes; --check agrees with the counts and finds a damaged
# header.
st=$work/steps
mkdir -p "$st"
printf '2\n\n3\n0\n' > "$work/steps.txt"
run_input "$work/steps.txt" record --db-dir "$st" --camera 7 --start 20240307000000000 --every 1 \
  --remove-every 2 --steps
want=$'appended 2 removed 1\nappended 3 removed 1\nappended 6 removed 3\nappended 6 removed 3'
want+=$'\nCam7.db: 6 clips appended (20240307000000000 to 20240307000005000), 3 removed'
if [ "$rc" = 0 ] && [ "$out" = "$want" ]; then pass; else fail "record --steps: $rc $out $err"; fi
run list --db-dir "$st" --camera 7 --format json
python3 - "$work/stdout" <<'EOF' && pass || fail "--remove-every removes the oldest clips"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [r["name"] for r in rows] == ["20240307000003000", "20240307000004000",
                                      "20240307000005000"], rows
EOF
run record --db-dir "$st" --camera 7 --check
if [ "$rc" = 0 ] && [ "$(check_line)" = "Cam7.db: consistent, 6 records, 3 live: consistent" ]; then
  pass
else
  fail "record --check: $rc $out $err"
fi
printf '1\n1\n' > "$work/steps.txt"
run_input "$work/steps.txt" record --db-dir "$st" --camera 7 --every 1 --steps --count 1
want=$'appended 1 removed 0\nCam7.db: 1 clip appended (20240307000006000 to 20240307000006000)'
if [ "$rc" = 0 ] && [ "$out" = "$want" ]; then pass; else fail "record --steps ends at --count: $rc $out"; fi
printf 'x\n' > "$work/steps.txt"
run_input "$work/steps.txt" record --db-dir "$st" --camera 7 --steps
expect_refused "a step that is not a number" 2
python3 - "$st/Cam7.db" <<'EOF'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
struct.pack_into("<i", data, 4, 9)
open(path, "wb").write(data)
EOF
run record --db-dir "$st" --camera 7 --check
want="Cam7.db: counts-damaged, 7 records, 4 live: LiveCount does not fit the records:"
want+=" LiveCount 9, 4 records live"
if [ "$rc" = 1 ] && [ "$(check_line)" = "$want" ]; then
  pass
else
  fail "record --check of a damaged header: $rc $out $err"
fi
run record --db-dir "$st" --camera 8 --check
expect_refused "record --check without a database" 1

# --- A full disk, natively: the file size limit stands for it. A clip whose
# record cannot be written whole is not appended: the database is cut back to
# its length before the clip, the clip file goes, the clips before it stay,
# and the next run goes on from them.
if [ $windows = 0 ]; then
  fd=$work/full
  mkdir -p "$fd"
  run record --db-dir "$fd" --camera 1 --count 20 --start 20240308000000000 --clips avi \
    --text-samples 1
  # 8 KiB hold the header and 23 records; the write of the 24th stops at the
  # limit, part way through the record.
  run_full_disk 8 record --db-dir "$fd" --camera 1 --count 5 --clips avi --text-samples 1
  if [ "$rc" = 1 ] && [ "$(printf '%s' "$err" | grep -c '')" = 1 ] &&
     [[ "$err" == "torvane record: cannot write $fd/Cam1.db: File too large (3 of 5 clips appended)" ]]; then
    pass
  else
    fail "record on a full disk: $rc $err"
  fi
  python3 - "$fd" <<'EOF' && pass || fail "a failed append leaves no part of its clip"
import os, struct, sys
folder = sys.argv[1]
data = open(os.path.join(folder, "Cam1.db"), "rb").read()
assert len(data) == 32 + 23 * 352, len(data)
assert struct.unpack_from("<ii", data, 0) == (23, 23)
assert data[8:26] == b"20240308002200000\0", data[8:26]
clips = sorted(os.listdir(os.path.join(folder, "Cam1")))
assert clips == ["Event2024030800%02d00000.avi" % m for m in range(23)], clips
EOF
  run record --db-dir "$fd" --camera 1 --check
  if [ "$rc" = 0 ] && [ "$(check_line)" = "Cam1.db: consistent, 23 records, 23 live: consistent" ]; then
    pass
  else
    fail "record --check after a full disk: $rc $out $err"
  fi
  run list --db-dir "$fd" --camera 1 --format json
  python3 - "$work/stdout" <<'EOF' && pass || fail "the full load after a full disk"
import json, sys
rows = json.load(open(sys.argv[1], encoding="latin-1"))
assert [r["name"] for r in rows] == ["2024030800%02d00000" % m for m in range(23)], rows
EOF
  run record --db-dir "$fd" --camera 1 --count 1 --clips avi --text-samples 1
  if [ "$rc" = 0 ] && [ "$out" = "Cam1.db: 1 clip appended (20240308002300000 to 20240308002300000)" ]; then
    pass
  else
    fail "record after a full disk: $rc $out $err"
  fi

  # The first clip of a new database: no database file is left, nor a clip
  # file when its own write is the one that fails.
  run_full_disk 0 record --db-dir "$fd" --camera 2 --count 1 --start 20240308000000000
  expect_refused "record into a new database on a full disk" 1
  run_full_disk 0 record --db-dir "$fd" --camera 3 --count 1 --start 20240308000000000 --clips avi
  expect_refused "record a clip file on a full disk" 1
  if [ ! -e "$fd/Cam2.db" ] && [ ! -e "$fd/Cam3.db" ] && [ -z "$(ls -A "$fd/Cam3")" ]; then
    pass
  else
    fail "a failed first append left files: $(ls -R "$fd")"
  fi
fi

# --- After a killed run (a record written, its header not): --check finds
# the header behind, the next run brings it up to date and its clips
# follow the newest record, so no clip file is written over.
kr=$work/killed
mkdir -p "$kr"
run record --db-dir "$kr" --camera 4 --count 2 --start 20240309000000000 --clips avi
python3 - "$kr" <<'EOF'
import os, sys
folder = sys.argv[1]
path = os.path.join(folder, "Cam4.db")
data = open(path, "rb").read()
record = bytearray(data[32 + 352:32 + 2 * 352])
record[1:18] = b"20240309000200000"
open(path, "ab").write(bytes(record))
open(os.path.join(folder, "Cam4", "Event20240309000200000.avi"), "wb").write(b"kept")
EOF
run record --db-dir "$kr" --camera 4 --check
want="Cam4.db: header-behind, 3 records, 3 live: header behind its file: RecordCount 2,"
want+=" 3 whole records (the library repairs the header at its next load)"
if [ "$rc" = 1 ] && [ "$(check_line)" = "$want" ]; then pass; else fail "record --check after a kill: $rc $out $err"; fi
run record --db-dir "$kr" --camera 4 --count 1 --clips avi
if [ "$rc" = 0 ] && [ "$out" = "Cam4.db: 1 clip appended (20240309000300000 to 20240309000300000)" ]; then
  pass
else
  fail "record after a kill: $rc $out $err"
fi
python3 - "$kr" <<'EOF' && pass || fail "the run after a kill"
import os, struct, sys
folder = sys.argv[1]
data = open(os.path.join(folder, "Cam4.db"), "rb").read()
assert len(data) == 32 + 4 * 352 and struct.unpack_from("<ii", data, 0) == (4, 4)
assert data[8:26] == b"20240309000300000\0", data[8:26]
assert open(os.path.join(folder, "Cam4", "Event20240309000200000.avi"), "rb").read() == b"kept"
EOF
run record --db-dir "$kr" --camera 4 --check
if [ "$rc" = 0 ] && [ "$(check_line)" = "Cam4.db: consistent, 4 records, 4 live: consistent" ]; then
  pass
else
  fail "record --check after the run that followed a kill: $rc $out $err"
fi

# --- Progress of the appends: on a terminal a count and a rate, erased
# before the summary line; with standard error a file, nothing.
pr=$work/progress
mkdir -p "$pr"
if [ $windows = 0 ]; then
  command -v script > /dev/null || fail "script (util-linux) is needed"
  TERM=dumb script -qec "'$tool' record --db-dir '$pr' --camera 1 --count 2000 --every 1" /dev/null \
    > "$work/pty.out" 2>&1
  if grep -aq $'\rtorvane record: [0-9]* clips, [0-9]* clips/s' "$work/pty.out" &&
     grep -aq $'\r *\rCam1.db: 2000 clips appended' "$work/pty.out"; then
    pass
  else
    fail "no progress of record on a terminal: $(cat -v "$work/pty.out" | tail -c 300)"
  fi
fi
run record --db-dir "$pr" --camera 2 --count 200 --every 1
if [ "$rc" = 0 ] && [ -z "$err" ]; then pass; else fail "record's progress written to a file: $err"; fi

echo "$passed passed, $failed failed"
[ $failed = 0 ]
