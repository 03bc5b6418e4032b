#!/usr/bin/env python3
"""The desktop beside zathura under Xvfb, with real windows and real X input, in one run:

- start to first page drawn (and the processor time, user + system, the program used by then), for
  both programs measured alike: the screen is read over X in a loop
  from the program's start, and the page counts as drawn once the dark pixels of its settled image
  (all but a tenth, and few others) are on the screen;
- resident memory (VmRSS from /proc) with the manual open and after going to its last page;
- scrolling the longest manual with the wheel at a steady pace, the comments panel of a file with
  3,000 comments and 3,000 replies, and switching tabs among ten documents: the frame CPU times the
  program reports (p50, p95, worst) and its main thread's CPU time, with resident memory after each.

Usage: ui_peers.py QUIREWELL QUIREWELL_CLI   (re-runs itself under xvfb-run; RUNS=3, FILES=folder to
keep the made files in, SCROLL_SECONDS=20, ONLY=first to time the first page and memory only)
"""
import ctypes
import glob
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
import control_e2e as e2e  # noqa: E402

RUNS = int(os.environ.get("RUNS", "3"))
SCROLL_SECONDS = float(os.environ.get("SCROLL_SECONDS", "20"))
SCREEN = (1920, 1080)
MANUALS = "/usr/share/doc/texlive-doc"


# ---- the screen, read over X ----
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.c_void_p)]


class Screen:
    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        assert self.display, "no X display"
        self.root = self.x.XDefaultRootWindow(self.display)

    def grab(self, rect):
        """(width, height, BGRX bytes) of the screen rectangle [x0, y0, x1, y1]."""
        x0, y0, x1, y1 = rect
        image = self.x.XGetImage(self.display, self.root, x0, y0, x1 - x0, y1 - y0, ~0 & 0xFFFFFFFFFFFFFFFF, 2)
        assert image, "XGetImage failed"
        im = image.contents
        assert im.bits_per_pixel == 32 and im.bytes_per_line == im.width * 4, (im.bits_per_pixel, im.bytes_per_line)
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        width, height = im.width, im.height
        self.x.XFree(ctypes.cast(im.data, ctypes.c_void_p))
        self.x.XFree(ctypes.cast(image, ctypes.c_void_p))
        return width, height, data


DARK = bytes(1 if v < 160 else 0 for v in range(256))


def write_png(path, width, height, data):
    """BGRX bytes as an RGB PNG, to look at what a measure saw (DUMP=folder)."""
    raw = b"".join(b"\0" + bytes(v for i in range(width) for v in data[(y * width + i) * 4:(y * width + i) * 4 + 3][::-1])
                   for y in range(height))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))  # noqa: E731
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def dark_mask(data):
    """The green channel's dark pixels as the bytes of one big number (one byte a pixel)."""
    return int.from_bytes(data[1::4].translate(DARK), "little")


def white_box(width, height, data):
    """The bounding box of pure white pixels: the page sheet of a viewer on a dark canvas."""
    rows = [y for y in range(height) if b"\xff\xff\xff" in data[y * width * 4:(y + 1) * width * 4]]
    if not rows:
        return None
    xs = []
    for y in (rows[0] + 3, (rows[0] + rows[-1]) // 2, rows[-1] - 3):
        line = data[y * width * 4:(y + 1) * width * 4]
        white = [x for x in range(width) if line[x * 4:x * 4 + 3] == b"\xff\xff\xff"]
        if white:
            xs += [white[0], white[-1]]
    return [min(xs), rows[0], max(xs) + 1, rows[-1] + 1] if xs else None


# ---- the programs ----
def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def thread_cpu_s(pid):
    """CPU time of the process's main thread (user + system), in seconds."""
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def process_cpu_s(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, capture_output=True, timeout=30)


def window_of(pid):
    for _ in range(400):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                             text=True).stdout.split()
        if out:
            return out[-1]
        time.sleep(0.05)
    raise AssertionError(f"no window of process {pid}")


def window_rect(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                         check=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return [x, y, x + w, y + h]


def fresh_home(folder):
    """A new home folder for each start: neither program then reopens a file where it was left."""
    fresh_home.count = getattr(fresh_home, "count", 0) + 1
    home = os.path.join(folder, f"home{fresh_home.count}")
    os.makedirs(home)
    return home


class Ours:
    name = "quirewell"
    end_key = "End"

    def __init__(self, program, cli_program, folder):
        self.program, self.cli_program, self.folder = program, cli_program, folder

    def start(self, files):
        self.control = os.path.join(self.folder, "c.json")
        if os.path.exists(self.control):
            os.remove(self.control)
        home = fresh_home(self.folder)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), USER="tester")
        self.process = subprocess.Popen([self.program, "--control", self.control, *files], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.folder)
        return self.process.pid

    def connected(self):
        return e2e.wait_for(lambda: e2e.read_connection(self.control), 30, "the connection file")

    def ui(self, *args):
        return e2e.ui(self.cli_program, self.control, *args)

    def page_rect(self, window):
        """The first page on screen, in screen pixels."""
        self.connected()
        state = e2e.wait_for(lambda: (s := self.ui("state"))["active"] and s["active"]["pages_on_screen"] and s, 30,
                             "a page on screen")
        wx, wy = window_rect(window)[:2]
        x0, y0, x1, y1 = state["active"]["pages_on_screen"][0]["rect"]
        return [int(x0) + wx, int(y0) + wy, int(x1) + wx, int(y1) + wy]

    def stop(self):
        connection = e2e.read_connection(self.control)
        e2e.end(self.process, connection)

    def frames(self):
        """The program's frame CPU times since the last reset, when it reports them."""
        return self.ui("frame_times")

    def reset_frames(self):
        out = e2e.cli(self.cli_program, "--control", self.control, "frame_times", "reset=true")
        return out.returncode == 0


class Zathura:
    name = "zathura"
    end_key = "G"

    def __init__(self, folder):
        self.folder = folder
        self.config = os.path.join(folder, "zathura-config")
        os.makedirs(self.config, exist_ok=True)
        with open(os.path.join(self.config, "zathurarc"), "w") as f:
            # Our window's size and fit, so both draw the same page at about the same size.
            f.write("set window-width 1440\nset window-height 920\nset adjust-open width\n")

    def start(self, files):
        home = fresh_home(self.folder)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"))
        self.process = subprocess.Popen(["zathura", "-c", self.config, *files], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, cwd=self.folder)
        return self.process.pid

    def page_rect(self, window):
        width, height, data = Screen.shared.grab(window_rect(window))
        box = white_box(width, height, data)
        assert box, "no page sheet in zathura's window"
        wx, wy = window_rect(window)[:2]
        return [box[0] + wx, box[1] + wy, box[2] + wx, box[3] + wy]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def settle(rect, seconds=1.5, limit=40):
    """Waits until the screen rectangle has not changed for `seconds`; its last image."""
    last, since, end = None, time.monotonic(), time.monotonic() + limit
    while time.monotonic() < end:
        image = Screen.shared.grab(rect)[2]
        if image != last:
            last, since = image, time.monotonic()
        elif time.monotonic() - since >= seconds:
            break
        time.sleep(0.05)
    return last


def region_of(page, window):
    """The part of the page inside its window."""
    wx0, wy0, wx1, wy1 = window
    x0, y0, x1, y1 = max(page[0], wx0), max(page[1], wy0), min(page[2], wx1), min(page[3], wy1)
    return [x0, y0, x1, y1]


def first_page(viewer, file):
    """Seconds from the program's start to its first page drawn, and resident memory (MB) open and
    after the last page: one settling run finds the page's place and settled image, then RUNS timed runs."""
    pid = viewer.start([file])
    window = window_of(pid)
    wrect = window_rect(window)
    settle(wrect, 2.0)
    page = viewer.page_rect(window)
    region = region_of(page, wrect)
    settled = settle(region, 1.5)
    final = dark_mask(settled)
    if os.environ.get("DUMP"):
        write_png(os.path.join(os.environ["DUMP"], f"{viewer.name}-{os.path.basename(file)}.png"),
                  region[2] - region[0], region[3] - region[1], settled)
    want = bin(final).count("1")
    viewer.stop()
    assert want > 50, f"{viewer.name}: too little drawn on the first page of {file}"
    times, cpu, open_mb, end_mb = [], [], [], []
    for _ in range(RUNS):
        time.sleep(0.5)
        start = time.monotonic()
        pid = viewer.start([file])
        drawn = None
        while time.monotonic() - start < 60:
            try:
                image = Screen.shared.grab(region)[2]
            except AssertionError:
                continue
            taken = time.monotonic()
            # Nine in ten of the settled dark pixels there, and few others (an empty screen is dark).
            if bin(dark_mask(image) ^ final).count("1") <= 0.1 * want:
                drawn = taken - start
                used = process_cpu_s(pid)
                break
        assert drawn is not None, f"{viewer.name}: the first page of {file} was not drawn in 60 s"
        times.append(drawn)
        cpu.append(used)
        window = window_of(pid)
        settle(window_rect(window), 1.0)
        open_mb.append(rss_mb(pid))
        # The last page: the pointer over the window gives it the keyboard (no window manager).
        w = window_rect(window)
        xdotool("mousemove", str((w[0] + w[2]) // 2), str((w[1] + w[3]) // 2))
        xdotool("key", viewer.end_key)
        settle(window_rect(window), 1.5)
        end_mb.append(rss_mb(pid))
        viewer.stop()
    return min(times), min(open_mb), min(end_mb), min(cpu)


def percentiles(values):
    values = sorted(values)
    if not values:
        return None
    pick = lambda q: values[min(len(values) - 1, int(q * len(values)))]  # noqa: E731
    return {"p50_ms": round(pick(0.5), 2), "p95_ms": round(pick(0.95), 2), "worst_ms": round(values[-1], 2),
            "frames": len(values)}


def timed(viewer, pid, action):
    """Runs `action`; the main thread's and the process's CPU seconds it took, the program's frame
    times when it reports them, and resident memory after."""
    reporting = isinstance(viewer, Ours) and viewer.reset_frames()
    cpu0, all0 = thread_cpu_s(pid), process_cpu_s(pid)
    wall0 = time.monotonic()
    action()
    wall = time.monotonic() - wall0
    result = {"main_thread_cpu_s": round(thread_cpu_s(pid) - cpu0, 2), "process_cpu_s": round(process_cpu_s(pid) - all0, 2),
              "wall_s": round(wall, 2), "rss_mb": round(rss_mb(pid), 1)}
    if reporting:
        result["frame_times"] = viewer.frames()
    return result


def steady_wheel(window, seconds, per_second=20, button="5"):
    """Wheel clicks over the window's middle at a steady pace."""
    w = window_rect(window)
    xdotool("mousemove", str((w[0] + w[2]) // 2), str((w[1] + w[3]) // 2))
    end = time.monotonic() + seconds
    step = 1.0 / per_second
    next_at = time.monotonic()
    while time.monotonic() < end:
        xdotool("click", button)
        next_at += step
        time.sleep(max(0.0, next_at - time.monotonic()))


def scrolling(viewer, file):
    pid = viewer.start([file])
    window = window_of(pid)
    settle(window_rect(window), 2.0)
    if isinstance(viewer, Ours):
        viewer.connected()
    result = timed(viewer, pid, lambda: steady_wheel(window, SCROLL_SECONDS))
    viewer.stop()
    return result


def comments_panel(ours, file):
    pid = ours.start([file])
    window = window_of(pid)
    settle(window_rect(window), 2.0)
    ours.connected()
    opened = timed(ours, pid, lambda: (ours.ui("command", "id=comment.list"), settle(window_rect(window), 1.5)))
    # The list scrolled with the wheel over the panel at the window's right side.
    w = window_rect(window)

    def scroll_list():
        xdotool("mousemove", str(w[2] - 150), str((w[1] + w[3]) // 2))
        end = time.monotonic() + SCROLL_SECONDS / 2
        while time.monotonic() < end:
            xdotool("click", "5")
            time.sleep(0.05)
    scrolled = timed(ours, pid, scroll_list)
    state = ours.ui("state")
    ours.stop()
    return {"open": opened, "scroll": scrolled, "right_panel": state["right_panel"]}


def tabs(ours, files):
    """Ten documents open, switched by real clicks on their tabs, three rounds; then an eleventh."""
    pid = ours.start(files[:10])
    window = window_of(pid)
    ours.connected()
    e2e.wait_for(lambda: len(ours.ui("state")["documents"]) == 10, 120, "ten documents open")
    settle(window_rect(window), 2.0)
    opened_mb = rss_mb(pid)
    w = window_rect(window)

    def switch():
        found = [x for x in ours.ui("inspect")["widgets"] if x.get("role") == "Tab"]
        for _ in range(3):
            for t in found:
                x0, y0, x1, y1 = t["rect"]
                xdotool("mousemove", str(int((x0 + x1) / 2) + w[0]), str(int((y0 + y1) / 2) + w[1]))
                xdotool("click", "1")
                time.sleep(0.4)
    switched = timed(ours, pid, switch)
    ours.ui("open", f"path={files[10]}")
    settle(window_rect(window), 3.0)
    eleven = rss_mb(pid)
    ours.stop()
    return {"ten_open_mb": round(opened_mb, 1), "switch": switched, "eleven_open_mb": round(eleven, 1)}


# ---- the files ----
def pages_of(path):
    out = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
    return int(out.stdout) if out.returncode == 0 else 0


def manuals():
    """The installed manuals of 1 MB or more, longest first."""
    found = [f for f in glob.glob(os.path.join(MANUALS, "**", "*.pdf"), recursive=True) if os.path.getsize(f) > 1 << 20]
    return [f for n, f in sorted(((pages_of(f), f) for f in found), reverse=True) if n > 0]


def commented(cli_program, base, out, folder):
    """`base` with 3,000 comments on its first 100 pages and a reply to each, imported from XFDF."""
    if os.path.exists(out):
        return out
    xfdf = os.path.join(folder, "comments.xfdf")
    rows = ['<?xml version="1.0" encoding="UTF-8"?>\n<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve">\n'
            "<annots>\n"]
    for i in range(3000):
        page, x, y = i % 100, 40 + (i // 100) % 10 * 50, 80 + (i // 1000) * 200 + (i // 100) % 3 * 40
        rows.append(f'<text page="{page}" rect="{x},{y},{x + 20},{y + 20}" name="c{i}" title="Reviewer {i % 7}" '
                    f'color="#FFD000" date="D:20260101120000Z"><contents>Comment {i}: check this paragraph again'
                    "</contents></text>\n")
        rows.append(f'<text page="{page}" rect="{x},{y},{x + 20},{y + 20}" name="r{i}" inreplyto="c{i}" '
                    f'title="Author" date="D:20260102120000Z"><contents>Reply {i}: done</contents></text>\n')
    rows.append("</annots>\n</xfdf>\n")
    with open(xfdf, "w") as f:
        f.write("".join(rows))
    script = os.path.join(folder, "comments.json")
    with open(script, "w") as f:
        json.dump([{"tool": "doc_open", "args": {"path": base}},
                   {"tool": "doc_import_data", "args": {"doc": 1, "path": xfdf}},
                   {"tool": "doc_save", "args": {"doc": 1, "path": out}}], f)
    subprocess.run([cli_program, "run", "--script", script], check=True, stdout=subprocess.DEVNULL)
    return out


def ratio(a, b):
    return round(a / b, 2) if a and b else None


def print_rows(rows):
    print(f"{'row':32} {'file':22} {'ours':>9} {'zathura':>9} {'ratio':>6}")
    for what, file, a, b in rows:
        print(f"{what:32} {file:22} {a:9.3f} {b:9.3f} {ratio(a, b) or 0:6.2f}")


def start_on_a_screen(script, name):
    """The programs from the command line, once this script runs under its own X server; an exit
    code instead when a tool is missing (0, skipped) or when this run only started the server."""
    program, cli_program = (os.path.abspath(a) for a in sys.argv[1:3])
    for tool in ("xvfb-run", "xdotool", "zathura", "qpdf"):
        if not shutil.which(tool):
            print(f"{name}: {tool} is not installed: skipped")
            return 0
    if os.environ.get("QW_UNDER_XVFB") != "1":
        env = dict(os.environ, QW_UNDER_XVFB="1")
        return subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN[0]}x{SCREEN[1]}x24", sys.executable,
                               script, program, cli_program], env=env).returncode
    Screen.shared = Screen()
    return program, cli_program


def main():
    started = start_on_a_screen(__file__, "ui_peers.py")
    if isinstance(started, int):
        return started
    program, cli_program = started
    found = manuals()
    if len(found) < 11:
        print(f"ui_peers.py: {len(found)} manuals of 1 MB or more under {MANUALS}, 11 needed: skipped")
        return 0
    keep = os.environ.get("FILES")
    with tempfile.TemporaryDirectory() as scratch:
        folder = keep or scratch
        os.makedirs(folder, exist_ok=True)
        ours, zathura = Ours(program, cli_program, scratch), Zathura(scratch)
        longest, second = found[0], found[1]
        comments = commented(cli_program, second, os.path.join(folder, "comments-3000.pdf"), scratch)
        print(f"processors: {len(os.sched_getaffinity(0))}, load: {open('/proc/loadavg').read().split()[:3]}")
        print(f"longest: {longest} ({pages_of(longest)} pages), second: {second} ({pages_of(second)} pages)")
        rows = []
        for file in (longest, second):
            name = os.path.basename(file)
            a, z = first_page(ours, file), first_page(zathura, file)
            rows.append(("start to first page (s)", name, a[0], z[0]))
            rows.append(("CPU to first page (s)", name, a[3], z[3]))
            rows.append(("resident, open (MB)", name, a[1], z[1]))
            rows.append(("resident, last page (MB)", name, a[2], z[2]))
        if os.environ.get("ONLY") == "first":
            print_rows(rows)
            return 0
        scroll_ours, scroll_z = scrolling(ours, longest), scrolling(zathura, longest)
        name = os.path.basename(longest)
        rows.append(("scroll: main thread CPU (s)", name, scroll_ours["main_thread_cpu_s"], scroll_z["main_thread_cpu_s"]))
        rows.append(("scroll: process CPU (s)", name, scroll_ours["process_cpu_s"], scroll_z["process_cpu_s"]))
        rows.append(("scroll: resident after (MB)", name, scroll_ours["rss_mb"], scroll_z["rss_mb"]))
        panel = comments_panel(ours, comments)
        switching = tabs(ours, found[:11])
        print_rows(rows)
        for what, result in (("scroll", scroll_ours), ("comments panel open", panel["open"]),
                             ("comments panel scroll", panel["scroll"]), ("tab switching", switching["switch"])):
            frames = result.get("frame_times")
            shown = (f"p50 {frames['p50_ms']} ms, p95 {frames['p95_ms']} ms, worst {frames['worst_ms']} ms over "
                     f"{frames['frames']} frames" if frames else "frame times not reported")
            print(f"{what:32} {shown}; main thread {result['main_thread_cpu_s']} s CPU in {result['wall_s']} s, "
                  f"resident {result['rss_mb']} MB")
        print(f"{'ten documents open (MB)':32} {switching['ten_open_mb']}; eleven {switching['eleven_open_mb']}")
        print(json.dumps({"rows": rows, "scroll": {"ours": scroll_ours, "zathura": scroll_z}, "comments": panel,
                          "tabs": switching}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
