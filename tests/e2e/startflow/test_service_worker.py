"""The offline service worker in the real engine.

Its fetch cases need a navigation that fails at the network, which the local
origin of the executable never produces. In development mode the application's
local origin is the development server, so here that server serves the same web
export and can drop a connection on request; the worker script is the one the
bundle ships.
"""
import harness as h

CACHE = "tallyvine-desktop-shell-v2"

REGISTRATIONS = "navigator.serviceWorker.getRegistrations().then(r => done(r.length), e => done(String(e)))"
CACHE_NAMES = "caches.keys().then(done, e => done(String(e)))"
CACHED_PATHS = ("caches.open(arguments[0]).then(c => c.keys())"
                ".then(rs => done(rs.map(r => new URL(r.url).pathname + new URL(r.url).search)), e => done(String(e)))")


def wait_startup_cleanup(app):
    """The bridge of the shown page registers the worker, which keeps the start
    page, and 4 s after mounting removes every registration and every cache."""
    h.wait_until(lambda: app.js_async(REGISTRATIONS) == 1 and app.js_async(CACHED_PATHS, CACHE) == ["/desktop-start"],
                 interval=0.02, what="the worker to install")
    h.wait_until(lambda: app.js_async(REGISTRATIONS) == 0 and app.js_async(CACHE_NAMES) == [],
                 what="the start-up clean-up")


def test_the_bridge_registers_the_worker_and_removes_it_with_every_cache_4_s_later(app):
    app.open(h.LOCAL_ORIGIN + "/cookies/")
    wait_startup_cleanup(app)


def test_worker_rules(dev_app, dev_origin, hosted):
    app = dev_app
    app.open(dev_origin.origin + "/cookies/")
    wait_startup_cleanup(app)

    # Activation removes caches of any other name.
    assert app.js_async("caches.open('tallyvine-desktop-shell-v1').then(c => c.put('/old', new Response('old')))"
                        ".then(() => done(true), e => done(String(e)))") is True
    registered = app.js_async("""
        navigator.serviceWorker.register('/desktop-offline-sw.js').then(reg => {
          const worker = reg.installing || reg.waiting || reg.active;
          if (worker.state === 'activated') return done(true);
          worker.addEventListener('statechange', () => { if (worker.state === 'activated') done(true); });
        }, e => done(String(e)));""")
    assert registered is True
    assert app.js_async(CACHE_NAMES) == [CACHE]
    assert app.js_async(CACHED_PATHS, CACHE) == ["/desktop-start"]

    # A frame loaded now is controlled by the worker; its requests go through it.
    app.js_async("""
        const frame = document.createElement('iframe');
        frame.id = 'e2e-frame';
        frame.src = '/desktop-version.json';
        frame.onload = () => done(true);
        document.body.append(frame);""")
    assert app.js("return !!document.getElementById('e2e-frame').contentWindow.navigator.serviceWorker.controller")
    fetch_twice = """
        const w = document.getElementById('e2e-frame').contentWindow;
        const get = () => w.fetch(arguments[0], {mode: arguments[1]}).then(r => r.status);
        get().then(a => get().then(b => done([a, b])), e => done(String(e)));"""

    # Static files of the origin: cache first, so once the first answer is
    # stored (which the worker does after answering) the next request stays home.
    fetch_once = """
        const w = document.getElementById('e2e-frame').contentWindow;
        w.fetch(arguments[0]).then(r => done(r.status), e => done(String(e)));"""
    assert app.js_async(fetch_once, "/e2e/script.js") == 200
    h.wait_until(lambda: "/e2e/script.js" in app.js_async(CACHED_PATHS, CACHE), what="the script to be kept")
    assert app.js_async(fetch_once, "/e2e/script.js") == 200
    assert dev_origin.count("/e2e/script.js") == 1
    # Pictures and data outside /_next/static/ always go to the network.
    for path in ("/e2e/photo.jpg", "/e2e/data.json"):
        assert app.js_async(fetch_twice, path, "same-origin") == [200, 200]
        assert dev_origin.count(path) == 2, path
    # Another origin's requests are left alone.
    assert app.js_async(fetch_twice, h.HOSTED_ORIGIN + "/e2e/cross.js", "no-cors") == [0, 0]
    assert hosted.count("/e2e/cross.js") == 2
    assert app.js_async(CACHED_PATHS, CACHE) == ["/desktop-start", "/e2e/script.js"]

    # A navigation that fails at the network gets the start page the worker kept.
    dev_origin.drop.add("/e2e/unreachable")
    app.js("document.getElementById('e2e-frame').src = '/e2e/unreachable';")
    h.wait_until(lambda: app.js("""
        const d = document.getElementById('e2e-frame').contentDocument;
        return !!d && !!d.querySelector('.tallyvine-splash');"""), what="the kept start page in the frame")
    assert dev_origin.count("/e2e/unreachable") >= 1
