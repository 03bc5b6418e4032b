#!/usr/bin/env python3
"""Links and custom stamps in the desktop program under Xvfb, driven through quirewell-cli ui: a
dragged link given an address, then opened again by a double click; a stamp made from a chosen picture,
filed under a category and placed. The saved files are read with qpdf.

Usage: linkstamp_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, TIME_SCALE, desktop_main, double_click, end, png_of, read_connection, ui, wait_for, write_pdf  # noqa: E402

SHOTS = os.environ.get("QW_E2E_SHOTS")  # a folder to keep screenshots in, when set


def start(program, folder, *args):
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    return Program([program, *args], env=env, stdout=subprocess.PIPE, text=True,
                   cwd=folder)


def widgets(cli_program, control):
    return ui(cli_program, control, "inspect")["widgets"]


def labelled(cli_program, control, label, role=None):
    return [w for w in widgets(cli_program, control)
            if w.get("label") == label and (role is None or w.get("role") == role)]


def shot(cli_program, control, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        ui(cli_program, control, "screenshot", "--out", os.path.join(SHOTS, name))


def annotations(path, subtype):
    """The page-1 annotations of `subtype` in the saved file, as qpdf --json objects."""
    data = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True, check=True).stdout)
    objects = data["objects"] if "objects" in data else {k: v for k, v in data["qpdf"][1].items()}
    out = []
    for value in objects.values():
        body = value.get("value", value) if isinstance(value, dict) else value
        if isinstance(body, dict) and body.get("/Subtype") == f"/{subtype}":
            out.append(body)
    return out


def page_rect(cli_program, control):
    def shown():
        return [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"] if p["page"] == 1]
    return wait_for(shown, 20, "page 1 on screen")[0]["rect"]


def click_field(cli_program, control, value):
    """Clicks the text field showing `value`, so typing goes there."""
    field = wait_for(lambda: [w for w in widgets(cli_program, control)
                              if w.get("role") == "TextInput" and w.get("value") == value], 10, f"a field with {value}")
    ui(cli_program, control, "click", f"id={field[0]['id']}")


def check_link(program, cli_program):
    """A link dragged in the link mode opens Create Link; once an address is typed, OK adds it over
    the dragged rectangle, and a double click on it opens Link Properties."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "links.pdf")
        write_pdf(path, 1)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, path, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "command", "id=edit.link")
            r = page_rect(cli_program, control)
            w, h = r[2] - r[0], r[3] - r[1]
            a = (round(r[0] + 0.2 * w), round(r[1] + 0.2 * h))
            b = (round(r[0] + 0.5 * w), round(r[1] + 0.3 * h))
            ui(cli_program, control, "drag", f"from=[{a[0]},{a[1]}]", f"to=[{b[0]},{b[1]}]")
            wait_for(lambda: labelled(cli_program, control, "Create Link"), 10, "Create Link")
            assert ui(cli_program, control, "state")["dialog"] == "LinkProps"
            ok = labelled(cli_program, control, "OK", "Button")
            assert len(ok) == 1 and not ok[0]["enabled"], ok
            assert labelled(cli_program, control, "Type the web address.")
            shot(cli_program, control, "create_link.png")

            click_field(cli_program, control, "https://")
            ui(cli_program, control, "key", "key=End")
            ui(cli_program, control, "type", "text=example.org/doc")
            wait_for(lambda: labelled(cli_program, control, "OK", "Button")[0]["enabled"], 10, "OK enabled")
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 10, "the dialog to close")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}

            # A double click on the new link opens its properties; a change is one undo step.
            centre = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
            def opened():
                double_click(control, *centre)
                for _ in range(4):  # a dialog shows a frame or two after the click
                    if labelled(cli_program, control, "Link Properties"):
                        return True
                    time.sleep(0.25)
                time.sleep(0.7)  # a loaded machine split the pair: let the next pair start afresh
                return False
            wait_for(opened, 30, "Link Properties")
            assert [w for w in widgets(cli_program, control) if w.get("value") == "https://example.org/doc"]
            shot(cli_program, control, "link_properties.png")
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: ui(cli_program, control, "state")["dialog"] is None, 10, "the dialog to close")
            assert ui(cli_program, control, "command", "id=edit.undo") == {"ran": "edit.undo"}
            state = ui(cli_program, control, "state")
            assert state["notice"] == "Undid Change link properties", state
        finally:
            end(process, connection)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        links = annotations(path, "Link")
        assert len(links) == 1, links
        assert links[0]["/A"]["/URI"] in ("u:https://example.org/doc", "https://example.org/doc"), links
        fa = ((a[0] - r[0]) / w, (a[1] - r[1]) / h)
        fb = ((b[0] - r[0]) / w, (b[1] - r[1]) / h)
        want = [fa[0] * 612, 792 - fb[1] * 792, fb[0] * 612, 792 - fa[1] * 792]
        got = [float(v) for v in links[0]["/Rect"]]
        assert all(abs(g - e) <= 1.0 for g, e in zip(got, want)), (got, want)


def check_stamp(program, cli_program):
    """The palette's tiles arm their stamp; a picture chosen through "Create custom stamp…" and filed
    as " Logo " in " Mine " is stored trimmed, armed and placed by a click."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "stamps.pdf")
        write_pdf(path, 1)
        with open(os.path.join(folder, "logo.png"), "wb") as f:
            f.write(png_of(8, 6))
        control = os.path.join(folder, "c.json")
        process = start(program, folder, path, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "command", "id=comment.stamp")
            approved = wait_for(lambda: labelled(cli_program, control, "APPROVED", "Button"), 10, "the palette")
            assert len(approved) == 2, approved
            shot(cli_program, control, "stamp_palette.png")
            ui(cli_program, control, "click", f"id={approved[0]['id']}")
            wait_for(lambda: ui(cli_program, control, "state")["quick_tool"] == "stamp-dynapproved", 10, "the tile")

            # The creation button lies below the tiles: the palette's scroll bar is dragged to its end.
            tile = approved[0]["rect"]
            # The bar floats over the tiles' right end, or lies just beyond it once the tiles have
            # made room for it.
            bars = [round(tile[2] - 5), round(tile[2] + 4)]

            def scrolled():
                bar_x = bars[0]
                bars.reverse()
                ui(cli_program, control, "drag", f"from=[{bar_x},{round(tile[1]) + 60}]",
                   f"to=[{bar_x},{round(tile[1]) + 900}]")
                time.sleep(0.5)  # a loaded machine draws the scrolled palette a few frames later
                return labelled(cli_program, control, "Create custom stamp\u2026")
            wait_for(scrolled, 45, "the creation button")
            # The file dialog runs its own loop: the click is answered once it closes.
            chooser = subprocess.Popen([cli_program, "ui", "--control", control, "click",
                                        "label=Create custom stamp\u2026"],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                wait_for(lambda: labelled(cli_program, control, "logo.png"), 20, "the file dialog")
                ui(cli_program, control, "click", "label=logo.png")
                ui(cli_program, control, "click", "label=Open")
                chooser.communicate(timeout=30 * TIME_SCALE)
            finally:
                if chooser.poll() is None:
                    chooser.kill()
                    chooser.wait()
            wait_for(lambda: labelled(cli_program, control, "Create Custom Stamp"), 10, "Create Custom Stamp")
            assert labelled(cli_program, control, "From logo.png")
            for old, new in (("My stamps", " Mine "), ("logo", " Logo ")):
                click_field(cli_program, control, old)
                ui(cli_program, control, "key", "key=a", 'modifiers=["ctrl"]')
                ui(cli_program, control, "type", f"text={new}")
                wait_for(lambda: [w for w in widgets(cli_program, control) if w.get("value") == new], 10, new)
            shot(cli_program, control, "create_stamp.png")
            ui(cli_program, control, "click", "label=OK")
            wait_for(lambda: ui(cli_program, control, "state")["quick_tool"] == "custom-stamp-0", 10, "the new stamp")
            assert labelled(cli_program, control, "Mine") and labelled(cli_program, control, "Logo", "Button")
            shot(cli_program, control, "stamp_palette_custom.png")

            r = page_rect(cli_program, control)
            ui(cli_program, control, "click", f"x={round((r[0] + r[2]) / 2)}", f"y={round((r[1] + r[3]) / 2)}")
            wait_for(lambda: ui(cli_program, control, "state")["documents"][-1]["dirty"], 10, "the placed stamp")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        stamps = annotations(path, "Stamp")
        assert len(stamps) == 1, stamps


def main():
    return desktop_main(__file__, [check_link, check_stamp], "links and stamps", tools=("qpdf",), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
