"""An offline start with a stored session, the morning after: signed in the day
before, the access token since expired, and neither the database service nor the
hosted application reachable. The window must reach the no-connection page of
the hand-off, with its ways on, and never the sign-in page."""
import time
import urllib.parse

import harness as h
from conftest import SEED, App, Recorder, _end
from dbservice import DbService
from selenium.webdriver.common.by import By

LOCAL = h.LOCAL_ORIGIN
HOSTED = h.HOSTED_ORIGIN
OWNER = "demo@tallyvine.test"
PASSWORD = "demo-tallyvine"
# Short enough to wait out; the client library counts a token as expired 90 s
# before its end anyway.
TOKEN_LIFETIME_S = 3

NO_CONNECTION_PAGE = "return !!document.getElementById('tallyvine-retry')"


def _port(origin: str) -> int:
    return urllib.parse.urlsplit(origin).port


def test_offline_start_with_an_expired_session_reaches_the_no_connection_page(sandbox):
    # The day before: signed in with the fixture.
    h.wait_until(lambda: not h.port_open(_port(h.DB_ORIGIN)), timeout=60, what="the database-service port to be free")
    h.wait_until(lambda: not h.port_open(_port(HOSTED)), timeout=60, what="the hosted port to be free")
    db = DbService(port=_port(h.DB_ORIGIN), seed=SEED, anon_key=h.SETTINGS["db_anon_key"],
                   access_token_lifetime=TOKEN_LIFETIME_S).start()
    hosted = Recorder(HOSTED)
    app = App(sandbox)
    try:
        app.wait_url(lambda url: url == LOCAL + "/login", "the local sign-in page", timeout=30)
        app.wait_ready()
        app.web.find_element(By.ID, "login-email").send_keys(OWNER)
        app.web.find_element(By.ID, "login-password").send_keys(PASSWORD)
        app.web.find_element(By.XPATH, "//button[normalize-space()='Iniciar Sesión']").click()
        app.wait_hosted("/dashboard")
        signed_in_at = time.time()
    finally:
        _end(app)
        # The night: no service and no hosted application.
        db.close()
        hosted.close()
    # The access token has expired.
    h.wait_until(lambda: time.time() > signed_in_at + TOKEN_LIFETIME_S + 1, timeout=30, what="the token to expire")
    assert not h.port_open(_port(h.DB_ORIGIN)) and not h.port_open(_port(HOSTED))

    # The morning: the app starts again.
    launched = time.monotonic()
    app = App(sandbox)
    try:
        seen: list[str] = []

        def on_the_no_connection_page():
            url = app.url()
            if not seen or seen[-1] != url:
                seen.append(url)
            return url.startswith(HOSTED) and app.js(NO_CONNECTION_PAGE)

        h.wait_until(on_the_no_connection_page, timeout=60, interval=0.02, what="the no-connection page")
        elapsed = time.monotonic() - launched
        print(f"offline start, launch to the no-connection page: {elapsed:.2f} s (pages: {seen})")

        assert not any(urllib.parse.urlsplit(u).path.rstrip("/") == "/login" for u in seen), seen
        assert app.url() == HOSTED + "/select-profile"
        assert app.js("return document.querySelector('h1').textContent") == "Sin conexión"
        assert app.js("return document.getElementById('tallyvine-retry').textContent") == "Reintentar"
        assert app.js("return document.getElementById('tallyvine-sign-in').textContent") == "Volver al inicio de sesión"
        assert app.js("return document.getElementById('tallyvine-sign-in').href") == LOCAL + "/login"
    finally:
        _end(app)
