#!/usr/bin/env python3
"""The Layers, Attachments and Pages side panels in the desktop program under Xvfb, driven through
quirewell-cli ui: a layer click flips the layer, an embedded PDF opens as a new tab with the
attachment's page count, and a thumbnail click makes its page current.

Usage: panels_a_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself under xvfb-run; exits 77 without it)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import end, read_connection, ui, wait_for, widget, write_pdf  # noqa: E402

SKIP = 77


def write_layered_pdf(path):
    """Two US Letter pages and one optional-content group, "Notes", switched on."""
    bodies = ["<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /ON [5 0 R] >> >> >>",
              "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
              "<< /Type /OCG /Name (Notes) >>"]
    out, offsets = b"%PDF-1.7\n", []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(bodies) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{o:010d} 00000 n \n".encode() for o in offsets)
    out += f"trailer\n<< /Size {len(bodies) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def start(program, folder, *args):
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    return subprocess.Popen([program, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            cwd=folder)


def check_panels(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        inner, layered, carrier = (os.path.join(folder, n) for n in ("inner.pdf", "layered.pdf", "carrier.pdf"))
        write_pdf(inner, 3)
        write_layered_pdf(layered)
        subprocess.run(["qpdf", layered, carrier, "--add-attachment", inner, "--mimetype=application/pdf", "--"],
                       check=True)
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
    program, cli_program = (os.path.abspath(a) for a in sys.argv[1:3])
    if os.environ.get("QW_UNDER_XVFB") != "1":
        if not shutil.which("xvfb-run") or not shutil.which("qpdf"):
            print("xvfb-run or qpdf is missing: skipped")
            return SKIP
        env = dict(os.environ, QW_UNDER_XVFB="1")
        return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, __file__, program,
                               cli_program], env=env, timeout=170).returncode
    check_panels(program, cli_program)
    print("panels end-to-end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
