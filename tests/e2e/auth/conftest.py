"""Fixtures of the sign-in suite: the sandbox, the database-service fixture on the
test profile's address, the hosted web application's stand-in, and the real
application driven through Selenium's WebDriver client against WebKitWebDriver.
"""
from __future__ import annotations

import os
import sys
import urllib.parse

import pytest
from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "fixtures"))

import harness as h  # noqa: E402
from dbservice import DbService, HostedSignIn  # noqa: E402

SEED = os.path.join(h.REPO, "tests", "fixtures", "dbservice", "seeds", "demo.json")
LOOPBACK_PORT = 17654


class App:
    """The application under a Selenium session, with the helpers the tests share."""

    def __init__(self, sandbox: h.Sandbox, db: DbService, hosted: HostedSignIn):
        self.sandbox = sandbox
        self.db = db
        self.hosted = hosted
        # WebKitWebDriver starts the application with its own environment, so it
        # runs in the sandbox; the harness's Driver does exactly that.
        self.driver_process = h.Driver(sandbox)
        h.wait_until(lambda: not h.port_open(h.SETTINGS["local_origin_port"]), timeout=180,
                     what="the local origin's port to be free (is another tallyvine running?)")
        h.wait_until(lambda: not h.port_open(LOOPBACK_PORT), timeout=60,
                     what=f"port {LOOPBACK_PORT} to be free")
        before = set(h.app_pids())
        options = Options()
        options.binary_location = h.app_binary()
        options.add_argument("--automation")
        options.set_capability("browserName", h.APP_NAME)
        try:
            self.web = webdriver.Remote(command_executor=self.driver_process.url, options=options)
        except Exception:
            self.driver_process.close()
            raise
        self.pids = [p for p in h.app_pids() if p not in before]
        h.wait_until(lambda: h.port_open(LOOPBACK_PORT), timeout=30, what="the application's loopback server")

    def close(self):
        try:
            self.web.quit()
        except Exception:
            pass
        h.end_processes(self.pids)
        self.driver_process.close()

    # Helpers

    def local(self, path: str) -> str:
        return h.LOCAL_ORIGIN + path

    def open_local(self, path: str):
        self.web.get(self.local(path))
        self.wait_ready()

    def wait_ready(self):
        h.wait_until(lambda: self.web.execute_script("return document.readyState") == "complete",
                     what="the page to load")

    def wait_url(self, predicate, what: str, timeout: float = 60):
        return h.wait_until(lambda: predicate(self.web.current_url), timeout,
                            what=f"{what} (the window is on {self.web.current_url})")

    def wait_hosted(self, path: str, timeout: float = 60):
        self.wait_url(lambda url: urllib.parse.urlsplit(url).path.rstrip("/") == path
                      and url.startswith(h.HOSTED_ORIGIN), f"the hosted {path}", timeout)

    def local_session_cookie(self) -> bool:
        """Whether the local app origin holds a database-service session."""
        if not self.web.current_url.startswith(h.LOCAL_ORIGIN):
            self.open_local("/cookies/")
        return "-auth-token" in self.web.execute_script("return document.cookie")

    def run(self, argv: list[str]):
        import subprocess
        r = subprocess.run(argv, env=self.sandbox.env(), capture_output=True, text=True, timeout=120)
        assert r.returncode == 0, f"{argv}: {r.stdout}{r.stderr}"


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
def hosted(db):
    """The hosted application's stand-in: its /login signs in against `db` and
    returns to the desktop app; every other path answers a page naming it."""
    app = HostedSignIn(db, port=urllib.parse.urlsplit(h.HOSTED_ORIGIN).port).start()
    yield app
    app.close()


@pytest.fixture
def app(sandbox, db, hosted):
    running = App(sandbox, db, hosted)
    yield running
    running.close()
    h.wait_until(lambda: not h.app_pids(), timeout=60, what="the application to end")
