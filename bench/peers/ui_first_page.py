#!/usr/bin/env python3
"""Time from ui.open to the first page drawn in the desktop program, against quirewell-cli render
and mutool draw of that page at the same scale, in one run.

Usage: ui_first_page.py QUIREWELL QUIREWELL_CLI [FILE.pdf]   (re-runs itself under xvfb-run)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import control_e2e as e2e  # noqa: E402


def best_of(runs, command):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
    return min(times)


def main():
    program, cli_program = (os.path.abspath(a) for a in sys.argv[1:3])
    sample = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "sample.pdf")
    if os.environ.get("QW_UNDER_XVFB") != "1":
        env = dict(os.environ, QW_UNDER_XVFB="1")
        return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, __file__, program,
                               cli_program, sample], env=env).returncode
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        process = e2e.start(program, folder, control)
        connection = None
        try:
            connection = e2e.wait_for(lambda: e2e.read_connection(control), 20, "the connection file")
            start = time.monotonic()
            e2e.ui(cli_program, control, "open", f"path={sample}")

            def drawn():
                state = e2e.ui(cli_program, control, "state")["active"]
                if not state["pages_on_screen"]:
                    return None
                # The page's upper part only, so the poll stays short.
                x0, y0, x1, y1 = state["pages_on_screen"][0]["rect"]
                region = [x0, y0, x1, min(y1, y0 + (y1 - y0) * 0.3, 900)]
                out = e2e.cli(cli_program, "--control", control, "screenshot", f"region={json.dumps(region)}", "--out",
                              "s.png", cwd=folder)
                assert out.returncode == 0, out
                taken = time.monotonic()  # the decoding below is slow and no part of the figure
                width, height, rows = e2e.png_pixels(os.path.join(folder, "s.png"))
                return (state, taken) if e2e.dark_pixels(rows, [0, 0, width, height], 1) > 20 else None
            state, taken = e2e.wait_for(drawn, 60, "the first page drawn")
            desktop = taken - start
        finally:
            e2e.end(process, connection)
        scale = round(state["zoom_percent"] / 100 * 4 / 3 * 64) / 64
        dpi = str(round(scale * 72))
        cli_time = best_of(3, [cli_program, "render", sample, "--dpi", dpi, "--out", os.path.join(folder, "p.pam")])
        result = {"file": sample, "dpi": int(dpi), "desktop_open_to_drawn_s": round(desktop, 3),
                  "cli_render_s": round(cli_time, 3)}
        if shutil.which("mutool"):
            result["mutool_draw_s"] = round(best_of(3, ["mutool", "draw", "-r", dpi, "-o",
                                                        os.path.join(folder, "m.png"), sample, "1"]), 3)
        print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
