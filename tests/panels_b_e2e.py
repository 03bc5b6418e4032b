#!/usr/bin/env python3
"""The Bookmarks panel in the desktop program under Xvfb, driven through quirewell-cli ui: Indent
from the context menu, then a save that qpdf reads back.

Usage: panels_b_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself under xvfb-run; exits 77 without it)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import end, read_connection, ui, wait_for  # noqa: E402

SKIP = 77


def write_outline_pdf(path):
    """Two pages and two top-level bookmarks, "First" and "Second", one on each page."""
    bodies = [
        "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
        "<< /Title (First) /Parent 5 0 R /Next 7 0 R /Dest [3 0 R /Fit] >>",
        "<< /Title (Second) /Parent 5 0 R /Prev 6 0 R /Dest [4 0 R /Fit] >>",
    ]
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


def widgets(cli_program, control, role, label):
    return [w for w in ui(cli_program, control, "inspect")["widgets"]
            if w.get("role") == role and w.get("label") == label]


def title(value):
    return value[2:] if isinstance(value, str) and value.startswith("u:") else value


def check_indent_and_save(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "outline.pdf")
        write_outline_pdf(path)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, path, "--panel", "bookmarks", "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            row = wait_for(lambda: widgets(cli_program, control, "TreeItem", "Second"), 20, "the Second row")[0]
            x0, y0, x1, y1 = row["rect"]

            def menu_shown():
                ui(cli_program, control, "click", f"x={(x0 + x1) / 2}", f"y={(y0 + y1) / 2}", "button=secondary")
                return widgets(cli_program, control, "MenuItem", "Indent")
            indent = wait_for(menu_shown, 20, "the bookmark menu")[0]
            assert indent["enabled"], indent
            ui(cli_program, control, "click", f"id={indent['id']}")
            wait_for(lambda: widgets(cli_program, control, "TreeItem", "Second") and
                     ui(cli_program, control, "state")["documents"][-1]["dirty"], 20, "the indented bookmark")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        objects = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                            check=True).stdout)["qpdf"][1]

        def value(ref):
            return objects[f"obj:{ref}"]["value"]
        catalog = next(o["value"] for o in objects.values()
                       if isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Catalog")
        outlines = value(catalog["/Outlines"])
        assert outlines["/First"] == outlines["/Last"], outlines
        first = value(outlines["/First"])
        assert title(first["/Title"]) == "First", first
        assert first.get("/First") and first["/First"] == first["/Last"], first
        second = value(first["/First"])
        assert title(second["/Title"]) == "Second", second
        assert "/Next" not in second and "/Prev" not in second, second


def main():
    program, cli_program = (os.path.abspath(a) for a in sys.argv[1:3])
    if not shutil.which("qpdf"):
        print("qpdf is missing: skipped")
        return SKIP
    if os.environ.get("QW_UNDER_XVFB") != "1":
        if not shutil.which("xvfb-run"):
            print("xvfb-run is missing: skipped")
            return SKIP
        env = dict(os.environ, QW_UNDER_XVFB="1")
        return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, __file__, program,
                               cli_program], env=env, timeout=170).returncode
    check_indent_and_save(program, cli_program)
    print("side panel lists end-to-end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
