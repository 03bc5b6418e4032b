#!/usr/bin/env python3
"""Editing page contents in the desktop program under Xvfb, driven through quirewell-cli ui: a
paragraph dragged on the page and saved moves its words; "B" in the tools pane makes the paragraph
being edited bold; text typed into the paragraph editor is saved.

Usage: content_canvas_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, end, read_connection, start, ui, wait_for  # noqa: E402

WORDS = ["Quiet", "rivers", "carry", "stones"]


def write_text_pdf(path):
    """One US Letter page with one line of Helvetica 12 at (72, 700)."""
    content = f"BT /F1 12 Tf 72 700 Td ({' '.join(WORDS)}) Tj ET".encode()
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
              b"/Contents 5 0 R >>",
              b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
              b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    out, offsets = b"%PDF-1.7\n", []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def word_boxes(path):
    """Each word's (xMin, yMin, xMax, yMax) on the first page, and the page's width and height."""
    bbox = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", path, "-"], capture_output=True, text=True,
                          check=True).stdout
    page = re.search(r'<page width="([\d.]+)" height="([\d.]+)">', bbox)
    words = {m.group(5): tuple(float(v) for v in m.groups()[:4])
             for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">'
                                  r'([^<]*)</word>', bbox)}
    return words, float(page.group(1)), float(page.group(2))


def edit_and_save(program, cli_program, folder, act):
    """Opens a new text page in the program for editing, lets `act(control, to_screen, scale, words)` work
    on it, saves it and checks the file; the file's path and its words' boxes before the change."""
    path = os.path.join(folder, "edited.pdf")
    write_text_pdf(path)
    before, width, _ = word_boxes(path)
    assert set(WORDS) <= set(before), before
    control = os.path.join(folder, "c.json")
    process = start(program, folder, control)
    connection = None
    try:
        connection = wait_for(lambda: read_connection(control), 20, "the connection file")
        ui(cli_program, control, "open", f"path={path}")
        ui(cli_program, control, "command", "id=edit.edit_text")
        page = wait_for(lambda: [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"]
                                 if p["page"] == 1], 20, "the first page on screen")[0]["rect"]
        scale = (page[2] - page[0]) / width
        act(control, lambda x, y: (page[0] + x * scale, page[1] + y * scale), scale, before)
        wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the edit")
        assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
    finally:
        end(process, connection)
    subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
    return path, before


def check_moved_paragraph(program, cli_program):
    dx_screen = 90
    moves = {}

    def drag(control, to_screen, scale, words):
        x0, y0, _, y1 = words["rivers"]
        at = to_screen(x0 + 2, (y0 + y1) / 2)
        ui(cli_program, control, "drag", f"from=[{at[0]:.1f},{at[1]:.1f}]", f"to=[{at[0] + dx_screen:.1f},{at[1]:.1f}]")
        moves["dx"] = dx_screen / scale

    with tempfile.TemporaryDirectory() as folder:
        path, before = edit_and_save(program, cli_program, folder, drag)
        after, _, _ = word_boxes(path)
    for word in WORDS:
        moved = after[word][0] - before[word][0]
        assert abs(moved - moves["dx"]) < 0.6, (word, moved, moves["dx"])
        assert abs(after[word][1] - before[word][1]) < 0.6, (word, before[word], after[word])


def check_bold_paragraph(program, cli_program):
    def embolden(control, to_screen, scale, words):
        x0, y0, _, y1 = words["Quiet"]
        at = to_screen(x0 + 3, (y0 + y1) / 2)
        ui(cli_program, control, "click", f"x={at[0]:.1f}", f"y={at[1]:.1f}")
        wait_for(lambda: any(w.get("label") == "B" for w in ui(cli_program, control, "inspect")["widgets"]), 20,
                 "the paragraph's style in the tools pane")
        ui(cli_program, control, "click", "label=B")
        # The editor stays open over the bold paragraph; Escape closes it with no second edit.
        wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the bold paragraph")
        ui(cli_program, control, "key", "key=Escape")

    with tempfile.TemporaryDirectory() as folder:
        path, _ = edit_and_save(program, cli_program, folder, embolden)
        shown = subprocess.run(["qpdf", "--json", path], capture_output=True, text=True, check=True).stdout
        assert "/Helvetica-Bold" in shown, "the paragraph's font is not Helvetica-Bold"
        text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
        assert " ".join(WORDS) in text, text


def check_retyped_paragraph(program, cli_program):
    def retype(control, to_screen, scale, words):
        x0, y0, x1, y1 = words["stones"]
        at = to_screen(x1 - 1, (y0 + y1) / 2)
        ui(cli_program, control, "click", f"x={at[0]:.1f}", f"y={at[1]:.1f}")
        wait_for(lambda: any(w.get("label") == "B" for w in ui(cli_program, control, "inspect")["widgets"]), 20,
                 "the paragraph editor")
        ui(cli_program, control, "key", "key=End")
        ui(cli_program, control, "type", "text= today")
        ui(cli_program, control, "key", "key=Enter", 'modifiers=["ctrl"]')

    with tempfile.TemporaryDirectory() as folder:
        path, _ = edit_and_save(program, cli_program, folder, retype)
        text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
        assert " ".join(WORDS) + " today" in text, text


def main():
    return desktop_main(__file__, [check_moved_paragraph, check_bold_paragraph, check_retyped_paragraph], "content canvas",
                        tools=('pdftotext', 'qpdf'), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
