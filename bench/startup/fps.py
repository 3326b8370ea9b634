"""Frame rate of the splash in the page, under each rendering setting.

Run through run.sh (display and D-Bus): bench/startup/run-fps.sh <build-folder>.
For each setting the app is started under WebDriver, the start page is loaded
again, and requestAnimationFrame callbacks are counted over 1.5 s of the splash (it moves on at 2.6 s from its start, and WebDriver hands over the page a moment after load).
Also gives the idle PSS of the app's processes under the same setting, so each
rendering lever shows what it costs in frames and what it saves in memory.
"""
import argparse
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import harness as h  # noqa: E402
from startup import descendants, pss_kib  # noqa: E402

SETTINGS = {
    # What the app decides from the machine (no GPU render node: no DMA-BUF renderer).
    "auto": {},
    # The engine's defaults, whatever the machine has.
    "dmabuf-renderer": {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"},
    # No accelerated compositing at all.
    "no-compositing": {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"},
}

COUNT_FRAMES = (
    "const start = performance.now(); let frames = 0;"
    "const tick = (t) => { frames++; if (t - start < 1500) requestAnimationFrame(tick);"
    "  else done({frames, ms: t - start}); };"
    "requestAnimationFrame(tick);")


def measure(name: str, env: dict, runs: int) -> dict:
    sandbox = h.Sandbox()
    # The setting reaches the app through WebKitWebDriver's environment.
    driver = h.Driver(sandbox, env)
    try:
        session = h.Session(driver)
        try:
            fps = []
            attempts = 0
            while len(fps) < runs and attempts < runs * 3:
                attempts += 1
                session.navigate(h.LOCAL_ORIGIN + "/desktop-start")
                try:
                    r = session.execute_async(COUNT_FRAMES)
                except h.WebDriverError:
                    continue  # the splash moved on before the count ended
                fps.append(r["frames"] * 1000.0 / r["ms"])
            time.sleep(3)
            pss = sum(pss_kib(descendants(p)) for p in session.pids) / 1024
        finally:
            session.close()
            # The next setting's copy must find the single-instance name free.
            h.wait_until(lambda: not h.app_pids(), timeout=60, what="the app to end")
    finally:
        driver.close()
        sandbox.cleanup()
    return {"fps": round(sorted(fps)[len(fps) // 2], 1), "pss_mib": round(pss, 1)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    results = {name: measure(name, env, args.runs) for name, env in SETTINGS.items()}
    best = max(r["fps"] for r in results.values())
    for r in results.values():
        r["of_best_fps"] = round(r["fps"] / best, 2) if best else None
    print(json.dumps(results, indent=2))


if __name__ == "__main__":
    main()
