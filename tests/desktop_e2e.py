#!/usr/bin/env python3
"""The desktop program under Xvfb: its window, its colour (drawn here, and through OpenGL also without EGL), its
exit on SIGTERM and its storage file.

Usage: desktop_e2e.py QUIREWELL   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, TIME_SCALE, run_checks, run_under_xvfb, wait_for  # noqa: E402

SKIP = 77
STORAGE_KEYS = ["actions", "author", "custom_stamps", "digital_ids", "initials", "javascript", "language",
                "recent", "signature", "signature_text", "theme", "trusted"]


def window_info(name="Quirewell"):
    out = subprocess.run(["xwininfo", "-name", name], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    info = {}
    for line in out.stdout.splitlines():
        line = line.strip()
        if line.startswith("xwininfo: Window id:"):
            info["id"] = line.split()[3]
        elif ":" in line:
            key, _, value = line.partition(":")
            info[key.strip()] = value.strip()
    return info


def window_pixels(window_id):
    """The window's pixels as the X server holds them, from an xwd dump: (width, height, rows of 0xRRGGBB)."""
    dump = subprocess.run(["xwd", "-id", window_id, "-silent"], capture_output=True)
    if dump.returncode != 0:
        return None  # not viewable yet
    data = dump.stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise AssertionError(f"unexpected {bits_per_pixel} bits per pixel")
    start = header_size + ncolors * 12
    order = "<" if byte_order == 0 else ">"
    rows = [struct.unpack_from(f"{order}{width}I", data, start + y * bytes_per_line) for y in range(height)]
    return width, height, [[v & 0xFFFFFF for v in row] for row in rows]


def pixel_at_centre(window_id, x=None):
    """The colour at the window's centre (or at `x` on its middle row), as #RRGGBB."""
    shown = window_pixels(window_id)
    if shown is None:
        return None
    width, height, rows = shown
    return "#%06X" % rows[height // 2][width // 2 if x is None else x]


# Libraries of an OpenGL driver: the window drawn here maps none of them.
GL_DRIVER_PARTS = ("_dri.so", "libgallium", "libLLVM", "libEGL_mesa", "libGLX_mesa")


def gl_driver_mapped(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8") as f:
        return any(part in line for line in f for part in GL_DRIVER_PARTS)


def settled_window(window_id):
    """The window's pixels once two dumps a moment apart agree (the icons and fonts are in)."""
    last = [None]

    def same():
        time.sleep(0.2)
        now = window_pixels(window_id)
        agreed = now is not None and now == last[0]
        last[0] = now
        return now if agreed else None
    return wait_for(same, 20, "the window to settle")


def start(program, env, *args):
    return Program([program, *args], env=env, stdout=subprocess.PIPE, text=True)


def stop(process):
    process.send_signal(signal.SIGTERM)
    out, err = process.communicate(timeout=30 * TIME_SCALE)
    return process.returncode, out, err


def check_window_and_storage(program, home):
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), USER="tester")
    process = start(program, env, "a.pdf")
    try:
        info = wait_for(window_info, 20, "the window")
        assert info["Width"] == "1440" and info["Height"] == "920", info
        # The central area's margin, left of the start screen.
        wait_for(lambda: pixel_at_centre(info["id"], 272 + 6) == "#F1F1F3", 10, "the canvas colour")
        names = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        assert names.count('"Quirewell"') == 1, names
        # Xvfb offers no direct rendering: the program draws its frames itself, without a driver.
        assert not gl_driver_mapped(process.pid), "an OpenGL driver was loaded"
    finally:
        status, _, err = stop(process)
    assert status == 0, (status, err)
    folder = os.path.join(home, "data", "quirewell")
    assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700
    assert os.listdir(folder) == ["storage.json"], os.listdir(folder)
    path = os.path.join(folder, "storage.json")
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    with open(path, encoding="utf-8") as f:
        storage = json.load(f)
    settings = json.loads(storage["quirewell"], object_pairs_hook=lambda pairs: [k for k, _ in pairs])
    assert settings == STORAGE_KEYS, settings
    assert json.loads(storage["quirewell"])["author"] == "tester"


def start_screen_pixels(program, env):
    """The start screen as shown, once settled, with whether an OpenGL driver drew it."""
    process = start(program, env)
    try:
        info = wait_for(window_info, 20, "the window")
        wait_for(lambda: pixel_at_centre(info["id"], 272 + 6) == "#F1F1F3", 10, "the canvas colour")
        shown = settled_window(info["id"])
        driver = gl_driver_mapped(process.pid)
    finally:
        status, _, err = stop(process)
    assert status == 0, (status, err)
    return shown, driver


def check_drawings_agree(program, home):
    # The start screen drawn here and through OpenGL (its context through GLX: the EGL library cannot be
    # loaded) agree pixel for pixel but for rounding at edges.
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), USER="tester")
    ours, driver = start_screen_pixels(program, env)
    assert not driver, "an OpenGL driver drew the window"
    libraries = os.path.join(home, "libraries")
    os.makedirs(libraries)
    with open(os.path.join(libraries, "libEGL.so.1"), "w") as f:
        f.write("not a library\n")
    search = os.pathsep.join(p for p in (libraries, os.environ.get("LD_LIBRARY_PATH")) if p)
    gl, driver = start_screen_pixels(program, dict(env, LD_LIBRARY_PATH=search, QUIREWELL_DRAWING="opengl"))
    assert driver, "no OpenGL driver drew the window"
    assert ours[:2] == gl[:2], (ours[:2], gl[:2])
    total = apart = 0
    worst = 0
    for row_a, row_b in zip(ours[2], gl[2]):
        for a, b in zip(row_a, row_b):
            total += 1
            if a == b:
                continue
            d = max(abs(((a >> s) & 255) - ((b >> s) & 255)) for s in (0, 8, 16))
            worst = max(worst, d)
            apart += d > 8
    assert apart <= total // 1000, f"{apart} of {total} pixels differ by more than 8 (worst {worst})"


def check_unwritable_storage(program, home):
    # The data folder is a file: the program says so and runs on.
    blocked = os.path.join(home, "blocked")
    with open(blocked, "w") as f:
        f.write("x")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=blocked)
    process = start(program, env)
    try:
        wait_for(window_info, 20, "the window")
    finally:
        status, _, err = stop(process)
    assert status == 0, (status, err)
    assert "quirewell: storage folder" in err, err


def check_help_is_an_option(program, home):
    # "--help" names no option the program knows: it says so and opens its window all the same.
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), USER="tester")
    process = start(program, env, "--help")
    try:
        wait_for(window_info, 20, "the window")
    finally:
        status, out, err = stop(process)
    assert status == 0, (status, err)
    assert "quirewell: --help : unknown option help\n" in err and not out, (out, err)


def check_without_display(program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    version = subprocess.run([program, "--version"], env=env, capture_output=True, text=True)
    assert (version.returncode, version.stdout) == (0, "quirewell 0.2.1\n"), version
    # "--help" is an option like any other: without a display the program cannot start.
    helped = subprocess.run([program, "--help"], env=env, capture_output=True, text=True, timeout=20)
    assert helped.returncode == 1 and helped.stderr.startswith("Error: ") and not helped.stdout, helped
    failed = subprocess.run([program, "a.pdf"], env=env, capture_output=True, text=True)
    assert failed.returncode == 1 and failed.stderr.startswith("Error: "), failed


def main():
    program = os.path.abspath(sys.argv[1])
    if os.environ.get("QW_UNDER_XVFB") != "1":
        if not all(shutil.which(t) for t in ("Xvfb", "xauth", "xwininfo", "xwd")):
            print("Xvfb, xauth, xwininfo or xwd is missing: skipped")
            return SKIP
        check_without_display(program)
        env = dict(os.environ, QW_UNDER_XVFB="1")
        return run_under_xvfb([sys.executable, __file__, program], env, 170 * TIME_SCALE)
    def in_new_home(check):
        def run(program):
            with tempfile.TemporaryDirectory() as home:
                check(program, home)
        run.__name__ = check.__name__
        return run
    run_checks([in_new_home(c) for c in (check_window_and_storage, check_unwritable_storage, check_drawings_agree,
                                             check_help_is_an_option)],
               program)
    print("desktop end-to-end: 1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
