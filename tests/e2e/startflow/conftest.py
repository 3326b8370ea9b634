"""Fixtures of the start-flow suite: the sandbox, the database-service fixture, a
stand-in for the hosted web application that records what it is asked for, and
the real application driven through Selenium's WebDriver client against
WebKitWebDriver (the harness's App).
"""
from __future__ import annotations

import base64
import http.server
import json
import os
import socket
import sys
import threading
import urllib.parse
from typing import Callable, Optional

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "fixtures"))

import harness as h  # noqa: E402
from dbservice import DbService  # noqa: E402

SEED = os.path.join(h.REPO, "tests", "fixtures", "dbservice", "seeds", "demo.json")
# The browser client keeps its session in cookies named after the first label of
# the service's host ("127" for 127.0.0.1), cut into numbered pieces when long.
SESSION_COOKIE = "sb-" + urllib.parse.urlsplit(h.DB_ORIGIN).hostname.split(".")[0] + "-auth-token"
COOKIE_PIECE = 3000


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # The engine drops connections it no longer needs (and the tests drop
        # some on purpose); that is no error of the fixture.
        pass


class Recorder:
    """A loopback HTTP server that answers from `routes` (path -> (status, type,
    body)), a small page naming the path otherwise, and records every request.
    Paths in `drop` are answered by closing the connection, a failure at the
    network for the client."""

    def __init__(self, origin: str, routes: Optional[dict] = None,
                 fallback: Optional[Callable[[str], Optional[tuple]]] = None):
        parts = urllib.parse.urlsplit(origin)
        self.origin = origin
        self.routes = dict(routes or {})
        self.fallback = fallback
        self.drop: set[str] = set()
        self.requests: list[tuple[str, str]] = []
        self.lock = threading.Lock()
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def _answer(self, with_body: bool):
                path = urllib.parse.urlsplit(self.path).path
                with recorder.lock:
                    recorder.requests.append((self.command, self.path))
                if path in recorder.drop:
                    self.close_connection = True
                    try:
                        self.connection.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    return
                answer = recorder.routes.get(path) or (recorder.fallback(path) if recorder.fallback else None)
                if answer is None:
                    answer = (200, "text/html; charset=utf-8",
                              "<!doctype html><html><head><title>hosted</title></head>"
                              f"<body><h1 id='hosted-path'>{path}</h1></body></html>")
                status, ctype, body = answer
                data = body.encode("utf-8") if isinstance(body, str) else body
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if with_body:
                    self.wfile.write(data)

            def do_GET(self):
                self._answer(True)

            def do_HEAD(self):
                self._answer(False)

            def log_message(self, *args):
                pass

        self.server = QuietServer((parts.hostname, parts.port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def paths(self) -> list[str]:
        with self.lock:
            return [p for _, p in self.requests]

    def count(self, path: str) -> int:
        return sum(1 for p in self.paths() if urllib.parse.urlsplit(p).path == path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


CONTENT_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                 ".css": "text/css; charset=utf-8", ".txt": "text/plain; charset=utf-8", ".json": "application/json",
                 ".png": "image/png", ".webp": "image/webp", ".ico": "image/x-icon", ".svg": "image/svg+xml",
                 ".webmanifest": "application/manifest+json", ".jpg": "image/jpeg"}


def export_server(origin: str, root: str, routes: Optional[dict] = None) -> Recorder:
    """The web export served the way the local origin serves it: a path names a
    file, else "<path>.html", else "<path>/index.html"."""

    def from_export(path: str):
        rel = urllib.parse.unquote(path).strip("/")
        for candidate in (rel, rel + ".html", os.path.join(rel, "index.html")):
            full = os.path.realpath(os.path.join(root, candidate))
            if full.startswith(os.path.realpath(root) + os.sep) and os.path.isfile(full):
                with open(full, "rb") as f:
                    return 200, CONTENT_TYPES.get(os.path.splitext(full)[1], "application/octet-stream"), f.read()
        return 404, "text/plain", "not found"

    return Recorder(origin, routes, from_export)


def web_export_root() -> str:
    """The export the application under test embeds (by default the repository's)."""
    return os.environ.get("TALLYVINE_WEB_OUT") or os.path.join(h.REPO, "web", "out")


class App(h.App):
    """The application with the start flow's own helper: a stored sign-in session."""

    def store_session(self, session: dict):
        """Stores a sign-in session in the local origin's cookies, as the browser
        client stores it after a sign-in."""
        assert self.url().startswith(h.LOCAL_ORIGIN)
        value = "base64-" + base64.urlsafe_b64encode(json.dumps(session).encode()).decode().rstrip("=")
        pieces = [value[i:i + COOKIE_PIECE] for i in range(0, len(value), COOKIE_PIECE)]
        names = [SESSION_COOKIE] if len(pieces) == 1 else [f"{SESSION_COOKIE}.{i}" for i in range(len(pieces))]
        for name, piece in zip(names, pieces):
            self.js("document.cookie = arguments[0] + '=' + arguments[1] + '; path=/; SameSite=Lax; max-age=3600'",
                    name, piece)


@pytest.fixture
def sandbox():
    box = h.Sandbox()
    yield box
    box.cleanup()


@pytest.fixture
def db():
    port = urllib.parse.urlsplit(h.DB_ORIGIN).port
    h.wait_until(lambda: not h.port_open(port), timeout=60, what=f"port {port} to be free")
    service = DbService(port=port, seed=SEED, anon_key=h.SETTINGS["db_anon_key"]).start()
    yield service
    service.close()


@pytest.fixture
def hosted():
    port = urllib.parse.urlsplit(h.HOSTED_ORIGIN).port
    h.wait_until(lambda: not h.port_open(port), timeout=60, what=f"port {port} to be free")
    app = Recorder(h.HOSTED_ORIGIN, {"/e2e/cross.js": (200, "text/javascript", "window.__cross = 1;")})
    yield app
    app.close()


def _end(app: App):
    app.close()
    h.wait_until(lambda: not h.app_pids(), timeout=60, what="the application to end")


@pytest.fixture
def app(sandbox, db, hosted):
    running = App(sandbox)
    yield running
    _end(running)


@pytest.fixture
def dev_origin():
    """The development server's address, serving the web export: in development
    mode it is the application's local origin."""
    origin = h.SETTINGS["dev_server_url"]
    port = urllib.parse.urlsplit(origin).port
    if h.port_open(port):
        pytest.skip("something else listens on the development server's port")
    server = export_server(origin, web_export_root(), {
        "/e2e/photo.jpg": (200, "image/jpeg", b"\xff\xd8\xff\xe0 not really a photo"),
        "/e2e/data.json": (200, "application/json", '{"fresh": true}'),
        "/e2e/script.js": (200, "text/javascript", "window.__e2e = 1;"),
    })
    yield server
    server.close()


@pytest.fixture
def dev_app(sandbox, db, hosted, dev_origin):
    running = App(sandbox, ["--dev"])
    yield running
    _end(running)
