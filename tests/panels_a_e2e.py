#!/usr/bin/env python3
"""The Layers, Attachments and Pages side panels in the desktop program under Xvfb, driven through
quirewell-cli ui: a layer click flips the layer, an embedded PDF opens as a new tab with the
attachment's page count, and a thumbnail click makes its page current.

Usage: panels_a_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, end, read_connection, ui, wait_for, widget, write_pdf  # noqa: E402
from tools_e2e import start  # noqa: E402

def write_update(path, objects):
    """A qpdf JSON update that sets these objects ("obj:N 0 R" to its value) of write_pdf's document."""
    update = {"qpdf": [{"jsonversion": 2, "pushedinheritedpageresources": False, "calledgetallpages": False,
                        "maxobjectid": 10}, {key: {"value": value} for key, value in objects.items()}]}
    with open(path, "w") as f:
        json.dump(update, f)


def layer_update(path):
    """write_pdf's document with one optional-content group, "Notes", switched on."""
    catalog = {"/Type": "/Catalog", "/Pages": "2 0 R", "/OCProperties": {"/OCGs": ["5 0 R"], "/D": {"/ON": ["5 0 R"]}}}
    write_update(path, {"obj:1 0 R": catalog, "obj:5 0 R": {"/Type": "/OCG", "/Name": "u:Notes"}})


def form_update(path):
    """write_pdf's one-page document with text fields A and B on its page, in that tab order."""
    widget = {"/Type": "/Annot", "/Subtype": "/Widget", "/FT": "/Tx", "/P": "3 0 R"}
    write_update(path, {
        "obj:1 0 R": {"/Type": "/Catalog", "/Pages": "2 0 R", "/AcroForm": {"/Fields": ["5 0 R", "6 0 R"]}},
        "obj:3 0 R": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 612, 792], "/Annots": ["5 0 R", "6 0 R"]},
        "obj:5 0 R": dict(widget, **{"/T": "u:A", "/Rect": [72, 700, 300, 720]}),
        "obj:6 0 R": dict(widget, **{"/T": "u:B", "/Rect": [72, 600, 300, 620]}),
    })


def field_rows(cli_program, control):
    return [w["label"] for w in ui(cli_program, control, "inspect")["widgets"]
            if w.get("label") in ("A", "B") and w.get("clickable")]


def check_tab_order_arrows(program, cli_program):
    """An arrow clicked with the pointer, over its row, moves the field in the tab order."""
    with tempfile.TemporaryDirectory() as folder:
        base, update, form = (os.path.join(folder, n) for n in ("base.pdf", "form.json", "form.pdf"))
        write_pdf(base, 1)
        form_update(update)
        subprocess.run(["qpdf", base, f"--update-from-json={update}", form], check=True)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, form, "--panel", "fields", "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            wait_for(lambda: field_rows(cli_program, control) == ["A", "B"], 20, "the field rows")
            assert not any(w.get("label") == "Later in tab order: A" for w in ui(cli_program, control, "inspect")["widgets"])
            ui(cli_program, control, "command", "id=form.add.text")
            arrow = wait_for(lambda: next((w for w in ui(cli_program, control, "inspect")["widgets"]
                                           if w.get("label") == "Later in tab order: A"), None), 20, "the arrows")
            x0, y0, x1, y1 = arrow["rect"]
            ui(cli_program, control, "click", f"x={(x0 + x1) / 2}", f"y={(y0 + y1) / 2}")
            wait_for(lambda: field_rows(cli_program, control) == ["B", "A"], 20, "the rows reordered")
            assert ui(cli_program, control, "state")["active"]["page"] == 1
        finally:
            end(process, connection)


def check_panels(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        inner, base, update, carrier = (os.path.join(folder, n)
                                        for n in ("inner.pdf", "base.pdf", "layer.json", "carrier.pdf"))
        write_pdf(inner, 3)
        write_pdf(base, 2)
        layer_update(update)
        subprocess.run(["qpdf", base, f"--update-from-json={update}", carrier, "--add-attachment", inner,
                        "--mimetype=application/pdf", "--"], check=True)
        npages = int(subprocess.run(["qpdf", "--show-npages", inner], check=True, capture_output=True,
                                    text=True).stdout)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, carrier, "--panel", "layers", "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")

            # A click flips the layer; the row's state and hover text follow.
            notes = wait_for(lambda: next((w for w in ui(cli_program, control, "inspect")["widgets"]
                                           if w.get("label") == "Notes"), None), 20, "the layer row")
            assert (notes["toggled"], notes["description"]) == ("True", "Hide layer"), notes
            ui(cli_program, control, "click", f"id={notes['id']}")
            notes = wait_for(lambda: (lambda w: w if w["toggled"] == "False" else None)(
                widget(cli_program, control, "Notes")), 20, "the layer switched off")
            assert notes["description"] == "Show layer", notes
            ui(cli_program, control, "click", f"id={notes['id']}")
            wait_for(lambda: widget(cli_program, control, "Notes")["toggled"] == "True", 20, "the layer switched on")

            # A thumbnail click makes its page current.
            ui(cli_program, control, "set", "key=panel", "value=pages")
            page2 = wait_for(lambda: next((w for w in ui(cli_program, control, "inspect")["widgets"]
                                           if w.get("label") == "Page 2"), None), 20, "the second thumbnail")
            ui(cli_program, control, "click", f"id={page2['id']}")
            wait_for(lambda: ui(cli_program, control, "state")["active"]["page"] == 2, 20, "page 2 current")

            # The embedded PDF opens as a new tab of its own page count.
            ui(cli_program, control, "set", "key=panel", "value=attachments")
            opener = wait_for(lambda: next((w for w in ui(cli_program, control, "inspect")["widgets"]
                                            if w.get("label") == "Open in a new tab"), None), 20, "the open button")
            assert widget(cli_program, control, "Save attachment\u2026")["role"] == "Button"
            ui(cli_program, control, "click", f"id={opener['id']}")
            documents = wait_for(lambda: (lambda d: d if len(d) == 2 else None)(
                ui(cli_program, control, "state")["documents"]), 20, "the attachment's tab")
            opened = next(d for d in documents if d["active"])
            assert (opened["name"], opened["pages"]) == ("inner.pdf", npages), documents
        finally:
            end(process, connection)


def main():
    return desktop_main(__file__, [check_panels, check_tab_order_arrows], "panels", tools=('qpdf',), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
