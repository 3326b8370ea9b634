"""End-to-end harness: the real tallyvine executable driven by WebKitWebDriver.

run.sh provides the display (Xvfb with a window manager) and a private D-Bus
session; this module provides everything else:

* Sandbox: one throwaway folder holding HOME, the XDG folders, the runtime
  folder and TMPDIR, so a run leaves nothing behind on the machine.
* Fixture: a loopback HTTP server with canned answers (the hosted web
  application, the database service).
* Driver/Session: WebKitWebDriver and one WebDriver session, which starts the
  application with --automation; run JavaScript in the page, navigate, switch
  frames.
* App: the same application under Selenium's WebDriver client, for the suites
  written with pytest fixtures (auth, startflow).
* wait_until: waits on a condition with a generous timeout, never a fixed sleep.

Other suites import it: `sys.path.insert(0, <repo>/tests/e2e); import harness`.
"""
from __future__ import annotations

import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
from typing import Callable, Optional

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The throwaway folder of this run that run.sh made, if any.
E2E_ROOT = os.environ.get("TALLYVINE_E2E_ROOT") or None


def app_binary() -> str:
    path = os.environ.get("TALLYVINE_BINARY")
    if not path:
        raise RuntimeError("TALLYVINE_BINARY must name the tallyvine executable under test")
    return path


def load_settings(profile: str = "test") -> dict:
    with open(os.path.join(REPO, "config", "settings.json"), encoding="utf-8") as f:
        return json.load(f)[profile]


SETTINGS = load_settings(os.environ.get("TALLYVINE_PROFILE", "test"))
# The product's identity: the application's name (its window title, WebDriver's
# browser name) and its identifier (desktop entry, per-user folders).
APP_NAME = SETTINGS["product_name"]
APP_ID = SETTINGS["app_identifier"]
# The main window's title as a pattern for x_windows().
MAIN_TITLE = "^" + re.escape(APP_NAME) + "$"
# The smallest inner size of the main window, in logical pixels.
MIN_WINDOW_SIZE = {"width": SETTINGS["min_window_width"], "height": SETTINGS["min_window_height"]}
LOCAL_ORIGIN = f"http://127.0.0.1:{SETTINGS['local_origin_port']}"
HOSTED_ORIGIN = SETTINGS["hosted_web_origin"]
DB_ORIGIN = SETTINGS["db_url"]


def wait_until(condition: Callable[[], object], timeout: float = 30.0, interval: float = 0.05, what: str = "condition"):
    """Polls `condition` until it returns a truthy value, which is returned."""
    deadline = time.monotonic() + timeout
    last_error: Optional[BaseException] = None
    while time.monotonic() < deadline:
        try:
            value = condition()
            if value:
                return value
        except Exception as e:  # the condition may fail while things start up
            last_error = e
        time.sleep(interval)
    raise TimeoutError(f"timed out after {timeout}s waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_open(port: int, host: str = "127.0.0.1") -> bool:
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex((host, port)) == 0


class Sandbox:
    """A throwaway folder standing in for the user's home and XDG folders."""

    def __init__(self, root: Optional[str] = None):
        base = root or E2E_ROOT or tempfile.gettempdir()
        os.makedirs(base, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="tv-e2e-", dir=base)
        self.home = os.path.join(self.root, "home")
        self.paths = {
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "TMPDIR": os.path.join(self.root, "tmp"),
        }
        for p in self.paths.values():
            os.makedirs(p, exist_ok=True)
        os.chmod(self.paths["XDG_RUNTIME_DIR"], 0o700)
        self.documents = os.path.join(self.home, "Documents")
        self.downloads = os.path.join(self.home, "Downloads")
        self.desktop = os.path.join(self.home, "Desktop")
        for p in (self.documents, self.downloads, self.desktop):
            os.makedirs(p, exist_ok=True)
        with open(os.path.join(self.paths["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n'
                    'XDG_DOCUMENTS_DIR="$HOME/Documents"\n')
        self.opened_log = os.path.join(self.root, "opened.log")
        self._install_recording_handlers()

    def _install_recording_handlers(self):
        """Registers a handler that records what xdg-open was asked to open,
        for the schemes the open allow-list names, instead of a browser."""
        apps = os.path.join(self.paths["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        recorder = os.path.join(self.root, "record-open")
        with open(recorder, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_log}"\n')
        os.chmod(recorder, 0o755)
        schemes = ["http", "https", "mailto"]
        with open(os.path.join(apps, "tv-test-recorder.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={recorder} %u\nNoDisplay=true\n"
                    "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        with open(os.path.join(self.paths["XDG_CONFIG_HOME"], "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\n" + "".join(
                f"x-scheme-handler/{s}=tv-test-recorder.desktop\n" for s in schemes))

    def opened(self) -> list[str]:
        try:
            with open(self.opened_log, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def env(self, extra: Optional[dict] = None) -> dict:
        env = dict(os.environ)
        env.update(self.paths)
        # A desktop-neutral xdg-open: it then honours mimeapps.list.
        env.pop("XDG_CURRENT_DESKTOP", None)
        env.pop("DESKTOP_SESSION", None)
        env.pop("BROWSER", None)
        if extra:
            env.update(extra)
        return env

    def cleanup(self):
        if os.environ.get("TALLYVINE_E2E_KEEP") != "1":
            shutil.rmtree(self.root, ignore_errors=True)


class Fixture:
    """A loopback HTTP server answering from a dict of path -> (status, type, body[, headers[, hold]]):
    `hold`, a threading.Event, keeps the answer back until it is set (a slow page)."""

    def __init__(self, origin: str, routes: dict):
        host_port = origin.split("://", 1)[1]
        host, port = host_port.rsplit(":", 1)
        self.origin = origin
        self.routes = routes
        self.requests: list[tuple[str, str, dict]] = []
        fixture = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def _answer(self, with_body: bool):
                fixture.requests.append((self.command, self.path, dict(self.headers)))
                path = self.path.split("?", 1)[0]
                status, ctype, body, *extra = fixture.routes.get(path, (404, "text/plain", "not found"))
                data = body.encode("utf-8") if isinstance(body, str) else body
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                if len(extra) > 1:
                    extra[1].wait(60)
                for name, value in (extra[0] if extra else {}).items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if with_body:
                    self.wfile.write(data)

            def do_GET(self):
                self._answer(True)

            def do_HEAD(self):
                self._answer(False)

            def do_POST(self):
                n = int(self.headers.get("Content-Length") or 0)
                self.rfile.read(n)
                self._answer(True)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer((host, int(port)), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def request(url: str, method: str = "GET", body: Optional[bytes] = None, headers: Optional[dict] = None,
            timeout: float = 30.0):
    """One HTTP request; returns (status, headers, body) for any status."""
    req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, r.headers, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, e.read()


class WebDriverError(RuntimeError):
    pass


class Driver:
    """A WebKitWebDriver process; the application inherits its environment, the
    sandbox's plus `env`."""

    def __init__(self, sandbox: Sandbox, env: Optional[dict] = None):
        self.port = free_port()
        self.log_path = os.path.join(sandbox.root, f"webdriver-{self.port}.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=sandbox.env(env),
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.url = f"http://127.0.0.1:{self.port}"
        wait_until(lambda: port_open(self.port), what="WebKitWebDriver to listen")

    def call(self, method: str, path: str, payload: Optional[dict] = None, timeout: float = 120.0):
        body = None if payload is None else json.dumps(payload).encode()
        status, _, data = request(self.url + path, method, body, {"Content-Type": "application/json"}, timeout)
        reply = json.loads(data or b"{}")
        value = reply.get("value")
        if status >= 400:
            raise WebDriverError(f"{method} {path}: {status} {value}")
        return value

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()


def app_pids(binary: Optional[str] = None) -> list[int]:
    """Process ids of running copies of the executable under test (by path)."""
    target = os.path.realpath(binary or app_binary())
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry}/exe") == target:
                pids.append(int(entry))
        except OSError:
            pass
    return pids


def end_processes(pids: list[int], grace: float = 20.0):
    """Waits for the given copies of the application to end; ends the ones that do not."""
    def alive():
        current = set(app_pids())
        return [p for p in pids if p in current]
    try:
        wait_until(lambda: not alive(), timeout=grace, what="the application to end")
        return
    except TimeoutError:
        sys.stderr.write(f"application {alive()} outlived its WebDriver session; ending it\n")
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in alive():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        try:
            wait_until(lambda: not alive(), timeout=10, what="the application to end")
            return
        except TimeoutError:
            pass


# True once the desktop bridge of the shown local page has mounted: it marks the
# document element when the page has finished rendering and acts on page events.
BRIDGE_MOUNTED = "return document.documentElement.dataset.desktopRuntime === 'true'"


class Session:
    """One WebDriver session: starts the application with --automation."""

    def __init__(self, driver: Driver, args: Optional[list[str]] = None, browser_name: str = APP_NAME,
                 binary: Optional[str] = None):
        self.driver = driver
        # Another copy of the application (of this run or of anyone else on the
        # machine) holding the fixed port would make this one exit at start.
        wait_until(lambda: not port_open(SETTINGS["local_origin_port"]), timeout=180,
                   what=f"port {SETTINGS['local_origin_port']} to be free (is another tallyvine running?)")
        before = set(app_pids(binary))
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": browser_name,
            "webkitgtk:browserOptions": {"binary": binary or app_binary(), "args": ["--automation"] + (args or [])},
        }}}
        try:
            value = driver.call("POST", "/session", caps)
        except Exception as e:
            # The driver's log holds the application's own output, which is
            # what explains a start that failed.
            with open(driver.log_path, "rb") as f:
                tail = f.read()[-4000:].decode("utf-8", "replace")
            raise WebDriverError(f"the session did not start: {e}\n--- WebKitWebDriver and application output ---\n{tail}")
        self.id = value["sessionId"]
        self.capabilities = value.get("capabilities", {})
        self.base = f"/session/{self.id}"
        # The copy this session started, so that close() can make sure it ends.
        self.pids = [p for p in app_pids(binary) if p not in before]

    def close(self):
        try:
            self.driver.call("DELETE", self.base, timeout=30)
        except Exception:
            pass
        # Now and then the application outlives its session (the driver gives up
        # on a delete that does not answer), and a copy left running would hold
        # the fixed port for every later test: it is ended here.
        end_processes(self.pids)

    # Navigation and scripts
    def navigate(self, url: str):
        self.driver.call("POST", self.base + "/url", {"url": url})

    def current_url(self) -> str:
        return self.driver.call("GET", self.base + "/url")

    def title(self) -> str:
        return self.driver.call("GET", self.base + "/title")

    def execute(self, script: str, *args):
        return self.driver.call("POST", self.base + "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script: str, *args):
        """`script` ends by calling `done(value)`; `done` is bound for it."""
        wrapped = "const done = arguments[arguments.length - 1];\n" + script
        return self.driver.call("POST", self.base + "/execute/async", {"script": wrapped, "args": list(args)})

    def invoke(self, name: str, args: Optional[dict] = None) -> dict:
        """Calls the shell through the page's API; returns {"ok": value} or {"error": text}."""
        return self.execute_async(
            "window.__TALLYVINE__.invoke(arguments[0], arguments[1])"
            ".then(v => done({ok: v === undefined ? null : v}), e => done({error: String(e && e.message || e)}));",
            name, args if args is not None else {})

    def posted_call(self, name: str, args: dict, target: str = "window", wait: float = 3.0) -> dict:
        """A call made by hand the way the page's API makes it: a same-document
        message with a reply port, posted to `target` (for example "parent" from
        a frame). Returns {"reply": ...} or {"no_reply": True} after `wait` seconds."""
        return self.execute_async(
            "const ch = new MessageChannel(); let answered = false;"
            "ch.port1.onmessage = e => { answered = true; done({reply: e.data}); };"
            "setTimeout(() => { if (!answered) done({no_reply: true}); }, arguments[2] * 1000);"
            "try { (" + target + ").postMessage({tallyvine: 'call-v1', name: arguments[0], args: arguments[1]},"
            " '*', [ch.port2]); } catch (e) { done({error: String(e)}); }",
            name, args, wait)

    def wait_for_page(self, url_prefix: str, timeout: float = 30.0):
        def ready():
            return (self.current_url().startswith(url_prefix)
                    and self.execute("return document.readyState") == "complete"
                    and self.execute("return !!window.__TALLYVINE__"))
        wait_until(ready, timeout, what=f"page {url_prefix} to load")

    def wait_for_bridge(self, timeout: float = 30.0):
        """Waits until the desktop bridge of the shown local page has mounted: the
        page has finished rendering and acts on page events."""
        wait_until(lambda: self.execute(BRIDGE_MOUNTED), timeout, what="the desktop bridge to mount")

    def switch_to_frame(self, index: Optional[int]):
        self.driver.call("POST", self.base + "/frame", {"id": index})

    def screenshot_png(self) -> bytes:
        import base64
        return base64.b64decode(self.driver.call("GET", self.base + "/screenshot"))


def x_windows(name: str) -> list[str]:
    """Visible X windows whose title matches the regular expression `name`."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
    return [w for w in r.stdout.split() if w]


class Launch:
    """The application started directly, without WebDriver, for what needs its
    exit status: it inherits the sandbox's environment and the session bus of
    run.sh, and its output goes to a log in the sandbox."""

    def __init__(self, sandbox: Sandbox, args: Optional[list[str]] = None, prefix: Optional[list[str]] = None,
                 name: str = "app", env: Optional[dict] = None):
        # A copy still holding the fixed port would make this one exit at start.
        wait_until(lambda: not app_pids(), timeout=60, what="earlier copies of the application to end")
        wait_until(lambda: not port_open(SETTINGS["local_origin_port"]), timeout=180,
                   what=f"port {SETTINGS['local_origin_port']} to be free")
        self.log_path = os.path.join(sandbox.root, f"{name}-{time.monotonic_ns()}.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen((prefix or []) + [app_binary()] + (args or []), env=sandbox.env(env),
                                     stdout=self.log, stderr=subprocess.STDOUT)

    def output(self) -> str:
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def main_window(self, timeout: float = 60.0) -> str:
        """The X window of the main window once it is shown."""
        def shown():
            if self.proc.poll() is not None:
                raise AssertionError(f"the application ended with {self.proc.returncode}:\n{self.output()}")
            windows = x_windows(MAIN_TITLE)
            return windows[0] if len(windows) == 1 else None
        try:
            return wait_until(shown, timeout, what="the main window")
        except TimeoutError as e:
            raise TimeoutError(f"{e}\n--- application output ---\n{self.output()[-4000:]}") from None

    def wait_exit(self, timeout: float = 60.0) -> int:
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"the application did not end within {timeout}s") from None

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def x_geometry(window: str) -> dict:
    """Position (root coordinates of the client area) and size of an X window."""
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                       check=True)
    values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    return {k.lower(): int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}


def x_net_wm_state(window: str) -> list[str]:
    """The window manager's _NET_WM_STATE atoms of an X window."""
    r = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True)
    _, _, atoms = r.stdout.partition("=")
    return [a.strip() for a in atoms.split(",") if a.strip()]


class App:
    """The application under Selenium's WebDriver client, for the suites written
    with pytest fixtures: the harness's Driver starts WebKitWebDriver in the
    sandbox, and the session starts the application with --automation and `args`.
    `ports` are fixed ports the application binds besides its local origin (the
    loopback sign-in server's): each must be free before it starts and is waited
    for once it runs. Suites add their own helpers in a subclass."""

    def __init__(self, sandbox: Sandbox, args: Optional[list[str]] = None, ports: tuple[int, ...] = ()):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options

        self.sandbox = sandbox
        args = list(args or [])
        # In development mode the local origin is the development server's.
        if "--dev" not in args:
            wait_until(lambda: not port_open(SETTINGS["local_origin_port"]), timeout=180,
                       what="the local origin's port to be free (is another tallyvine running?)")
        for port in ports:
            wait_until(lambda: not port_open(port), timeout=60, what=f"port {port} to be free")
        self.driver_process = Driver(sandbox)
        before = set(app_pids())
        options = Options()
        options.binary_location = app_binary()
        for a in ["--automation"] + args:
            options.add_argument(a)
        options.set_capability("browserName", APP_NAME)
        try:
            self.web = webdriver.Remote(command_executor=self.driver_process.url, options=options)
        except Exception:
            self.driver_process.close()
            raise
        self.pids = [p for p in app_pids() if p not in before]
        try:
            for port in ports:
                wait_until(lambda: port_open(port), timeout=30, what=f"the application to listen on port {port}")
        except Exception:
            self.close()
            raise

    def close(self):
        try:
            self.web.quit()
        except Exception:
            pass
        end_processes(self.pids)
        self.driver_process.close()

    # Pages

    def local(self, path: str) -> str:
        return LOCAL_ORIGIN + path

    def js(self, script: str, *args):
        return self.web.execute_script(script, *args)

    def js_async(self, script: str, *args):
        """`script` ends by calling `done(value)`."""
        return self.web.execute_async_script("const done = arguments[arguments.length - 1];\n" + script, *args)

    def open(self, url: str):
        self.web.get(url)
        self.wait_ready()

    def open_local(self, path: str):
        self.open(self.local(path))

    def wait_ready(self):
        wait_until(lambda: self.js("return document.readyState") == "complete", what="the page to load")

    def url(self) -> str:
        return self.web.current_url

    def wait_url(self, predicate: Callable[[str], object], what: str, timeout: float = 60):
        return wait_until(lambda: predicate(self.url()), timeout, interval=0.02,
                          what=f"{what} (the window is on {self.url()})")

    def wait_hosted(self, path: str, timeout: float = 60):
        """Waits for the window to show exactly `path` of the hosted application:
        the hosted routes have no trailing slash, and one that reaches them is a fault."""
        self.wait_url(lambda url: url.startswith(HOSTED_ORIGIN) and urllib.parse.urlsplit(url).path == path,
                      f"the hosted {path}", timeout)

    def wait_for_bridge(self, timeout: float = 30.0):
        """Waits until the desktop bridge of the shown local page has mounted."""
        wait_until(lambda: self.js(BRIDGE_MOUNTED), timeout, what="the desktop bridge to mount")

    def toasts(self) -> list[str]:
        return self.js("return [...document.querySelectorAll('[data-sonner-toast]')].map(t => t.textContent)")

    # The desktop

    def window(self) -> str:
        """The X window of the main window."""
        return wait_until(lambda: (lambda w: w[0] if len(w) == 1 else None)(x_windows(MAIN_TITLE)),
                          what="the main window")

    def key(self, *keys: str):
        """Keys pressed in the main window through the X server, as a user would."""
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window()], check=True, timeout=30)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True, timeout=30)

    def run(self, argv: list[str]):
        """A program run to its end in the sandbox's environment, on the session
        bus of run.sh (xdg-open, a second launch); it must succeed."""
        r = subprocess.run(argv, env=self.sandbox.env(), capture_output=True, text=True, timeout=120)
        assert r.returncode == 0, f"{argv}: {r.stdout}{r.stderr}"
