"""Saves a screenshot of the whole (virtual) screen once the first page has loaded.

    tests/e2e/run.sh <tallyvine> python3 tests/e2e/screenshot.py <out.png> [page-path]

The page path defaults to /desktop-start, the first page; the start page moves
on by itself after its splash, so the picture is taken as soon as it is ready.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402


def main():
    out = os.path.abspath(sys.argv[1])
    path = sys.argv[2] if len(sys.argv) > 2 else "/desktop-start"
    sandbox = h.Sandbox()
    driver = h.Driver(sandbox)
    try:
        session = h.Session(driver)
        if path != "/desktop-start":
            session.navigate(h.LOCAL_ORIGIN + path)
        session.wait_for_page(h.LOCAL_ORIGIN + path)
        # Fonts and the first paint settle within a frame or two of "complete".
        session.execute_async("requestAnimationFrame(() => requestAnimationFrame(() => done(null)));")
        subprocess.run(["import", "-window", "root", out], check=True)
        print(out)
        session.close()
    finally:
        driver.close()
        sandbox.cleanup()


if __name__ == "__main__":
    main()
