#!/usr/bin/env python3
"""Dialogs in the desktop program under Xvfb, driven through quirewell-cli ui: Document Properties
(information and initial view in one step) and Protect, saved and read back with qpdf.

Usage: dialogs_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, end, read_connection, start, ui, wait_for, write_objects, write_pdf  # noqa: E402

def widgets(cli_program, control):
    return ui(cli_program, control, "inspect")["widgets"]


def click_label(cli_program, control, label):
    wait_for(lambda: any(w.get("label") == label for w in widgets(cli_program, control)), 20, label)
    ui(cli_program, control, "click", f"label={label}")


def of_role(cli_program, control, role):
    # Only the dialog's: what is behind it is disabled.
    return [w for w in widgets(cli_program, control) if w.get("role") == role and w.get("enabled")]


def type_into(cli_program, control, field, text):
    ui(cli_program, control, "click", f"id={field['id']}")
    ui(cli_program, control, "type", f"text={text}")


def catalog(path):
    """The saved file's catalog and information dictionaries, as qpdf reads them."""
    objects = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                        check=True).stdout)["qpdf"][1]
    trailer = objects["trailer"]["value"]
    value = lambda ref: objects.get(f"obj:{ref}", {}).get("value", {}) if ref else {}
    return value(trailer["/Root"]), value(trailer.get("/Info"))


def check_properties(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "plan.pdf")
        write_pdf(path, 3)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "open", f"path={path}")
            ui(cli_program, control, "command", "id=file.properties")
            click_label(cli_program, control, "Description")
            fields = wait_for(lambda: of_role(cli_program, control, "TextInput")[:4], 20, "the information fields")
            type_into(cli_program, control, fields[0], "Quarterly plan")
            type_into(cli_program, control, of_role(cli_program, control, "TextInput")[2], "Budget")

            click_label(cli_program, control, "Initial View")
            boxes = wait_for(lambda: of_role(cli_program, control, "ComboBox"), 20, "the initial view boxes")
            ui(cli_program, control, "click", f"id={boxes[1]['id']}")  # Page layout
            click_label(cli_program, control, "Single Page Continuous")
            click_label(cli_program, control, "OK")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 20, "the dialog to close")
            # One step: a single undo takes both the information and the layout back.
            ui(cli_program, control, "command", "id=edit.undo")
            state = ui(cli_program, control, "state")
            assert state["notice"] == "Undid Change document properties", state
            ui(cli_program, control, "command", "id=edit.redo")

            # Full screen with the bookmarks navigation; a language typed with spaces round it.
            ui(cli_program, control, "command", "id=file.properties")
            click_label(cli_program, control, "Initial View")
            boxes = wait_for(lambda: of_role(cli_program, control, "ComboBox"), 20, "the initial view boxes")
            ui(cli_program, control, "click", f"id={boxes[0]['id']}")  # Navigation tab
            click_label(cli_program, control, "Bookmarks Panel and Page")
            click_label(cli_program, control, "Open in Full Screen mode")
            click_label(cli_program, control, "Advanced")
            language = wait_for(lambda: of_role(cli_program, control, "TextInput"), 20, "the language field")[-1]
            type_into(cli_program, control, language, " de-CH ")
            click_label(cli_program, control, "OK")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 20, "the dialog to close")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        root, info = catalog(path)
        assert info.get("/Title") == "u:Quarterly plan" and info.get("/Subject") == "u:Budget", info
        assert root.get("/PageLayout") == "/OneColumn", root
        assert root.get("/PageMode") == "/FullScreen", root
        assert root.get("/Lang") == "u:de-CH", root


def check_protect(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "locked.pdf")
        write_pdf(path, 2)
        control = os.path.join(folder, "c.json")
        secret = "Tr1cky-Passw0rd"
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "open", f"path={path}")
            ui(cli_program, control, "command", "id=protect.password")
            fields = wait_for(lambda: of_role(cli_program, control, "PasswordInput"), 20, "the password fields")
            type_into(cli_program, control, fields[0], secret)
            type_into(cli_program, control, fields[1], secret)
            wait_for(lambda: any(w.get("label") == "Strength: Strong" for w in widgets(cli_program, control)), 20,
                     "the strength line")
            shown = json.dumps(ui(cli_program, control, "inspect")) + json.dumps(ui(cli_program, control, "state"))
            assert secret not in shown
            click_label(cli_program, control, "Apply")
            state = wait_for(lambda: (lambda s: s if s["dialog"] is None else None)(ui(cli_program, control, "state")),
                             20, "the dialog to close")
            assert state["notice"] == "Password protection will be applied when you save", state
            ui(cli_program, control, "command", "id=protect.password")
            fields = wait_for(lambda: of_role(cli_program, control, "PasswordInput"), 20, "the password fields")
            assert not any(w.get("value") for w in fields), fields
            click_label(cli_program, control, "Cancel")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        assert subprocess.run(["qpdf", "--check", path], capture_output=True).returncode != 0
        subprocess.run(["qpdf", "--check", f"--password={secret}", path], check=True, capture_output=True)
        shown = subprocess.run(["qpdf", "--show-encryption", f"--password={secret}", path], capture_output=True,
                               text=True, check=True).stdout
        assert "R = 6" in shown, shown


def hidden_pdf(path):
    """One page with metadata, an attached file and a document script."""
    xmp = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           '<rdf:Description rdf:about=""/></rdf:RDF></x:xmpmeta>')
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /Names << /EmbeddedFiles << /Names [(a.txt) 5 0 R] >> "
        "/JavaScript << /Names [(hi) 7 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        f"<< /Type /Metadata /Subtype /XML /Length {len(xmp)} >>\nstream\n{xmp}\nendstream",
        "<< /Type /Filespec /F (a.txt) /EF << /F 6 0 R >> >>",
        "<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream",
        "<< /S /JavaScript /JS (app.alert\\(1\\)) >>",
    ])


def check_clean_up(program, cli_program):
    """Sanitize leaves no metadata, attachment or script and one revision; PDF/A writes its claim."""
    with tempfile.TemporaryDirectory() as folder:
        clean, pdfa = os.path.join(folder, "clean.pdf"), os.path.join(folder, "pdfa.pdf")
        hidden_pdf(clean)
        write_pdf(pdfa, 1)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "open", f"path={clean}")
            ui(cli_program, control, "command", "id=redact.sanitize")
            click_label(cli_program, control, "Sanitize")
            wait_for(lambda: ui(cli_program, control, "state")["notice"] ==
                     "Document sanitized. Save to finish: saving rewrites the whole file.", 20, "the notice")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}

            ui(cli_program, control, "open", f"path={pdfa}")
            ui(cli_program, control, "command", "id=standards.pdfa")
            click_label(cli_program, control, "Save as PDF/A")
            wait_for(lambda: "PDF/A-2b" in (ui(cli_program, control, "state")["notice"] or "") or
                     "remain" in (ui(cli_program, control, "state")["notice"] or ""), 20, "the conversion")
            click_label(cli_program, control, "Close")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        subprocess.run(["qpdf", "--check", clean], check=True, capture_output=True)
        data = open(clean, "rb").read()
        assert data.count(b"%%EOF") == 1, data.count(b"%%EOF")
        root, _ = catalog(clean)
        assert "/Metadata" not in root and "/Names" not in root.get("/Names", {}) and \
            "/EmbeddedFiles" not in json.dumps(root) and "/JavaScript" not in json.dumps(root), root
        subprocess.run(["qpdf", "--check", pdfa], check=True, capture_output=True)
        root, _ = catalog(pdfa)
        assert root.get("/OutputIntents"), root
        if shutil.which("mutool"):
            metadata = root["/Metadata"].split()[0]
            shown = subprocess.run(["mutool", "show", pdfa, metadata], capture_output=True, text=True,
                                   check=True).stdout
            assert 'pdfaid:part="2"' in shown or "<pdfaid:part>2</pdfaid:part>" in shown, shown


def main():
    return desktop_main(__file__, [check_properties, check_protect, check_clean_up], "dialogs",
                        tools=('qpdf',), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
