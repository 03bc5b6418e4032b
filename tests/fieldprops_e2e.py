#!/usr/bin/env python3
"""The field properties dialog and the field deletion of form preparation in the desktop program
under Xvfb, driven through quirewell-cli ui: a field renamed in the dialog and saved, a refused name
reopening the dialog with the typed text, a selected field deleted with Delete and restored by one
undo.

Usage: fieldprops_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import base64
import contextlib
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, ui, ui_error, wait_for  # noqa: E402
from forms_canvas_e2e import first_page, objects, opened, saved, to_screen  # noqa: E402


def write_form(path):
    """Two US Letter pages; on the first address.street at (100, 600, 300, 630), zip at y 500 and city at y 400."""
    def text_widget(name, y, parent=None):
        w = {"/Type": "/Annot", "/Subtype": "/Widget", "/T": f"u:{name}", "/Rect": [100, y, 300, y + 30],
             "/F": 4, "/P": "3 0 R", "/DA": "u:/Helv 12 Tf 0 g"}
        if parent:
            w["/Parent"] = parent
        else:
            w["/FT"] = "/Tx"
        return w
    objs = {
        "obj:1 0 R": {"/Type": "/Catalog", "/Pages": "2 0 R",
                      "/AcroForm": {"/Fields": ["4 0 R", "6 0 R", "7 0 R"], "/DA": "u:/Helv 0 Tf 0 g",
                                    "/DR": {"/Font": {"/Helv": "8 0 R"}}}},
        "obj:2 0 R": {"/Type": "/Pages", "/Kids": ["3 0 R", "9 0 R"], "/Count": 2},
        "obj:3 0 R": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 612, 792],
                      "/Annots": ["5 0 R", "6 0 R", "7 0 R"]},
        "obj:4 0 R": {"/T": "u:address", "/FT": "/Tx", "/Kids": ["5 0 R"]},
        "obj:5 0 R": text_widget("street", 600, "4 0 R"),
        "obj:6 0 R": text_widget("zip", 500),
        "obj:7 0 R": text_widget("city", 400),
        "obj:8 0 R": {"/Type": "/Font", "/Subtype": "/Type1", "/BaseFont": "/Helvetica",
                      "/Encoding": "/WinAnsiEncoding"},
        "obj:9 0 R": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 612, 792]},
        "trailer": {"/Root": "1 0 R", "/Size": 10},
    }
    document = {"qpdf": [{"jsonversion": 2, "pdfversion": "1.7", "pushedinheritedpageresources": False,
                          "calledgetallpages": False, "maxobjectid": 9},
                         {key: {"value": value} for key, value in objs.items()}]}
    source = path + ".json"
    with open(source, "w") as f:
        json.dump(document, f)
    subprocess.run(["qpdf", "--json-input", source, path], check=True, capture_output=True)


def names(path):
    """The /T of every field reached from the form's /Fields, sorted."""
    objs = {key[4:]: o.get("value") for key, o in objects(path).items() if key.startswith("obj:")}
    def value(v):
        return objs.get(v) if isinstance(v, str) and v.endswith(" R") else v
    root = value(objects(path)["trailer"]["value"]["/Root"])
    form = value(root.get("/AcroForm", {}))
    found = []
    def walk(refs):
        for ref in value(refs) or []:
            field = value(ref)
            if "/T" in field:
                found.append(field["/T"][2:])
            walk(field.get("/Kids", []))
    walk(form.get("/Fields", []))
    return sorted(found)


def widgets_labelled(cli_program, control, **match):
    found = ui(cli_program, control, "inspect")["widgets"]
    return [w for w in found if all(w.get(k) == v for k, v in match.items())]


def screenshot(cli_program, control, folder, name):
    """A screenshot kept in QW_FIELDPROPS_SHOTS when that is set."""
    out = subprocess.run([cli_program, "ui", "--control", control, "screenshot", "--out", name],
                         cwd=os.environ.get("QW_FIELDPROPS_SHOTS", folder),
                         capture_output=True, text=True)
    assert out.returncode == 0, out


def select(cli_program, control, page, y):
    """A click on the field whose widget starts at `y`."""
    x, sy = to_screen(page, 200, y + 15)
    ui(cli_program, control, "click", f"x={x:.1f}", f"y={sy:.1f}")


def preparing(cli_program, control):
    """Form preparation on; the first page's screen rectangle once the tools pane has its width."""
    ui(cli_program, control, "command", "id=form.prepare")
    ui(cli_program, control, "inspect")
    return first_page(cli_program, control)


@contextlib.contextmanager
def form_in_preparation(program, cli_program, folder):
    """The program with the test form open and preparation on; yields the form's path, the control
    file and the first page's screen rectangle."""
    path = os.path.join(folder, "form.pdf")
    write_form(path)
    with opened(program, cli_program, folder, path) as (control, _):
        yield path, control, preparing(cli_program, control)


def open_dialog(cli_program, control, page, y):
    """Selects the field at `y` and opens its properties."""
    select(cli_program, control, page, y)
    ui(cli_program, control, "command", "id=form.field.properties")
    wait_for(lambda: widgets_labelled(cli_program, control, label="Text Field Properties"), 20, "the dialog")


def retype(cli_program, control, value, text):
    """Replaces the text of the text field showing `value`."""
    found = [w for w in widgets_labelled(cli_program, control, role="TextInput") if w.get("value") == value]
    assert len(found) == 1, widgets_labelled(cli_program, control, role="TextInput")
    ui(cli_program, control, "click", f"id={found[0]['id']}")
    ui(cli_program, control, "key", "key=A", 'modifiers=["ctrl"]')
    ui(cli_program, control, "type", f"text={text}")


def check_rename(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        with form_in_preparation(program, cli_program, folder) as (path, control, page):
            open_dialog(cli_program, control, page, 600)
            tabs = [w["label"] for w in widgets_labelled(cli_program, control, role="Tab")]
            assert tabs[-8:] == ["General", "Appearance", "Position", "Options", "Format", "Validate", "Calculate",
                                 "Actions"], tabs
            screenshot(cli_program, control, folder, "general.png")
            retype(cli_program, control, "street", " road ")
            ui(cli_program, control, "click", "label=Appearance")
            ui(cli_program, control, "click", "label=Auto")
            assert widgets_labelled(cli_program, control, label="Borders and Colors")
            screenshot(cli_program, control, folder, "appearance.png")
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the edit")
            assert not widgets_labelled(cli_program, control, label="Text Field Properties")
            ui(cli_program, control, "command", "id=edit.undo")
            assert ui(cli_program, control, "state")["notice"] == "Undid Change field properties"
            assert ui_error(cli_program, control, "command", "id=edit.undo") == "edit.undo is disabled right now"
            ui(cli_program, control, "command", "id=edit.redo")
            saved(cli_program, control)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        assert names(path) == ["address", "city", "road", "zip"], names(path)
        road = [o["value"] for o in objects(path).values()
                if isinstance(o.get("value"), dict) and o["value"].get("/T") == "u:road"][0]
        assert " 0 Tf" in road.get("/DA", ""), road  # "Auto" ticked


def check_refused_rename_reopens(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        with form_in_preparation(program, cli_program, folder) as (path, control, page):
            open_dialog(cli_program, control, page, 500)
            retype(cli_program, control, "zip", "a.b")
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: widgets_labelled(cli_program, control, label="Text Field Properties"), 20, "the reopening")
            assert [w for w in widgets_labelled(cli_program, control, role="TextInput") if w.get("value") == "a.b"]
            assert not ui(cli_program, control, "state")["documents"][-1]["dirty"]
            ui(cli_program, control, "click", "label=Cancel")


def scripts(path, name):
    """The field's /AA scripts by key, read with qpdf (stream data inline)."""
    out = subprocess.run(["qpdf", "--json", "--json-stream-data=inline", "--decode-level=generalized", path],
                         capture_output=True, text=True, check=True).stdout
    objs = {k[4:]: v for k, v in json.loads(out)["qpdf"][1].items() if k.startswith("obj:")}
    def value(v):
        if isinstance(v, str) and v.endswith(" R"):
            o = objs[v]
            return o.get("value", o.get("stream"))
        return v
    field = [o["value"] for o in objs.values() if isinstance(o.get("value"), dict) and o["value"].get("/T") == f"u:{name}"][0]
    found = {}
    for key, action in value(field.get("/AA", {})).items():
        js = value(value(action)["/JS"])
        if isinstance(js, dict):  # a stream
            js = "u:" + base64.b64decode(js["data"]).decode("latin-1")
        found[key] = js[2:]
    return found


def combo_choice(cli_program, control, combo_value, entry):
    """Opens the drop-down showing `combo_value` and picks `entry`."""
    combos = [w for w in widgets_labelled(cli_program, control, role="ComboBox") if w.get("value") == combo_value]
    assert combos, widgets_labelled(cli_program, control, role="ComboBox")
    ui(cli_program, control, "click", f"id={combos[0]['id']}")
    ui(cli_program, control, "inspect")
    ui(cli_program, control, "click", f"label={entry}")


def check_scripts(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        with form_in_preparation(program, cli_program, folder) as (path, control, page):
            open_dialog(cli_program, control, page, 500)
            ui(cli_program, control, "click", "label=Format")
            combo_choice(cli_program, control, "None", "Number")
            assert wait_for(lambda: [w for w in widgets_labelled(cli_program, control)
                                     if (w.get("label") or "").startswith("Example: ")], 20, "the example")
            screenshot(cli_program, control, folder, "format.png")
            ui(cli_program, control, "click", "label=Validate")
            ui(cli_program, control, "click", "label=Field value is in range:")
            ui(cli_program, control, "click", "label=Calculate")
            ui(cli_program, control, "click", "label=Value is the")
            ui(cli_program, control, "inspect")
            ui(cli_program, control, "click", "label=city")
            ui(cli_program, control, "click", "label=address.street")
            screenshot(cli_program, control, folder, "calculate.png")
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the edit")
            saved(cli_program, control)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        found = scripts(path, "zip")
        assert found.get("/F") == 'AFNumber_Format(2, 0, 0, 0, "", true);', found
        assert found.get("/V") == "AFRange_Validate(true, 0, true, 100);", found
        assert found.get("/C") == 'AFSimple_Calculate("SUM", new Array("city", "address.street"));', found


def check_duplicate(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        with form_in_preparation(program, cli_program, folder) as (path, control, page):
            select(cli_program, control, page, 500)
            x, y = to_screen(page, 200, 515)
            ui(cli_program, control, "click", f"x={x:.1f}", f"y={y:.1f}", "button=secondary")
            ui(cli_program, control, "inspect")
            ui(cli_program, control, "click", "label=Duplicate…")
            wait_for(lambda: widgets_labelled(cli_program, control, label='Duplicate "zip" onto:'), 20, "the dialog")
            assert widgets_labelled(cli_program, control, label="of 2")
            screenshot(cli_program, control, folder, "duplicate.png")
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the copy")
            saved(cli_program, control)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        pages = [o["value"] for o in objects(path).values()
                 if isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Page"]
        assert sorted(len(p.get("/Annots", [])) for p in pages) == [1, 3], pages


def check_delete_and_undo(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        with form_in_preparation(program, cli_program, folder) as (path, control, page):
            select(cli_program, control, page, 400)
            ui(cli_program, control, "key", "key=Delete")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the deletion")
            saved(cli_program, control)
            assert names(path) == ["address", "street", "zip"], names(path)
            ui(cli_program, control, "command", "id=edit.undo")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the undo")
            saved(cli_program, control)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        assert names(path) == ["address", "city", "street", "zip"], names(path)


def main():
    return desktop_main(__file__, [check_rename, check_refused_rename_reopens, check_scripts, check_duplicate,
                         check_delete_and_undo], "field properties",
                        tools=('qpdf',), timeout=240)


if __name__ == "__main__":
    sys.exit(main())
