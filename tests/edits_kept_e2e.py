#!/usr/bin/env python3
"""Edits a person keeps, in the desktop program under Xvfb, driven by real X keys and clicks
(xdotool) and read through quirewell-cli ui: one modal dialog at a time, whatever asked for a
second (closing a changed document behind Print, Ctrl+D under the password prompt, a recovery offer
beside an encrypted file at start-up), and no key answers a dialog nobody sees; Delete under a
dialog leaves the page alone; a multi-line field's text reaches the saved file; the crop tool's
double click opens Set Page Boxes afresh; a file open already shows its tab; the redaction notice
names the places outside the pages that still hold the marked words; one key that commits two
popups applies only the later; a save that takes a signature out names it, and one that would
rewrite a signed file is refused with the reason.

Usage: edits_kept_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, ui, wait_for, write_objects, write_pdf  # noqa: E402
from desktop_core_e2e import CORPUS, Hand, centre, first_page, running, state, to_screen, window_of  # noqa: E402
from layout_check_e2e import modal_faults, tree  # noqa: E402
from signature_removal_e2e import answers_of  # noqa: E402
from signed_writes_e2e import DAMAGE  # noqa: E402

SHOTS = os.environ.get("QW_SHOTS")
PASSWORD = "sesame"


def modals(cli_program, control):
    """The modal dialogs of the last frame (root-level Dialog containers), with their widgets' labels."""
    every = tree(ui(cli_program, control, "inspect"))
    out = []
    for w in every:
        if w["role"] == "Dialog" and w["depth"] == 1:
            out.append({"rect": w.get("rect"), "labels": []})
        elif out and w["depth"] > 1 and w.get("label"):
            out[-1]["labels"].append(w["label"])
    assert not modal_faults(every), modal_faults(every)
    return out


def one_modal_showing(cli_program, control, label):
    """Waits for exactly one modal, laid out (taller than a title strip) and holding `label`."""
    def shown():
        found = modals(cli_program, control)
        return (len(found) == 1 and found[0]["rect"] and found[0]["rect"][3] - found[0]["rect"][1] > 60
                and label in found[0]["labels"] and found[0])
    try:
        return wait_for(shown, 20, f"one modal holding {label!r}")
    except AssertionError:
        print(json.dumps(modals(cli_program, control))[:3000])
        raise


def shot(cli_program, control, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        ui(cli_program, control, "screenshot", "--out", os.path.join(SHOTS, name + ".png"))


def encrypted_pdf(folder):
    plain, locked = os.path.join(folder, "plain.pdf"), os.path.join(folder, "locked.pdf")
    write_pdf(plain, 1)
    subprocess.run(["qpdf", "--encrypt", PASSWORD, "owner", "256", "--", plain, locked], check=True,
                   capture_output=True)
    return locked


def document(cli_program, control, name):
    return [d for d in state(cli_program, control)["documents"] if d["name"] == name]


def check_stacked_modals(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        doc = os.path.join(folder, "doc.pdf")
        write_pdf(doc, 2)
        locked = encrypted_pdf(folder)
        with running(program, folder, doc) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            first_page(cli_program, control)
            # A changed document, Print, then Ctrl+W: the save prompt alone, Print waiting behind it.
            ui(cli_program, control, "command", "id=page.rotate")
            wait_for(lambda: document(cli_program, control, "doc.pdf")[0]["dirty"], 20, "the rotation")
            hand.keys("ctrl+p")
            wait_for(lambda: state(cli_program, control)["dialog"] == "Print", 20, "Print")
            hand.keys("ctrl+w")
            wait_for(lambda: state(cli_program, control)["close_prompt"], 20, "the save prompt")
            one_modal_showing(cli_program, control, "Don't save")
            shot(cli_program, control, "stacked-1-save-prompt")
            hand.keys("Escape")
            wait_for(lambda: not state(cli_program, control)["close_prompt"], 20, "the prompt cancelled")
            one_modal_showing(cli_program, control, "Print")
            shot(cli_program, control, "stacked-2-print-again")
            assert document(cli_program, control, "doc.pdf")[0]["dirty"], "the rotation was lost"
            hand.keys("Escape")
            wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "Print closed")

            # Ctrl+D under the password prompt opens nothing behind it; the typed password opens the file.
            ui(cli_program, control, "open", f"path={locked}")
            wait_for(lambda: state(cli_program, control)["password_prompt"], 20, "the password prompt")
            hand.keys("ctrl+d")
            one_modal_showing(cli_program, control, "Password required")
            assert state(cli_program, control)["dialog"] is None, state(cli_program, control)["dialog"]
            hand.type(PASSWORD)
            hand.keys("Return")
            wait_for(lambda: document(cli_program, control, "locked.pdf"), 20, "the encrypted file open")
            assert not state(cli_program, control)["password_prompt"]

        # At start-up a recovery offer and an encrypted file on the command line: one after the other.
        recovery = os.path.join(folder, "data", "quirewell", "recovery")
        os.makedirs(recovery)
        key = f"10-{os.getpid()}-1"  # this test runs, so the pid is alive
        write_pdf(os.path.join(recovery, key + ".pdf"), 2)
        with open(os.path.join(recovery, key + ".json"), "w") as f:
            json.dump({"key": key, "name": "lost.pdf", "path": None, "saved_at": 10, "encrypted": False}, f)
        with running(program, folder, locked) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            wait_for(lambda: state(cli_program, control)["password_prompt"], 20, "the password prompt")
            assert state(cli_program, control)["dialog"] == "Recovery"
            one_modal_showing(cli_program, control, "Password required")
            shot(cli_program, control, "stacked-3-start-up")
            hand.type(PASSWORD)
            hand.keys("Return")
            wait_for(lambda: document(cli_program, control, "locked.pdf"), 20, "the encrypted file open")
            one_modal_showing(cli_program, control, "Recover")
            hand.click("Recover")
            wait_for(lambda: document(cli_program, control, "lost.pdf"), 20, "the recovered document")


def square_pdf(path):
    """One US Letter page with a Square comment at (200, 500, 300, 600)."""
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [200 500 300 600] /C [1 0 0] /BS << /W 4 >> /F 4 "
        "/Contents (a box) /P 3 0 R >>",
    ])


def check_delete_under_dialog(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "square.pdf")
        square_pdf(path)
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            page = first_page(cli_program, control)
            hand.click(at=to_screen(page, 202, 550))  # on its border
            wait_for(lambda: state(cli_program, control)["active"]["selected_comment"], 20, "the comment selected")
            for command, label in (("help.about", "Close"), ("help.shortcuts", "Keyboard shortcuts")):
                ui(cli_program, control, "command", f"id={command}")
                one_modal_showing(cli_program, control, label)
                for key in ("Delete", "BackSpace"):
                    hand.keys(key)
                time.sleep(0.5)
                assert not document(cli_program, control, "square.pdf")[0]["dirty"], f"deleted under {command}"
                hand.keys("Escape")
                wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "the dialog closed")
            # With the dialog gone the key reaches the page again.
            hand.keys("Delete")
            wait_for(lambda: document(cli_program, control, "square.pdf")[0]["dirty"], 20, "the comment deleted")


def check_crop_reset(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "doc.pdf")
        write_pdf(path, 1)
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            page = first_page(cli_program, control)

            def sliders():
                return [w for w in ui(cli_program, control, "inspect")["widgets"] if w["role"] == "Slider"]

            def margins():  # Top, Bottom, Left, Right, then the page span
                return [w.get("value") for w in sliders()][:4]

            def boxes_by_double_click():
                ui(cli_program, control, "command", "id=page.crop")
                hand.click(at=to_screen(page, 306, 396), repeat=2)
                wait_for(lambda: state(cli_program, control)["dialog"] == "PageBoxes", 20, "Set Page Boxes")
                return wait_for(lambda: len(margins()) == 4 and margins(), 20, "the four margins")

            fresh = boxes_by_double_click()
            assert fresh == ["0"] * 4, fresh
            top = sliders()[0]
            hand.click(at=centre(top), repeat=2)  # a double click types into the field
            hand.keys("ctrl+a")
            hand.type("1")
            hand.keys("Return")
            wait_for(lambda: margins()[0] == "1", 20, "Top at 1 in")
            hand.keys("Escape")
            wait_for(lambda: state(cli_program, control)["dialog"] is None, 20, "the dialog cancelled")
            again = boxes_by_double_click()
            shot(cli_program, control, "crop-reset")
            assert again == fresh, again
            assert not document(cli_program, control, "doc.pdf")[0]["dirty"]


def check_open_twice(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path, other = os.path.join(folder, "doc.pdf"), os.path.join(folder, "other.pdf")
        write_pdf(path, 2)
        write_pdf(other, 1)
        with running(program, folder, path, os.path.join("..", os.path.basename(folder), "doc.pdf"),
                     cwd=folder) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            first_page(cli_program, control)
            assert [d["name"] for d in state(cli_program, control)["documents"]] == ["doc.pdf"]
            ui(cli_program, control, "open", f"path={other}")
            wait_for(lambda: len(state(cli_program, control)["documents"]) == 2, 20, "the second file")
            ui(cli_program, control, "open", f"path={path}")
            docs = state(cli_program, control)["documents"]
            assert [d["name"] for d in docs] == ["doc.pdf", "other.pdf"], docs
            assert [d["name"] for d in docs if d["active"]] == ["doc.pdf"], docs
            # Ctrl+O and the file chosen in the program's own file dialog.
            hand.click("other.pdf")
            wait_for(lambda: [d["name"] for d in state(cli_program, control)["documents"] if d["active"]] ==
                     ["other.pdf"], 20, "the other tab")
            hand.keys("ctrl+o")
            hand.click("doc.pdf", role="Row")  # a click selects, Enter opens
            hand.keys("Return")
            wait_for(lambda: [d["name"] for d in state(cli_program, control)["documents"] if d["active"]] ==
                     ["doc.pdf"], 20, "the tab of doc.pdf")
            assert len(state(cli_program, control)["documents"]) == 2, state(cli_program, control)["documents"]


def form_pdf(path):
    """A multi-line text field "Notes" one line high holding "Bob" and a password field "PIN" holding "1234"."""
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 6 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Notes) /Ff 4096 /V (Bob) /Rect [100 560 400 580] /F 4 "
        "/P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (PIN) /Ff 8192 /V (1234) /Rect [100 400 200 420] /F 4 "
        "/P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ])


def check_multi_line_field(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "form.pdf")
        form_pdf(path)
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            page = first_page(cli_program, control)
            fields = wait_for(lambda: ui(cli_program, control, "inspect")["fields"], 20, "the form fields")
            by_name = {f["name"]: f for f in fields}
            assert by_name["Notes"]["kind"] == "Text" and by_name["Notes"]["value"] == "Bob", fields
            assert "value" not in by_name["PIN"], by_name["PIN"]  # a password never shows
            hand.click(at=centre(by_name["Notes"]))
            hand.keys("ctrl+a")
            hand.type("Ada Lovelace")
            hand.keys("Return")
            hand.type("London")
            hand.click(at=to_screen(page, 500, 450))  # blank page beside the fields
            # The click commits: the tab is marked changed and the field holds both lines before any save.
            wait_for(lambda: document(cli_program, control, "form.pdf")[0]["dirty"], 20, "the field committed")
            notes = {f["name"]: f for f in ui(cli_program, control, "inspect")["fields"]}["Notes"]
            assert notes["value"] == "Ada Lovelace\nLondon", notes
            hand.keys("ctrl+s")
            wait_for(lambda: (state(cli_program, control)["notice"] or "").startswith("Saved"), 20, "Saved")
            shot(cli_program, control, "multi-line-saved")
        values = {f["fullname"]: f["value"] for f in json.loads(subprocess.run(
            ["qpdf", "--json", "--json-key=acroform", path], check=True, capture_output=True,
            text=True).stdout)["acroform"]["fields"]}
        assert values["Notes"] == "u:Ada Lovelace\nLondon", values


def redaction_pdf(path):
    """A page saying "Ada Lovelace wrote notes", Ada Lovelace also the document's author."""
    content = "BT /F1 24 Tf 72 700 Td (Ada Lovelace wrote notes) Tj ET"
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ])
    with open(path, "rb") as f:
        data = f.read()
    # The author as an incremental update: an /Info object and a trailer that names it.
    info = b"6 0 obj\n<< /Author (Ada Lovelace) >>\nendobj\n"
    at = len(data)
    start_xref = int(data.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    xref = at + len(info)
    tail = (f"xref\n6 1\n{at:010d} 00000 n \ntrailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R /Prev {start_xref} >>\n"
            f"startxref\n{xref}\n%%EOF\n").encode()
    with open(path, "wb") as f:
        f.write(data + info + tail)


def check_redaction_notice(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "names.pdf")
        redaction_pdf(path)
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            page = first_page(cli_program, control)
            ui(cli_program, control, "command", "id=redact.mark")
            hand.drag(to_screen(page, 80, 708), to_screen(page, 235, 708))
            wait_for(lambda: document(cli_program, control, "names.pdf")[0]["dirty"], 20, "the mark")
            ui(cli_program, control, "command", "id=redact.apply")
            one_modal_showing(cli_program, control, "Apply")
            hand.click("Apply")
            notice = wait_for(lambda: state(cli_program, control)["notice"], 20, "the notice")
            shot(cli_program, control, "redaction-notice")
            assert notice.startswith("Applied 1 redaction mark. Save to remove the content from the file."), notice
            assert "document information" in notice and "Remove hidden information" in notice, notice
            assert "bookmarks" not in notice, notice


def names_everywhere_pdf(path):
    """"Ada Lovelace wrote notes" on the page, and the name in every place outside the page content
    a redaction leaves: the author, the XMP, a bookmark, a note, a field value and an attachment's
    name, none of them under the mark."""
    content = "BT /F1 24 Tf 72 700 Td (Ada Lovelace wrote notes) Tj ET"
    xmp = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
           '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
           'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator><rdf:Seq><rdf:li>Ada Lovelace</rdf:li>'
           '</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')
    attached = "notes kept apart"
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R /Outlines 8 0 R "
        "/AcroForm << /Fields [10 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> "
        "/Names << /EmbeddedFiles << /Names [(lovelace.txt) 12 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /Annots [10 0 R 11 0 R] >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Author (Ada Lovelace) /Title (Notes) >>",
        f"<< /Type /Metadata /Subtype /XML /Length {len(xmp)} >>\nstream\n{xmp}\nendstream",
        "<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
        "<< /Title (About Lovelace) /Parent 8 0 R /Dest [3 0 R /XYZ 0 792 0] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Author) /V (Ada Lovelace) /Rect [72 300 300 324] /F 4 "
        "/P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
        "<< /Type /Annot /Subtype /Text /Rect [500 400 520 420] /Contents (ask Lovelace) /F 4 /P 3 0 R >>",
        "<< /Type /Filespec /F (lovelace.txt) /UF (lovelace.txt) /EF << /F 13 0 R >> >>",
        f"<< /Type /EmbeddedFile /Length {len(attached)} >>\nstream\n{attached}\nendstream",
    ], trailer="/Info 6 0 R ")


def check_redaction_notice_names_every_place(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "everywhere.pdf")
        names_everywhere_pdf(path)
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            page = first_page(cli_program, control)
            ui(cli_program, control, "command", "id=redact.mark")
            hand.drag(to_screen(page, 80, 708), to_screen(page, 235, 708))
            wait_for(lambda: document(cli_program, control, "everywhere.pdf")[0]["dirty"], 20, "the mark")
            ui(cli_program, control, "command", "id=redact.apply")
            one_modal_showing(cli_program, control, "Apply")
            hand.click("Apply")
            notice = wait_for(lambda: state(cli_program, control)["notice"], 20, "the notice")
            shot(cli_program, control, "redaction-notice-everywhere")
            assert notice == ("Applied 1 redaction mark. Save to remove the content from the file. The marked words "
                              "still occur in the document information, XMP metadata, bookmarks, comment texts, form "
                              "values and attachment names: use Remove hidden information to remove them."), notice
            hand.keys("ctrl+s")
            wait_for(lambda: (state(cli_program, control)["notice"] or "").startswith("Saved"), 20, "Saved")
            # The page's words are gone; the places the notice names still hold them, as it says.
            # The top of the page only: the field lower down draws its value.
            page_text = subprocess.run(["pdftotext", "-r", "72", "-x", "0", "-y", "0", "-W", "612", "-H", "200",
                                        path, "-"], check=True, capture_output=True, text=True).stdout
            assert "Lovelace" not in page_text and "notes" in page_text, page_text
            info = subprocess.run(["pdfinfo", path], check=True, capture_output=True, text=True).stdout
            assert "Ada Lovelace" in info, info

            # Remove hidden information, as the notice says, with everything it found chosen.
            ui(cli_program, control, "command", "id=protect.remove_hidden")
            one_modal_showing(cli_program, control, "Remove")
            hand.click("Remove", role="Button")
            wait_for(lambda: (state(cli_program, control)["notice"] or "").startswith("Removed"), 20, "Removed")
            hand.keys("ctrl+s")
            wait_for(lambda: (state(cli_program, control)["notice"] or "").startswith("Saved"), 20, "Saved again")
        # Only the flattened field still draws the name, on the page, as that dialog says it would.
        plain = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, "-"], check=True,
                               capture_output=True).stdout
        assert plain.count(b"Lovelace") == 1 and b"(Ada Lovelace) Tj" in plain, plain.count(b"Lovelace")
        info = subprocess.run(["pdfinfo", path], check=True, capture_output=True, text=True).stdout
        assert "Lovelace" not in info and "Metadata Stream: no" in info, info


def note_and_field_pdf(path):
    """A note saying "first words" and a text field "Name" holding "Bob"."""
    write_objects(path, [
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 6 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Bob) /Rect [100 500 400 520] /F 4 "
        "/P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
        "<< /Type /Annot /Subtype /Text /Rect [300 650 320 670] /Contents (first words) /F 4 /P 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ])


def check_one_edit_per_frame(program, cli_program):
    """The composer and the field editor both commit on one Ctrl+Enter: only the later, the
    composer's, is applied."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "note.pdf")
        note_and_field_pdf(path)
        with running(program, folder, path) as (control, process):
            hand = Hand(cli_program, control, window_of(process))
            page = first_page(cli_program, control)
            hand.click(at=to_screen(page, 310, 660), repeat=2)
            wait_for(lambda: state(cli_program, control)["active"]["comment_composer_open"], 20, "the composer")
            hand.keys("End")
            hand.type(" and more")
            name = wait_for(lambda: ui(cli_program, control, "inspect")["fields"], 20, "the form fields")[0]
            hand.click(at=centre(name))
            hand.keys("ctrl+a")
            hand.type("Alice")
            assert state(cli_program, control)["active"]["comment_composer_open"]
            hand.keys("ctrl+Return")
            wait_for(lambda: not state(cli_program, control)["active"]["comment_composer_open"], 20, "the post")
            wait_for(lambda: document(cli_program, control, "note.pdf")[0]["dirty"], 20, "the edit")
            shot(cli_program, control, "one-edit-per-frame")
            fields = ui(cli_program, control, "inspect")["fields"]
            assert fields[0]["value"] == "Bob", fields
            hand.keys("ctrl+s")
            wait_for(lambda: (state(cli_program, control)["notice"] or "").startswith("Saved"), 20, "Saved")
        objects = json.loads(subprocess.run(["qpdf", "--json", path], check=True, capture_output=True,
                                            text=True).stdout)["qpdf"][1]
        values = [o["value"] for o in objects.values() if isinstance(o.get("value"), dict)]
        notes = [v["/Contents"] for v in values if v.get("/Subtype") == "/Text"]
        names = [v["/V"] for v in values if v.get("/T") == "u:Name"]
        assert notes == ["u:first words and more"], notes
        assert names == ["u:Bob"], names


SIGNED = os.path.join(CORPUS, "signed", "pyhanko__minimal-two-fields-signed-twice.pdf")


def server_flatten_save(cli_program, folder, data):
    """The tools' answer to doc_flatten + doc_save on a copy of `data`: (warnings, None) or (None, error)."""
    os.makedirs(folder)
    with open(os.path.join(folder, "in.pdf"), "wb") as f:
        f.write(data)
    with open(os.path.join(folder, "s.json"), "w") as f:
        json.dump([{"tool": "doc_open", "args": {"path": "in.pdf"}},
                   {"tool": "doc_flatten", "args": {"doc": 1, "comments": False}},
                   {"tool": "doc_save", "args": {"doc": 1}}], f)
    done = subprocess.run([cli_program, "run", "--root", folder, "--script", os.path.join(folder, "s.json")],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        return None, done.stderr
    return answers_of(done.stdout)[-1]["warnings"], None


def check_signed_save(program, cli_program):
    """Flatten on a signed file, then Ctrl+S: the notice names each signature the write removed, as
    the tools do; with a damaged last update the save is refused with the engine's reason."""
    if not os.path.exists(SIGNED):
        print("no signed corpus file: the signed save is not checked")
        return
    with open(SIGNED, "rb") as f:
        signed = f.read()
    for tag, data in (("intact", signed), ("damaged", signed + DAMAGE)):
        with tempfile.TemporaryDirectory() as folder:
            warnings, refusal = server_flatten_save(cli_program, os.path.join(folder, "tools"), data)
            path = os.path.join(folder, "in.pdf")
            with open(path, "wb") as f:
                f.write(data)
            with running(program, folder, path) as (control, process):
                hand = Hand(cli_program, control, window_of(process))
                first_page(cli_program, control)
                ui(cli_program, control, "command", "id=form.flatten")
                wait_for(lambda: document(cli_program, control, "in.pdf")[0]["dirty"], 20, "the fields flattened")
                hand.keys("ctrl+s")
                notice = wait_for(lambda: (lambda n: n.startswith(("Saved", "Couldn't save")) and n)(
                    state(cli_program, control)["notice"] or ""), 20, "the save's notice")
                shot(cli_program, control, f"signed-save-{tag}")
            with open(path, "rb") as f:
                written = f.read()
            if tag == "intact":
                assert refusal is None, refusal
                assert any('"Sig1"' in w for w in warnings) and any('"Sig2"' in w for w in warnings), warnings
                assert notice == "Saved in.pdf: " + "; ".join(warnings), (notice, warnings)
                assert written.startswith(signed) and len(written) > len(signed)
            else:
                assert warnings is None, warnings
                prefix = "Couldn't save in.pdf: "
                assert notice.startswith(prefix) and notice[len(prefix):] in refusal, (notice, refusal)
                assert written == data, "the refused save changed the file"


def main():
    return desktop_main(__file__, [check_stacked_modals, check_delete_under_dialog, check_crop_reset,
                                   check_open_twice, check_multi_line_field, check_redaction_notice,
                                   check_redaction_notice_names_every_place,
                                   check_one_edit_per_frame, check_signed_save],
                        "edits kept", tools=("xdotool", "qpdf", "pdftotext", "pdfinfo"),
                        timeout=400)


if __name__ == "__main__":
    sys.exit(main())
