"""How the tool's pytest tests run the tool.

    python3 -m pytest TEST.py --tool TORVANE [--data DIR] [--artefacts DIR]
        [--wine WINE --wine-prefix PREFIX]

With --wine, TORVANE is torvane.exe and runs under Wine in PREFIX, the prefix
of the build's other tests. Each session works in a scratch folder of its own
(removed at its end), in which the tool keeps its mutexes when it runs
natively. A session that collects no test, or that skips every one, fails.
"""

import os
import shutil
import signal
import subprocess
import tempfile

import pytest


def pytest_configure(config):
    # Killed by ctest's time-out, the session still removes its scratch
    # folder: SIGTERM ends it as an interruption does.
    def interrupt(signum, frame):
        raise KeyboardInterrupt()
    signal.signal(signal.SIGTERM, interrupt)


def pytest_addoption(parser):
    parser.addoption("--tool", required=True, help="the torvane program")
    parser.addoption("--data", help="the folder of the tests' data files")
    parser.addoption("--artefacts", help="the folder of what a test keeps for a person to see")
    parser.addoption("--wine", default="", help="Wine, to run a Windows build's program")
    parser.addoption("--wine-prefix", default="", help="the Wine prefix to run it in")


class Outcome:
    """What one run of the tool gave: exit status, standard output and error
    (texts as Latin-1, the tool's line ends kept)."""

    def __init__(self, rc, out, err):
        self.rc, self.out, self.err = rc, out, err

    def __repr__(self):
        return "exit status %d\nstdout: %r\nstderr: %r" % (self.rc, self.out, self.err)


class Tool:
    def __init__(self, path, wine, prefix, work):
        self.path = os.path.abspath(path)
        self.windows = bool(wine and prefix)
        self.prefix = prefix
        self.runner = []
        if self.windows:
            self.runner = ["env", "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
                           "WINEDLLOVERRIDES=mscoree,mshtml=", wine]
        self.env = dict(os.environ)
        for name in list(self.env):
            if name.startswith("TORVANE_DRIVE_") or name in ("TORVANE_MAP", "TORVANE_WINDIR"):
                del self.env[name]
        locks = os.path.join(work, "locks")
        os.mkdir(locks, 0o700)
        self.env["TORVANE_LOCK_DIR"] = locks

    def command(self, *args):
        return self.runner + [self.path] + [str(a) for a in args]

    def run(self, *args, stdin=b"", preexec_fn=None, cwd=None, through_pipes=False):
        """Runs the tool with `stdin` (bytes) as its standard input. Its
        output goes to files, not pipes, unless `through_pipes`: a process
        that Wine starts on the side keeps a pipe open well after the tool
        has ended."""
        if through_pipes:
            done = subprocess.run(self.command(*args), input=stdin, capture_output=True,
                                  env=self.env, timeout=300, preexec_fn=preexec_fn, cwd=cwd)
            return Outcome(done.returncode, done.stdout.decode("latin-1"),
                           done.stderr.decode("latin-1"))
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(self.command(*args), input=stdin, stdout=out, stderr=err,
                                  env=self.env, timeout=300, preexec_fn=preexec_fn, cwd=cwd)
            out.seek(0)
            err.seek(0)
            return Outcome(done.returncode, out.read().decode("latin-1"),
                           err.read().decode("latin-1"))

    def win_form(self, host_path):
        """A host folder as the tool writes it into records: Windows form,
        under Wine on drive Z:, the root of the Linux file system."""
        form = host_path.replace("/", "\\")
        return "Z:" + form if self.windows else form


@pytest.fixture(scope="session")
def work():
    folder = tempfile.mkdtemp(prefix="torvane-pytest.")
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="session")
def tool(request, work):
    options = request.config.option
    found = Tool(options.tool, options.wine, options.wine_prefix, work)
    # Under Wine the first run may set the prefix up and talk about it.
    found.run("--version")
    return found


@pytest.fixture(scope="session")
def data(request):
    return request.config.option.data


@pytest.fixture(scope="session")
def artefacts(request):
    folder = request.config.option.artefacts
    os.makedirs(folder, exist_ok=True)
    return folder


def pytest_sessionfinish(session, exitstatus):
    # Nothing collected (pytest's own status 5) or nothing run is a failure.
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    ran = len(reporter.stats.get("passed", [])) + len(reporter.stats.get("failed", [])) \
        if reporter else session.testscollected
    if session.testscollected == 0 or ran == 0:
        session.exitstatus = pytest.ExitCode.TESTS_FAILED
