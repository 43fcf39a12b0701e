"""A site for Tolvar served by a real lighttpd, for the tests of tests/site.

SiteServer lays out a site with tools/site/make-site.sh in a fresh temporary directory, writes
its configuration with tools/site/lighttpd-conf.sh for a free port on 127.0.0.1, runs lighttpd
in the foreground as a child process and stops it again (as a context manager). Requests go
through http.client or, byte for byte, through a plain socket.
"""

import http.client
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:")


def _config():
    """Paths handed over by CTest in the environment."""
    return {
        "build": os.environ["SITE_TEST_BUILD_DIR"],
        "source": os.environ["SITE_TEST_SOURCE_DIR"],
    }


def source_dir():
    return _config()["source"]


def build_dir():
    return _config()["build"]


def free_port():
    """A port on 127.0.0.1 that nothing listens on at this moment."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # header name in lower case -> value
        self.body = body  # bytes

    @property
    def text(self):
        return self.body.decode("utf-8", errors="replace")


class SiteServer:
    """lighttpd serving a site in a temporary directory.

    make_site_args are passed to make-site.sh before the build and site directories (for
    example ["--data", dir]); extra_config is appended to the generated configuration.
    """

    def __init__(self, make_site_args=(), extra_config="", prepare=None):
        self.make_site_args = list(make_site_args)
        self.extra_config = extra_config
        self.prepare = prepare  # called with the site directory before the server starts
        self.root = None
        self.process = None
        self.port = None

    # --- lifetime -------------------------------------------------------------------------

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="tolvar-site-")
        try:
            self.site = os.path.join(self.root, "site")
            self.error_log = os.path.join(self.root, "error.log")
            tools = os.path.join(source_dir(), "tools", "site")
            subprocess.run(
                [os.path.join(tools, "make-site.sh"), *self.make_site_args, build_dir(), self.site],
                check=True, stdout=subprocess.DEVNULL)
            if self.prepare:
                self.prepare(self.site)
            self._start(tools)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self, tools):
        lighttpd = shutil.which("lighttpd") or "/usr/sbin/lighttpd"
        config = os.path.join(self.root, "lighttpd.conf")
        for _ in range(5):  # another process may take the port between the probe and the bind
            self.port = free_port()
            with open(config, "w", encoding="utf-8") as out:
                subprocess.run(
                    [os.path.join(tools, "lighttpd-conf.sh"), "--port", str(self.port),
                     "--errorlog", self.error_log, self.site],
                    check=True, stdout=out)
                out.write(self.extra_config)
            stderr_path = os.path.join(self.root, "lighttpd.stderr")
            with open(stderr_path, "wb") as stderr:
                self.process = subprocess.Popen(
                    [lighttpd, "-D", "-f", config], stdin=subprocess.DEVNULL,
                    stdout=stderr, stderr=stderr)
            if self._wait_until_listening():
                return
            self.process.wait()
            self.process = None
        with open(stderr_path, encoding="utf-8", errors="replace") as failed:
            raise RuntimeError("lighttpd did not start: " + failed.read() + self.server_log())

    def _wait_until_listening(self):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.05)
        self.process.kill()
        return False

    def stop(self):
        """Stops lighttpd (SIGTERM, then SIGKILL after ten seconds); its exit status."""
        if self.process is None:
            return None
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.process = None
        return status

    def __exit__(self, *exc):
        self.stop()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None
        return False

    # --- what the site holds ---------------------------------------------------------------

    def path(self, *parts):
        return os.path.join(self.site, *parts)

    def url(self, target):
        return "http://127.0.0.1:%d%s" % (self.port, target)

    def server_log(self):
        """lighttpd's error log, where the CGI program's standard error ends up too."""
        try:
            with open(self.error_log, encoding="utf-8", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def sanitizer_reports(self):
        """The lines of the error log that a sanitizer wrote (none is expected)."""
        return [line for line in self.server_log().splitlines()
                if any(mark in line for mark in SANITIZER_MARKS)]

    # --- requests --------------------------------------------------------------------------

    def get(self, target, headers=None, timeout=60):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request("GET", target, headers=headers or {})
            reply = connection.getresponse()
            body = reply.read()
            return Response(reply.status, {k.lower(): v for k, v in reply.getheaders()}, body)
        finally:
            connection.close()

    def get_raw(self, request_bytes, timeout=60):
        """Sends the bytes as they are (for requests http.client would refuse to write) and
        parses the reply with http.client."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as sock:
            sock.sendall(request_bytes)
            reply = http.client.HTTPResponse(sock)
            reply.begin()
            body = reply.read()
            return Response(reply.status, {k.lower(): v for k, v in reply.getheaders()}, body)
