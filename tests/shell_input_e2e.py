#!/usr/bin/env python3
"""The shell under real X input (xdotool), under Xvfb: a hover text shows while the pointer rests,
with no further input, and on a tab whose name is cut it is the full name; Tab and Space reach the
buttons of the bars, tabs, panes and rail while the page keeps its keys only while it has them;
dragging the side panel's edge resizes it without selecting page text; in a small window the
page stays readable beside both panes; and the window is up to date once wheel clicks stop.

Usage: shell_input_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import TIME_SCALE, desktop_main, ui, wait_for, write_objects, write_pdf  # noqa: E402
from desktop_core_e2e import press, running, text_pdf, window_of, xdotool  # noqa: E402
from desktop_e2e import window_pixels  # noqa: E402

SHOTS = os.environ.get("QW_SHOTS")
REST = 0.5  # seconds the pointer rests before its hover text must be on screen


def widgets(cli_program, control):
    return ui(cli_program, control, "inspect", "limit=5000")["widgets"]


def focused(cli_program, control):
    return [w for w in widgets(cli_program, control) if w.get("focused")]


def settle(window):
    """The window's pixels once two dumps a moment apart agree."""
    last = [None]

    def same():
        time.sleep(0.15)
        now = window_pixels(window)
        agreed = now is not None and now == last[0]
        last[0] = now
        return now if agreed else None
    return wait_for(same, 20, "the window to settle")


def tooltip_shown_at_rest(shown_widgets, window, x, y, away=(700, 600)):
    """Rests the real pointer on window point (x, y) and returns a fault text, or None when the hover
    text was on screen `REST` seconds later without any other input: the window's pixels then agree
    with those after a frame the remote channel forces (`shown_widgets` reads the widget list)."""
    for _ in range(2):  # a loaded machine may miss the time once; a hover text that waits for input never shows
        xdotool("mousemove", "--window", window, str(int(away[0])), str(int(away[1])))
        settle(window)
        xdotool("mousemove", "--window", window, str(int(x)), str(int(y)))
        time.sleep(REST * TIME_SCALE)
        resting = window_pixels(window)
        tips = [w for w in shown_widgets() if w.get("value") == "Tooltip"]
        if not tips:
            return f"no hover text at ({x}, {y})"
        if resting == settle(window):
            return None
    return f"the hover text {tips[0].get('description')!r} was not on screen {REST} s after the pointer rested"


def check_resting_tooltip(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "three.pdf")
        write_pdf(path, 3)
        with running(program, folder, path) as (control, process):
            window = window_of(process)
            wait_for(lambda: ui(cli_program, control, "state")["active"], 20, "the document")
            for label in ("Keyboard shortcuts", "Bookmarks", "Zoom in"):
                button = wait_for(lambda: [w for w in widgets(cli_program, control)
                                           if (w.get("label") or "").startswith(label)], 20, label)[0]
                x0, y0, x1, y1 = button["rect"]
                fault = tooltip_shown_at_rest(lambda: widgets(cli_program, control), window, (x0 + x1) / 2,
                                              (y0 + y1) / 2)
                assert fault is None, fault


def check_cut_tab_names(program, cli_program):
    """Thirteen tabs cut their names short; resting on one shows its full name as its hover text."""
    with tempfile.TemporaryDirectory() as folder:
        names = [f"quarterly-report-{n:02d}-final-version.pdf" for n in range(13)]
        for name in names:
            write_pdf(os.path.join(folder, name), 1)
        with running(program, folder, *names) as (control, process):
            window = window_of(process)
            wait_for(lambda: len(ui(cli_program, control, "state")["documents"]) == 13, 30, "thirteen tabs")
            tabs = wait_for(lambda: (lambda found: len(found) == 13 and found)(
                [w for w in widgets(cli_program, control) if w.get("role") == "Button" and w.get("label") in names]),
                20, "the thirteen tabs")
            for tab in (tabs[0], tabs[6], tabs[12]):
                x0, y0, x1, y1 = tab["rect"]
                assert x1 - x0 < 200, tab  # too narrow for the whole name
                fault = tooltip_shown_at_rest(lambda: widgets(cli_program, control), window, x0 + 14, (y0 + y1) / 2)
                assert fault is None, fault
                tips = [w.get("description") for w in widgets(cli_program, control) if w.get("value") == "Tooltip"]
                assert tips == [tab["label"]], (tips, tab["label"])
            if SHOTS:
                os.makedirs(SHOTS, exist_ok=True)
                ui(cli_program, control, "screenshot", "--out", os.path.join(SHOTS, "cut-tab-name.png"))


def check_tab_through_main_window(program, cli_program):
    """Tab from the page visits the title bar, the tool bar's tabs, the tools pane, the page's tool
    bar and the rail, in that order; Space there presses the button and leaves the page where it
    was; a click on the page gives it its keys back."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "three.pdf")
        write_pdf(path, 3)
        with running(program, folder, path) as (control, process):
            window = window_of(process)
            state = lambda: ui(cli_program, control, "state")
            page = lambda: state()["active"]["pages_on_screen"][0]
            wait_for(lambda: state()["active"] and state()["active"]["pages_on_screen"], 20, "the document")
            xdotool("mousemove", "--window", window, "700", "500")
            xdotool("click", "1")
            time.sleep(0.3)
            assert not focused(cli_program, control)
            before = page()

            def step(key):
                """The one widget the keyboard moves to on a real `key`."""
                before = [(w["role"], w.get("label")) for w in focused(cli_program, control)]
                press(key)
                moved = lambda: (lambda now: now if len(now) == 1 and now != before else None)(
                    [(w["role"], w.get("label")) for w in focused(cli_program, control)])
                return wait_for(moved, 10, f"{key} to move the keyboard from {before}")[0]

            def tab_to(label):
                for _ in range(80):
                    seen.append(step("Tab"))
                    if seen[-1][1] == label:
                        return
                raise AssertionError(f"Tab never reached {label}: {seen}")
            seen = []
            tab_to("Keyboard shortcuts")
            assert page() == before, (before, page())  # Tab moved no page
            press("space")
            wait_for(lambda: state()["dialog"], 10, "Space to open the Keyboard shortcuts dialog")
            time.sleep(0.3)
            assert page() == before, "the page scrolled under the title bar's Space"
            press("Escape")
            wait_for(lambda: not state()["dialog"], 10, "the dialog to close")
            tab_to("Bookmarks")
            order = [("Button", "Home"), ("Tab", "Edit"), ("Button", "Export a PDF"), ("Button", "Select (V)"),
                     ("Button", "Bookmarks")]
            assert all(o in seen for o in order), seen
            assert [seen.index(o) for o in order] == sorted(seen.index(o) for o in order), seen
            press("space")
            wait_for(lambda: state()["right_panel"] == "Bookmarks", 10, "Space to open the Bookmarks panel")
            # Shift+Tab steps back.
            assert step("shift+Tab") == ("Button", "Comments")
            # A click on the page takes the keyboard off the rail: Space scrolls the page again.
            xdotool("mousemove", "--window", window, "600", "500")
            xdotool("click", "1")
            time.sleep(0.3)
            assert not focused(cli_program, control)
            top = page()["rect"][1]
            press("space")
            wait_for(lambda: page()["rect"][1] < top - 100 or page()["page"] > 1, 10, "Space to scroll the page")
            assert state()["right_panel"] == "Bookmarks"


def check_side_panel_resize(program, cli_program):
    """A real drag of the side panel's edge widens it within its limits and selects no page text;
    at 900 × 700 with both panes open the page is still shown at a readable size."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "words.pdf")
        text_pdf(path, "Resize the panel without selecting these words")
        with running(program, folder, path, "--panel", "comments") as (control, process):
            window = window_of(process)
            # Right of the page area (which starts at the tools pane's 272), wider than the rail.
            panel = lambda: [w["rect"] for w in widgets(cli_program, control) if w["role"] == "Window"
                             and w["depth"] == 1 and w["rect"][1] == 86 and w["rect"][0] > 280
                             and round(w["rect"][2] - w["rect"][0]) > 48]
            wait_for(lambda: ui(cli_program, control, "state")["right_panel"] == "Comments", 20, "the panel")
            x0, y0, x1, y1 = wait_for(panel, 20, "the side panel")[0]
            assert round(x1 - x0) == 330, (x0, x1)
            page = ui(cli_program, control, "state")["active"]["pages_on_screen"][0]["rect"]
            # The words' line, which the drag crosses.
            y = page[1] + (792 - 708) / 792 * (page[3] - page[1])
            xdotool("mousemove", "--window", window, str(int(x0) - 1), str(int(y)))
            time.sleep(0.3)
            xdotool("mousedown", "1")
            for step in range(1, 13):
                xdotool("mousemove", "--window", window, str(int(x0) - 1 - step * 25), str(int(y)))
                time.sleep(0.05)
            xdotool("mouseup", "1")
            time.sleep(0.3)
            wide = panel()[0]
            assert round(wide[2] - wide[0]) == 520, wide  # 300 points further, held at the limit
            xdotool("key", "ctrl+c")
            time.sleep(0.3)
            copied = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True)
            assert "words" not in copied.stdout and "panel" not in copied.stdout, copied.stdout

            # Both panes open in a small window: the page stays readable.
            xdotool("windowsize", window, "900", "700")
            ui(cli_program, control, "set", "key=panel", "value=comments")
            wait_for(lambda: round(max(w["rect"][2] for w in widgets(cli_program, control) if w["depth"] == 1)) == 900,
                     20, "the small window")
            assert ui(cli_program, control, "state")["left_panel"], "the tools pane is open"
            # The side panel gives way to its minimum; the page area keeps 900 - 272 - 260 - 48 points
            # and the page fills them less the fit's margins.
            narrow = panel()[0]
            assert round(narrow[2] - narrow[0]) == 260, narrow
            shown = wait_for(lambda: (lambda a: a["zoom_percent"] > 20 and a["pages_on_screen"][0]["rect"])(
                ui(cli_program, control, "state")["active"]), 10, "the page at its fitted width")
            assert round(shown[2] - shown[0]) == 320 - 140, shown


def check_many_tabs(program, cli_program):
    """With sixteen documents open the tabs give way: none runs under the Open button, which stays
    clear of the title bar's actions, and a real click on it opens the file dialog."""
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "sub"))
        paths = [os.path.join(folder, f"p{i:02}.pdf") for i in range(1, 17)]
        for path in paths:
            write_pdf(path, 1)
        with running(program, folder, paths[0]) as (control, process):
            window = window_of(process)
            documents = lambda: ui(cli_program, control, "state")["documents"]
            wait_for(lambda: len(documents()) == 1, 20, "the first document")
            for path in paths[1:]:
                ui(cli_program, control, "open", f"path={path}")
            wait_for(lambda: len(documents()) == 16, 30, "sixteen documents")

            def rects(label):
                return [w["rect"] for w in widgets(cli_program, control)
                        if w.get("label") == label and w["role"] == "Button"]
            open_button = wait_for(lambda: rects("Open"), 10, "the Open button")[0]
            discord = rects("Discord")[0]
            assert open_button[2] <= discord[0], (open_button, discord)
            for path in paths:
                for tab in rects(os.path.basename(path)):
                    assert tab[2] <= open_button[0], (os.path.basename(path), tab, open_button)
            xdotool("mousemove", "--window", window, str(int((open_button[0] + open_button[2]) / 2)),
                    str(int((open_button[1] + open_button[3]) / 2)))
            time.sleep(0.2)
            xdotool("click", "1")
            wait_for(lambda: [w for w in widgets(cli_program, control) if w.get("label") == "sub/"], 10,
                     "the file dialog")


def numbered_pdf(path, pages):
    """US Letter pages, each showing its number large, so that a scroll changes what is on screen."""
    kids = " ".join(f"{4 + 2 * i} 0 R" for i in range(pages))
    bodies = ["<< /Type /Catalog /Pages 2 0 R >>", f"<< /Type /Pages /Kids [{kids}] /Count {pages} >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    for i in range(pages):
        content = f"BT /F1 96 Tf 200 400 Td (Page {i + 1}) Tj ET"
        bodies += [f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   f"/Contents {5 + 2 * i} 0 R >>", f"<< /Length {len(content)} >>\nstream\n{content}\nendstream"]
    write_objects(path, bodies)


def check_wheel_settles(program, cli_program):
    """Real wheel clicks over the page, down past a few pages and back, plain and with Ctrl (zoom):
    once they stop, with no further input, the window shows what a frame the remote channel forces
    shows (the page number beside the pages included), and the view moved."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "twelve.pdf")
        numbered_pdf(path, 12)
        with running(program, folder, path) as (control, process):
            window = window_of(process)
            state = lambda: ui(cli_program, control, "state")["active"]
            wait_for(lambda: (s := state()) and s["pages_on_screen"], 20, "the pages")

            def view():
                s = state()
                return s["page"], s["pages_on_screen"][0]["page"], s["pages_on_screen"][0]["rect"], s["zoom_percent"]
            x0, y0, x1, y1 = state()["pages_on_screen"][0]["rect"]
            xdotool("mousemove", "--window", window, str(int((x0 + x1) / 2)), str(int(y0 + 100)))
            settle(window)
            cases = [("down", [], "5", 40), ("up", [], "4", 15), ("zoom out", ["ctrl"], "5", 2),
                     ("zoom in", ["ctrl"], "4", 1)]
            for name, keys, button, clicks in cases:
                before = view()
                for key in keys:
                    xdotool("keydown", key)
                for _ in range(clicks):
                    xdotool("click", button)
                    time.sleep(0.06)
                for key in keys:
                    xdotool("keyup", key)
                time.sleep(0.5 * TIME_SCALE)
                resting = window_pixels(window)
                after = view()
                assert after != before, (name, before, after)
                assert resting == settle(window), f"{name}: the window was not up to date once the wheel stopped"


if __name__ == "__main__":
    sys.exit(desktop_main(__file__, [check_resting_tooltip, check_cut_tab_names, check_tab_through_main_window,
                                     check_side_panel_resize, check_many_tabs, check_wheel_settles],
                          "shell input", tools=("xdotool", "xwd", "xclip"), timeout=360))
