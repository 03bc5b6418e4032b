#!/usr/bin/env python3
"""What a person sees in the shell, under Xvfb: Japanese menus and other texts without "?" glyphs,
headings at their own type size, the canvas colours, disabled icons drawn faded, tooltips after the
hover delay without a second pointer move (real X pointer), the rail's Signatures dot only for a
signed signature, the hub's built tools listed as available and run from it, the tab strip and
the annotation tool bar covering nothing, the composer beside its point, and the keyboard in
dialogs and menus.

Usage: shell_looks_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
Screenshots go to shell_looks_screens/ in the working folder.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import (desktop_main, end, png_pixels, read_connection, ui, wait_for,  # noqa: E402
                         write_objects, write_pdf)
from tools_e2e import start  # noqa: E402

SCREENS = os.path.join(os.getcwd(), "shell_looks_screens")
INTER_SEMIBOLD = ("/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                  "/usr/share/fonts/truetype/inter/Inter-SemiBold.ttf")


def widgets(cli_program, control):
    return ui(cli_program, control, "inspect")["widgets"]


def labelled(cli_program, control, label):
    return [w for w in widgets(cli_program, control) if w.get("label") == label]


def screenshot(cli_program, control, name):
    os.makedirs(SCREENS, exist_ok=True)
    path = os.path.join(SCREENS, name + ".png")
    ui(cli_program, control, "screenshot", "--out", path)
    return png_pixels(path)


def pixel(rows, x, y):
    return tuple(rows[int(y)][int(x) * 4:int(x) * 4 + 3])


def cap_height_ratio(path):
    """Cap height over ascender minus descender (the toolkit's size is that real dimension)."""
    with open(path, "rb") as f:
        data = f.read()
    tables = {}
    for i in range(struct.unpack(">H", data[4:6])[0]):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = offset
    ascender, descender = struct.unpack(">hh", data[tables[b"hhea"] + 4:tables[b"hhea"] + 8])
    cap = struct.unpack(">h", data[tables[b"OS/2"] + 88:tables[b"OS/2"] + 90])[0]
    return cap / (ascender - descender)


def ink_rows(rows, x0, x1, y0, y1):
    """Rows between y0 and y1 with a pixel darker than mid grey in columns x0..x1."""
    return [y for y in range(max(0, int(y0)), min(len(rows), int(y1)))
            if any(min(pixel(rows, x, y)) < 128 for x in range(int(x0), int(x1)))]


def sign_field_pdf(path):
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 1 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [72 600 272 650] /P 3 0 R /F 4 >>",
    ])


def check_texts_and_sizes(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "two.pdf")
        write_pdf(path, 2)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")

            # The start screen: the 24 pt heading, and the quick actions faded without a document.
            heading = wait_for(lambda: labelled(cli_program, control, "Welcome to Quirewell"), 20, "the heading")[0]
            recent = labelled(cli_program, control, "Recent")[0]
            x0, y0, x1, y1 = heading["rect"]
            assert abs((y1 - y0) - 24) < 0.5 and abs((recent["rect"][3] - recent["rect"][1]) - 17) < 0.5, \
                (heading, recent)
            _, _, rows = screenshot(cli_program, control, "start-light-en")
            # The first letter, W, spans the cap height.
            w_rows = ink_rows(rows, x0, x0 + 10, y0 - 2, y1 + 2)
            font = next((f for f in INTER_SEMIBOLD if os.path.exists(f)), None)
            expected = 24 * cap_height_ratio(font) if font else 24 * 0.727 / 1.21
            assert w_rows and abs(len(w_rows) - expected) <= 1, (len(w_rows), expected)
            for label in ("Print (Ctrl+P)", "Save (Ctrl+S)"):
                found = labelled(cli_program, control, label)
                assert found and not found[0]["enabled"], (label, found)
                bx0, by0, bx1, by1 = found[0]["rect"]
                darkest = min(min(pixel(rows, x, y)) for y in range(int(by0), int(by1))
                              for x in range(int(bx0), int(bx1)))
                assert darkest > 0x70, (label, darkest)  # the enabled tint is #44444B

            # Japanese menus draw every glyph.
            ui(cli_program, control, "set", "key=language", "value=ja")
            ui(cli_program, control, "click", "label=メニュー")
            for menu, entry in (("ファイル", "別名で保存…"), ("編集", None), ("表示", None)):
                ui(cli_program, control, "click", f"label={menu}")
                wait_for(lambda: any(w.get("role") == "MenuItem" and w.get("selected") and w.get("label") == menu
                                     for w in widgets(cli_program, control)), 20, f"the {menu} menu")
                if entry:
                    wait_for(lambda: labelled(cli_program, control, entry), 20, entry)
                shown = ui(cli_program, control, "inspect")
                assert shown["missing_glyphs"] == 0, (menu, shown["missing_glyphs"])
                screenshot(cli_program, control, f"menu-{menu}-light-ja")
            ui(cli_program, control, "key", "key=Escape")
            ui(cli_program, control, "set", "key=language", "value=en")

            # The add-text hint's check mark and Greek and IPA letters in a field.
            ui(cli_program, control, "open", f"path={path}")
            wait_for(lambda: ui(cli_program, control, "state")["documents"], 20, "the document")
            ui(cli_program, control, "set", "key=tool", "value=edit")
            ui(cli_program, control, "command", "id=edit.text")
            wait_for(lambda: any("\u2713 finishes" in (w.get("label") or "") for w in widgets(cli_program, control)),
                     20, "the add-text hint")
            assert ui(cli_program, control, "inspect")["missing_glyphs"] == 0
            ui(cli_program, control, "set", "key=palette", "value=salad \u03c0\u02ac")
            wait_for(lambda: any(w.get("value") == "salad \u03c0\u02ac" for w in widgets(cli_program, control)), 20,
                     "the palette query")
            shown = ui(cli_program, control, "inspect")
            screenshot(cli_program, control, "palette-light-en")
            assert shown["missing_glyphs"] == 0, shown["missing_glyphs"]
            ui(cli_program, control, "key", "key=Escape")

            # With ten tabs the strip shrinks: no tab runs under the Open button or the bar's actions.
            for n in range(9):
                extra = os.path.join(folder, f"tab-{n}-with-a-rather-long-file-name.pdf")
                write_pdf(extra, 1)
                ui(cli_program, control, "open", f"path={extra}")
            wait_for(lambda: len(ui(cli_program, control, "state")["documents"]) == 10, 30, "ten tabs")
            time.sleep(0.3)
            shown = widgets(cli_program, control)
            tabs = [w for w in shown if "tab-" in (w.get("label") or "") and w.get("role") == "Button"
                    and not w["label"].startswith("Close")]
            discord = [w for w in shown if w.get("label") == "Discord"][0]
            opener = [w for w in shown if w.get("label") == "Open" and w["rect"][1] < 40][0]
            assert len(tabs) == 9, [w.get("label") for w in shown]
            assert all(t["rect"][2] <= opener["rect"][0] for t in tabs), (tabs, opener)
            assert opener["rect"][2] <= discord["rect"][0], (opener, discord)
            screenshot(cli_program, control, "ten-tabs-light-en")
        finally:
            end(process, connection)


def check_canvas_hub_and_rail(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sig.pdf")
        sign_field_pdf(path)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, path, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            wait_for(lambda: ui(cli_program, control, "state")["documents"], 20, "the document")
            # The Signatures panel lists the unsigned field; closed again, its rail button has no dot.
            ui(cli_program, control, "set", "key=panel", "value=signatures")
            wait_for(lambda: any("Approval" in (w.get("label") or "") for w in widgets(cli_program, control)), 20,
                     "the unsigned field")
            ui(cli_program, control, "set", "key=panel", "value=none")
            time.sleep(0.3)
            # The floating annotation tool bar covers no part of the form-field banner's text.
            shown = widgets(cli_program, control)
            banner = [w for w in shown if (w.get("label") or "").startswith("This document contains")]
            assert banner, [w.get("label") for w in shown]
            bx0, by0, bx1, by1 = banner[0]["rect"]
            over = [w.get("label") for w in shown if w.get("role") == "Button" and w.get("rect")
                    and w["rect"][0] < bx1 and w["rect"][2] > bx0 and w["rect"][1] < by1 and w["rect"][3] > by0]
            assert not over, (banner[0], over)
            for theme, canvas in (("light", (0xF1, 0xF1, 0xF3)), ("dark", (0x19, 0x19, 0x1C))):
                ui(cli_program, control, "set", "key=theme", f"value={theme}")
                time.sleep(0.3)
                rail = labelled(cli_program, control, "Signatures")
                assert rail, [w.get("label") for w in widgets(cli_program, control)]
                _, _, rows = screenshot(cli_program, control, f"canvas-{theme}-en")
                rx0, ry0, rx1, ry1 = rail[0]["rect"]
                dot = pixel(rows, rx1 - 8, ry0 + 8)
                assert not (dot[2] > 180 and dot[0] < 120), (theme, dot)  # no accent dot
                # The central area around the page shows the canvas colour, exactly.
                mid = rows[len(rows) // 2]
                shown = sum(1 for x in range(len(mid) // 4) if tuple(mid[x * 4:x * 4 + 3]) == canvas)
                assert shown >= 100, (theme, shown)
            ui(cli_program, control, "set", "key=theme", "value=light")

            # A sticky note's composer opens beside the click, not at the page's corner.
            ui(cli_program, control, "set", "key=quick", "value=note")
            ui(cli_program, control, "click", "x=700", "y=450")
            post = wait_for(lambda: labelled(cli_program, control, "Post"), 20, "the composer")[0]
            px0, py0, px1, py1 = post["rect"]
            assert px1 > 700 and abs(py0 - 450) < 250, post
            screenshot(cli_program, control, "composer-light-en")
            ui(cli_program, control, "key", "key=Escape")
            wait_for(lambda: not labelled(cli_program, control, "Post"), 20, "the composer closed")
            # Escape closed the composer only: the note tool is still chosen.
            assert ui(cli_program, control, "state")["quick_tool"] == "note", ui(cli_program, control, "state")
            ui(cli_program, control, "set", "key=quick", "value=select")

            # The hub: built tools are available, and the console runs from the JavaScript tool.
            ui(cli_program, control, "set", "key=tool", "value=edit")
            time.sleep(0.3)
            texts = [w.get("label") or "" for w in widgets(cli_program, control)]
            assert not any(t.startswith("Coming in milestone") for t in texts), texts
            ui(cli_program, control, "set", "key=tool", "value=javascript")
            wait_for(lambda: labelled(cli_program, control, "Console"), 20, "the JavaScript tool page")
            ui(cli_program, control, "click", "label=Console")
            wait_for(lambda: "js" in (ui(cli_program, control, "state").get("dialog") or "").lower(), 20,
                     "the JavaScript console")
        finally:
            end(process, connection)


def check_tooltip_after_one_move(program, cli_program):
    if not shutil.which("xdotool"):
        print("xdotool missing: the real-pointer tooltip check is skipped")
        return
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        process = start(program, folder, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            button = wait_for(lambda: labelled(cli_program, control, "Keyboard shortcuts"), 20, "the title bar")[0]
            x0, y0, x1, y1 = button["rect"]
            window = subprocess.run(["xdotool", "search", "--pid", str(process.pid)], capture_output=True,
                                    text=True).stdout.split()
            origin = (0, 0)
            if window:
                geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window[-1]],
                                          capture_output=True, text=True).stdout
                values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
                origin = (int(values.get("X", 0)), int(values.get("Y", 0)))
            # One real pointer move, then nothing: the tooltip shows once the hover delay has passed.
            subprocess.run(["xdotool", "mousemove", str(int(origin[0] + (x0 + x1) / 2)),
                            str(int(origin[1] + (y0 + y1) / 2))], check=True)
            wait_for(lambda: any(w.get("value") == "Tooltip" and w.get("description") == "Keyboard shortcuts"
                                 for w in widgets(cli_program, control)), 10, "the title-bar tooltip")
            screenshot(cli_program, control, "tooltip-title-bar")
        finally:
            end(process, connection)


def check_keyboard(program, cli_program):
    """Tab moves through a dialog's controls to its button and Space presses it; Escape closes the
    main menu, and only it."""
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        process = start(program, folder, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "command", "id=help.about")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] == "About", 20, "the About dialog")

            def tab_to_close():
                ui(cli_program, control, "key", "key=Tab")
                return [w.get("label") for w in widgets(cli_program, control) if w.get("focused")] == ["Close"]
            wait_for(tab_to_close, 20, "the keyboard on the Close button")
            ui(cli_program, control, "key", "key=Space")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 20, "the dialog closed by Space")

            ui(cli_program, control, "click", "label=Menu")
            wait_for(lambda: labelled(cli_program, control, "File"), 20, "the main menu")
            ui(cli_program, control, "key", "key=Escape")
            wait_for(lambda: not labelled(cli_program, control, "File"), 20, "the main menu closed by Escape")
            assert ui(cli_program, control, "state")["home"], ui(cli_program, control, "state")
        finally:
            end(process, connection)


if __name__ == "__main__":
    sys.exit(desktop_main(__file__, [check_texts_and_sizes, check_canvas_hub_and_rail, check_tooltip_after_one_move,
                                     check_keyboard], "shell looks"))
