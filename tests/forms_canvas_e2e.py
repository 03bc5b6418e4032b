#!/usr/bin/env python3
"""Form filling and form preparation on the page of the desktop program under Xvfb, driven
through quirewell-cli ui: a text field typed into and saved, a check box added by a click.

Usage: forms_canvas_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import base64
import contextlib
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import (cli, dark_pixels, desktop_main, end, png_pixels, read_connection, start, ui,  # noqa: E402
                         wait_for, write_pdf)
from desktop_core_e2e import HAVE_XDOTOOL, press, real_click, running, window_of, xdotool  # noqa: E402

def write_form(path, value=None, empty_appearance=None, extra=None):
    """One US Letter page with a text field "Name" at (100, 600, 300, 630), written by qpdf from JSON;
    with a value, the form asks viewers to draw it (/NeedAppearances) and the widget has no appearance,
    or with `empty_appearance` (the stream's text) one that shows no text. `extra` is one more
    field's widget dictionary on the page."""
    form = {"/Fields": ["4 0 R"], "/DA": "u:/Helv 0 Tf 0 g", "/DR": {"/Font": {"/Helv": "5 0 R"}}}
    field = {"/Type": "/Annot", "/Subtype": "/Widget", "/FT": "/Tx", "/T": "u:Name",
             "/Rect": [100, 600, 300, 630], "/F": 4, "/P": "3 0 R", "/DA": "u:/Helv 12 Tf 0 g"}
    if value:
        form["/NeedAppearances"] = True
        field["/V"] = "u:" + value
    objects = {
        "obj:1 0 R": {"/Type": "/Catalog", "/Pages": "2 0 R", "/AcroForm": form},
        "obj:2 0 R": {"/Type": "/Pages", "/Kids": ["3 0 R"], "/Count": 1},
        "obj:3 0 R": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 612, 792], "/Annots": ["4 0 R"]},
        "obj:4 0 R": field,
        "obj:5 0 R": {"/Type": "/Font", "/Subtype": "/Type1", "/BaseFont": "/Helvetica", "/Encoding": "/WinAnsiEncoding"},
        "trailer": {"/Root": "1 0 R", "/Size": 8},
    }
    entries = {key: {"value": value} for key, value in objects.items()}
    if empty_appearance is not None:
        field["/AP"] = {"/N": "6 0 R"}
        entries["obj:6 0 R"] = {"stream": {"dict": {"/Type": "/XObject", "/Subtype": "/Form", "/BBox": [0, 0, 200, 30]},
                                           "data": base64.b64encode(empty_appearance.encode()).decode()}}
    if extra:
        form["/Fields"].append("7 0 R")
        objects["obj:3 0 R"]["/Annots"].append("7 0 R")
        entries["obj:7 0 R"] = {"value": extra}
    document = {"qpdf": [{"jsonversion": 2, "pdfversion": "1.7", "pushedinheritedpageresources": False,
                          "calledgetallpages": False, "maxobjectid": 7},
                         entries]}
    source = path + ".json"
    with open(source, "w") as f:
        json.dump(document, f)
    subprocess.run(["qpdf", "--json-input", source, path], check=True, capture_output=True)


@contextlib.contextmanager
def opened(program, cli_program, folder, path):
    """The program with `path` open; yields its control file and the first page's screen rectangle."""
    control = os.path.join(folder, "c.json")
    process = start(program, folder, control)
    connection = None
    try:
        connection = wait_for(lambda: read_connection(control), 20, "the connection file")
        ui(cli_program, control, "open", f"path={path}")
        yield control, first_page(cli_program, control)
    finally:
        end(process, connection)


def first_page(cli_program, control):
    return wait_for(lambda: [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"]
                             if p["page"] == 1], 20, "the first page on screen")[0]["rect"]


def to_screen(page, x, y):
    """A PDF point of a 612 × 792 page on the screen."""
    return (page[0] + x / 612 * (page[2] - page[0]), page[1] + (792 - y) / 792 * (page[3] - page[1]))


def objects(path):
    return json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                     check=True).stdout)["qpdf"][1]


def widgets(path):
    return [o["value"] for o in objects(path).values()
            if isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == "/Widget"]


def saved(cli_program, control):
    assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
    wait_for(lambda: not ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the save")


def check_filling(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "form.pdf")
        write_form(path)
        with opened(program, cli_program, folder, path) as (control, page):
            x, y = to_screen(page, 150, 615)
            ui(cli_program, control, "click", f"x={x:.1f}", f"y={y:.1f}")
            ui(cli_program, control, "type", "text=Alice")
            ui(cli_program, control, "key", "key=Enter")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the filled field")
            saved(cli_program, control)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        values = [w.get("/V") for w in widgets(path) if w.get("/T") == "u:Name"]
        assert values == ["u:Alice"], widgets(path)
        text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
        assert "Alice" in text, text


def check_preparation(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "blank.pdf")
        write_pdf(path, 1)
        with opened(program, cli_program, folder, path) as (control, page):
            ui(cli_program, control, "command", "id=form.add.checkbox")
            x, y = to_screen(page, 200, 400)
            ui(cli_program, control, "click", f"x={x:.1f}", f"y={y:.1f}")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the new field")
            assert ui(cli_program, control, "state")["quick_tool"] == "select"
            saved(cli_program, control)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        boxes = [w for w in widgets(path) if w.get("/FT") == "/Btn"]
        assert len(boxes) == 1, widgets(path)
        x0, y0, x1, y1 = boxes[0]["/Rect"]
        # The click lands within a point of where it was aimed.
        assert abs(x0 - 200) <= 1 and abs(y1 - 400) <= 1, boxes[0]
        assert abs(x1 - x0 - 14) < 1e-3 and abs(y1 - y0 - 14) < 1e-3, boxes[0]


def glyph_runs(rows, rect, scale):
    """The runs of ink columns in `rect`: the value's glyphs as they stand apart, one run each."""
    x0, y0, x1, y1 = (int(round(v * scale)) for v in rect)
    inked = [any(min(rows[y][x * 4:x * 4 + 3]) < 160 for y in range(max(y0 + 2, 0), min(y1 - 2, len(rows))))
             for x in range(max(x0 + 2, 0), min(x1 - 2, len(rows[0]) // 4))]
    return sum(1 for i, ink in enumerate(inked) if ink and (i == 0 or not inked[i - 1]))


def pam_rows(path):
    """The rows of an RGBA PAM file, four bytes a pixel."""
    data = open(path, "rb").read()
    end = data.index(b"ENDHDR\n") + 7
    fields = dict(line.split(b" ", 1) for line in data[:end].split(b"\n")[1:-2])
    width, height = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
    return [data[end + y * width * 4:end + (y + 1) * width * 4] for y in range(height)]


def check_values_drawn(program, cli_program):
    """A value with no appearance, or one showing no text, in a form that asks for them shows on the
    page as pdftoppm draws it: as many glyphs standing apart, not just some ink."""
    for value, empty_appearance in (("Man", None), ("Alice", ""), ("Bob", "/Tx BMC\nEMC\n"),
                                    ("Eve", "1 1 1 rg\n0 0 200 30 re f*\n/Tx BMC\nEMC\n")):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "needs.pdf")
            write_form(path, value, empty_appearance)
            before = open(path, "rb").read()
            subprocess.run(["pdftoppm", "-r", "144", "-png", "-singlefile", path, os.path.join(folder, "ref")],
                           check=True)
            _, _, reference = png_pixels(os.path.join(folder, "ref.png"))
            box = (100, 792 - 630, 300, 792 - 600)
            expected = dark_pixels(reference, box, 2)
            glyphs = glyph_runs(reference, box, 2)
            assert expected > 30 and glyphs >= len(value) - 1, (value, expected, glyphs)
            # quirewell-cli render draws it the same way.
            subprocess.run([cli_program, "render", path, "--dpi", "144", "--out", os.path.join(folder, "page.pam")],
                           check=True, capture_output=True)
            assert abs(glyph_runs(pam_rows(os.path.join(folder, "page.pam")), box, 2) - glyphs) <= 1, value
            with opened(program, cli_program, folder, path) as (control, page):
                x0, y0 = to_screen(page, 100, 630)
                x1, y1 = to_screen(page, 300, 600)

                def drawn():
                    out = cli(cli_program, "--control", control, "screenshot", "--out", "shot.png", cwd=folder)
                    assert out.returncode == 0, out
                    width, _, rows = png_pixels(os.path.join(folder, "shot.png"))
                    return abs(glyph_runs(rows, (x0, y0, x1, y1), width / 1440) - glyphs) <= 1
                wait_for(drawn, 30, f"{value} drawn in its field")
                assert not ui(cli_program, control, "state")["documents"][-1]["dirty"], "drawing changes nothing"
            assert open(path, "rb").read() == before


def check_tab_into_multiline(program, cli_program):
    """Tab from a field into a multi-line one holding "Bob" selects its text: typing replaces it."""
    if not HAVE_XDOTOOL:
        print("xdotool missing: Tab into a multi-line field skipped")
        return
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "notes.pdf")
        # A second field under the first: multi-line (/Ff 4096), holding "Bob".
        write_form(path, extra={"/Type": "/Annot", "/Subtype": "/Widget", "/FT": "/Tx", "/T": "u:Notes",
                                "/Ff": 4096, "/V": "u:Bob", "/Rect": [100, 500, 300, 560], "/F": 4, "/P": "3 0 R",
                                "/DA": "u:/Helv 12 Tf 0 g"})
        with running(program, folder, path) as (control, process):
            window = window_of(process)
            xdotool("windowfocus", "--sync", window)
            page = first_page(cli_program, control)
            def editing(value):
                return lambda: [w for w in ui(cli_program, control, "inspect", "limit=5000")["widgets"]
                                if w.get("focused") and w["role"] == "TextInput" and w.get("value") == value]
            real_click(window, *to_screen(page, 150, 615))
            wait_for(editing(""), 20, "the editor of the first field")
            press("Tab")
            wait_for(editing("Bob"), 20, "the editor of the multi-line field")
            xdotool("type", "--delay", "60", "Zed")
            time.sleep(0.3)
            press("Tab")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the filled field")
            saved(cli_program, control)
        values = {w.get("/T"): w.get("/V") for w in widgets(path)}
        assert values.get("u:Notes") == "u:Zed", values


def main():
    return desktop_main(__file__, [check_filling, check_preparation, check_values_drawn,
                                             check_tab_into_multiline], "forms canvas",
                        tools=('pdftotext', 'pdftoppm', 'qpdf'), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
