"""Queries on several connections and threads, of several recordings, and
while the recorder appends: each answer is its own folder's, whole, and
never half of an append."""

import subprocess
import threading

import pytest

from conftest import TOOL, connect, listed, new_folder, query, record

NAMES = "SELECT name FROM torvane_clips(?) WHERE camera = 1 AND sub = 0 AND audio = 0"


@pytest.fixture(scope="module")
def two_recordings():
    first = new_folder("first")
    second = new_folder("second")
    record(first, 1, "--count", "50", "--start", "20240301120000000")
    record(second, 1, "--count", "30", "--start", "20250601080000000", "--every", "7")
    return [(folder, [row["name"] for row in listed(folder, 1)]) for folder in (first, second)]


def names(connection, folder):
    return [row["name"] for row in query(connection, NAMES, folder)]


def test_threads_on_two_folders_get_their_own_answers(two_recordings):
    wrong = []

    def ask(folder, expected):
        connection = connect()
        for _ in range(40):
            got = names(connection, folder)
            if got != expected:
                wrong.append((folder, got[:2]))

    threads = [threading.Thread(target=ask, args=pair) for pair in two_recordings * 2]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert not any(thread.is_alive() for thread in threads)
    assert wrong == []


def test_one_query_joins_two_folders(two_recordings):
    (first, first_names), (second, second_names) = two_recordings
    rows = query(connect(), "SELECT a.name AS a, b.name AS b FROM torvane_clips(?1) a, "
                 "torvane_clips(?2) b WHERE a.camera = 1 AND b.camera = 1 AND b.sub = 0 "
                 "AND a.rowid < 3", first, second)
    assert {row["a"] for row in rows} == set(first_names[:3])
    assert [row["b"] for row in rows] == second_names * 3


def test_a_cursor_keeps_what_it_started_with(two_recordings):
    (first, first_names), (second, second_names) = two_recordings
    reading = connect().execute(NAMES, (first,))
    begun = [reading.fetchone()[0] for _ in range(5)]
    # Other loads, of the other folder and of this one, come in between.
    assert names(connect(), second) == second_names
    record(first, 1, "--count", "3")
    rest = [row[0] for row in reading.fetchall()]
    assert begun + rest == first_names
    assert names(connect(), first)[:len(first_names)] == first_names


def test_queries_while_the_recorder_appends():
    folder = new_folder("appending")
    recorder = subprocess.Popen(
        [TOOL, "record", "--db-dir", folder, "--camera", "1", "--steps", "--count", "300",
         "--start", "20240301120000000", "--every", "2", "--clips", "avi"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def feed():
        for _ in range(60):
            recorder.stdin.write("5\n")
            recorder.stdin.flush()
            if not recorder.stdout.readline():
                break
        recorder.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    connection = connect()
    answers = []
    while feeder.is_alive() or not answers:
        try:
            answers.append(query(connection, "SELECT name, start, path FROM torvane_clips(?) "
                                 "WHERE camera = 1", folder))
        except Exception as error:  # before the first append there is no database yet
            assert "no such" in str(error) or answers == [], error
    feeder.join(timeout=120)
    assert recorder.wait(timeout=120) == 0
    final = [row["name"] for row in listed(folder, 1)]
    assert len(final) == 300
    counts = [len(rows) for rows in answers]
    assert counts == sorted(counts)
    for rows in answers:
        got = [row["name"] for row in rows]
        assert got == final[:len(got)]
        # Every row is one whole clip: its path names its stamp.
        assert all(row["name"] in row["path"] for row in rows)
