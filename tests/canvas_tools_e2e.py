#!/usr/bin/env python3
"""The organise grid and the crop tool in the desktop program under Xvfb, driven through
quirewell-cli ui; the saved files are read with pdftotext and qpdf.

Usage: canvas_tools_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, desktop_main, end, read_connection, ui, wait_for  # noqa: E402

WORDS = ["alpha", "bravo", "charlie", "delta"]


def write_text_pdf(path, words, rotations=None):
    """US Letter pages, page i showing words[i] in Helvetica and turned by rotations[i]."""
    rotations = rotations or [0] * len(words)
    n = len(words)
    kids = " ".join(f"{4 + 2 * i} 0 R" for i in range(n))
    bodies = ["<< /Type /Catalog /Pages 2 0 R >>", f"<< /Type /Pages /Kids [{kids}] /Count {n} >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for i, word in enumerate(words):
        content = f"BT /F1 24 Tf 72 700 Td ({word}) Tj ET"
        bodies.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate {rotations[i]} "
                      f"/Resources << /Font << /F1 3 0 R >> >> /Contents {5 + 2 * i} 0 R >>")
        bodies.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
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
    return Program([program, *args], env=env, stdout=subprocess.PIPE, text=True,
                   cwd=folder)


def page_text(path, page):
    return subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), path, "-"], capture_output=True, text=True,
                          check=True).stdout.strip()


def labelled(cli_program, control, label):
    found = [w for w in ui(cli_program, control, "inspect")["widgets"] if w.get("label") == label and w.get("rect")]
    return found[0] if found else None


def check_organise(program, cli_program):
    """Page 1 dragged behind page 3 in the grid, then saved."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "four.pdf")
        write_text_pdf(path, WORDS)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, path, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "set", "key=organize", "value=on")
            first = wait_for(lambda: labelled(cli_program, control, "Page 1"), 20, "the first thumbnail")["rect"]
            third = labelled(cli_program, control, "Page 3")["rect"]
            assert labelled(cli_program, control, "Page 1 of 4"), "the count text"
            start_point = ((first[0] + first[2]) / 2, (first[1] + first[3]) / 2)
            # Right of page 3's centre line: the page goes after it.
            end_point = (third[2] - 20, (third[1] + third[3]) / 2)
            ui(cli_program, control, "drag", f"from=[{start_point[0]:.1f},{start_point[1]:.1f}]",
               f"to=[{end_point[0]:.1f},{end_point[1]:.1f}]")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 10, "the move")
            assert labelled(cli_program, control, "1 page selected"), "the moved page is selected"
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        order = [page_text(path, n) for n in range(1, 5)]
        assert order == ["bravo", "charlie", "alpha", "delta"], order


def crop_boxes(path):
    objects = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                        check=True).stdout)["qpdf"][1]
    pages = {}
    for key, o in objects.items():
        value = o.get("value") if isinstance(o, dict) else None
        if isinstance(value, dict) and value.get("/Type") == "/Page" and "/CropBox" in value:
            pages[key] = value["/CropBox"]
    return pages


def check_crop(program, cli_program):
    """A crop dragged on an upright page and on a page turned 90, saved: /CropBox is the dragged area."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "crop.pdf")
        write_text_pdf(path, ["upright", "turned"], [0, 90])
        control = os.path.join(folder, "c.json")
        process = start(program, folder, path, "--control", control)
        connection = None
        expected = []
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "command", "id=page.crop")
            for page, rotate in ((1, 0), (2, 90)):
                ui(cli_program, control, "set", "key=page", "value=" + str(page))

                def shown():
                    return [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"]
                            if p["page"] == page and p["rect"][1] >= 0 and p["rect"][1] < 600]
                r = wait_for(shown, 20, f"page {page} on screen")[0]["rect"]
                w, h = r[2] - r[0], r[3] - r[1]
                # Whole points, as the pointer reaches the window.
                a = (round(r[0] + 0.2 * w), round(r[1] + 0.1 * h))
                b = (round(r[0] + 0.7 * w), round(r[1] + 0.35 * h))
                ui(cli_program, control, "drag", f"from=[{a[0]:.2f},{a[1]:.2f}]", f"to=[{b[0]:.2f},{b[1]:.2f}]")
                fa = ((a[0] - r[0]) / w, (a[1] - r[1]) / h)
                fb = ((b[0] - r[0]) / w, (b[1] - r[1]) / h)
                if rotate == 0:
                    xs, ys = (fa[0] * 612, fb[0] * 612), (792 - fa[1] * 792, 792 - fb[1] * 792)
                else:  # turned clockwise: across the screen is up the page, down the screen is across it
                    xs, ys = (fa[1] * 612, fb[1] * 612), (fa[0] * 792, fb[0] * 792)
                expected.append([min(xs), min(ys), max(xs), max(ys)])
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 10, "the crop")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        boxes = sorted(crop_boxes(path).values(), key=lambda box: box[2] - box[0])
        assert len(boxes) == 2, boxes
        for want in expected:
            assert any(all(abs(g - e) <= 0.5 for g, e in zip(box, want)) for box in boxes), (boxes, expected)


def main():
    return desktop_main(__file__, [check_organise, check_crop], "canvas tools",
                        tools=('pdftotext', 'qpdf'), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
