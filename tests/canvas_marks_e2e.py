#!/usr/bin/env python3
"""The comment composer in the desktop program under Xvfb, driven through quirewell-cli ui: a note
placed on the sample, its text typed and posted, and the saved file read back with qpdf.

Usage: canvas_marks_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import (desktop_main, double_click, end, png_size, read_connection, start, ui, wait_for,  # noqa: E402
                         write_objects)

TYPED = "Check this figure"
MORE = " again"


def labels(cli_program, control):
    return {w.get("label") for w in ui(cli_program, control, "inspect")["widgets"]}


def pdf_text(value):
    # qpdf's JSON writes strings as "u:…" (or "b:…" in hexadecimal).
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    return value


SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "sample.pdf")


def open_sample(cli_program, control, path):
    """Opens the file once the program answers; the first page's screen rectangle."""
    wait_for(lambda: read_connection(control), 20, "the connection file")
    ui(cli_program, control, "open", f"path={path}")
    return wait_for(lambda: [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"]
                             if p["page"] == 1], 20, "the first page on screen")[0]["rect"]


def check_note(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "noted.pdf")
        shutil.copy(SAMPLE, path)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        try:
            page = open_sample(cli_program, control, path)
            ui(cli_program, control, "command", "id=comment.note")
            x, y = page[0] + 60, page[1] + 80
            ui(cli_program, control, "click", f"x={x:.1f}", f"y={y:.1f}")
            wait_for(lambda: ui(cli_program, control, "state")["active"]["comment_composer_open"], 20, "the composer")
            wait_for(lambda: "Post" in labels(cli_program, control), 20, "the Post button")
            ui(cli_program, control, "type", f"text={TYPED}  ")
            ui(cli_program, control, "click", "label=Post")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the note")
            state = ui(cli_program, control, "state")
            assert not state["active"]["comment_composer_open"], state
            assert state["quick_tool"] == "select", state

            # A double click on the note opens its text in the composer; Ctrl+Enter posts the change.
            def editing():
                double_click(control, x + 6, y + 6)
                if ui(cli_program, control, "state")["active"]["comment_composer_open"]:
                    return True
                time.sleep(0.7)  # a loaded machine split the pair: let the next pair start afresh
                return False
            wait_for(editing, 40, "the composer on a double click")
            wait_for(lambda: "Post" in labels(cli_program, control), 20, "the Post button")
            ui(cli_program, control, "type", f"text={MORE}")
            ui(cli_program, control, "key", "key=Enter", 'modifiers=["ctrl"]')
            wait_for(lambda: not ui(cli_program, control, "state")["active"]["comment_composer_open"], 20,
                     "the edit posted")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, read_connection(control))
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        objects = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                            check=True).stdout)["qpdf"][1]
        notes = [o["value"] for o in objects.values()
                 if isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == "/Text"]
        assert len(notes) == 1, notes
        assert pdf_text(notes[0]["/Contents"]) == TYPED + MORE, notes[0]


def check_snapshot(program, cli_program):
    """A snapshot drag copies the area: the notice names its size, and the clipboard serves a PNG
    of that size."""
    if not shutil.which("xclip"):
        print("xclip is missing: the snapshot check skipped")
        return
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        try:
            open_sample(cli_program, control, SAMPLE)
            ui(cli_program, control, "command", "id=edit.snapshot")
            page = wait_for(lambda: [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"]
                                     if p["page"] == 1], 20, "the first page on screen")[0]["rect"]
            x, y = page[0] + 40, page[1] + 40
            ui(cli_program, control, "drag", f"from=[{x:.1f},{y:.1f}]", f"to=[{x + 100:.1f},{y + 50:.1f}]")
            notice = wait_for(lambda: ui(cli_program, control, "state").get("notice"), 20, "the snapshot notice")
            size = re.fullmatch(r"The selected area has been copied \((\d+) × (\d+) pixels\)", notice)
            assert size, notice
            png = os.path.join(folder, "clip.png")
            with open(png, "wb") as f:
                subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"], stdout=f, check=True,
                               timeout=10)
            assert png_size(png) == (int(size.group(1)), int(size.group(2))), (png_size(png), notice)
        finally:
            end(process, read_connection(control))


def check_highlight_and_link_keys(program, cli_program):
    """A highlight dragged with the tool returns to Select; a selected link is deselected by Escape
    and deleted by Delete."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "marked.pdf")
        shutil.copy(SAMPLE, path)
        linked = os.path.join(folder, "linked.pdf")
        write_objects(linked, [
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
            "<< /Type /Annot /Subtype /Link /Rect [100 500 300 550] /Border [0 0 1] "
            "/A << /S /URI /URI (https://example.com/) >> >>"])
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        try:
            page = open_sample(cli_program, control, path)
            ui(cli_program, control, "command", "id=comment.highlight")
            assert ui(cli_program, control, "state")["quick_tool"] == "highlight"
            x0, y0, x1, _ = page
            ui(cli_program, control, "drag", f"from=[{x0 + 30:.1f},{y0 + 40:.1f}]", f"to=[{x1 - 30:.1f},{y0 + 160:.1f}]")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the highlight")
            wait_for(lambda: ui(cli_program, control, "state")["quick_tool"] == "select", 20, "Select after the highlight")

            ui(cli_program, control, "open", f"path={linked}")
            rect = wait_for(lambda: [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"]
                                     if p["page"] == 1 and ui(cli_program, control, "state")["documents"][-1]["name"]
                                     == "linked.pdf"], 20, "the linked page")[0]["rect"]
            ui(cli_program, control, "set", "key=quick", "value=link")
            x = rect[0] + 200 / 612 * (rect[2] - rect[0])
            y = rect[1] + (792 - 525) / 792 * (rect[3] - rect[1])
            ui(cli_program, control, "click", f"x={x:.1f}", f"y={y:.1f}")
            ui(cli_program, control, "key", "key=Escape")
            ui(cli_program, control, "key", "key=Delete")
            time.sleep(0.5)
            assert not ui(cli_program, control, "state")["documents"][-1]["dirty"], "Escape deselected the link"
            ui(cli_program, control, "click", f"x={x:.1f}", f"y={y:.1f}")
            ui(cli_program, control, "key", "key=Delete")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the link deleted")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, read_connection(control))
        subprocess.run(["qpdf", "--check", linked], check=True, capture_output=True)
        objects = json.loads(subprocess.run(["qpdf", "--json", linked], capture_output=True, text=True,
                                            check=True).stdout)["qpdf"][1]
        page = next(o["value"] for o in objects.values()
                    if isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Page")
        annots = page.get("/Annots", [])
        if isinstance(annots, str):  # an indirect array
            annots = objects[f"obj:{annots}"]["value"]
        assert annots == [], page


def main():
    return desktop_main(__file__, [check_note, check_snapshot, check_highlight_and_link_keys], "canvas marks", tools=('qpdf',), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
