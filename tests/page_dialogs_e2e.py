#!/usr/bin/env python3
"""The page dialogs in the desktop program under Xvfb, driven through quirewell-cli ui: rotating a
page range, cropping with the page boxes dialog, numbering pages and splitting into a folder chosen
in the in-program dialog. Saved files are read back with qpdf.

Usage: page_dialogs_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import contextlib
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, TIME_SCALE, desktop_main, end, read_connection, ui, wait_for, widget, write_pdf  # noqa: E402

def start(program, folder, control):
    # No portal answers on a bus that is not there: the in-program file dialog shows.
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    return Program([program, "--control", control], env=env, stdout=subprocess.PIPE,
                   text=True, cwd=folder)


def page_objects(path):
    """The page dictionaries of a file, in page order, as qpdf describes them."""
    described = json.loads(subprocess.run(["qpdf", "--json", path], check=True, capture_output=True,
                                          text=True).stdout)
    objects = described["qpdf"][1]
    return [objects[f"obj:{p['object']}"]["value"] for p in described["pages"]], objects


def shown(cli_program, control, label):
    """Waits for a widget labelled `label`."""
    wait_for(lambda: [w for w in ui(cli_program, control, "inspect")["widgets"] if w.get("label") == label], 20, label)


def sliders(cli_program, control):
    """The dialog's enabled number fields, in drawing order."""
    return [w for w in ui(cli_program, control, "inspect", "role=Slider")["widgets"] if w["enabled"]]


def type_into(cli_program, control, field, text):
    """Turns a number field into a text field, replaces its text and commits it."""
    ui(cli_program, control, "click", f"id={field['id']}")
    ui(cli_program, control, "type", "text=" + json.dumps(text))
    ui(cli_program, control, "key", "key=Enter")


@contextlib.contextmanager
def program_on(program, cli_program, folder, document):
    """The program running in `folder` with `document` open; yields its control file."""
    control = os.path.join(folder, "c.json")
    process = start(program, folder, control)
    connection = None
    try:
        connection = wait_for(lambda: read_connection(control), 20, "the connection file")
        ui(cli_program, control, "open", f"path={document}")
        yield control
    finally:
        end(process, connection)


def save(cli_program, control, name):
    assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
    assert ui(cli_program, control, "state")["notice"] == f"Saved {name}"


def check_rotate_and_boxes(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        four = os.path.join(folder, "four.pdf")
        write_pdf(four, 4)
        with program_on(program, cli_program, folder, four) as control:
            # Pages 2 to 3 by a quarter turn clockwise.
            assert ui(cli_program, control, "command", "id=page.rotate_dialog") == {"ran": "page.rotate_dialog"}
            assert ui(cli_program, control, "state")["dialog"] == "RotatePages"
            shown(cli_program, control, "Rotate Pages")
            assert widget(cli_program, control, "of 4")
            assert sliders(cli_program, control) == []  # the range waits for "From"
            ui(cli_program, control, "click", "label=From")
            fields = sliders(cli_program, control)
            assert [f["value"] for f in fields] == ["1", "4"], fields
            type_into(cli_program, control, fields[0], "2")
            type_into(cli_program, control, fields[1], "3")
            assert [f["value"] for f in sliders(cli_program, control)] == ["2", "3"]
            ui(cli_program, control, "click", "label=OK")
            assert ui(cli_program, control, "state")["dialog"] is None
            save(cli_program, control, "four.pdf")
            subprocess.run(["qpdf", "--check", four], check=True, stdout=subprocess.DEVNULL)
            pages, _ = page_objects(four)
            assert [p.get("/Rotate", 0) for p in pages] == [0, 90, 90, 0], pages

            # Half an inch off every side of page 1 by the page boxes dialog.
            assert ui(cli_program, control, "command", "id=page.boxes") == {"ran": "page.boxes"}
            assert ui(cli_program, control, "state")["dialog"] == "PageBoxes"
            shown(cli_program, control, "Set Page Boxes")
            fields = sliders(cli_program, control)
            assert [f["value"] for f in fields] == ["0", "0", "0", "0", "1", "4"], fields
            # "to" changed under "All" makes the range 1 to that value.
            type_into(cli_program, control, fields[5], "1")
            assert widget(cli_program, control, "From")["toggled"] == "True"
            for index in range(4):
                type_into(cli_program, control, sliders(cli_program, control)[index], "0.5")
            assert [f["value"] for f in sliders(cli_program, control)[:4]] == ["0.5"] * 4
            ui(cli_program, control, "click", "label=OK")
            assert ui(cli_program, control, "state")["dialog"] is None
            save(cli_program, control, "four.pdf")
            subprocess.run(["qpdf", "--check", four], check=True, stdout=subprocess.DEVNULL)
            pages, _ = page_objects(four)
            assert pages[0].get("/CropBox") == [36, 36, 576, 756], pages[0]
            assert all("/CropBox" not in p for p in pages[1:]), pages

            # Margins that leave nothing are refused, naming the step.
            ui(cli_program, control, "command", "id=page.boxes")
            shown(cli_program, control, "Set Page Boxes")
            for index in (2, 3):  # left and right
                type_into(cli_program, control, sliders(cli_program, control)[index], "5")
            ui(cli_program, control, "click", "label=OK")
            notice = ui(cli_program, control, "state")["notice"]
            assert notice.startswith("Crop page failed: ") and "page 1" in notice, notice


def check_number_and_split(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.pdf")
        write_pdf(report, 10)
        out = os.path.join(folder, "parts")
        os.mkdir(out)
        with program_on(program, cli_program, folder, report) as control:
            # Pages 2 to 5 labelled A-iv to A-vii.
            ui(cli_program, control, "command", "id=page.number")
            assert ui(cli_program, control, "state")["dialog"] == "NumberPages"
            shown(cli_program, control, "Number pages")
            # "from" taken past "to" pulls "to" along.
            type_into(cli_program, control, sliders(cli_program, control)[1], "6")
            type_into(cli_program, control, sliders(cli_program, control)[0], "9")
            assert [f["value"] for f in sliders(cli_program, control)[:2]] == ["9", "9"]
            type_into(cli_program, control, sliders(cli_program, control)[0], "2")
            type_into(cli_program, control, sliders(cli_program, control)[1], "5")
            type_into(cli_program, control, sliders(cli_program, control)[2], "4")  # the start
            style = [w for w in ui(cli_program, control, "inspect", "role=ComboBox")["widgets"] if w["enabled"]][0]
            x0, y0, x1, y1 = style["rect"]
            ui(cli_program, control, "click", f"x={(x0 + x1) / 2}", f"y={(y0 + y1) / 2}")
            roman = [w for w in ui(cli_program, control, "inspect", "role=Row")["widgets"]
                     if w.get("label") == "i, ii, iii"]
            ui(cli_program, control, "click", f"id={roman[0]['id']}")
            prefix = [w for w in ui(cli_program, control, "inspect", "role=TextInput")["widgets"] if w["enabled"]][0]
            ui(cli_program, control, "click", f"id={prefix['id']}")
            ui(cli_program, control, "type", "text=A-")
            assert widget(cli_program, control, "Labels: A-iv, A-v … A-vii. Later pages keep their labels.")
            ui(cli_program, control, "click", "label=OK")
            assert ui(cli_program, control, "state")["dialog"] is None
            save(cli_program, control, "report.pdf")
            subprocess.run(["qpdf", "--check", report], check=True, stdout=subprocess.DEVNULL)
            _, objects = page_objects(report)
            catalog = next(o["value"] for o in objects.values()
                           if isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Catalog")
            labels = catalog["/PageLabels"]
            if isinstance(labels, str):
                labels = objects[f"obj:{labels}"]["value"]
            nums = labels["/Nums"]
            entry = nums[nums.index(1) + 1]
            if isinstance(entry, str):
                entry = objects[f"obj:{entry}"]["value"]
            assert (entry.get("/S"), entry.get("/P"), entry.get("/St")) == ("/r", "u:A-", 4), entry

            # Split by three pages into a folder chosen in the in-program dialog.
            ui(cli_program, control, "command", "id=page.split")
            assert ui(cli_program, control, "state")["dialog"] == "Split"
            shown(cli_program, control, "Split document")
            type_into(cli_program, control, sliders(cli_program, control)[0], "3")
            assert widget(cli_program, control, "Creates 4 files from 10 pages.")
            running = subprocess.Popen([cli_program, "ui", "--control", control, "click", "label=Split"],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                wait_for(lambda: [w for w in ui(cli_program, control, "inspect")["widgets"]
                                  if w.get("label") == "Choose a folder for the split files"], 20, "the folder dialog")
                ui(cli_program, control, "click", "label=parts/")
                ui(cli_program, control, "click", "label=Choose")
                running.communicate(timeout=30 * TIME_SCALE)
            finally:
                if running.poll() is None:
                    running.kill()
                    running.wait()
            names = sorted(os.listdir(out))
            assert names == ["report (page 10).pdf", "report (pages 1-3).pdf", "report (pages 4-6).pdf",
                             "report (pages 7-9).pdf"], names
            for name in names:
                subprocess.run(["qpdf", "--check", os.path.join(out, name)], check=True, stdout=subprocess.DEVNULL)
            assert ui(cli_program, control, "state")["notice"] == f"Wrote 4 files to {out}"


def check_compare(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        older, newer = os.path.join(folder, "older.pdf"), os.path.join(folder, "newer.pdf")
        write_pdf(older, 2)
        write_pdf(newer, 2)
        with program_on(program, cli_program, folder, older) as control:
            ui(cli_program, control, "command", "id=doc.compare")
            shown(cli_program, control, "Compare Files")
            compare = widget(cli_program, control, "Compare")
            assert not compare["enabled"], compare  # only one document is open
            ui(cli_program, control, "click", "label=Cancel")
            ui(cli_program, control, "open", f"path={newer}")
            ui(cli_program, control, "command", "id=doc.compare")
            shown(cli_program, control, "Compare Files")
            assert [w for w in ui(cli_program, control, "inspect", "role=Label")["widgets"]
                    if w.get("label") == "newer.pdf"]
            ui(cli_program, control, "click", "label=Compare")
            state = ui(cli_program, control, "state")
            assert (state["dialog"], state["notice"], state["right_panel"]) == (
                None, "The text is the same", "Compare"), state
            assert widget(cli_program, control, "No differences in the text.")
            assert widget(cli_program, control, "0 Replaced")
            ui(cli_program, control, "click", "label=Clear")
            assert ui(cli_program, control, "state")["right_panel"] is None


def main():
    return desktop_main(__file__, [check_rotate_and_boxes, check_number_and_split, check_compare], "page dialogs",
                        tools=('qpdf',), timeout=230)


if __name__ == "__main__":
    sys.exit(main())
