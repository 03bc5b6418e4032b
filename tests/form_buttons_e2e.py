#!/usr/bin/env python3
"""Check boxes, radio buttons and push buttons filled on the page of the desktop program under Xvfb,
with real X clicks (xdotool) on the places `ui inspect` gives for the fields: a check box turns on and
off and the saved file says so; a radio group switches off on its selected button unless it must
keep one; a read-only field and a button without an action say so; each push-button action does what
it names: pages, Print, a reset, a submit that sends nothing, an action not supported yet.

Usage: form_buttons_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, ui, wait_for, write_objects  # noqa: E402
from desktop_core_e2e import Hand, centre, first_page, running, state, window_of  # noqa: E402

SHOTS = os.environ.get("QW_SHOTS")

CHECK_AP = "/AP << /N << /Yes 30 0 R /Off 31 0 R >> >>"


def button(number, name, rect, action=""):
    """A push button widget and field in one: object `number`, on page 1."""
    return (number, f"<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T ({name}) /Rect {rect} /F 4 /P 3 0 R "
                    f"/MK << /CA ({name}) >> {action} >>")


def form_pdf(path):
    """Three pages; on the first a check box "Agree", a radio group "Size" (S, L) that may switch off,
    one "Keep" (A, B) that must keep a choice, a read-only text field "Locked" and push buttons."""
    fields = [
        (6, f"<< /Type /Annot /Subtype /Widget /FT /Btn /T (Agree) /V /Off /AS /Off /Rect [72 700 92 720] /F 4 "
            f"/P 3 0 R {CHECK_AP} >>"),
        (7, "<< /FT /Btn /Ff 32768 /T (Size) /V /S /Kids [8 0 R 9 0 R] >>"),
        (8, "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /AS /S /Rect [72 650 92 670] /F 4 /P 3 0 R "
            "/AP << /N << /S 30 0 R /Off 31 0 R >> >> >>"),
        (9, "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /AS /Off /Rect [112 650 132 670] /F 4 /P 3 0 R "
            "/AP << /N << /L 30 0 R /Off 31 0 R >> >> >>"),
        (10, "<< /FT /Btn /Ff 49152 /T (Keep) /V /A /Kids [11 0 R 12 0 R] >>"),
        (11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /A /Rect [72 600 92 620] /F 4 /P 3 0 R "
             "/AP << /N << /A 30 0 R /Off 31 0 R >> >> >>"),
        (12, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /Off /Rect [112 600 132 620] /F 4 /P 3 0 R "
             "/AP << /N << /B 30 0 R /Off 31 0 R >> >> >>"),
        (13, "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 1 /T (Locked) /V (fixed) /Rect [200 600 400 620] /F 4 "
             "/P 3 0 R /DA (/Helv 12 Tf 0 g) >>"),
        button(14, "Nothing", "[72 520 172 544]"),
        button(15, "Next", "[200 520 300 544]", "/A << /S /Named /N /NextPage >>"),
        button(16, "Odd", "[328 520 428 544]", "/A << /S /Named /N /GoBack >>"),
        button(17, "Send", "[72 470 172 494]", "/A << /S /SubmitForm /F << /FS /URL /F (https://example.org/in) >> >>"),
        button(18, "Clear", "[200 470 300 494]", "/A << /S /ResetForm >>"),
        button(19, "Last", "[328 470 428 494]", "/A << /S /GoTo /D [5 0 R /Fit] >>"),
        button(20, "PrintIt", "[72 420 172 444]", "/A << /S /Named /N /Print >>"),
    ]
    annots = " ".join(f"{n} 0 R" for n, body in fields if "/Subtype /Widget" in body)
    tops = "6 0 R 7 0 R 10 0 R 13 0 R " + " ".join(f"{n} 0 R" for n in range(14, 21))
    bodies = {
        1: f"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [{tops}] /DA (/Helv 0 Tf 0 g) "
           "/DR << /Font << /Helv 21 0 R >> >> >> >>",
        2: "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        3: f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{annots}] >>",
        4: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        5: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        21: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        30: "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 15 >>\nstream\n2 2 16 16 re f\n\nendstream",
        31: "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
    }
    bodies.update(dict(fields))
    write_objects(path, [bodies.get(n, "null") for n in range(1, 32)])


def values(path):
    """The saved /V of each named field, as qpdf reads them."""
    fields = json.loads(subprocess.run(["qpdf", "--json", "--json-key=acroform", path], check=True,
                                       capture_output=True, text=True).stdout)["acroform"]["fields"]
    return {f["fullname"]: f["value"] for f in fields}


def check_boxes_and_buttons(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "form.pdf")
        form_pdf(path)
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            first_page(cli_program, control)

            def field(name, index=0):
                return wait_for(lambda: [f for f in ui(cli_program, control, "inspect")["fields"]
                                         if f["name"] == name], 20, f"the field {name}")[index]

            def value(name):
                return field(name)["value"]

            def notice_after_click(name, expected):
                ui(cli_program, control, "set", "key=notice", "value=")
                hand.click(at=centre(field(name)))
                return wait_for(lambda: (lambda n: n == expected and n)(state(cli_program, control)["notice"]), 20,
                                f"the notice {expected!r}")

            def shot(name):
                if SHOTS:
                    os.makedirs(SHOTS, exist_ok=True)
                    ui(cli_program, control, "screenshot", "--out", os.path.join(SHOTS, name + ".png"))

            kinds = {f["name"]: f["kind"] for f in ui(cli_program, control, "inspect")["fields"]}
            assert kinds["Agree"] == "CheckBox" and kinds["Size"] == "Radio" and kinds["Next"] == "PushButton", kinds

            # The check box: on, off, on again; each click one edit.
            for expected in ("Yes", "", "Yes"):
                hand.click(at=centre(field("Agree")))
                wait_for(lambda: value("Agree") == expected, 20, f"Agree {expected!r}")
            shot("check-box-on")
            # A radio group that may switch off: its selected button switches it off, the other selects.
            hand.click(at=centre(field("Size", 0)))
            wait_for(lambda: value("Size") == "", 20, "Size off")
            hand.click(at=centre(field("Size", 1)))
            wait_for(lambda: value("Size") == "L", 20, "Size L")
            # One that must keep a choice: its selected button changes nothing.
            hand.click(at=centre(field("Keep", 0)))
            hand.click(at=centre(field("Keep", 1)))
            wait_for(lambda: value("Keep") == "B", 20, "Keep B")
            hand.click(at=centre(field("Keep", 1)))
            assert value("Keep") == "B", field("Keep")

            notice_after_click("Locked", "Locked is read-only")
            notice_after_click("Nothing", "Nothing has no action")
            notice_after_click("Odd", "Odd: the GoBack action isn't supported yet")
            notice_after_click("Send", "Send submits the form to https://example.org/in; Quirewell doesn't send "
                                       "form data. Save the document to keep your entries.")
            shot("submit-notice")

            hand.click(at=centre(field("Next")))
            wait_for(lambda: state(cli_program, control)["active"]["page"] == 2, 20, "the next page")
            ui(cli_program, control, "set", "key=page", "value=1")
            wait_for(lambda: state(cli_program, control)["active"]["page"] == 1, 20, "page 1 again")
            hand.click(at=centre(field("Last")))
            wait_for(lambda: state(cli_program, control)["active"]["page"] == 3, 20, "the last page")
            ui(cli_program, control, "set", "key=page", "value=1")
            wait_for(lambda: state(cli_program, control)["active"]["page"] == 1, 20, "page 1 again")
            hand.click(at=centre(field("PrintIt")))
            wait_for(lambda: state(cli_program, control)["dialog"] == "Print", 20, "Print")
            hand.keys("Escape")
            wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "Print closed")

            hand.keys("ctrl+s")
            wait_for(lambda: (state(cli_program, control)["notice"] or "").startswith("Saved"), 20, "Saved")
            saved = values(path)
            assert (saved["Agree"], saved["Size"], saved["Keep"]) == ("/Yes", "/L", "/B"), saved

            # Reset: every field back to no value.
            hand.click(at=centre(field("Clear")))
            wait_for(lambda: value("Agree") == "" and value("Size") == "", 20, "the reset")
            shot("reset")
            hand.keys("ctrl+s")
            wait_for(lambda: not [d for d in state(cli_program, control)["documents"] if d["dirty"]], 20, "the save")
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        saved = values(path)
        assert saved["Agree"] in ("/Off", None) and saved["Size"] in ("/Off", None), saved


def main():
    return desktop_main(__file__, [check_boxes_and_buttons], "form buttons", tools=("xdotool", "qpdf"), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
