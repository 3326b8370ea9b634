"""Fixtures of the sign-in suite: the sandbox, the database-service fixture on the
test profile's address, the hosted web application's stand-in, and the real
application driven through Selenium's WebDriver client against WebKitWebDriver.
"""
from __future__ import annotations

import os
import sys
import urllib.parse

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "fixtures"))

import harness as h  # noqa: E402
from dbservice import DbService, HostedSignIn  # noqa: E402

SEED = os.path.join(h.REPO, "tests", "fixtures", "dbservice", "seeds", "demo.json")
LOOPBACK_PORT = 17654


class App(h.App):
    """The application with its loopback sign-in server up, and the fixtures it
    signs in against."""

    def __init__(self, sandbox: h.Sandbox, db: DbService, hosted: HostedSignIn):
        super().__init__(sandbox, ports=(LOOPBACK_PORT,))
        self.db = db
        self.hosted = hosted

    def local_session_cookie(self) -> bool:
        """Whether the local app origin holds a database-service session."""
        if not self.url().startswith(h.LOCAL_ORIGIN):
            self.open_local("/cookies/")
        return "-auth-token" in self.js("return document.cookie")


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
