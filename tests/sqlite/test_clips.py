"""torvane_clips against `torvane list`: every slot, full and refresh,
ranges, spans, the push-downs of the plan and the order of the rows."""

import os

import pytest

from conftest import SLOTS, connect, listed, new_folder, query, record


def iso(stamp):
    """The ISO form of a 17-digit stamp."""
    return "%s-%s-%sT%s:%s:%s.%s" % (stamp[0:4], stamp[4:6], stamp[6:8], stamp[8:10],
                                    stamp[10:12], stamp[12:14], stamp[14:17])


def as_listed(rows):
    """SQL rows in the columns and forms of `list --format csv`."""
    return [{"name": row["name"], "kind": str(row["kind"]), "start": row["start"],
             "end": row["end"], "offset": str(row["offset"]), "path": row["path"]}
            for row in rows]


def iso_listed(rows):
    return [dict(row, start=iso(row["start"]), end=iso(row["end"])) for row in rows]


@pytest.mark.parametrize("refresh", [False, True])
def test_every_slot_equals_list(recording, refresh):
    connection = connect()
    every = query(connection, "SELECT * FROM torvane_clips(?, 1, ?)", recording, int(refresh))
    assert {(row["camera"], row["sub"], bool(row["audio"])) for row in every} == set(SLOTS)
    for camera, sub, audio in SLOTS:
        expected = iso_listed(listed(recording, camera, sub, audio, refresh))
        assert expected, (camera, sub, audio)
        rows = [row for row in every
                if (row["camera"], row["sub"], bool(row["audio"])) == (camera, sub, audio)]
        assert as_listed(rows) == expected, (camera, sub, audio)
        pushed = query(connection,
                       "SELECT * FROM torvane_clips(?, 1, ?) WHERE camera = ? AND sub = ? "
                       "AND audio = ?", recording, int(refresh), camera, sub, int(audio))
        assert pushed == rows, (camera, sub, audio)


def test_host_paths_and_arguments(recording):
    rows = query(connect(), "SELECT path, host_path, db_dir, mode, refresh FROM "
                 "torvane_clips(?) WHERE camera = 1 AND sub = 0", recording)
    assert rows[0]["host_path"] == recording + rows[0]["path"].replace("\\", "/")[
        len(recording):]
    assert {(row["db_dir"], row["mode"], row["refresh"]) for row in rows} == {(recording, 1, 0)}


# Intervals of `list --from --to` and the same question in SQL over spans.
INTERVALS = [
    (1, "2024-03-01T12:05:30", "2024-03-01T12:09"),
    (1, "2024-03-01T11:00", "2024-03-01T12:00:00.001"),
    (2, "2024-03-01T11:58", "2024-03-01T12:16"),  # across the gap
    (2, "2024-03-01T12:05", "2024-03-01T12:10"),  # inside the gap: nothing
    (4, "2024-03-01T05:00", "2024-03-01T09:30"),
    (5, "2024-03-01T11:02", "2024-03-01T12:03"),  # the clock went back
    (1, "2024-03-01T12:29", "2024-03-01T13:00"),  # the last clip, as probed
]


def full_iso(time):
    """An ISO time of the tests written out to the millisecond."""
    return time + "2024-01-01T00:00:00.000"[len(time):]


@pytest.mark.parametrize("camera,start,end", INTERVALS)
def test_interval_equals_list_from_to(recording, camera, start, end):
    expected = listed(recording, camera, extra=["--from", start, "--to", end, "--time", "iso"])
    rows = query(connect(),
                 "SELECT name, kind, start, \"end\", \"offset\", path, span_start, span_end "
                 "FROM torvane_clips(?) WHERE camera = ? AND sub = 0 AND audio = 0 "
                 "AND span_start < ?3 AND (span_end > ?4 OR (span_end = span_start AND "
                 "span_start >= ?4)) ORDER BY span_start", recording, camera, full_iso(end),
                 full_iso(start))
    got = [dict(as_listed([row])[0], name=iso(row["name"]), span_start=row["span_start"],
                span_end=row["span_end"]) for row in rows]
    assert got == expected


# Bounds on start and on name, answered by binary search where the table is
# in stamp order and by a scan where it is not (camera 5); each equals the
# same condition applied to every row.
BOUNDS = [
    "start >= '2024-03-01T12:10'",
    "start > '2024-03-01T12:10:00.000'",
    "start < '2024-03-01T12:03'",
    "start <= '2024-03-01T12:03:00.000'",
    "start = '2024-03-01T12:07:00.000'",
    "start = '2024-03-01T12:07:00.000' AND start < x'3031'",
    "start < '2024-03-01T12:08' AND start = '2024-03-01T12:07:00.000'",
    "start >= '2024-03-01T12:05' AND start < '2024-03-01T12:08'",
    "start BETWEEN '2024-03-01T11' AND '2024-03-01T12:02'",
    "start >= '2024-03-01 12:10'",  # a blank for the T: a text like any other
    "start >= '2024'",
    "start >= 5",
    "start >= '2024-03-01T12:05' COLLATE NOCASE",
    "name >= '20240301120500000' AND name < '20240301121000000'",
    "name = '20240301120700000'",
    "name = '20240301120700000' AND name < 'z'",
    "name > 'z'",
    "name < 20240301120500000",
]


@pytest.mark.parametrize("bound", BOUNDS)
@pytest.mark.parametrize("camera", [1, 5])
def test_bounds_equal_a_scan(recording, bound, camera):
    connection = connect()
    every = query(connection, "SELECT rowid AS r, * FROM torvane_clips(?) WHERE camera = ? "
                  "AND sub = 0 AND audio = 0", recording, camera)
    chosen = query(connection, "SELECT name FROM torvane_clips(?) WHERE camera = ? AND sub = 0 "
                   "AND audio = 0 AND " + bound, recording, camera)
    connection.execute("CREATE TEMP TABLE copy AS SELECT * FROM torvane_clips(?) WHERE "
                       "camera = ? AND sub = 0 AND audio = 0", (recording, camera))
    scanned = query(connection, "SELECT name FROM copy WHERE " + bound)
    assert chosen == scanned and len(every) > 0


# Bounds whose values the plan cannot know: parameters of every type, and
# another table's column, with and without an affinity of its own. SQLite
# checks them again on every row.
PARAMETER_BOUNDS = [
    ("start >= ?", "2024-03-01T12:10"),
    ("start > ?", "2024-03-01T12:10:00.000"),
    ("start < ?", "2024-03-01T12:03"),
    ("start = ?", "2024-03-01T12:07:00.000"),
    ("start >= ?", 5),
    ("start < ?", 2024.5),
    ("start < ?", b"2024"),
    ("start >= ?", None),
    ("name <= ?", "20240301120500000"),
    ("name > ?", 20240301120500000),
    ("start >= (SELECT t FROM bounds)", None),
    ("start < (SELECT n FROM bounds)", None),
    ("name >= (SELECT n FROM bounds)", None),
    # Text in an INTEGER column: SQLite compares each name as a number,
    # which is below any text.
    ("name <= (SELECT n FROM bounds)", None),
    ("name < (SELECT n FROM bounds) AND name > ?", "2024"),
    ("name = (SELECT n FROM bounds)", None),
]


@pytest.mark.parametrize("bound,value", PARAMETER_BOUNDS)
@pytest.mark.parametrize("camera", [1, 5])
def test_parameter_bounds_equal_a_scan(recording, bound, value, camera):
    connection = connect()
    connection.execute("CREATE TEMP TABLE bounds(t TEXT, n INTEGER)")
    connection.execute("INSERT INTO bounds VALUES ('2024-03-01T12:05', '2024-03-01T12:05')")
    parameters = (value,) if "?" in bound else ()
    chosen = query(connection, "SELECT name FROM torvane_clips(?) WHERE camera = ? AND sub = 0 "
                   "AND audio = 0 AND " + bound, recording, camera, *parameters)
    connection.execute("CREATE TEMP TABLE copy AS SELECT * FROM torvane_clips(?) WHERE "
                       "camera = ? AND sub = 0 AND audio = 0", (recording, camera))
    scanned = query(connection, "SELECT name FROM copy WHERE " + bound, *parameters)
    assert chosen == scanned


def test_bounds_over_names_that_are_no_stamps():
    # Names that are no stamps leave the table out of stamp order, so the
    # bounds are applied in a scan, and a start that is no stamp shows as it
    # stands: a literal bound compares with that text, as SQLite would.
    folder = new_folder("no-stamps")
    record(folder, 1, "--count", "6", "--start", "20240301120000000")
    path = os.path.join(folder, "Cam1.db")
    with open(path, "r+b") as database:
        for index, name in [(1, b"2024-03-01 later!"), (3, b"garbage-name-0003")]:
            database.seek(32 + 352 * index + 1)
            database.write(name)
    connection = connect()
    every = query(connection, "SELECT name, start FROM torvane_clips(?) WHERE camera = 1",
                  folder)
    assert "2024-03-01 later!" in [row["start"] for row in every]
    connection.execute("CREATE TEMP TABLE copy AS SELECT * FROM torvane_clips(?) WHERE "
                       "camera = 1", (folder,))
    for bound in ["start >= '2024-03-01 '", "start < '2024-03-01T12:03'", "start > 'g'",
                  "name >= '2024-03-01' AND name < 'h'", "start = '2024-03-01 later!'"]:
        chosen = query(connection, "SELECT name FROM torvane_clips(?) WHERE camera = 1 AND "
                       + bound, folder)
        assert chosen == query(connection, "SELECT name FROM copy WHERE " + bound), bound


@pytest.mark.parametrize("camera", [1, 5])
def test_order_by_start_within_a_slot(recording, camera):
    connection = connect()
    sql = ("SELECT name, start FROM torvane_clips(?) WHERE camera = ? AND sub = 0 AND audio = 0 "
           "AND start >= '2024-03-01' ORDER BY start")
    plan = " ".join(row[3] for row in connection.execute("EXPLAIN QUERY PLAN " + sql,
                                                         (recording, camera)))
    assert "TEMP B-TREE" not in plan
    rows = query(connection, sql, recording, camera)
    assert [row["start"] for row in rows] == sorted(row["start"] for row in rows)
    assert len(rows) == len(listed(recording, camera))


def test_order_by_start_over_several_slots(recording):
    rows = query(connect(), "SELECT start FROM torvane_clips(?) WHERE audio = 0 ORDER BY start",
                 recording)
    assert [row["start"] for row in rows] == sorted(row["start"] for row in rows)


# The plan's words for each kind of constraint.
PLANS = [
    ("camera = 1", "camera=?"),
    ("camera = 1 AND sub = 0 AND audio = 0", "camera=? sub=? audio=?"),
    ("start >= '2024-03-01T12' AND start < '2024-03-01T13'", "start>=? start<? (binary search)"),
    ("start > ? AND start <= ?", "start>? start<=? (binary search)"),
    ("name = '20240301120000000'", "name=? (binary search)"),
    ("1", "every slot"),
]


@pytest.mark.parametrize("where,words", PLANS)
def test_explain_query_plan_shows_the_push_downs(recording, where, words):
    parameters = (recording,) + ("2024-03-01",) * where.count("?")
    plan = connect().execute("EXPLAIN QUERY PLAN SELECT * FROM torvane_clips(?) WHERE " + where,
                             parameters).fetchall()
    assert words in plan[0][3]


def test_a_camera_without_database_is_empty(recording):
    assert query(connect(), "SELECT * FROM torvane_clips(?) WHERE camera = 9", recording) == []


def test_counts_per_slot(recording):
    rows = query(connect(), "SELECT camera, sub, audio, count(*) AS n FROM torvane_clips(?) "
                 "GROUP BY camera, sub, audio", recording)
    assert {(row["camera"], row["sub"], bool(row["audio"])): row["n"] for row in rows} == {
        slot: len(listed(recording, *slot)) for slot in SLOTS}


def test_a_table_that_goes_out_of_order_between_queries():
    # The first query finds the table in stamp order and keeps that for the
    # unchanged file; an append of an earlier clip (the clock went back)
    # changes the file, and the next query must not search it as before.
    folder = new_folder("clock")
    record(folder, 1, "--count", "5", "--start", "20240301120000000")
    connection = connect()
    sql = ("SELECT name FROM torvane_clips(?) WHERE camera = 1 AND sub = 0 AND audio = 0 "
           "AND start >= '2024-03-01T11:30' AND start < '2024-03-01T12:02'")
    assert [row["name"] for row in query(connection, sql, folder)] == [
        "20240301120000000", "20240301120100000"]
    record(folder, 1, "--count", "1", "--start", "20240301114500000")
    assert [row["name"] for row in query(connection, sql, folder)] == [
        "20240301120000000", "20240301120100000", "20240301114500000"]
    assert [row["name"] for row in query(connection, sql + " ORDER BY start", folder)] == [
        "20240301114500000", "20240301120000000", "20240301120100000"]
