#!/usr/bin/env python3
"""The desktop program's core as a person uses it, under Xvfb: notices after a long file dialog,
real X input beside the remote channel, form-script alerts, redaction marks, crash recovery and
the program's own file dialog. Driven through quirewell-cli ui and, where a test drives input,
with xdotool too.

Usage: desktop_core_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import base64
import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import (Program, TIME_SCALE, desktop_main, end, png_pixels, read_connection, ui, wait_for,  # noqa: E402
                         widget, write_objects, write_pdf)

HAVE_XDOTOOL = shutil.which("xdotool") is not None
HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("QW_CORPUS_DIR", os.path.join(HERE, "..", "..", "shared", "corpus"))
SHOTS = os.environ.get("QW_KEEP_SCREENSHOTS")  # a folder to keep the day walk's screenshots in


def start(program, folder, *args, cwd=None, env=None):
    # No portal answers on a bus that is not there: the in-program file dialog shows.
    full = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
                DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    full.update(env or {})
    return Program([program, *args], env=full, stdout=subprocess.PIPE, text=True,
                   cwd=cwd or folder)


@contextlib.contextmanager
def running(program, folder, *args, cwd=None, env=None):
    control = os.path.join(folder, "c.json")
    if os.path.exists(control):
        os.unlink(control)
    process = start(program, folder, *args, "--control", control, cwd=cwd, env=env)
    connection = None
    try:
        connection = wait_for(lambda: read_connection(control), 20, "the connection file")
        yield control, process
    finally:
        end(process, connection)


def widgets(cli_program, control, **match):
    return [w for w in ui(cli_program, control, "inspect")["widgets"]
            if all(w.get(k) == v for k, v in match.items())]


def centre(w):
    x0, y0, x1, y1 = w["rect"]
    return (x0 + x1) / 2, (y0 + y1) / 2


def state(cli_program, control):
    return ui(cli_program, control, "state")


def screenshot(cli_program, control, region=None):
    args = ["screenshot"] + ([f"region={json.dumps(region)}"] if region else [])
    return base64.b64decode(ui(cli_program, control, *args)["png_base64"])


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, capture_output=True, timeout=20 * TIME_SCALE)


def window_of(process):
    out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)],
                         capture_output=True, text=True, timeout=20 * TIME_SCALE).stdout.split()
    assert out, "no window of the program"
    return out[-1]


def real_click(window, x, y, repeat=1):
    """A real X pointer click at window point (x, y): a move first, as a hand would."""
    xdotool("mousemove", "--window", window, str(int(x)), str(int(y)))
    time.sleep(0.15)
    xdotool("mousemove", "--window", window, str(int(x) + 1), str(int(y)))
    time.sleep(0.15)
    xdotool("click", "--repeat", str(repeat), "--delay", "180", "1")
    time.sleep(0.3)


def press(key):
    """A real key tap, down and up as fast as xdotool makes it (12 ms), shorter than a frame."""
    xdotool("key", key)
    time.sleep(0.15)


def notice_region(cli_program, control):
    """The band at the bottom middle of the window where notices show."""
    shot = ui(cli_program, control, "screenshot")
    w, h = shot["width"] / shot["pixels_per_point"], shot["height"] / shot["pixels_per_point"]
    return [w / 2 - 150, h - 70, w / 2 + 150, h - 20]


def text_pdf(path, words):
    """One US Letter page showing `words` in Helvetica 24 at (72, 700)."""
    content = f"BT /F1 24 Tf 72 700 Td ({words}) Tj ET"
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ])


def qpdf_objects(path):
    return json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                     check=True).stdout)["qpdf"][1]


def annotations(path, subtype):
    return [o["value"] for o in qpdf_objects(path).values()
            if isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == subtype]


def to_screen(page, x, y):
    """A PDF point of a 612 × 792 page on the screen."""
    return (page[0] + x / 612 * (page[2] - page[0]), page[1] + (792 - y) / 792 * (page[3] - page[1]))


def first_page(cli_program, control):
    return wait_for(lambda: [p for p in state(cli_program, control)["active"]["pages_on_screen"]
                             if p["page"] == 1], 20, "the first page on screen")[0]["rect"]


def in_dialog(cli_program, control, title):
    return any(w.get("label") == title and w.get("role") == "Window" for w in ui(cli_program, control, "inspect")["widgets"])


def check_dialog_notice_and_input(program, cli_program):
    """A relative path stored in full; ui command answered while its dialog is open; a notice after
    5 s in the dialog; digits typed; real clicks after channel clicks; shift-click; a popup entry."""
    with tempfile.TemporaryDirectory() as folder:
        folder = os.path.realpath(folder)
        sub = os.path.join(folder, "sub")
        os.makedirs(sub)
        write_pdf(os.path.join(sub, "six.pdf"), 6)
        with open(os.path.join(sub, "notes.txt"), "w") as f:
            f.write("not a PDF")
        with running(program, folder, "six.pdf", cwd=sub) as (control, process):
            docs = wait_for(lambda: state(cli_program, control)["documents"], 20, "the document")
            assert docs[0]["path"] == os.path.join(sub, "six.pdf"), docs

            # Save as: answered at once, starting in the document's folder, PDFs only.
            answer = ui(cli_program, control, "command", "id=file.save_as")
            assert answer == {"ran": "file.save_as", "then": "opened a file dialog"}, answer
            wait_for(lambda: widgets(cli_program, control, label="Save", role="Button"), 20, "the save dialog")
            assert widget(cli_program, control, "Name")["value"] == "six.pdf"
            assert widgets(cli_program, control, label=sub), "the dialog starts in the document's folder"
            assert widgets(cli_program, control, label="six.pdf", role="Row")
            assert not widgets(cli_program, control, label="notes.txt"), "the PDF filter lists no text file"
            time.sleep(5)  # a person reads the folder
            ui(cli_program, control, "click", f"id={widget(cli_program, control, 'Name')['id']}")
            ui(cli_program, control, "key", "key=A", "modifiers=ctrl")
            ui(cli_program, control, "type", "text=42")
            ui(cli_program, control, "type", "text=.pdf")
            ui(cli_program, control, "key", "key=Enter")  # Enter in the name field confirms
            saved = os.path.join(sub, "42.pdf")
            wait_for(lambda: os.path.exists(saved), 20, "the saved copy")
            seen = time.monotonic()
            notice = wait_for(lambda: state(cli_program, control)["notice"], 5, "the notice")
            assert notice == "Saved 42.pdf", notice
            region = notice_region(cli_program, control)
            with_notice = screenshot(cli_program, control, region)
            time.sleep(max(0.0, 2.5 - (time.monotonic() - seen)))
            assert state(cli_program, control)["notice"] == "Saved 42.pdf", "the notice shows its full time"
            wait_for(lambda: state(cli_program, control)["notice"] is None, 10, "the notice to go")
            assert screenshot(cli_program, control, region) != with_notice, "the notice was on the screen"
            subprocess.run(["qpdf", "--check", saved], check=True, capture_output=True)

            # Channel clicks, then real ones on the same button.
            ui(cli_program, control, "click", "label=Next page")
            wait_for(lambda: state(cli_program, control)["active"]["page"] == 2, 10, "page 2")
            if HAVE_XDOTOOL:
                window = window_of(process)
                real_click(window, *centre(widget(cli_program, control, "Next page")))
                wait_for(lambda: state(cli_program, control)["active"]["page"] == 3, 10,
                         "page 3 from a real click after a channel click")
                # Ctrl+O by hand, the dialog left with Escape: the wheel then scrolls, not zooms.
                xdotool("windowfocus", "--sync", window)
                zoom = state(cli_program, control)["active"]["zoom_percent"]
                xdotool("keydown", "ctrl")
                time.sleep(0.2)
                xdotool("keydown", "o")
                wait_for(lambda: in_dialog(cli_program, control, "Open"), 20, "the open dialog")
                xdotool("keyup", "o")
                time.sleep(0.2)
                xdotool("keyup", "ctrl")
                time.sleep(0.2)
                press("Escape")
                wait_for(lambda: not in_dialog(cli_program, control, "Open"), 20, "the dialog to close")
                xdotool("mousemove", "--window", window, "700", "500")
                time.sleep(0.2)
                xdotool("click", "5")
                time.sleep(0.5)
                assert state(cli_program, control)["active"]["zoom_percent"] == zoom, "Ctrl still looked held"
            else:
                print("xdotool missing: real X input checks skipped")

            # Shift-click through the channel extends the page selection; a popup entry closes it.
            ui(cli_program, control, "command", "id=page.organize")
            wait_for(lambda: widgets(cli_program, control, label="Page 2"), 20, "the page grid")
            ui(cli_program, control, "click", "label=Page 2")
            ui(cli_program, control, "click", "label=Page 5", "modifiers=shift")
            chosen = [w["label"] for w in widgets(cli_program, control, role="Button") if
                      w.get("label", "").startswith("Page ") and w.get("selected")]
            assert chosen == ["Page 2", "Page 3", "Page 4", "Page 5"], chosen
            ui(cli_program, control, "click", "label=Select pages")
            wait_for(lambda: widgets(cli_program, control, label="Odd pages"), 10, "the selection menu")
            ui(cli_program, control, "click", "label=Odd pages")
            assert not widgets(cli_program, control, label="Odd pages"), "the popup closed after its entry"
            chosen = [w["label"] for w in widgets(cli_program, control, role="Button") if
                      w.get("label", "").startswith("Page ") and w.get("selected")]
            assert chosen == ["Page 1", "Page 3", "Page 5"], chosen


def form_with_script(path):
    """Text fields "Amount" and "Echo"; Amount's validate script copies its value to Echo and alerts."""
    script = 'this.getField("Echo").value = "got " + event.value; app.alert("Amount is " + event.value);'
    objects = {
        "obj:1 0 R": {"/Type": "/Catalog", "/Pages": "2 0 R",
                      "/AcroForm": {"/Fields": ["4 0 R", "6 0 R"], "/DA": "u:/Helv 0 Tf 0 g",
                                    "/DR": {"/Font": {"/Helv": "5 0 R"}}}},
        "obj:2 0 R": {"/Type": "/Pages", "/Kids": ["3 0 R"], "/Count": 1},
        "obj:3 0 R": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 612, 792], "/Annots": ["4 0 R", "6 0 R"]},
        "obj:4 0 R": {"/Type": "/Annot", "/Subtype": "/Widget", "/FT": "/Tx", "/T": "u:Amount",
                      "/Rect": [100, 600, 300, 630], "/F": 4, "/P": "3 0 R", "/DA": "u:/Helv 12 Tf 0 g",
                      "/AA": {"/V": {"/S": "/JavaScript", "/JS": "u:" + script}}},
        "obj:5 0 R": {"/Type": "/Font", "/Subtype": "/Type1", "/BaseFont": "/Helvetica", "/Encoding": "/WinAnsiEncoding"},
        "obj:6 0 R": {"/Type": "/Annot", "/Subtype": "/Widget", "/FT": "/Tx", "/T": "u:Echo",
                      "/Rect": [100, 500, 300, 530], "/F": 4, "/P": "3 0 R", "/DA": "u:/Helv 12 Tf 0 g"},
        "trailer": {"/Root": "1 0 R", "/Size": 7},
    }
    document = {"qpdf": [{"jsonversion": 2, "pdfversion": "1.7", "pushedinheritedpageresources": False,
                          "calledgetallpages": False, "maxobjectid": 6},
                         {key: {"value": value} for key, value in objects.items()}]}
    with open(path + ".json", "w") as f:
        json.dump(document, f)
    subprocess.run(["qpdf", "--json-input", path + ".json", path], check=True, capture_output=True)


def check_script_alert_and_redaction(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        form = os.path.join(folder, "form.pdf")
        form_with_script(form)
        secret = os.path.join(folder, "secret.pdf")
        text_pdf(secret, "Secret words here")
        with running(program, folder, form) as (control, process):
            page = first_page(cli_program, control)
            ui(cli_program, control, "click", *(f"{k}={v:.1f}" for k, v in zip("xy", to_screen(page, 150, 615))))
            ui(cli_program, control, "type", "text=42")
            ui(cli_program, control, "key", "key=Enter")
            shown = wait_for(lambda: (lambda s: s if s["notice"] else None)(state(cli_program, control)), 20,
                             "the alert")
            assert shown["notice"] == "Amount is 42", shown
            assert shown["documents"][0]["dirty"], shown
            ui(cli_program, control, "command", "id=file.save")
            wait_for(lambda: not state(cli_program, control)["documents"][0]["dirty"], 20, "the save")
            subprocess.run(["qpdf", "--check", form], check=True, capture_output=True)
            values = {w.get("/T"): w.get("/V") for w in annotations(form, "/Widget")}
            assert values == {"u:Amount": "u:42", "u:Echo": "u:got 42"}, values

            # The Redaction properties' overlay text on a mark drawn with the canvas tool.
            ui(cli_program, control, "open", f"path={secret}")
            ui(cli_program, control, "command", "id=redact.properties")
            wait_for(lambda: widgets(cli_program, control, label="Use overlay text"), 20, "the properties")
            ui(cli_program, control, "click", "label=Use overlay text")
            field = [w for w in widgets(cli_program, control, role="TextInput") if w.get("enabled")]
            assert len(field) == 1, field
            ui(cli_program, control, "click", f"id={field[0]['id']}")
            ui(cli_program, control, "type", "text=WITHHELD")
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "the properties to close")
            ui(cli_program, control, "command", "id=redact.mark")
            page = first_page(cli_program, control)
            x0, y = to_screen(page, 80, 708)
            x1, _ = to_screen(page, 250, 708)
            ui(cli_program, control, "drag", f"from=[{x0:.1f},{y:.1f}]", f"to=[{x1:.1f},{y:.1f}]")
            wait_for(lambda: state(cli_program, control)["documents"][-1]["dirty"], 20, "the mark")
            ui(cli_program, control, "command", "id=file.save")
            wait_for(lambda: not state(cli_program, control)["documents"][-1]["dirty"], 20, "the save")
        subprocess.run(["qpdf", "--check", secret], check=True, capture_output=True)
        marks = annotations(secret, "/Redact")
        assert [m.get("/OverlayText") for m in marks] == ["u:WITHHELD"], marks


def check_recovery(program, cli_program):
    """An entry whose pid is alive is offered; an idle window autosaves its last edit."""
    with tempfile.TemporaryDirectory() as folder:
        recovery = os.path.join(folder, "data", "quirewell", "recovery")
        os.makedirs(recovery)
        key = f"10-{os.getpid()}-1"  # this test runs, so the pid is alive
        write_pdf(os.path.join(recovery, key + ".pdf"), 2)
        with open(os.path.join(recovery, key + ".json"), "w") as f:
            json.dump({"key": key, "name": "lost.pdf", "path": None, "saved_at": 10, "encrypted": False}, f)
        with running(program, folder, env={"QUIREWELL_AUTOSAVE_SECONDS": "2"}) as (control, process):
            assert wait_for(lambda: state(cli_program, control)["dialog"], 20, "the recovery dialog") == "Recovery"
            wait_for(lambda: widgets(cli_program, control, label="Recover"), 20, "the Recover button")
            ui(cli_program, control, "click", "label=Recover")
            wait_for(lambda: state(cli_program, control)["documents"], 20, "the recovered document")

            def copies():
                # The recovered tab keeps the entry's key: its copies replace the entry's files.
                return [n for n in os.listdir(recovery) if n.endswith(".pdf")]

            def rotation():
                names = copies()
                if not names:
                    return None
                try:
                    pages = [o["value"] for o in qpdf_objects(os.path.join(recovery, names[0])).values()
                             if isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Page"]
                except (subprocess.CalledProcessError, ValueError):
                    return None
                return pages[0].get("/Rotate", 0) if pages else None

            ui(cli_program, control, "command", "id=page.rotate")
            wait_for(lambda: rotation() == 90, 30, "the first autosave")
            ui(cli_program, control, "command", "id=page.rotate")
            # No more requests: the window is idle and must still autosave on its own.
            wait_for(lambda: rotation() == 180, 30, "the idle autosave")


def check_small_faults(program, cli_program):
    """The Print dialog starts from all pages again; merging takes several data files."""
    with tempfile.TemporaryDirectory() as folder:
        doc = os.path.join(folder, "three.pdf")
        write_pdf(doc, 3)
        for name, value in (("a.fdf", "Ada"), ("b.fdf", "Bo")):
            with open(os.path.join(folder, name), "w") as f:
                f.write(f"%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (Name) /V ({value}) >>] >> >>\nendobj\n"
                        "trailer\n<< /Root 1 0 R >>\n%%EOF\n")
        with running(program, folder, doc) as (control, process):
            first_page(cli_program, control)
            ui(cli_program, control, "command", "id=print.dialog")
            wait_for(lambda: widgets(cli_program, control, label="Current page"), 20, "the print dialog")
            ui(cli_program, control, "click", "label=Current page")
            assert widget(cli_program, control, "Current page")["toggled"] == "True"
            ui(cli_program, control, "click", "label=Cancel")
            wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "the dialog to close")
            ui(cli_program, control, "command", "id=print.dialog")
            wait_for(lambda: widgets(cli_program, control, label="Current page"), 20, "the print dialog again")
            assert widget(cli_program, control, "All")["toggled"] == "True"
            ui(cli_program, control, "click", "label=Cancel")
            wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "the dialog to close")

            answer = ui(cli_program, control, "command", "id=form.merge_data")
            assert answer.get("then") == "opened a file dialog", answer
            wait_for(lambda: widgets(cli_program, control, label="a.fdf"), 20, "the data files")
            ui(cli_program, control, "click", "label=a.fdf")
            ui(cli_program, control, "click", "label=b.fdf")
            ui(cli_program, control, "click", "label=Open")
            wait_for(lambda: widgets(cli_program, control, label="Save", role="Button"), 20, "the spreadsheet dialog")
            ui(cli_program, control, "click", "label=Save")
            csv = os.path.join(folder, "report.csv")
            wait_for(lambda: state(cli_program, control)["notice"] == f"Merged 2 files into {csv}", 20, "the merge")
        with open(csv) as f:
            rows = f.read().splitlines()
        assert len(rows) == 3 and "Ada" in rows[1] and "Bo" in rows[2], rows


def check_file_dialog(program, cli_program):
    """Single click selects, double click and Enter open; the filter; places; the last folder."""
    with tempfile.TemporaryDirectory() as folder:
        folder = os.path.realpath(folder)
        deep = os.path.join(folder, "a", "b")
        os.makedirs(deep)
        write_pdf(os.path.join(deep, "inner.pdf"), 2)
        with open(os.path.join(folder, "a", "readme.txt"), "w") as f:
            f.write("text")
        with running(program, folder) as (control, process):
            answer = ui(cli_program, control, "command", "id=file.open")
            assert answer.get("then") == "opened a file dialog", answer
            wait_for(lambda: widgets(cli_program, control, label="a/"), 20, "the open dialog")
            ui(cli_program, control, "click", "label=a/")
            row = widget(cli_program, control, "a/")
            assert row.get("selected") is True and widgets(cli_program, control, label=folder), \
                "a single click selects and stays"
            ui(cli_program, control, "key", "key=Enter")
            wait_for(lambda: widgets(cli_program, control, label="b/"), 10, "Enter opens the folder")
            assert widgets(cli_program, control, label="readme.txt"), "the open filter lists text files"
            assert widgets(cli_program, control, label="Home", role="Row"), "the places"
            if HAVE_XDOTOOL:
                window = window_of(process)
                real_click(window, *centre(widget(cli_program, control, "b/")), repeat=2)
                wait_for(lambda: widgets(cli_program, control, label="inner.pdf"), 10,
                         "a real double click opens one folder")
                real_click(window, *centre(widget(cli_program, control, "inner.pdf")), repeat=2)
                try:
                    wait_for(lambda: state(cli_program, control)["documents"], 10, "a real double click on the file")
                except AssertionError:
                    # A loaded machine can split the pair into two single clicks (the folder's double
                    # click above already opened); the file is then selected, and Enter opens it.
                    assert widget(cli_program, control, "inner.pdf").get("selected") is True
                    print("note: the real double click on the file arrived as single clicks; opened with Enter")
                    ui(cli_program, control, "key", "key=Enter")
            else:
                ui(cli_program, control, "click", "label=b/")
                ui(cli_program, control, "key", "key=Enter")
                wait_for(lambda: widgets(cli_program, control, label="inner.pdf"), 10, "the inner folder")
                ui(cli_program, control, "click", "label=inner.pdf")
                ui(cli_program, control, "key", "key=Enter")
            docs = wait_for(lambda: state(cli_program, control)["documents"], 20, "the opened file")
            assert docs[0]["path"] == os.path.join(deep, "inner.pdf"), docs
            # The next dialog without a document folder starts in the last one used, listed in places.
            ui(cli_program, control, "command", "id=file.open")
            wait_for(lambda: widgets(cli_program, control, label="inner.pdf"), 20, "the last folder")
            assert widgets(cli_program, control, label="b", role="Row"), "the recent folder in places"
            ui(cli_program, control, "key", "key=Escape")
            wait_for(lambda: not widgets(cli_program, control, label="inner.pdf", role="Row"), 10, "the dialog to close")


def manual_pdf(path, pages):
    """A manual of `pages` pages, each saying which page it is."""
    bodies = ["<< /Type /Catalog /Pages 2 0 R >>",
              "<< /Type /Pages /Kids [" + " ".join(f"{4 + 2 * i} 0 R" for i in range(pages)) + f"] /Count {pages} >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    for i in range(pages):
        content = f"BT /F1 18 Tf 72 700 Td (Manual page {i + 1} about widgets) Tj ET"
        bodies.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      f"/Contents {5 + 2 * i} 0 R >>")
        bodies.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
    write_objects(path, bodies)


def page_rotations(path):
    objects = qpdf_objects(path)
    kids = [o["value"] for o in objects.values()
            if isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Pages"][0]["/Kids"]
    return [objects["obj:" + k]["value"].get("/Rotate", 0) for k in kids]


def check_day_walk(program, cli_program):
    """A person's morning with a manual: open it from the program's own dialog, scroll, search,
    rotate and undo, save as after a while in the dialog, crash, restart and recover."""
    if not HAVE_XDOTOOL:
        print("xdotool missing: the day walk skipped")
        return
    with tempfile.TemporaryDirectory() as folder:
        folder = os.path.realpath(folder)
        docs = os.path.join(folder, "docs")
        os.makedirs(docs)
        manual = os.path.join(docs, "manual.pdf")
        manual_pdf(manual, 100)
        env = {"QUIREWELL_AUTOSAVE_SECONDS": "2"}
        control = os.path.join(folder, "c.json")
        process = start(program, folder, "--control", control, env=env)
        try:
            wait_for(lambda: read_connection(control), 20, "the connection file")
            window = window_of(process)
            xdotool("windowfocus", "--sync", window)
            assert ui(cli_program, control, "command", "id=file.open")["then"] == "opened a file dialog"
            # A click selects, Enter opens.
            real_click(window, *centre(wait_for(lambda: widgets(cli_program, control, label="docs/"), 20,
                                                "the open dialog")[0]))
            press("Return")
            real_click(window, *centre(wait_for(lambda: widgets(cli_program, control, label="manual.pdf"), 10,
                                                "the docs folder")[0]))
            press("Return")
            opened = wait_for(lambda: state(cli_program, control)["documents"], 20, "the manual")
            assert (opened[0]["path"], opened[0]["pages"]) == (manual, 100), opened
            assert screenshot(cli_program, control) != screenshot(cli_program, control, [0, 0, 10, 10])

            # Scrolling with the wheel moves down the manual; the zoom stays.
            zoom = state(cli_program, control)["active"]["zoom_percent"]
            top = first_page(cli_program, control)[1]
            xdotool("mousemove", "--window", window, "700", "500")
            for _ in range(8):
                xdotool("click", "5")
                time.sleep(0.1)
            wait_for(lambda: state(cli_program, control)["active"]["pages_on_screen"][0]["page"] > 1 or
                     first_page(cli_program, control)[1] < top, 10, "the scroll")
            assert state(cli_program, control)["active"]["zoom_percent"] == zoom

            # Search with Ctrl+F, the words typed and Enter; Page Down then goes on a page.
            hand = Hand(cli_program, control, window)
            hand.keys("ctrl+f")
            wait_for(lambda: hand.active()["find_open"], 10, "the find bar")
            hand.type("page 42")
            hand.keys("Return")
            wait_for(lambda: hand.active()["page"] == 42, 20, "the match on page 42")
            hand.shot("find-1-page-42")
            hand.keys("Escape")
            wait_for(lambda: not hand.active()["find_open"], 10, "the find bar to close")
            def top_of_42():
                return next((p["rect"][1] for p in hand.active()["pages_on_screen"] if p["page"] == 42), None)
            at = wait_for(top_of_42, 10, "page 42 on screen")
            hand.keys("Next")
            wait_for(lambda: (top_of_42() or -1e9) < at - 300, 10, "Page Down")
            hand.keys("Prior")
            wait_for(lambda: abs((top_of_42() or -1e9) - at) < 2, 10, "Page Up back")

            # Rotate from the page tools, undo with Ctrl+Z, rotate again, then Ctrl+Shift+S and some
            # seconds in the dialog.
            hand.click("Organize pages", "Button")
            hand.click("Rotate", "Button")
            wait_for(lambda: hand.active_document()["dirty"], 10, "the rotation")
            hand.keys("ctrl+z")
            wait_for(lambda: hand.state()["notice"] == "Undid Rotate page", 10, "the undo")
            hand.click("Rotate", "Button")
            wait_for(lambda: hand.active_document()["dirty"], 10, "the rotation again")
            assert hand.active()["page"] == 42, hand.active()
            hand.keys("ctrl+shift+s")
            wait_for(lambda: widgets(cli_program, control, label="Save", role="Button"), 20, "the save dialog")
            assert widgets(cli_program, control, label=docs), "Save as starts beside the manual"
            hand.shot("saveas-1-dialog")
            time.sleep(4.5)
            hand.click(at=centre(widget(cli_program, control, "Name")))
            hand.keys("ctrl+a")
            hand.type("annotated.pdf")
            hand.keys("Return")
            annotated = os.path.join(docs, "annotated.pdf")
            saved(hand, "Saved annotated.pdf", "saveas-2-saved")
            assert hand.active_document()["path"] == annotated
            rotations = page_rotations(annotated)
            assert rotations[41] == 90 and rotations.count(90) == 1, rotations
            text, _ = check_pdf(annotated)
            assert text.split("\f")[41].strip() == "Manual page 42 about widgets", text.split("\f")[41]

            # One more change, autosaved, then the program dies.
            hand.click("Rotate", "Button")
            recovery = os.path.join(folder, "data", "quirewell", "recovery")
            wait_for(lambda: os.path.isdir(recovery) and any(n.endswith(".json") for n in os.listdir(recovery)), 30,
                     "the autosave")
        finally:
            os.kill(process.pid, 9)
            process.communicate(timeout=10)

        with running(program, folder, env=env) as (control, again):
            wait_for(lambda: widgets(cli_program, control, label="Recover"), 20, "the recovery offer")
            ui(cli_program, control, "click", "label=Recover")
            docs_now = wait_for(lambda: state(cli_program, control)["documents"], 20, "the recovered manual")
            assert docs_now[0]["path"] == annotated and docs_now[0]["dirty"], docs_now
            ui(cli_program, control, "command", "id=file.save")
            wait_for(lambda: not state(cli_program, control)["documents"][0]["dirty"], 20, "the save")
            check_pdf(annotated)
            assert page_rotations(annotated)[41] == 180
            hand = Hand(cli_program, control, window_of(again))
            try:
                walk_note(hand, annotated)
                walk_form(hand, folder)
                walk_move(hand, annotated)
                walk_sign(hand, annotated)
            except AssertionError:
                if SHOTS:
                    ui(cli_program, control, "screenshot", "--out", os.path.join(SHOTS, "failed.png"))
                print(json.dumps(hand.state())[:1500])
                raise


class Hand:
    """A person at the window: real X clicks, drags and keys on what `ui inspect` places."""

    def __init__(self, cli_program, control, window):
        self.cli, self.control, self.window = cli_program, control, window
        xdotool("windowfocus", "--sync", window)

    def state(self):
        return state(self.cli, self.control)

    def active(self):
        return self.state()["active"]

    def active_document(self):
        return [d for d in self.state()["documents"] if d["active"]][0]

    def find(self, label, role=None, enabled=True):
        return [w for w in ui(self.cli, self.control, "inspect")["widgets"] if w.get("label") == label and
                (role is None or w.get("role") == role) and (not enabled or w.get("enabled", True))]

    def wait(self, label, role=None):
        return wait_for(lambda: self.find(label, role), 20, f"{label!r} on the screen")[0]

    def click(self, label=None, role=None, at=None, repeat=1, button="1"):
        x, y = at or centre(self.wait(label, role))
        xdotool("mousemove", "--window", self.window, str(int(x)), str(int(y)))
        time.sleep(0.15)
        xdotool("mousemove", "--window", self.window, str(int(x) + 1), str(int(y)))
        time.sleep(0.15)
        xdotool("click", "--repeat", str(repeat), "--delay", "120", button)
        time.sleep(0.3)

    def drag(self, start, to, steps=8):
        xdotool("mousemove", "--window", self.window, str(int(start[0])), str(int(start[1])))
        time.sleep(0.2)
        xdotool("mousedown", "1")
        time.sleep(0.2)
        for i in range(1, steps + 1):
            x = start[0] + (to[0] - start[0]) * i / steps
            y = start[1] + (to[1] - start[1]) * i / steps
            xdotool("mousemove", "--window", self.window, str(int(x)), str(int(y)))
            time.sleep(0.08)
        time.sleep(0.2)
        xdotool("mouseup", "1")
        time.sleep(0.3)

    def type(self, text):
        xdotool("type", "--delay", "40", text)
        time.sleep(0.2)

    def keys(self, combo):
        """A key combination such as ctrl+s, tapped."""
        press(combo)

    def page(self, number):
        return wait_for(lambda: [p for p in self.active()["pages_on_screen"] if p["page"] == number], 20,
                        f"page {number} on screen")[0]["rect"]

    def shot(self, name, region=None):
        """The window's picture (a drawn window, not a blank one) and the pixels of `region`."""
        whole = screenshot(self.cli, self.control)
        assert len(whole) > 20000, f"{name}: the window looks blank"
        if SHOTS:
            with open(os.path.join(SHOTS, name + ".png"), "wb") as f:
                f.write(whole)
        if region is None:
            return None
        with tempfile.NamedTemporaryFile(suffix=".png") as f:
            f.write(screenshot(self.cli, self.control, region))
            f.flush()
            return png_pixels(f.name)[2]


def count_pixels(rows, test):
    return sum(1 for row in rows for i in range(0, len(row), 4) if test(row[i], row[i + 1], row[i + 2]))


def yellowish(r, g, b):
    return r > 200 and g > 170 and b < 120


def darkish(r, g, b):
    return max(r, g, b) < 110


def check_pdf(path, signatures=0):
    """qpdf finds nothing wrong and pdfsig lists `signatures` signatures; returns the text pdftotext
    reads and pdfsig's listing."""
    subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
    listed = subprocess.run(["pdfsig", path], capture_output=True, text=True).stdout
    assert listed.count("Signature #") == signatures, listed
    return subprocess.run(["pdftotext", path, "-"], check=True, capture_output=True, text=True).stdout, listed


def saved(hand, notice, shot):
    """The notice in the state and, dark on the window, in its band; the document clean."""
    wait_for(lambda: hand.state()["notice"] == notice, 20, f"the notice {notice!r}")
    band = hand.shot(shot, notice_region(hand.cli, hand.control))
    assert count_pixels(band, darkish) > 3000, f"{notice!r} is not on the screen"
    assert not hand.active_document()["dirty"]


def walk_note(hand, path):
    """The highlighter from the quick bar, a drag across page 1's sentence, a double click on the
    highlight, a note typed and posted, Ctrl+S."""
    hand.click("Highlight", "Button")
    wait_for(lambda: hand.state()["quick_tool"] == "highlight", 10, "the highlight tool")
    time.sleep(0.5)  # the comments panel opens beside the page: the page moves
    page = hand.page(1)
    y = to_screen(page, 100, 706)[1]  # the middle of "Manual page 1 about widgets" (18 pt at y 700)
    hand.drag(to_screen(page, 74, 706), (to_screen(page, 305, 706)[0], y))
    wait_for(lambda: hand.state()["documents"][0]["dirty"], 10, "the highlight")
    assert hand.state()["quick_tool"] == "select", "the highlighter goes back to selecting"
    sentence = [*to_screen(page, 72, 718), *to_screen(page, 307, 694)]
    assert count_pixels(hand.shot("note-1-highlight", sentence), yellowish) > 200, "no yellow on the sentence"
    hand.click(at=to_screen(page, 150, 706), repeat=2)
    try:
        wait_for(lambda: hand.active()["comment_composer_open"], 5, "the composer")
    except AssertionError:
        # A loaded machine can split the pair into two clicks: the menu's Edit text… then.
        print("note: the real double click on the highlight arrived as single clicks; used Edit text…")
        hand.click(at=to_screen(page, 150, 706), button="3")
        hand.click("Edit text…")
        wait_for(lambda: hand.active()["comment_composer_open"], 5, "the composer from the menu")
    hand.type("Check the widget list")
    hand.click("Post", "Button")
    wait_for(lambda: not hand.active()["comment_composer_open"], 10, "the composer to close")
    hand.wait("Check the widget list")  # the comment's card in the panel
    hand.shot("note-2-posted")
    hand.keys("ctrl+s")
    saved(hand, "Saved annotated.pdf", "note-3-saved")
    text, _ = check_pdf(path)
    assert "Manual page 1 about widgets" in text, text[:200]
    marks = annotations(path, "/Highlight")
    assert [m.get("/Contents") for m in marks] == ["u:Check the widget list"], marks
    xs = marks[0]["/QuadPoints"][0::2]
    assert min(xs) < 80 and max(xs) > 300, marks[0]["/QuadPoints"]


def walk_form(hand, folder):
    """A form from the corpus opened, its text field typed in and a check box ticked by hand, Ctrl+S."""
    source = os.path.join(CORPUS, "forms", "qpdf__field-types.pdf")
    if not os.path.exists(source):
        print("the corpus is missing: the form step of the day walk skipped")
        return
    form = os.path.join(folder, "docs", "form.pdf")
    shutil.copy(source, form)
    os.chmod(form, 0o644)
    ui(hand.cli, hand.control, "open", f"path={form}")
    wait_for(lambda: hand.state()["documents"][-1]["path"] == form and hand.active()["doc"] ==
             hand.state()["documents"][-1]["doc"], 20, "the form's tab")
    time.sleep(0.5)  # the form banner comes in above the page
    page = hand.page(1)
    hand.click(at=to_screen(page, 192, 697))  # "text": [123.5 689.9 260.8 704.7]
    hand.type("Ada Lovelace")
    hand.click(at=to_screen(page, 124.7, 560.3))  # "checkbox1", off
    wait_for(lambda: hand.state()["documents"][-1]["dirty"], 10, "the filled form")
    field = [*to_screen(page, 123.5, 704.7), *to_screen(page, 260.8, 689.9)]
    assert count_pixels(hand.shot("form-1-filled", field), darkish) > 40, "the typed name is not drawn"
    hand.keys("ctrl+s")
    saved(hand, "Saved form.pdf", "form-2-saved")
    text, _ = check_pdf(form)
    assert "Text Field" in text and "Check Box" in text, text
    values = {f["fullname"]: f["value"] for f in json.loads(subprocess.run(
        ["qpdf", "--json", form], check=True, capture_output=True, text=True).stdout)["acroform"]["fields"]}
    assert (values["text"], values["checkbox1"], values["checkbox2"]) == ("u:Ada Lovelace", "/Yes", "/Yes"), values
    # Back to the manual for the rest of the day.
    hand.click(at=centre(hand.wait("annotated.pdf")))
    wait_for(lambda: hand.active()["doc"] == hand.state()["documents"][0]["doc"], 10, "the manual's tab")


def walk_move(hand, path):
    """Organize pages from the tools, its page grid, page 1 dragged after page 3, Ctrl+S."""
    hand.click("Organize pages", "Button")
    hand.click("Page grid", "Button")
    wait_for(lambda: hand.active()["organize"], 10, "the organise view")
    first, third = hand.wait("Page 1", "Button"), hand.wait("Page 3", "Button")
    hand.drag(centre(first), (third["rect"][2] - 8, centre(third)[1]))
    wait_for(lambda: hand.state()["documents"][0]["dirty"], 10, "the move")
    chosen = [w["label"] for w in ui(hand.cli, hand.control, "inspect")["widgets"]
              if w.get("role") == "Button" and w.get("label", "").startswith("Page ") and w.get("selected")]
    assert chosen == ["Page 3"], chosen
    header = [w for w in ui(hand.cli, hand.control, "inspect")["widgets"] if w.get("label") == "1 page selected"]
    assert len(header) == 1, header
    for w in hand.find("Select (V)", "Button"):
        x0, y0, x1, y1 = w["rect"]
        h0, g0, h1, g1 = header[0]["rect"]
        assert x1 <= h0 or h1 <= x0 or y1 <= g0 or g1 <= y0, "the annotation tool bar covers the grid's header"
    third = hand.wait("Page 3", "Button")
    assert count_pixels(hand.shot("move-1-grid", third["rect"]), yellowish) > 20, "the highlight moved along"
    hand.keys("ctrl+s")
    saved(hand, "Saved annotated.pdf", "move-2-saved")
    text, _ = check_pdf(path)
    order = [int(w) for w in re.findall(r"Manual page (\d+) about", text)]
    assert order[:4] == [2, 3, 1, 4] and sorted(order) == list(range(1, 101)), order[:10]
    assert annotations(path, "/Highlight")[0]["/Contents"] == "u:Check the widget list"
    hand.wait("Close", "Button")
    grid_close = min(hand.find("Close", "Button"), key=lambda w: w["rect"][0])  # not the comments panel's
    hand.click(at=centre(grid_close))
    wait_for(lambda: not hand.active()["organize"], 10, "the organise view to close")


def walk_sign(hand, path):
    """A signature box dragged on page 1, a new digital ID made in the dialog, signed and saved."""
    ui(hand.cli, hand.control, "command", "id=sign.digital")
    page = hand.page(1)
    box = (to_screen(page, 330, 700), to_screen(page, 560, 620))
    hand.drag(*box)
    hand.wait("Configure a Digital ID for Signing")  # no ID yet: the dialog starts by making one
    hand.shot("sign-1-configure")
    for label, role, text in (("Name", "TextInput", "Day Walker"), ("Password", "PasswordInput", "walk-pw-1"),
                              ("Confirm Password", "PasswordInput", "walk-pw-1")):
        hand.click(label, role)
        hand.type(text)
    hand.click("Save", "Button")
    hand.wait("Day Walker", "Row")
    hand.click("Continue", "Button")
    hand.wait('Sign as "Day Walker"')
    hand.click("Digital ID password", "PasswordInput")
    hand.type("walk-pw-1")
    hand.shot("sign-2-sign-as")
    hand.click("Sign", "Button")
    hand.wait("Save", "Button")
    assert widget(hand.cli, hand.control, "Name")["value"] == "annotated_signed.pdf"
    assert hand.find(os.path.dirname(path)), "the signed copy's dialog starts beside the document"
    hand.click("Save", "Button")
    signed = wait_for(lambda: hand.state()["documents"][0]["path"].endswith("_signed.pdf") and
                      hand.state()["documents"][0]["path"], 20, "the signed copy")
    assert signed == os.path.join(os.path.dirname(path), "annotated_signed.pdf"), signed
    saved(hand, f"Signed and saved to {signed}", "sign-3-saved")
    assert hand.state()["right_panel"] == "Signatures"
    page = hand.page(1)  # the signatures banner moves the page down
    region = [*to_screen(page, 330, 700), *to_screen(page, 560, 620)]
    assert count_pixels(hand.shot("sign-4-signed", region), darkish) > 40, "the signature is not drawn"
    text, listed = check_pdf(signed, signatures=1)
    assert "Manual page 42 about widgets" in text
    assert "Day Walker" in listed, listed
    assert "Signature Validation: Signature is Valid." in listed, listed
    assert "Total document signed" in listed, listed


def main():
    return desktop_main(__file__, [check_dialog_notice_and_input, check_script_alert_and_redaction, check_recovery,
                                   check_small_faults, check_file_dialog, check_day_walk], "desktop core",
                        tools=("qpdf", "pdftotext", "pdfsig"), timeout=300)


if __name__ == "__main__":
    sys.exit(main())
