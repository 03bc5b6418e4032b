#!/usr/bin/env python3
"""The output dialogs in the desktop program under Xvfb, driven through quirewell-cli ui: a header
and footer saved into the file, an export into a chosen folder, and printing to a print-ready PDF
or, with recording lpstat and lp fakes first on PATH, to a printer.

Usage: output_dialogs_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, TIME_SCALE, desktop_main, end, read_connection, ui, wait_for  # noqa: E402

def text_pdf(path, pages):
    """US Letter pages, each saying "Body N" in Helvetica."""
    bodies = ["<< /Type /Catalog /Pages 2 0 R >>", None,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for n in range(1, pages + 1):
        stream = f"BT /F1 24 Tf 72 600 Td (Body {n}) Tj ET".encode()
        bodies.append(f"<< /Length {len(stream)} >>\nstream\n".encode() + stream + b"\nendstream")
        kids.append(len(bodies) + 1)
        bodies.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {len(bodies)} 0 R "
                      "/Resources << /Font << /F1 3 0 R >> >> >>")
    bodies[1] = f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {pages} >>"
    out, offsets = b"%PDF-1.7\n", []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + (body if isinstance(body, bytes) else body.encode()) + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(bodies) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{o:010d} 00000 n \n".encode() for o in offsets)
    out += f"trailer\n<< /Size {len(bodies) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def fakes(folder, printers):
    """lpstat listing `printers` (the first the default) and lp recording its arguments."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    listing = "".join(f"printer {p} is idle.  enabled since Mon 01 Jan 2024\n" for p in printers)
    if printers:
        listing += f"system default destination: {printers[0]}\n"
    with open(os.path.join(bin_dir, "lpstat"), "w") as f:
        f.write("#!/bin/sh\ncat <<'EOF'\n" + listing + "EOF\n")
    with open(os.path.join(bin_dir, "lp"), "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/lp.args\"\n"
                "echo \"request id is ${2:-x}-7 (1 file(s))\"\n")
    for name in ("lpstat", "lp"):
        os.chmod(os.path.join(bin_dir, name), 0o755)
    return bin_dir


def start(program, folder, bin_dir, *args):
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
               PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    return Program([program, *args], env=env, stdout=subprocess.PIPE, text=True,
                   cwd=folder)


def widgets(cli_program, control):
    return ui(cli_program, control, "inspect")["widgets"]


def shown(cli_program, control, label):
    """The first widget labelled `label` or holding it as its value, once one is drawn."""
    return wait_for(lambda: [w for w in widgets(cli_program, control) if label in (w.get("label"), w.get("value"))],
                    20, label)[0]


def click_through_dialog(cli_program, control, label, dialog_shown, clicks):
    """Clicks `label`, which opens the program's own file dialog, then clicks `clicks` in it."""
    running = subprocess.Popen([cli_program, "ui", "--control", control, "click", f"label={label}"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        shown(cli_program, control, dialog_shown)
        for each in clicks:
            ui(cli_program, control, "click", f"label={each}")
        out, err = running.communicate(timeout=30 * TIME_SCALE)
    finally:
        if running.poll() is None:
            running.kill()
            running.wait()
    assert running.returncode == 0, (out, err)


def press(cli_program, control, widget):
    r = widget["rect"]
    ui(cli_program, control, "click", f"x={(r[0] + r[2]) / 2}", f"y={(r[1] + r[3]) / 2}")


def type_number(cli_program, control, widget, text):
    """Ctrl+click on a drag value turns it into a text field: the number is typed there."""
    r = widget["rect"]
    at = f"[{(r[0] + r[2]) / 2},{(r[1] + r[3]) / 2}]"
    ui(cli_program, control, "drag", f"from={at}", f"to={at}", "steps=1", 'modifiers=["ctrl"]')
    ui(cli_program, control, "key", "key=A", 'modifiers=["ctrl"]')
    ui(cli_program, control, "type", f'text="{text}"')
    ui(cli_program, control, "key", "key=Enter")
    wait_for(lambda: [w for w in widgets(cli_program, control) if w.get("id") == widget["id"] and w.get("value") == text],
             10, f"the value {text}")


def type_into(cli_program, control, widget):
    ui(cli_program, control, "click", f"id={widget['id']}")


def notice(cli_program, control, starts):
    return wait_for(lambda: (lambda n: n if n and n.startswith(starts) else None)(
        ui(cli_program, control, "state").get("notice")), 30, f"the notice {starts!r}")


def pdftotext(path, page=None):
    args = ["pdftotext"] + (["-f", str(page), "-l", str(page)] if page else []) + [path, "-"]
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def check_header_footer_and_export(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.pdf")
        text_pdf(report, 3)
        os.mkdir(os.path.join(folder, "out"))
        control = os.path.join(folder, "c.json")
        process = start(program, folder, fakes(folder, []), report, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "command", "id=edit.header_footer")
            box = wait_for(lambda: [w for w in widgets(cli_program, control)
                                    if w.get("label") == "Center Footer Text" and w.get("role") == "TextInput"],
                           20, "the footer box")
            assert len(box) == 1, box
            type_into(cli_program, control, box[0])
            ui(cli_program, control, "type", "text=Page <<1>> of <<n>>")
            ok = shown(cli_program, control, "OK")
            assert not ok.get("disabled"), ok
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 10, "the dialog to close")
            ui(cli_program, control, "command", "id=file.save")
            wait_for(lambda: not [d for d in ui(cli_program, control, "state")["documents"] if d["dirty"]], 10,
                     "the save")
            subprocess.run(["qpdf", "--check", report], check=True, stdout=subprocess.DEVNULL)
            for page in (1, 2, 3):
                assert f"Page {page} of 3" in pdftotext(report, page), pdftotext(report, page)

            # Export pages 2 to 3 as PNG into a chosen folder.
            ui(cli_program, control, "command", "id=export.image")
            shown(cli_program, control, "Export to Image")
            ui(cli_program, control, "click", "label=Pages from")
            sliders = wait_for(lambda: [w for w in widgets(cli_program, control)
                                        if w.get("role") == "Slider" and w.get("enabled")], 10, "the range")
            assert [w.get("value") for w in sliders] == ["1", "3"], sliders
            type_number(cli_program, control, sliders[0], "2")
            click_through_dialog(cli_program, control, "Export", "Choose", ["out/", "Choose"])
            text = notice(cli_program, control, "Exported ")
            assert text == "Exported 2 images to " + os.path.join(folder, "out"), text
            written = sorted(os.listdir(os.path.join(folder, "out")))
            assert written == ["report_page_2.png", "report_page_3.png"], written
        finally:
            end(process, connection)


def check_print(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.pdf")
        text_pdf(report, 4)
        control = os.path.join(folder, "c.json")
        bin_dir = fakes(folder, [])
        process = start(program, folder, bin_dir, report, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "command", "id=print.dialog")
            shown(cli_program, control, "Sheet 1 of 4")
            combos = [w for w in widgets(cli_program, control) if w.get("role") == "ComboBox"]
            assert combos[0].get("value") == "Save as PDF", combos
            ui(cli_program, control, "click", "label=Pages")
            wait_for(lambda: ui(cli_program, control, "inspect") and [
                w for w in widgets(cli_program, control) if w.get("label") == "Pages" and w.get("toggled") == "True"], 20, "Pages")
            field = wait_for(lambda: [w for w in widgets(cli_program, control)
                                      if w.get("role") == "TextInput" and w.get("enabled")], 20, "the range field")
            assert len(field) == 1, field
            type_into(cli_program, control, field[0])
            ui(cli_program, control, "type", "text=2-3")
            shown(cli_program, control, "Sheet 1 of 2")
            click_through_dialog(cli_program, control, "Save as PDF", "report (print).pdf", ["Save"])
            saved = os.path.join(folder, "report (print).pdf")
            text = notice(cli_program, control, "Saved the print-ready PDF to ")
            assert text == "Saved the print-ready PDF to " + saved, text
            subprocess.run(["qpdf", "--check", saved], check=True, stdout=subprocess.DEVNULL)
            printed = pdftotext(saved)
            assert "Body 2" in printed and "Body 3" in printed and "Body 1" not in printed, printed
        finally:
            end(process, connection)

    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.pdf")
        text_pdf(report, 2)
        control = os.path.join(folder, "c.json")
        bin_dir = fakes(folder, ["Office", "Lab"])
        process = start(program, folder, bin_dir, report, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "command", "id=print.dialog")
            shown(cli_program, control, "Print")
            combos = [w for w in widgets(cli_program, control) if w.get("role") == "ComboBox" and w.get("enabled")]
            assert combos[0].get("value") == "Office", combos
            press(cli_program, control, combos[0])
            press(cli_program, control, shown(cli_program, control, "Office (default)"))
            wait_for(lambda: not [w for w in widgets(cli_program, control) if w.get("label") == "Office (default)"], 10,
                     "the printer list to close")
            # Two copies, typed after a Ctrl+click on the field, on the long edge.
            copies = [w for w in widgets(cli_program, control) if w.get("role") == "Slider" and w.get("enabled")][0]
            type_number(cli_program, control, copies, "2")
            duplex = [w for w in widgets(cli_program, control) if w.get("role") == "ComboBox" and w.get("enabled")]
            assert duplex[1].get("value") == "Off", duplex
            duplex = duplex[1]
            press(cli_program, control, duplex)
            press(cli_program, control, shown(cli_program, control, "Flip on long edge"))
            ui(cli_program, control, "click", "label=Print")
            text = notice(cli_program, control, "Sent to ")
            assert text.startswith("Sent to Office: request id is "), text
            with open(os.path.join(bin_dir, "lp.args")) as f:
                args = f.read().split("\n")
            for want in ("-n", "2", "-t", "report.pdf", "sides=two-sided-long-edge", "-d", "Office"):
                assert want in args, (want, args)
            assert args[args.index("-n") + 1] == "2" and args[args.index("-t") + 1] == "report.pdf", args
        finally:
            end(process, connection)


def main():
    return desktop_main(__file__, [check_header_footer_and_export, check_print], "output dialogs",
                        tools=('pdftotext', 'qpdf'), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
