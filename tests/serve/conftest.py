"""What the tests of torvane serve share: the tool, recordings made by
`torvane record`, and a server on a free loopback port that stops by
itself when its test ends.

    python3 -m pytest tests/serve --tool=TORVANE --artefacts=DIR
"""

import http.client
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.parse

import pytest

# Every wait of these tests ends by this bound, never by a fixed sleep.
WAIT = 30


def pytest_addoption(parser):
    parser.addoption("--tool", required=True, help="the torvane program")
    parser.addoption("--artefacts", required=True, help="where screenshots are kept")


@pytest.fixture(scope="session")
def tool(request):
    return os.path.abspath(request.config.getoption("--tool"))


@pytest.fixture(scope="session")
def artefacts(request):
    folder = os.path.abspath(request.config.getoption("--artefacts"))
    os.makedirs(folder, exist_ok=True)
    return folder


@pytest.fixture
def work():
    folder = tempfile.mkdtemp(prefix="torvane-serve.")
    # The lock place and the Windows directory of these tests only.
    for name in ("locks", "windir", "tmp"):
        os.mkdir(os.path.join(folder, name), 0o700)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def tool_env(work):
    env = dict(os.environ)
    env["TORVANE_LOCK_DIR"] = os.path.join(work, "locks")
    env["TORVANE_WINDIR"] = os.path.join(work, "windir")
    env["TMPDIR"] = os.path.join(work, "tmp")
    for name in list(env):
        if name.startswith("TORVANE_DRIVE_") or name == "TORVANE_MAP":
            del env[name]
    return env


class Recording:
    """A database folder written by `torvane record`."""

    def __init__(self, tool, work):
        self.tool = tool
        self.work = work
        self.folder = os.path.join(work, "rec")
        os.mkdir(self.folder)

    def run(self, *args):
        result = subprocess.run([self.tool, *args], env=tool_env(self.work), timeout=WAIT,
                                capture_output=True, stdin=subprocess.DEVNULL)
        assert result.returncode == 0, (args, result.stderr.decode("latin-1"))
        return result.stdout.decode("latin-1")

    def record(self, camera, count, start, every, sub=0, clips="avi"):
        self.run("record", "--db-dir", self.folder, "--camera", str(camera), "--sub", str(sub),
                 "--count", str(count), "--start", start, "--every", str(every), "--clips", clips)

    def remove(self, camera, stamp, sub=0):
        self.run("record", "--db-dir", self.folder, "--camera", str(camera), "--sub", str(sub),
                 "--remove", stamp)

    def list(self, camera, *args, sub=0):
        return self.run("list", "--db-dir", self.folder, "--camera", str(camera), "--sub",
                        str(sub), "--read-only", *args)


@pytest.fixture
def recording(tool, work):
    return Recording(tool, work)


class Server:
    """torvane serve on a free loopback port, stopped by SIGTERM."""

    def __init__(self, tool, work, folder, *extra):
        self.process = subprocess.Popen(
            [tool, "serve", "--db-dir", folder, "--listen", "127.0.0.1:0", "--interval", "0.2",
             *extra], env=tool_env(work), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=open(os.path.join(work, "serve.err"), "wb"))
        self.work = work
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line.startswith("http://127.0.0.1:"):
            self.process.kill()
            raise AssertionError("serve printed no address: %r %s" % (line, self.errors()))
        self.url = line.strip()
        parsed = urllib.parse.urlsplit(self.url)
        self.port = parsed.port

    def errors(self):
        with open(os.path.join(self.work, "serve.err"), "rb") as err:
            return err.read().decode("latin-1")

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)

    def get(self, path, headers=None, method="GET"):
        """(status, headers, body bytes)."""
        connection = self.connection()
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def json(self, path, status=200):
        got, _, body = self.get(path)
        assert got == status, (path, got, body)
        return json.loads(body.decode("latin-1"))

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=WAIT)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()


@pytest.fixture
def serve(tool, work):
    servers = []

    def start(folder, *extra):
        server = Server(tool, work, folder, *extra)
        servers.append(server)
        return server

    yield start
    for server in servers:
        status = server.stop()
        assert status == 0, "serve ended with %s: %s" % (status, server.errors())


def wait_until(condition, what):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("not within %d s: %s" % (WAIT, what))
