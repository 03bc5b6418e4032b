#!/usr/bin/env python3
"""Reading a long document in the desktop program under Xvfb, driven through quirewell-cli ui and
real X input (xdotool): each tab keeps its page through tab switches, the Read tab and window
resizes; a new file starts at its top; the scroll keys scroll; V and H pick the tools; Ctrl and "+"
zooms; find goes from the current page to the first hit after it, F3 steps, Escape closes the bar;
the Search panel's count equals pdftotext's however soon the query is typed; Ctrl+F on a closed bar
opens it empty; a page label typed in the page box goes to its page and the box shows its number;
Ctrl+[ and Ctrl+] walk the view history; Ctrl+L shows the page alone, dialogs over it, and Escape
leaves it, but not the one that answers the unsaved-changes prompt.

Usage: reading_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, end, read_connection, ui, wait_for, write_objects  # noqa: E402
from tools_e2e import start  # noqa: E402
from desktop_core_e2e import Hand, centre, running, window_of  # noqa: E402

WORD_PAGES = (50, 330, 331)  # 1-based pages holding "zebra"


def write_text_pdf(path, pages, word_pages=()):
    """US Letter pages, each saying "Page N", and "zebra" twice on the pages listed."""
    kids = " ".join(f"{4 + 2 * i} 0 R" for i in range(pages))
    bodies = ["<< /Type /Catalog /Pages 2 0 R >>", f"<< /Type /Pages /Kids [{kids}] /Count {pages} >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    for i in range(pages):
        text = f"BT /F1 24 Tf 72 700 Td (Page {i + 1}) Tj ET"
        if i + 1 in word_pages:
            text += " BT /F1 14 Tf 72 400 Td (a zebra and one more zebra) Tj ET"
        data = text.encode()
        bodies.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {5 + 2 * i} 0 R "
                      "/Resources << /Font << /F1 3 0 R >> >> >>")
        bodies.append(f"<< /Length {len(data)} >>\nstream\n{data.decode()}\nendstream")
    write_objects(path, bodies)


def page(cli_program, control):
    return ui(cli_program, control, "state")["active"]["page"]


def widgets(cli_program, control):
    return ui(cli_program, control, "inspect")["widgets"]


def top_of(cli_program, control, number):
    """The screen top of page `number`, when it is on screen."""
    for r in ui(cli_program, control, "state")["active"]["pages_on_screen"]:
        if r["page"] == number:
            return r["rect"][1]
    return None


def click_label(cli_program, control, label):
    found = [w for w in widgets(cli_program, control) if w.get("label") == label]
    assert found, label
    ui(cli_program, control, "click", f"id={found[0]['id']}")


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True, capture_output=True)


def press(key, cli_program, control):
    """A real key tap, as short as xdotool makes it (12 ms): shorter than a frame, and still seen."""
    xdo("key", key)


def check_reading(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        long_path, short_path = os.path.join(folder, "long.pdf"), os.path.join(folder, "short.pdf")
        write_text_pdf(long_path, 400, WORD_PAGES)
        write_text_pdf(short_path, 10)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, long_path, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            wait_for(lambda: ui(cli_program, control, "state")["active"], 20, "the document")
            window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(process.pid)], capture_output=True,
                                    text=True, check=True).stdout.split()[-1]
            # Real keys go to the focused window (there is no window manager).
            xdo("windowfocus", "--sync", window)
            ui(cli_program, control, "set", "key=page", "value=323")
            wait_for(lambda: page(cli_program, control) == 323, 20, "page 323")

            # The scroll keys scroll, through the channel and as real keys.
            # Real keys first: a real press of a key the channel pressed before is not seen as a press.
            for how, key in (("x", "Next"), ("x", "space"), ("ui", "PageDown"), ("ui", "Space")):
                before = top_of(cli_program, control, 323)
                if before is None:
                    ui(cli_program, control, "set", "key=page", "value=323")
                    before = wait_for(lambda: top_of(cli_program, control, 323), 20, "page 323 again")
                if how == "ui":
                    ui(cli_program, control, "key", f"key={key}")
                else:
                    press(key, cli_program, control)
                after = wait_for(lambda: (t := top_of(cli_program, control, 323)) != before and (t, ), 20, key)[0]
                assert after is None or after < before - 300, (key, before, after)
            for how, key, sign in (("x", "Down", -1), ("ui", "ArrowUp", 1)):
                before = top_of(cli_program, control, 323) or top_of(cli_program, control, 324)
                number = 323 if top_of(cli_program, control, 323) is not None else 324
                if how == "ui":
                    ui(cli_program, control, "key", f"key={key}")
                else:
                    press(key, cli_program, control)
                wait_for(lambda: abs(top_of(cli_program, control, number) - before - sign * 40) < 1, 20, key)

            ui(cli_program, control, "set", "key=page", "value=323")
            wait_for(lambda: page(cli_program, control) == 323, 20, "page 323")

            # A new file starts at the top of its first page.
            ui(cli_program, control, "open", f"path={short_path}")
            wait_for(lambda: ui(cli_program, control, "state")["active"]["doc"] != 1, 20, "the second tab")
            wait_for(lambda: page(cli_program, control) == 1, 20, "the short file's first page")
            first_top = wait_for(lambda: top_of(cli_program, control, 1), 20, "page 1 on screen")

            # Each tab keeps its place.
            for name, number in (("long.pdf", 323), ("short.pdf", 1), ("long.pdf", 323)):
                click_label(cli_program, control, name)
                wait_for(lambda: page(cli_program, control) == number, 20, f"{name} on page {number}")
            top = top_of(cli_program, control, 323)

            # The Read tab and window resizes in fit width keep the page.
            ui(cli_program, control, "set", "key=mode", "value=read")
            wait_for(lambda: ui(cli_program, control, "state")["mode"] == "Read", 20, "the Read tab")
            assert page(cli_program, control) == 323
            ui(cli_program, control, "set", "key=mode", "value=all")
            for width, height in ((1100, 800), (1600, 1000), (1440, 920)):
                xdo("windowsize", "--sync", window, str(width), str(height))
                wait_for(lambda: ui(cli_program, control, "state")["active"]["fit"] == "Width" and
                         top_of(cli_program, control, 323) is not None, 20, "the resized view")
                assert page(cli_program, control) == 323, (width, height, page(cli_program, control))
            wait_for(lambda: abs(top_of(cli_program, control, 323) - top) < 2, 20,
                     f"the same place at the old size: {top} then {top_of(cli_program, control, 323)}")

            # V and H pick Select and Hand; Ctrl and the main row's "+" zooms and never turns the page.
            press("h", cli_program, control)
            wait_for(lambda: ui(cli_program, control, "state")["quick_tool"] == "hand", 20, "the Hand tool")
            ui(cli_program, control, "key", "key=V")
            wait_for(lambda: ui(cli_program, control, "state")["quick_tool"] == "select", 20, "the Select tool")
            zoom = ui(cli_program, control, "state")["active"]["zoom_percent"]
            press("ctrl+plus", cli_program, control)
            wait_for(lambda: ui(cli_program, control, "state")["active"]["zoom_percent"] > zoom, 20, "a zoom in")
            rect = ui(cli_program, control, "state")["active"]["pages_on_screen"][0]["rect"]
            assert rect[3] - rect[1] > rect[2] - rect[0], rect

            # Find from page 100 goes to 330, the first hit after it; F3 steps; the page box follows.
            ui(cli_program, control, "set", "key=page", "value=100")
            wait_for(lambda: page(cli_program, control) == 100, 20, "page 100")
            press("ctrl+f", cli_program, control)
            wait_for(lambda: ui(cli_program, control, "state")["active"]["find_open"], 20, "the find bar")
            xdo("type", "zebra")
            wait_for(lambda: page(cli_program, control) == 330, 30, "the first hit after page 100")
            for key, number in (("F3", 330), ("F3", 331), ("F3", 331), ("F3", 50)):
                press(key, cli_program, control)
                wait_for(lambda: page(cli_program, control) == number, 20, f"{key} to page {number}")
            box = wait_for(lambda: [w for w in widgets(cli_program, control)
                                    if w.get("role") == "TextInput" and w.get("value") == "50"], 20, "the page box")
            assert box, "the page box shows the view's page"
            # Escape straight after Enter, in the frame the field takes the keyboard back, still closes.
            xdo("key", "Return", "Escape")
            wait_for(lambda: not ui(cli_program, control, "state")["active"]["find_open"], 20, "the bar closed")

            # The Search panel's count, the query typed the moment a file opens, is pdftotext's.
            expected = subprocess.run(["pdftotext", long_path, "-"], capture_output=True, text=True,
                                      check=True).stdout.lower().count("zebra")
            assert expected == 2 * len(WORD_PAGES), expected
            click_label(cli_program, control, "long.pdf")
            ui(cli_program, control, "command", "id=file.close")
            ui(cli_program, control, "open", f"path={long_path}")
            # The Search panel's field takes the keyboard at once.
            ui(cli_program, control, "command", "id=edit.advanced_search")
            ui(cli_program, control, "type", "text=zebra")
            wait_for(lambda: any(w.get("label") == f"{expected} instances" for w in widgets(cli_program, control)),
                     60, f"{expected} instances")
        finally:
            end(process, connection)


def labelled_pdf(path):
    """Six pages labelled i, ii, iii, 1, 2, 3, each saying "zebra"."""
    write_text_pdf(path, 6, range(1, 7))
    with open(path, "rb") as f:
        data = f.read()
    # The labels as an update of the catalog.
    start_xref = int(data.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    catalog = (b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 3 << /S /D >>] >> >>\n"
               b"endobj\n")
    at, size = len(data), 4 + 2 * 6
    tail = (f"xref\n1 1\n{at:010d} 00000 n \ntrailer\n<< /Size {size} /Root 1 0 R /Prev {start_xref} >>\n"
            f"startxref\n{at + len(catalog)}\n%%EOF\n").encode()
    with open(path, "wb") as f:
        f.write(data + catalog + tail)


def check_find_and_page_box(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "labels.pdf")
        labelled_pdf(path)
        with running(program, folder, path) as (control, process):
            wait_for(lambda: ui(cli_program, control, "state")["active"], 20, "the document")
            hand = Hand(cli_program, control, window_of(process))
            inputs = lambda: [w for w in widgets(cli_program, control) if w.get("role") == "TextInput"]

            # Ctrl+F, a query, Escape in the field: the bar closes; Ctrl+F opens it empty.
            hand.keys("ctrl+f")
            wait_for(lambda: ui(cli_program, control, "state")["active"]["find_open"], 20, "the find bar")
            hand.type("zebra")
            found = wait_for(lambda: [w for w in inputs() if w.get("value") == "zebra"], 20, "the query typed")[0]
            hand.keys("Escape")
            wait_for(lambda: not ui(cli_program, control, "state")["active"]["find_open"], 20, "the bar closed")
            hand.keys("ctrl+f")
            wait_for(lambda: ui(cli_program, control, "state")["active"]["find_open"], 20, "the find bar again")
            wait_for(lambda: [w for w in inputs() if w["id"] == found["id"]], 20, "the find field")
            ui(cli_program, control, "screenshot", "region=[0, 0, 4, 4]")  # a frame or two more, no input
            again = [w for w in inputs() if w["id"] == found["id"]][0]
            assert again.get("value", "") == "", again
            # The same after the bar's close button, which leaves the field as it was.
            hand.type("zebra")
            wait_for(lambda: [w for w in inputs() if w.get("value") == "zebra"], 20, "the query typed again")
            hand.click("Close (Esc)", role="Button")
            wait_for(lambda: not ui(cli_program, control, "state")["active"]["find_open"], 20, "the bar closed")
            hand.keys("ctrl+f")
            wait_for(lambda: [w for w in inputs() if w["id"] == found["id"]], 20, "the find field once more")
            ui(cli_program, control, "screenshot", "region=[0, 0, 4, 4]")
            again = [w for w in inputs() if w["id"] == found["id"]][0]
            assert again.get("value", "") == "", again
            hand.keys("Escape")
            wait_for(lambda: not ui(cli_program, control, "state")["active"]["find_open"], 20, "the bar closed")

            # The label "2" typed in the page box: the fifth page, and the box says 5.
            box = wait_for(lambda: [w for w in inputs() if w.get("value") == "1"], 20, "the page box")[0]
            hand.click(at=centre(box))
            hand.keys("ctrl+a")
            hand.type("2")
            hand.keys("Return")
            wait_for(lambda: page(cli_program, control) == 5, 20, "the page labelled 2")
            shown = wait_for(lambda: [w for w in inputs() if w["rect"] == box["rect"] and w.get("value") != "2"
                                      and w.get("value")], 20, "the box after the jump")[0]
            assert shown["value"] == "5", shown
            # A label matching none, "iv", puts the page's number back.
            hand.click(at=centre(box))
            hand.keys("ctrl+a")
            hand.type("iv")
            hand.keys("Return")
            wait_for(lambda: [w for w in inputs() if w["rect"] == box["rect"] and w.get("value") == "5"], 20,
                     "the number put back")
            assert page(cli_program, control) == 5


def check_history_and_full_screen(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "labels.pdf")
        labelled_pdf(path)
        with running(program, folder, path) as (control, process):
            wait_for(lambda: ui(cli_program, control, "state")["active"], 20, "the document")
            hand = Hand(cli_program, control, window_of(process))
            # End and Home are two jumps; the history walks them back and forth and stops at its ends.
            for key, number in (("End", 6), ("Home", 1), ("ctrl+bracketleft", 6), ("ctrl+bracketleft", 1),
                                ("ctrl+bracketleft", 1), ("ctrl+bracketright", 6), ("ctrl+bracketright", 1),
                                ("ctrl+bracketright", 1)):
                hand.keys(key)
                wait_for(lambda: page(cli_program, control) == number, 20, f"{key} to page {number}")
            # A jump after going back empties the way forward.
            hand.keys("ctrl+bracketleft")
            wait_for(lambda: page(cli_program, control) == 6, 20, "back to page 6")
            hand.keys("Home")
            wait_for(lambda: page(cli_program, control) == 1, 20, "page 1")
            hand.keys("ctrl+bracketright")
            hand.keys("ctrl+bracketleft")
            wait_for(lambda: page(cli_program, control) == 6, 20, "back to page 6 again")

            # Full screen: no bar, no rail, the light theme's dark background; a dialog still opens over it.
            labels = lambda: {w.get("label") for w in widgets(cli_program, control)}
            assert "Open" in labels(), labels()
            hand.keys("ctrl+l")
            wait_for(lambda: "Open" not in labels() and "Next page" not in labels(), 20, "the page alone")
            ui(cli_program, control, "set", "key=notice", "value=Not shown here")
            corner = hand.shot("full-screen", region=[2, 2, 6, 6])
            assert tuple(corner[0][:3]) == (0x20, 0x20, 0x20), corner[0][:4]
            hand.keys("ctrl+d")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] == "Properties(Description)", 20, "Properties")
            assert "Open" not in labels()
            hand.keys("Escape")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 20, "Properties closed")
            # The frame's logic reads Escape before the dialog takes it: both go.
            wait_for(lambda: "Open" in labels(), 20, "the window back")
            # The Escape that answers the unsaved-changes prompt stays in full screen.
            ui(cli_program, control, "command", "id=page.rotate")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][0]["dirty"], 20, "the rotation")
            hand.keys("ctrl+l")
            wait_for(lambda: "Open" not in labels(), 20, "full screen again")
            hand.keys("ctrl+w")
            wait_for(lambda: ui(cli_program, control, "state")["close_prompt"], 20, "the save prompt")
            hand.shot("full-screen-prompt")
            hand.keys("Escape")
            wait_for(lambda: not ui(cli_program, control, "state")["close_prompt"], 20, "the prompt cancelled")
            assert "Open" not in labels(), "the prompt's Escape left full screen"
            assert ui(cli_program, control, "state")["documents"][0]["dirty"]
            hand.keys("Escape")
            wait_for(lambda: "Open" in labels(), 20, "the window back")
            assert page(cli_program, control) == 6


def main():
    return desktop_main(__file__, [check_reading, check_find_and_page_box, check_history_and_full_screen], "reading",
                        tools=("xdotool", "pdftotext"), timeout=280)


if __name__ == "__main__":
    sys.exit(main())
