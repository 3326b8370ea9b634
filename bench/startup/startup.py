"""Start-up, idle memory and size of tallyvine against WebKitGTK's MiniBrowser.

Run through run.sh (display and D-Bus). Both programs get the same load probe
(load_probe.so) and a fresh profile per launch, and alternate, so the figures
are side by side from one run. Prints ratios; absolute times are for context.
"""
import argparse
import functools
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import harness as h  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def static_server(root: str):
    handler = functools.partial(QuietHandler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def descendants(pid: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_kib(pids: list[int]) -> int:
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def launch(argv: list[str], probe_so: str, idle_seconds: float):
    sandbox = h.Sandbox()
    probe_file = os.path.join(sandbox.root, "load")
    env = sandbox.env({"LD_PRELOAD": probe_so, "TV_LOAD_PROBE": probe_file})
    start = time.monotonic_ns()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        h.wait_until(lambda: os.path.exists(probe_file) and os.path.getsize(probe_file) > 0, timeout=120,
                     interval=0.01, what=f"{argv[0]} to finish its first load")
        with open(probe_file) as f:
            finished_ns, uri = f.readline().split(" ", 1)
        elapsed_ms = (int(finished_ns) - start) / 1e6
        time.sleep(idle_seconds)  # let the page settle before reading memory; not a check
        memory = pss_kib(descendants(proc.pid))
        return elapsed_ms, memory, uri.strip()
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        sandbox.cleanup()


def sizes(binary: str, bundle_bin: str):
    tmp = tempfile.mkdtemp()
    try:
        stripped = os.path.join(tmp, "tallyvine")
        subprocess.run(["strip", "-o", stripped, binary], check=True)
        return os.path.getsize(stripped), os.path.getsize(bundle_bin)
    finally:
        shutil.rmtree(tmp)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the CMake build folder")
    ap.add_argument("--export", default=os.path.join(HERE, "..", "..", "web", "out"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--idle", type=float, default=8.0)
    args = ap.parse_args()

    binary = os.path.join(args.build, "src", "lib", "tallyvine")
    probe_so = os.path.join(args.build, "bench", "startup", "load_probe.so")
    bundle_bin = os.path.join(args.build, "src", "bundle", "generated", "bundle.bin")
    server = static_server(os.path.abspath(args.export))
    mini_url = f"http://127.0.0.1:{server.server_address[1]}/desktop-start/"

    ours, theirs = [], []
    for i in range(args.runs):
        h.wait_until(lambda: not h.app_pids(binary), what="the previous copy to end")
        h.wait_until(lambda: not h.port_open(h.SETTINGS["local_origin_port"]), what="the port to be free")
        ours.append(launch([binary], probe_so, args.idle))
        theirs.append(launch([MINIBROWSER, "--geometry=1280x800", mini_url], probe_so, args.idle))
        print(f"run {i + 1}: tallyvine {ours[-1][0]:.0f} ms {ours[-1][1] / 1024:.0f} MiB | "
              f"MiniBrowser {theirs[-1][0]:.0f} ms {theirs[-1][1] / 1024:.0f} MiB", flush=True)
    server.shutdown()

    t_ours = statistics.median(r[0] for r in ours)
    t_theirs = statistics.median(r[0] for r in theirs)
    m_ours = statistics.median(r[1] for r in ours)
    m_theirs = statistics.median(r[1] for r in theirs)
    exe, bundle = sizes(binary, bundle_bin)
    report = {
        "runs": args.runs,
        "start_to_load_finished_ms": {"tallyvine": round(t_ours), "minibrowser": round(t_theirs),
                                      "ratio": round(t_ours / t_theirs, 3), "goal": "<= 0.70"},
        "idle_pss_mib": {"tallyvine": round(m_ours / 1024, 1), "minibrowser": round(m_theirs / 1024, 1),
                         "ratio": round(m_ours / m_theirs, 3), "goal": "<= 0.75"},
        "size_bytes": {"stripped_executable": exe, "compressed_bundle": bundle,
                       "executable_minus_bundle": exe - bundle, "goal": "<= bundle + 4 MiB"},
        "first_uris": {"tallyvine": ours[0][2], "minibrowser": theirs[0][2]},
    }
    print(json.dumps(report, indent=2))


if __name__ == "__main__":
    main()
