#!/usr/bin/env python3
"""What a person meets in the desktop program beside the big features, under Xvfb with real X input
(xdotool): a text drag, quick or slow, selects from where the button went down, also a few points
left of a line's first glyph; Escape closes the main menu while the pointer rests on a submenu's row.

Usage: person_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import TIME_SCALE, desktop_main, ui, wait_for  # noqa: E402
from desktop_core_e2e import centre, first_page, running, text_pdf, to_screen, widgets, window_of, xdotool  # noqa: E402

WORDS = "Quick brown foxes jump high"


def copied(window):
    """Ctrl+C by hand, then what another program reads from the clipboard."""
    subprocess.run(["xclip", "-selection", "clipboard"], input="unchanged", text=True, check=True, timeout=10)
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "ctrl+c")

    def text():
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=10)
        return out.stdout if out.returncode == 0 and out.stdout != "unchanged" else None
    return wait_for(text, 10 * TIME_SCALE, "the copied text")


def check_text_drags(program, cli_program):
    """Each drag from 5 pt left of "Quick" to inside "brown": the selection starts at the line's
    first word however quickly the hand moved (the whole drag may fall between two frames)."""
    with tempfile.TemporaryDirectory() as folder:
        text_pdf(os.path.join(folder, "words.pdf"), WORDS)
        with running(program, folder, "words.pdf") as (control, process):
            page = first_page(cli_program, control)
            window = window_of(process)
            start = to_screen(page, 67, 708)
            end = to_screen(page, 72 + 24 * 0.5 * len("Quick bro"), 708)
            drags = [
                # One xdotool run: press, move and release within a few milliseconds.
                ("quick", [["mousemove", "--window", window, str(int(start[0])), str(int(start[1])),
                            "mousedown", "1", "mousemove", "--window", window, str(int(end[0])), str(int(end[1])),
                            "mouseup", "1"]]),
                # A hand's pace: a pause after the press and on the way.
                ("slow", [["mousemove", "--window", window, str(int(start[0])), str(int(start[1]))],
                          ["mousedown", "1"],
                          ["mousemove", "--window", window, str(int((start[0] + end[0]) / 2)), str(int(start[1]))],
                          ["mousemove", "--window", window, str(int(end[0])), str(int(end[1]))],
                          ["mouseup", "1"]]),
            ]
            for name, steps in drags:
                # A click clears any earlier selection first.
                blank = to_screen(page, 300, 500)
                xdotool("mousemove", "--window", window, str(int(blank[0])), str(int(blank[1])), "click", "1")
                time.sleep(0.3)
                for step in steps:
                    xdotool(*step)
                    if name == "slow":
                        time.sleep(0.25)
                time.sleep(0.4)
                text = copied(window)
                assert text.startswith("Quick bro"), (name, text)
                assert WORDS.startswith(text), (name, text)


def check_menu_escape(program, cli_program):
    """The main menu opened by a real click, the pointer resting on "File" (its submenu open): one
    Escape closes the menu, and the submenu does not come back under the resting pointer."""
    with tempfile.TemporaryDirectory() as folder:
        text_pdf(os.path.join(folder, "words.pdf"), WORDS)
        with running(program, folder, "words.pdf") as (control, process):
            first_page(cli_program, control)
            window = window_of(process)
            menu = wait_for(lambda: widgets(cli_program, control, label="Menu", role="Button"), 20, "the menu button")[0]
            x, y = centre(menu)
            xdotool("mousemove", "--window", window, str(int(x)), str(int(y)), "click", "1")
            row = wait_for(lambda: widgets(cli_program, control, label="File", role="MenuItem"), 20, "the menu")[0]
            x, y = centre(row)
            xdotool("mousemove", "--window", window, str(int(x)), str(int(y)))
            time.sleep(0.2)
            xdotool("mousemove", "--window", window, str(int(x) + 2), str(int(y)))
            wait_for(lambda: widgets(cli_program, control, label="Save as\u2026", role="MenuItem"), 20, "the File submenu")
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "Escape")
            time.sleep(1.0)
            left = [w for w in ui(cli_program, control, "inspect")["widgets"] if w.get("role") == "MenuItem"]
            assert not left, left


def main():
    return desktop_main(__file__, [check_text_drags, check_menu_escape], "person", tools=("xdotool", "xclip"), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
