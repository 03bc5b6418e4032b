#!/usr/bin/env python3
"""Comment tools placed by hand and the link mode, in the desktop program under Xvfb with real X
drags, clicks and keys (xdotool): a callout dragged from its tip to its box and a caret clicked in
open the composer and are saved with their text; a callout drag too short makes nothing; in the link
mode a drag too small makes no link, a drag makes one, and two clicks on it open its properties.

Usage: placed_tools_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, ui, wait_for  # noqa: E402
from desktop_core_e2e import (Hand, annotations, first_page, running, state, text_pdf, to_screen,  # noqa: E402
                              window_of, xdotool)


def composer_open(cli_program, control):
    return state(cli_program, control)["active"]["comment_composer_open"]


def tool_page(cli_program, control, command):
    """Picks the tool; its mode may open a pane and move the page: the page's place once it is still."""
    ui(cli_program, control, "command", f"id={command}")
    last = [None]

    def still():
        time.sleep(0.3)
        now = first_page(cli_program, control)
        same, last[0] = now == last[0], now
        return same and now
    return wait_for(still, 20, "the page to settle")


def saved(hand, cli_program, control):
    hand.keys("ctrl+s")
    wait_for(lambda: not [d for d in state(cli_program, control)["documents"] if d["dirty"]], 20, "the save")


def check_callout_and_caret(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "words.pdf")
        text_pdf(path, "Callouts and carets")
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            page = tool_page(cli_program, control, "comment.callout")
            scale = (page[2] - page[0]) / 612

            # A drag of under 8 PDF points makes nothing.
            hand.drag(to_screen(page, 300, 500), to_screen(page, 300 + 5, 500), steps=3)
            time.sleep(0.5)
            assert not composer_open(cli_program, control), "a 5-point callout opened the composer"
            # Tip at (150, 700) on the words, the box at (300, 550).
            hand.drag(to_screen(page, 150, 700), to_screen(page, 300, 550))
            wait_for(lambda: composer_open(cli_program, control), 20, "the callout's composer")
            hand.type("look here")
            hand.keys("ctrl+Return")
            wait_for(lambda: not composer_open(cli_program, control), 20, "the callout posted")

            assert tool_page(cli_program, control, "comment.caret") == page
            hand.click(at=to_screen(page, 200, 690))
            wait_for(lambda: composer_open(cli_program, control), 20, "the caret's composer")
            hand.type("more words")
            hand.keys("ctrl+Return")
            wait_for(lambda: not composer_open(cli_program, control), 20, "the caret posted")
            hand.shot("callout-and-caret")
            saved(hand, cli_program, control)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        callouts = annotations(path, "/FreeText")
        assert len(callouts) == 1, callouts
        callout = callouts[0]
        assert callout.get("/IT") == "/FreeTextCallout" and callout["/Contents"] == "u:look here", callout
        line = [float(v) for v in callout["/CL"]]
        slack = 2 / scale + 1  # a pixel each way, in points
        assert abs(line[0] - 150) <= slack and abs(line[1] - 700) <= slack, line  # the tip first
        # The line ends on the box, whose corner is where the drag ended.
        x0, y0, x1, y1 = (float(v) for v in callout["/Rect"])
        assert x0 - slack <= 300 <= x1 + slack and y0 - slack <= 550 <= y1 + slack, callout["/Rect"]
        assert abs(line[-2] - 300) <= slack and y0 <= line[-1] <= y1, line
        carets = annotations(path, "/Caret")
        assert len(carets) == 1 and carets[0]["/Contents"] == "u:more words", carets
        x0, y0, x1, y1 = (float(v) for v in carets[0]["/Rect"])
        assert x0 - slack <= 200 <= x1 + slack and y0 - slack <= 690 <= y1 + slack, carets[0]["/Rect"]


def check_link_mode_by_hand(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "links.pdf")
        text_pdf(path, "Linked words")
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            page = tool_page(cli_program, control, "edit.link")
            scale = (page[2] - page[0]) / 612
            # 3 screen points high: no link, no dialog.
            start = to_screen(page, 100, 500)
            hand.drag(start, (start[0] + 80, start[1] + 3), steps=4)
            time.sleep(0.5)
            assert state(cli_program, control)["dialog"] is None, state(cli_program, control)["dialog"]
            # A real drag: Create Link over the rectangle.
            hand.drag(to_screen(page, 100, 500), to_screen(page, 250, 460))
            wait_for(lambda: state(cli_program, control)["dialog"] == "LinkProps", 20, "Create Link")
            field = wait_for(lambda: [w for w in ui(cli_program, control, "inspect")["widgets"]
                                      if w.get("role") == "TextInput" and w.get("value") == "https://"], 20,
                             "the address field")[0]
            hand.click(at=((field["rect"][0] + field["rect"][2]) / 2, (field["rect"][1] + field["rect"][3]) / 2))
            hand.keys("End")
            hand.type("example.org/by-hand")
            hand.click("OK", role="Button")
            wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "the link made")
            # Two single clicks on it 0.3 s apart: its properties, with its address.
            x, y = to_screen(page, 175, 480)
            xdotool("mousemove", "--window", hand.window, str(int(x)), str(int(y)))
            time.sleep(0.3)
            xdotool("click", "--repeat", "2", "--delay", "300", "1")
            wait_for(lambda: state(cli_program, control)["dialog"] == "LinkProps", 20, "Link Properties")
            wait_for(lambda: [w for w in ui(cli_program, control, "inspect")["widgets"]
                              if w.get("value") == "https://example.org/by-hand"], 20, "the link's address")
            hand.shot("link-properties-by-hand")
            hand.keys("Escape")
            wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "the dialog closed")
            saved(hand, cli_program, control)
        links = annotations(path, "/Link")
        assert len(links) == 1, links
        got = [float(v) for v in links[0]["/Rect"]]
        slack = 2 / scale + 1
        assert all(abs(g - e) <= slack for g, e in zip(got, [100, 460, 250, 500])), got


def main():
    return desktop_main(__file__, [check_callout_and_caret, check_link_mode_by_hand], "placed tools",
                        tools=("xdotool", "qpdf"), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
