"""A working day in ten minutes: memory of the app over many cycles of use.

Run through run.sh (display and D-Bus): bench/soak/run.sh <build-folder> [--cycles N].
Each cycle: a local page; a menu navigation ("pos", as the native menu sends it
to the page) that hands the window over to the hosted fixture; a local page
reloaded; the connection going away and coming back (the page's offline and
online events). The PSS of the app's processes is sampled every --every cycles,
and the growth from the first sample to the last is the figure. Not a test.
"""
import argparse
import http.server
import json
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "startup"))
import harness as h  # noqa: E402
from startup import descendants, pss_kib  # noqa: E402

HOSTED_PAGE = ("<!doctype html><html><head><title>hosted</title></head>"
               "<body><main><h1>Punto de venta</h1></main></body></html>")


class Hosted(http.server.BaseHTTPRequestHandler):
    """The hosted application: one small page for every path."""

    def do_GET(self):
        data = HOSTED_PAGE.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cycles", type=int, default=500)
    ap.add_argument("--every", type=int, default=50)
    args = ap.parse_args()
    host, port = h.HOSTED_ORIGIN.split("://", 1)[1].rsplit(":", 1)
    server = http.server.ThreadingHTTPServer((host, int(port)), Hosted)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sandbox = h.Sandbox()
    driver = h.Driver(sandbox)
    session = h.Session(driver)
    samples = []
    started = time.monotonic()
    try:
        for cycle in range(1, args.cycles + 1):
            session.navigate(h.LOCAL_ORIGIN + "/login")
            session.wait_for_page(h.LOCAL_ORIGIN)
            # The bridge mounts after the first render; the menu's event needs it.
            session.wait_for_bridge()
            session.execute("window.dispatchEvent(new CustomEvent('tallyvine:desktop-navigate', {detail: 'pos'}))")
            h.wait_until(lambda: session.current_url().startswith(h.HOSTED_ORIGIN + "/pos"), timeout=30,
                         what="the hand-off to the hosted /pos")
            session.navigate(h.LOCAL_ORIGIN + "/cookies")
            session.wait_for_page(h.LOCAL_ORIGIN)
            session.execute("location.reload()")
            h.wait_until(lambda: session.execute("return document.readyState") == "complete")
            session.execute("window.dispatchEvent(new Event('offline'));")
            session.execute("window.dispatchEvent(new Event('online'));")
            if cycle % args.every == 0:
                pss = sum(pss_kib(descendants(p)) for p in session.pids) / 1024
                samples.append({"cycle": cycle, "pss_mib": round(pss, 1),
                                "elapsed_s": round(time.monotonic() - started)})
                print(json.dumps(samples[-1]), flush=True)
    finally:
        session.close()
        driver.close()
        server.shutdown()
        sandbox.cleanup()
    if len(samples) >= 2:
        first, last = samples[0]["pss_mib"], samples[-1]["pss_mib"]
        print(json.dumps({"samples": samples, "growth": round((last - first) / first, 3),
                          "goal": "< 0.10"}, indent=2))


if __name__ == "__main__":
    main()
