#!/usr/bin/env python3
"""The accessibility checker, the Action Wizard and the JavaScript console and document scripts in
the desktop program under Xvfb, driven through quirewell-cli ui; saved files read back with qpdf.

Usage: checker_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, desktop_main, end, png_size, read_connection, ui, wait_for, write_objects, write_pdf  # noqa: E402


def start(program, folder, control, bin_folder):
    # A fake xdg-open first on PATH records every address the program hands it.
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
               PATH=bin_folder + os.pathsep + os.environ.get("PATH", ""))
    return Program([program, "--control", control], env=env, stdout=subprocess.PIPE,
                   text=True, cwd=folder)


def fake_opener(folder):
    bin_folder = os.path.join(folder, "bin")
    os.mkdir(bin_folder)
    log = os.path.join(folder, "opened.txt")
    script = os.path.join(bin_folder, "xdg-open")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{log}"\n')
    os.chmod(script, 0o755)
    return bin_folder, log


def widgets(cli_program, control):
    return ui(cli_program, control, "inspect")["widgets"]


def find(cli_program, control, label):
    return [w for w in widgets(cli_program, control) if w.get("label") == label]


def shown(cli_program, control, label):
    return wait_for(lambda: find(cli_program, control, label), 20, label)[-1]


def click(cli_program, control, label, *more):
    ui(cli_program, control, "click", f"id={shown(cli_program, control, label)['id']}", *more)


def text_inputs(cli_program, control, count):
    # Only the dialog's: what is behind it is disabled.
    return wait_for(lambda: (lambda found: found if len(found) >= count else None)(
        [w for w in widgets(cli_program, control) if w.get("role") == "TextInput" and w.get("enabled")]), 20,
        "the text fields")


def right_click(cli_program, control, label):
    x0, y0, x1, y1 = shown(cli_program, control, label)["rect"]
    ui(cli_program, control, "click", f"x={(x0 + x1) / 2}", f"y={(y0 + y1) / 2}", "button=secondary")


def screenshot(cli_program, control, near, name):
    # Into $QW_SHOTS when set, to look at; else beside the document.
    path = os.path.join(os.environ.get("QW_SHOTS", os.path.dirname(near)), name)
    ui(cli_program, control, "screenshot", "--out", path)
    assert png_size(path)[0] > 0, path


def qpdf_objects(path):
    subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
    return json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                     check=True).stdout)["qpdf"][1]


def catalog_entry(objects, key):
    """The catalog's entry `key` with a reference followed once."""
    root = objects[f"obj:{objects['trailer']['value']['/Root']}"]["value"]
    value = root.get(key)
    return objects[f"obj:{value}"]["value"] if isinstance(value, str) else value


def session(program, cli_program, pages, work, bodies=None):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "plain.pdf")
        if bodies:
            write_objects(path, bodies)
        else:
            write_pdf(path, pages)
        bin_folder, log = fake_opener(folder)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control, bin_folder)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "open", f"path={path}")
            ui(cli_program, control, "inspect")  # the registry fills from here on
            work(control, path, log)
        finally:
            end(process, connection)
        return qpdf_objects(path)


def check_checker(program, cli_program):
    def work(control, path, log):
        ui(cli_program, control, "command", "id=a11y.check")
        shown(cli_program, control, "Checking Options (31 of 32 in all categories)")
        click(cli_program, control, "Select All")
        shown(cli_program, control, "Checking Options (32 of 32 in all categories)")
        click(cli_program, control, "Start Checking")
        shown(cli_program, control, "Title - Failed")
        screenshot(cli_program, control, path, "checker-panel.png")
        assert ui(cli_program, control, "state")["right_panel"] == "Accessibility", ui(cli_program, control, "state")
        right_click(cli_program, control, "Title - Failed")
        click(cli_program, control, "Skip Rule")
        shown(cli_program, control, "Title - Skipped")
        click(cli_program, control, "Check again")
        shown(cli_program, control, "Title - Skipped")
        ui(cli_program, control, "command", "id=a11y.check")
        click(cli_program, control, "Start Checking")
        right_click(cli_program, control, "Title - Failed")
        click(cli_program, control, "Fix")
        state = wait_for(lambda: (lambda s: s if s["dialog"] == "Properties(Description)" else None)(
            ui(cli_program, control, "state")), 20, "Document Properties")
        ui(cli_program, control, "key", "key=Escape")
        wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 20, "the dialog to close")
        shown(cli_program, control, "Title - Passed")
        ui(cli_program, control, "command", "id=edit.undo")
        assert ui(cli_program, control, "state")["notice"] == "Undid Set document title"
        ui(cli_program, control, "command", "id=edit.redo")
        assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}

    objects = session(program, cli_program, 1, work)
    prefs = catalog_entry(objects, "/ViewerPreferences")
    assert prefs and prefs.get("/DisplayDocTitle") is True, prefs


def check_wizard(program, cli_program):
    def work(control, path, log):
        ui(cli_program, control, "command", "id=actions.distribution")
        shown(cli_program, control, "New Action\u2026")
        shown(cli_program, control, "1. Remove hidden information")
        click(cli_program, control, "Add Page Numbers")
        shown(cli_program, control, "1. Add footer: Page <<1>> of <<n>>")
        screenshot(cli_program, control, path, "action-wizard.png")
        click(cli_program, control, "New Action\u2026")
        shown(cli_program, control, "Add the steps this action runs, in order.")
        click(cli_program, control, "Add Step")
        shown(cli_program, control, "1. Recognize text")
        click(cli_program, control, "Cancel")
        click(cli_program, control, "Close")

    session(program, cli_program, 1, work)


def check_scripts(program, cli_program):
    def work(control, path, log):
        ui(cli_program, control, "command", "id=tools.js_console")
        shown(cli_program, control, "Output appears here.")
        for script in ("  1+1  ", "app.launchURL('https://example.com/a')", "app.launchURL('file:///etc/passwd')"):
            ui(cli_program, control, "click", f"id={text_inputs(cli_program, control, 1)[0]['id']}")
            ui(cli_program, control, "key", "key=a", 'modifiers=["ctrl"]')
            ui(cli_program, control, "type", f"text={script}")
            click(cli_program, control, "Run")
            shown(cli_program, control, f"> {script.strip()}")
        shown(cli_program, control, "2")
        assert ui(cli_program, control, "state")["notice"].startswith("Didn't open file:///etc/passwd")
        wait_for(lambda: os.path.exists(log), 20, "the fake xdg-open")
        with open(log) as f:
            assert f.read() == "https://example.com/a\n"
        click(cli_program, control, "Close")

        ui(cli_program, control, "command", "id=tools.document_js")
        shown(cli_program, control, "This document has no document-level scripts.")
        ui(cli_program, control, "click", f"id={text_inputs(cli_program, control, 2)[0]['id']}")
        ui(cli_program, control, "type", "text=init")
        ui(cli_program, control, "click", f"id={text_inputs(cli_program, control, 2)[1]['id']}")
        ui(cli_program, control, "type", "text=var ready = true;")
        click(cli_program, control, "Save")
        shown(cli_program, control, "init")
        click(cli_program, control, "Close")
        assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}

    objects = session(program, cli_program, 1, work)
    names = catalog_entry(objects, "/Names")
    tree = objects[f"obj:{names['/JavaScript']}"]["value"] if isinstance(names["/JavaScript"], str) \
        else names["/JavaScript"]
    assert "init" in json.dumps(tree), tree


def three_figures():
    """One page whose three images are tagged figures 6, 9 and 10."""
    content = " ".join(f"/Figure << /MCID {i} >> BDC q 150 0 0 100 {40 + 180 * i} 500 cm /Im Do Q EMC" for i in range(3))
    figure = "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R /K {} >>"
    return [
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /StructParents 0"
        " /Resources << /XObject << /Im 8 0 R >> >> >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
        "<< /Type /StructElem /S /Document /P 7 0 R /K [6 0 R 9 0 R 10 0 R] >>",
        figure.format(0),
        "<< /Type /StructTreeRoot /K [5 0 R] /ParentTree 11 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB"
        " /Filter /ASCIIHexDecode /Length 13 >>\nstream\nFF000000A0FF>\nendstream",
        figure.format(1),
        figure.format(2),
        "<< /Nums [0 [6 0 R 9 0 R 10 0 R]] >>",
    ]


def check_alt_text(program, cli_program):
    def work(control, path, log):
        ui(cli_program, control, "command", "id=a11y.alt_text")
        for i, text in enumerate(("Red bar", "Dark square", "Blue sky")):
            shown(cli_program, control, f"Figure {i + 1} of 3 on page 1")
            ui(cli_program, control, "click", f"id={text_inputs(cli_program, control, 1)[0]['id']}")
            ui(cli_program, control, "type", f"text={text}")
            if i == 0:
                screenshot(cli_program, control, path, "alt-text.png")
            if i < 2:
                click(cli_program, control, "Next figure")
        click(cli_program, control, "Save & Close")
        wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 20, "the dialog to close")
        ui(cli_program, control, "command", "id=edit.undo")
        assert ui(cli_program, control, "state")["notice"] == "Undid Set alternate text"
        ui(cli_program, control, "command", "id=edit.redo")
        assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}

    objects = session(program, cli_program, 1, work, three_figures())
    alts = sorted(o["value"].get("/Alt") for o in objects.values()
                  if isinstance(o, dict) and isinstance(o.get("value"), dict) and o["value"].get("/S") == "/Figure")
    assert alts == ["u:Blue sky", "u:Dark square", "u:Red bar"], alts


def main():
    return desktop_main(__file__, [check_checker, check_alt_text, check_wizard, check_scripts], "checker", tools=("qpdf",),
                        timeout=240)


if __name__ == "__main__":
    sys.exit(main())
