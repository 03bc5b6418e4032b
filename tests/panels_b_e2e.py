#!/usr/bin/env python3
"""The Bookmarks panel in the desktop program under Xvfb, driven through quirewell-cli ui: two new
bookmarks, Indent from the second one's context menu, then a save that qpdf reads back.

Usage: panels_b_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, end, read_connection, ui, wait_for, write_pdf  # noqa: E402
from tools_e2e import start  # noqa: E402

def rows(cli_program, control):
    return [w for w in ui(cli_program, control, "inspect")["widgets"] if w.get("role") == "TreeItem"]


def title(value):
    return value[2:] if isinstance(value, str) and value.startswith("u:") else value


def check_indent_and_save(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "two.pdf")
        write_pdf(path, 2)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, path, "--panel", "bookmarks", "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            wait_for(lambda: any(w.get("label") == "This document has no bookmarks."
                                 for w in ui(cli_program, control, "inspect")["widgets"]), 20, "the empty panel")
            for count in (1, 2):
                # Each new bookmark opens in rename mode; Escape keeps its title.
                ui(cli_program, control, "command", "id=bookmark.add")
                wait_for(lambda: any(w.get("role") == "TextInput" and w.get("value") == "Untitled"
                                     for w in ui(cli_program, control, "inspect")["widgets"]), 20, "the rename field")
                ui(cli_program, control, "key", "key=Escape")
                wait_for(lambda: len(rows(cli_program, control)) == count, 20, f"{count} bookmark rows")
            x0, y0, x1, y1 = rows(cli_program, control)[1]["rect"]

            def menu_shown():
                ui(cli_program, control, "click", f"x={(x0 + x1) / 2}", f"y={(y0 + y1) / 2}", "button=secondary")
                return [w for w in ui(cli_program, control, "inspect")["widgets"]
                        if w.get("role") == "MenuItem" and w.get("label") == "Indent"]
            indent = wait_for(menu_shown, 20, "the bookmark menu")[0]
            assert indent["enabled"], indent
            ui(cli_program, control, "click", f"id={indent['id']}")
            wait_for(lambda: rows(cli_program, control)[0].get("toggled") == "True", 20, "the indented bookmark")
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
        assert title(first["/Title"]) == "Untitled", first
        assert first.get("/First") and first["/First"] == first["/Last"], first
        child = value(first["/First"])
        assert title(child["/Title"]) == "Untitled", child
        assert "/Next" not in child and "/Prev" not in child, child


def main():
    return desktop_main(__file__, [check_indent_and_save], "side panel lists", tools=('qpdf',), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
