"""Every form of argument the tables can be given: an SQL error that names
the argument and the reason, never a crash or an empty answer."""

import pytest

from conftest import connect, new_folder, query, record

# (arguments or WHERE clause, words of the error); {d} is a recording.
BAD = [
    ("torvane_clips(NULL)", "the folder of the databases must be text, not NULL"),
    ("torvane_clips(1)", "must be text, not the number 1"),
    ("torvane_clips(-1)", "must be text, not the number -1"),
    ("torvane_clips(2.5)", "must be text, not the number 2.5"),
    ("torvane_clips(x'2f746d70')", "must be text, not a blob"),
    ("torvane_clips('')", "the folder of the databases is empty text"),
    ("torvane_clips('/no/such/folder')", "no such folder: /no/such/folder"),
    ("torvane_clips('{d}' || char(0) || 'x')", "holds a NUL character"),
    ("torvane_clips('{d}/Cam1.db')", "no such folder"),
    ("torvane_clips('{d}', 'x')", "the database mode must be an integer, not the text 'x'"),
    ("torvane_clips('{d}', '1')", "the database mode must be an integer, not the text '1'"),
    ("torvane_clips('{d}', NULL)", "the database mode must be an integer, not NULL"),
    ("torvane_clips('{d}', -1)", "the database mode must be 0 to 65535, not -1"),
    ("torvane_clips('{d}', 65536)", "the database mode must be 0 to 65535, not 65536"),
    ("torvane_clips('{d}', 1.5)", "the database mode must be an integer, not the number 1.5"),
    ("torvane_clips('{d}', x'01')", "the database mode must be an integer, not a blob"),
    ("torvane_clips('{d}', 2)", "database mode 2 reads the backup files beside the program"),
    ("torvane_clips('{d}', 1, 2)", "refresh must be 0 to 1, not 2"),
    ("torvane_clips('{d}', 1, -1)", "refresh must be 0 to 1, not -1"),
    ("torvane_clips('{d}', 1, 'yes')", "refresh must be an integer, not the text 'yes'"),
    ("torvane_clips('{d}', 1, NULL)", "refresh must be an integer, not NULL"),
    ("torvane_clips('{d}', 1, 0, 2)", "read_only must be 0 to 1, not 2"),
    ("torvane_clips('{d}', 1, 0, 'no')", "read_only must be an integer, not the text 'no'"),
    ("torvane_clips('{d}') WHERE camera = 0", "camera 0 is out of range (1 to 64)"),
    ("torvane_clips('{d}') WHERE camera = 65", "camera 65 is out of range (1 to 64)"),
    ("torvane_clips('{d}') WHERE camera = -3", "camera -3 is out of range (1 to 64)"),
    ("torvane_clips('{d}') WHERE sub = 100", "sub-index 100 is out of range (0 to 99)"),
    ("torvane_clips('{d}') WHERE sub = -1", "sub-index -1 is out of range (0 to 99)"),
    ("torvane_clips('{d}') WHERE audio = 2", "audio 2 is out of range (0 to 1)"),
    ("torvane_clips", "the folder of the databases is missing"),
    ("torvane_databases", "the folder of the databases is missing"),
    ("torvane_databases(NULL)", "must be text, not NULL"),
    ("torvane_databases('{d}', 'x')", "the database mode must be an integer"),
    ("torvane_databases('/no/such/folder')", "no such folder"),
]


@pytest.fixture(scope="module")
def small():
    folder = new_folder("arguments")
    record(folder, 1, "--count", "2")
    return folder


@pytest.mark.parametrize("source,words", BAD)
def test_bad_arguments_are_errors(small, source, words):
    with pytest.raises(Exception) as raised:
        connect().execute("SELECT * FROM " + source.format(d=small)).fetchall()
    message = str(raised.value)
    assert words in message
    assert message.startswith(source.split("(")[0].split(" ")[0] + ": ")


# Constraint values that are no integer select nothing, as SQL compares
# them; they are no error.
ODD = ["camera = 'one'", "camera = 1.5", "camera IS NULL", "sub = x'00'", "audio = 0.5"]


@pytest.mark.parametrize("where", ODD)
def test_values_that_match_nothing(small, where):
    assert query(connect(), "SELECT * FROM torvane_clips(?) WHERE " + where, small) == []


def test_a_number_as_text_still_matches(small):
    assert len(query(connect(), "SELECT * FROM torvane_clips(?) WHERE camera = '1'", small)) == 2
