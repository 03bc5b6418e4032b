#!/usr/bin/env python3
"""Scrolling a long manual in the desktop beside zathura under Xvfb, with real wheel clicks
(xdotool) at a steady pace for SCROLL_SECONDS (20): the process's processor time (user + system
from /proc/PID/stat), our frame times as the program reports them (p95), and resident memory after.
Each program best of RUNS (3); goals: processor time and resident memory at most 1.5 times
zathura's, p95 frame at most 8 ms.

Usage: ui_scroll_bench.py QUIREWELL QUIREWELL_CLI   (re-runs itself under xvfb-run; MANUAL=file, else
the installed manual nearest 1,300 pages)
"""
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ui_peers as peers  # noqa: E402

RUNS = int(os.environ.get("RUNS", "3"))
GOAL_CPU, GOAL_RSS, GOAL_P95_MS = 1.5, 1.5, 8.0


def manual():
    if os.environ.get("MANUAL"):
        return os.environ["MANUAL"]
    found = [(abs(peers.pages_of(f) - 1300), f) for f in peers.manuals()]
    return min(found)[1] if found else None


def scroll_once(viewer, file):
    """Processor seconds, resident MB after and (ours) the frame times of one scroll."""
    pid = viewer.start([file])
    try:
        window = peers.window_of(pid)
        peers.settle(peers.window_rect(window), 2.0)
        ours = isinstance(viewer, peers.Ours)
        if ours:
            viewer.connected()
            peers.settle(peers.window_rect(window), 1.0)
            assert viewer.reset_frames(), "frame times not reset"
        cpu0 = peers.process_cpu_s(pid)
        wall0 = time.monotonic()
        peers.steady_wheel(window, peers.SCROLL_SECONDS)
        result = {"cpu_s": peers.process_cpu_s(pid) - cpu0, "wall_s": time.monotonic() - wall0,
                  "rss_mb": peers.rss_mb(pid)}
        if ours:
            result["frames"] = viewer.frames()
            result["drawing"] = viewer.ui("state").get("drawing")
        return result
    finally:
        viewer.stop()


def main():
    started = peers.start_on_a_screen(__file__, "ui_scroll_bench.py")
    if isinstance(started, int):
        return started
    program, cli_program = started
    file = manual()
    if not file:
        print(f"ui_scroll_bench.py: no manual of 1 MB or more under {peers.MANUALS}: skipped")
        return 0
    with tempfile.TemporaryDirectory() as scratch:
        ours, zathura = peers.Ours(program, cli_program, scratch), peers.Zathura(scratch)
        runs = {"ours": [], "zathura": []}
        for _ in range(RUNS):  # in turns, so load on the machine falls on both alike
            runs["ours"].append(scroll_once(ours, file))
            runs["zathura"].append(scroll_once(zathura, file))
    best = {k: min(v, key=lambda r: r["cpu_s"]) for k, v in runs.items()}
    rss = {k: min(r["rss_mb"] for r in v) for k, v in runs.items()}
    p95 = min(r["frames"]["p95_ms"] for r in runs["ours"])
    cpu_ratio = best["ours"]["cpu_s"] / best["zathura"]["cpu_s"]
    rss_ratio = rss["ours"] / rss["zathura"]
    print(f"processors: {len(os.sched_getaffinity(0))}, load: {open('/proc/loadavg').read().split()[:3]}")
    print(f"manual: {os.path.basename(file)} ({peers.pages_of(file)} pages), {peers.SCROLL_SECONDS:g} s of "
          f"wheel clicks, best of {RUNS}; our drawing: {best['ours']['drawing']}")
    print(f"{'row':26} {'ours':>9} {'zathura':>9} {'ratio':>6} {'goal':>7}")
    rows = [("process CPU (s)", best["ours"]["cpu_s"], best["zathura"]["cpu_s"], cpu_ratio, GOAL_CPU),
            ("resident after (MB)", rss["ours"], rss["zathura"], rss_ratio, GOAL_RSS)]
    for what, a, b, r, goal in rows:
        print(f"{what:26} {a:9.2f} {b:9.2f} {r:6.2f} {'≤ ' + str(goal):>7} {'met' if r <= goal else 'MISSED'}")
    frames = best["ours"]["frames"]
    print(f"{'p95 frame (ms)':26} {p95:9.2f} {'':>9} {'':>6} {'≤ ' + str(GOAL_P95_MS):>7} "
          f"{'met' if p95 <= GOAL_P95_MS else 'MISSED'} (p50 {frames['p50_ms']}, worst {frames['worst_ms']} ms "
          f"over {frames['frames']} frames in the best run)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
