"""Hostile and wrong requests to torvane serve: each gets its 4xx answer,
with a JSON error where the server answers, and nothing outside the
tables is opened. The trap is a FIFO beside the recording and one at an
absolute path: a server that opened either for reading would still hold
it open, which a writer opening it without blocking then sees."""

import errno
import json
import os
import socket
import subprocess

import pytest

from conftest import WAIT, tool_env


@pytest.fixture
def trapped(recording, work):
    recording.record(1, 3, "20240301120000000", 10)
    traps = [os.path.join(work, "secret"), os.path.join(recording.folder, "Cam1", "secret")]
    for trap in traps:
        os.mkfifo(trap)
    return recording, traps


def nobody_reads(trap):
    try:
        fd = os.open(trap, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as error:
        return error.errno == errno.ENXIO
    os.close(fd)
    return False


def hostile_paths(work):
    secret = os.path.join(work, "secret")
    return [
        # The path, the status.
        ("/api/file?camera=1&name=..%2F..%2Fsecret", 404),
        ("/api/file?camera=1&name=" + secret, 404),
        ("/api/file?camera=1&name=%2Fetc%2Fpasswd", 404),
        ("/api/file?camera=1&name=..%5C..%5Csecret", 404),
        ("/api/file?camera=1&name=Cam1%5Csecret", 404),
        ("/api/file?camera=1&name=secret", 404),
        ("/api/file?camera=1&name=20240301120000000%00.avi", 404),
        ("/api/file?camera=1&name=%00", 404),
        ("/api/file?camera=1&name=" + "9" * 100, 400),
        ("/api/file?camera=1", 400),
        ("/api/file?camera=1&name=20240301120000000&path=" + secret, 400),
        ("/api/file?camera=1&name=20240301120000000&name=20240301120010000", 400),
        ("/../../secret", 404),
        ("/api/../../secret", 404),
        ("/%2e%2e/%2e%2e/secret", 404),
        ("/api/coverage?camera=1&buckets=10000", 400),
        ("/api/coverage?camera=1&buckets=0", 400),
        ("/api/coverage?camera=1&buckets=-5", 400),
        ("/api/coverage?camera=1&buckets=99999999999999999999", 400),
        ("/api/coverage?camera=65", 400),
        ("/api/coverage?camera=0", 400),
        ("/api/coverage?camera=x", 400),
        ("/api/coverage", 400),
        ("/api/coverage?camera=9", 404),
        ("/api/coverage?camera=1&sub=7", 404),
        ("/api/coverage?camera=1&sub=100", 400),
        ("/api/coverage?camera=1&from=yesterday", 400),
        ("/api/coverage?camera=1&from=2024-03-01T13:00&to=2024-03-01T12:00", 400),
        ("/api/coverage?camera=1&from=2024-03-01T12:00Z", 400),
        ("/api/clips?camera=1&limit=100000", 400),
        ("/api/clips?camera=1&limit=0", 400),
        ("/api/clips?camera=1&offset=-1", 400),
        ("/api/export?camera=1&from=2024-03-01T12:00", 400),
        ("/api/export?camera=1&from=2024-03-01T12:00&to=2024-03-01T12:01&format=sh", 400),
        ("/api/export?camera=1&from=2024-03-01T13:00&to=2024-03-01T14:00", 404),
        ("/api/recording?x=1", 400),
        ("/api/nothing", 404),
    ]


def test_hostile_requests_get_their_4xx_and_read_nothing_else(trapped, serve, work):
    recording, traps = trapped
    server = serve(recording.folder)
    for path, status in hostile_paths(work):
        got, headers, body = server.get(path)
        assert got == status, (path, got, body)
        assert headers.get("Content-Type") == "application/json", path
        assert "error" in json.loads(body), path
    for method in ("POST", "PUT", "DELETE"):
        got, _, body = server.get("/api/recording", method=method)
        assert got in (400, 404, 405), (method, got, body)
    # A name the server does not answer to (a page's own name for the
    # loopback) and a request far too long.
    got, _, _ = server.get("/api/recording", {"Host": "evil.example:80"})
    assert got == 403
    got, _, _ = server.get("/api/coverage?camera=1&from=" + "1" * 20000)
    assert 400 <= got < 500
    # A camera without a database: the answer says where none was found.
    _, _, body = server.get("/api/clips?camera=9")
    assert json.loads(body)["error"] == ("camera 9 has no video database in %s/ (--db-dir)"
                                         % recording.folder)
    for trap in traps:
        assert nobody_reads(trap), trap
    # Still answering.
    assert server.json("/api/recording")["cameras"][0]["camera"] == 1


def test_a_client_that_sends_nothing_holds_up_nobody(trapped, serve):
    recording, _ = trapped
    server = serve(recording.folder)
    idle = [socket.create_connection(("127.0.0.1", server.port), timeout=WAIT)
            for _ in range(80)]
    try:
        # More idle connections than the server has threads: the next
        # request is answered once the idle ones time out, at the latest.
        assert server.json("/api/recording")["version"] >= 1
    finally:
        for connection in idle:
            connection.close()


TOKEN = "s3cret-Token"


@pytest.mark.parametrize("path,headers,status", [
    ("/api/recording", {}, 401),
    ("/api/recording", {"Authorization": "Bearer wrong"}, 401),
    ("/api/recording", {"Authorization": "Bearer " + TOKEN[:-1]}, 401),
    ("/api/recording", {"Authorization": TOKEN}, 401),
    ("/api/recording", {"Cookie": "torvane_token=wrong"}, 401),
    ("/api/recording", {"Cookie": "other=" + TOKEN}, 401),
    ("/", {}, 401),
    ("/?token=wrong", {}, 401),
    ("/api/file?camera=1&name=20240301120000000", {}, 401),
    ("/api/events", {}, 401),
    ("/api/recording", {"Authorization": "Bearer " + TOKEN}, 200),
    ("/api/recording", {"Cookie": "a=b; torvane_token=" + TOKEN}, 200),
    ("/?token=" + TOKEN, {}, 303),
])
def test_a_token_is_asked_of_every_request(trapped, serve, path, headers, status):
    recording, _ = trapped
    server = serve(recording.folder, "--token", TOKEN)
    assert server.url.endswith("/?token=" + TOKEN)
    got, answer, _ = server.get(path, headers)
    assert got == status, (path, headers, got)
    if status == 303:
        assert answer["Set-Cookie"].startswith("torvane_token=" + TOKEN + ";")
        assert "HttpOnly" in answer["Set-Cookie"]


# The addresses other than the loopback are documentation addresses, which
# no interface here has: a refusal that did not happen could not listen.
@pytest.mark.parametrize("args", [
    ["--listen", "[2001:db8::1]:0"],
    ["--listen", "192.0.2.1:8080"],
    ["--listen", "127.0.0.1:99999"],
    ["--listen", "127.0.0.1"],
    ["--token", ""],
    ["--token", "a b"],
    ["--interval", "0"],
])
def test_wrong_arguments_are_refused_before_listening(recording, args):
    recording.record(1, 1, "20240301120000000", 10, clips="none")
    result = subprocess.run([recording.tool, "serve", "--db-dir", recording.folder, *args],
                            env=tool_env(recording.work), capture_output=True, timeout=WAIT,
                            stdin=subprocess.DEVNULL)
    assert result.returncode == 2, (args, result)
    assert result.stdout == b""
    assert result.stderr.startswith(b"torvane serve: "), result.stderr
