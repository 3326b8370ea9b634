"""The start flow end to end in the real application: the splash, the session
check, the hand-off to the hosted application, and the desktop bridge's actions
on a local page.
"""
import urllib.parse

import harness as h
from selenium.webdriver.common.by import By

LOCAL = h.LOCAL_ORIGIN
HOSTED = h.HOSTED_ORIGIN
# A shop owner of the database-service fixture's demo seed.
OWNER = "demo@tallyvine.test"


def path_of(url: str) -> str:
    return urllib.parse.urlsplit(url).path


def test_without_a_session_the_splash_leads_to_the_sign_in_page_on_its_own(app):
    assert app.url() == LOCAL + "/desktop-start"
    splash_started = app.js("return performance.timeOrigin")
    assert app.web.find_elements(By.CSS_SELECTOR, ".tallyvine-splash")
    assert app.js("return getComputedStyle(document.querySelector('.tallyvine-splash')).backgroundColor") \
        == "rgb(10, 10, 11)"

    app.wait_url(lambda url: url == LOCAL + "/login", "the local sign-in page", timeout=20)
    app.wait_ready()
    # The sign-in page replaced the session check, which the splash had replaced.
    assert app.js("return document.referrer") == LOCAL + "/app-entry/"
    assert app.js("return history.length") == 1
    elapsed = app.js("return performance.timeOrigin") - splash_started
    # At least 2.6 s of splash and 0.3 s of fade-out, then the session check and
    # one page load; no click anywhere. How long it takes is a matter for the
    # start-up benchmark, not for this test.
    assert elapsed >= 2900, elapsed
    print(f"splash to sign-in page: {elapsed:.0f} ms")


def test_omitir_shortens_the_splash(app):
    assert path_of(app.url()) == "/desktop-start"
    # The session check replaces the whole document with the sign-in page, so what
    # the splash saw is kept in session storage, which outlives it.
    app.js("""
        const replace = history.replaceState.bind(history);
        history.replaceState = (state, title, url) => {
          if (String(url).includes('/app-entry')) {
            sessionStorage.setItem('e2e-entry-at', String(performance.now()));
            sessionStorage.setItem('e2e-progress',
              document.querySelector('.tallyvine-splash [role=progressbar]').getAttribute('aria-valuenow'));
          }
          return replace(state, title, url);
        };""")
    h.wait_until(lambda: app.web.find_elements(By.XPATH, "//button[normalize-space()='Omitir']"),
                 what="the skip button")
    # Noted and pressed in one script: a loaded machine must not let the splash run
    # on between finding the button and pressing it.
    app.js("""
        const skip = [...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Omitir');
        sessionStorage.setItem('e2e-click-at', String(performance.now()));
        skip.click();""")
    app.wait_url(lambda url: url == LOCAL + "/login", "the local sign-in page", timeout=20)
    clicked = float(app.js("return sessionStorage.getItem('e2e-click-at')"))
    entered = float(app.js("return sessionStorage.getItem('e2e-entry-at')"))
    progress = int(app.js("return sessionStorage.getItem('e2e-progress')"))
    # The splash had not run its course; it faded out for 300 ms first.
    assert progress < 100
    assert entered - clicked >= 300, (clicked, entered)


def test_a_stored_session_reaches_exactly_the_hosted_profile_selector(app, db, hosted):
    # The first run of the splash ends on the sign-in page; the session is stored
    # there, as a sign-in would store it, and the app is started over.
    app.wait_url(lambda url: url == LOCAL + "/login", "the local sign-in page", timeout=20)
    app.store_session(db.new_session(db.user_by_email(OWNER), "password"))
    app.open(LOCAL + "/desktop-start")
    app.wait_url(lambda url: url.startswith(HOSTED), "the hosted application", timeout=20)
    assert app.url() == HOSTED + "/select-profile"
    documents = [p for p in hosted.paths() if not p.startswith("/favicon")]
    assert documents == ["/select-profile"]


def test_a_bridged_route_carries_its_query_and_fragment_unchanged(app, hosted):
    app.open(LOCAL + "/pos?tab=history&q=caf%C3%A9#ventas-hoy")
    app.wait_url(lambda url: url.startswith(HOSTED), "the hosted application")
    assert app.url() == HOSTED + "/pos?tab=history&q=caf%C3%A9#ventas-hoy"
    assert [p for p in hosted.paths() if not p.startswith("/favicon")] == ["/pos?tab=history&q=caf%C3%A9"]


def test_control_2_on_a_local_page_lands_on_the_hosted_pos(app, hosted):
    app.open(LOCAL + "/cookies/")
    app.wait_for_bridge()
    app.key("ctrl+2")
    app.wait_url(lambda url: url.startswith(HOSTED), "the hosted application")
    assert app.url() == HOSTED + "/pos"
    assert [p for p in hosted.paths() if not p.startswith("/favicon")] == ["/pos"]


def test_signing_out_on_a_local_page_ends_in_the_error_toast(app):
    app.open(LOCAL + "/cookies/")
    app.wait_for_bridge()
    # The menus' shell-event path: the bridge listens on the shell's event bus.
    h.wait_until(lambda: app.js_async("window.__TALLYVINE__.emit('tallyvine:desktop-logout')"
                                      ".then(() => done(true), e => done(String(e)))") is True,
                 what="the shell to take the event")
    toasts = h.wait_until(app.toasts, what="a toast")
    assert toasts == ["No se pudo cerrar la sesión."]
    assert app.url() == LOCAL + "/cookies/"


def test_control_shift_u_is_consumed(app):
    app.open(LOCAL + "/cookies/")
    app.wait_for_bridge()
    app.js("""
        const input = document.createElement('input');
        input.id = 'e2e-input';
        document.body.append(input);
        input.focus();
        window.__e2eKeys = [];
        window.addEventListener('keydown', e => window.__e2eKeys.push(e.key));
        window.__e2eChecks = 0;
        window.addEventListener('tallyvine:desktop-check-updates', () => { window.__e2eChecks += 1; });""")
    app.key("ctrl+shift+u")
    # The menu's accelerator takes the keys before the page, and the page gets
    # the update check instead; nothing is typed.
    h.wait_until(lambda: app.js("return window.__e2eChecks") >= 1, what="the update check")
    app.key("x")
    h.wait_until(lambda: app.js("return document.getElementById('e2e-input').value") == "x", what="a typed key")
    assert "U" not in app.js("return window.__e2eKeys") and "u" not in app.js("return window.__e2eKeys")
    # Where the keys do reach the page, the bridge consumes them.
    consumed = app.js("""
        const press = init => {
          const e = new KeyboardEvent('keydown', {...init, bubbles: true, cancelable: true});
          window.dispatchEvent(e);
          return e.defaultPrevented;
        };
        return [press({key: 'U', ctrlKey: true, shiftKey: true}), press({key: 'u', ctrlKey: true})];""")
    assert consumed == [True, False]
