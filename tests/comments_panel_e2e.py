#!/usr/bin/env python3
"""The Comments side panel in the desktop program under Xvfb, driven through quirewell-cli ui:
a note typed in "Add a comment", a reply posted on its card, both saved.

Usage: comments_panel_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, end, read_connection, ui, wait_for, write_pdf  # noqa: E402
from tools_e2e import start  # noqa: E402

def panel_fields(cli_program, control):
    """The panel's unlabelled text fields, top to bottom."""
    widgets = ui(cli_program, control, "inspect")["widgets"]
    close = [w["rect"] for w in widgets if w.get("label") == "Close" and w.get("rect")]
    if not close:
        return []
    left, right = close[0][2] - 340, close[0][2] + 1
    fields = [w for w in widgets if w.get("role") == "TextInput" and not w.get("label") and w.get("rect")
              and left <= w["rect"][0] and w["rect"][2] <= right]
    return sorted(fields, key=lambda w: w["rect"][1])


def type_into(cli_program, control, field, text):
    ui(cli_program, control, "click", f"id={field['id']}")
    ui(cli_program, control, "type", f"text={text}")


def check_note_and_reply(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "notes.pdf")
        write_pdf(path, 1)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, path, "--panel", "comments", "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            wait_for(lambda: any(w.get("label") == "No comments yet."
                                 for w in ui(cli_program, control, "inspect")["widgets"]), 20, "the empty panel")
            add = wait_for(lambda: panel_fields(cli_program, control), 20, "the Add a comment field")[0]
            type_into(cli_program, control, add, "  hello  ")
            ui(cli_program, control, "key", "key=Enter")
            state = wait_for(lambda: (lambda s: s if s["active"].get("selected_comment") else None)(
                ui(cli_program, control, "state")), 20, "the new note selected")
            assert state["active"]["selected_comment"]["page"] == 1, state

            # The selected card's composer is the lowest field; "Post" sends its text.
            reply = wait_for(lambda: (lambda f: f[-1] if len(f) >= 2 else None)(panel_fields(cli_program, control)),
                             20, "the reply composer")
            post = [w for w in ui(cli_program, control, "inspect")["widgets"] if w.get("label") == "Post"]
            assert len(post) == 1 and not post[0]["enabled"], post  # disabled while empty
            type_into(cli_program, control, reply, " thanks ")
            post = [w for w in ui(cli_program, control, "inspect")["widgets"] if w.get("label") == "Post"]
            assert len(post) == 1 and post[0]["enabled"], post
            ui(cli_program, control, "click", f"id={post[0]['id']}")
            wait_for(lambda: any(w.get("label") == "thanks" for w in ui(cli_program, control, "inspect")["widgets"]),
                     20, "the reply on the card")

            # A rectangle drawn with the tool returns to select; with "Keep tool selected" the tool stays.
            page = wait_for(lambda: [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"]
                                     if p["page"] == 1], 20, "the page on screen")[0]["rect"]
            for keep, (fx, fy) in ((False, (0.2, 0.4)), (True, (0.2, 0.6))):
                ui(cli_program, control, "command", "id=comment.square")
                if keep:
                    pin = wait_for(lambda: [w for w in ui(cli_program, control, "inspect")["widgets"]
                                            if w.get("label") == "Keep tool selected"], 20, "the pin")[0]
                    ui(cli_program, control, "click", f"id={pin['id']}")
                at = lambda u, v: f"[{page[0] + u * (page[2] - page[0]):.1f},{page[1] + v * (page[3] - page[1]):.1f}]"
                ui(cli_program, control, "drag", f"from={at(fx, fy)}", f"to={at(fx + 0.2, fy + 0.1)}")
                tool = wait_for(lambda: (lambda s: s["quick_tool"] if s["active"].get("selected_comment") and
                                         len(panel_fields(cli_program, control)) >= 1 else None)(
                    ui(cli_program, control, "state")), 20, "the rectangle")
                assert tool == ("square" if keep else "select"), (keep, tool)
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        if not shutil.which("qpdf"):
            print("qpdf is missing: the saved file is not checked")
            return
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        objects = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                            check=True).stdout)["qpdf"][1]
        notes = {key: o["value"] for key, o in objects.items()
                 if isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == "/Text"}
        parents = [(k, v) for k, v in notes.items() if "/IRT" not in v]
        replies = [v for v in notes.values() if "/IRT" in v]
        assert len(parents) == 1 and len(replies) == 1, notes
        squares = [o for o in objects.values()
                   if isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == "/Square"]
        assert len(squares) == 2, squares
        key, note = parents[0]
        assert note["/Contents"] == "u:hello", note
        x0, y0, x1, y1 = note["/Rect"]
        # 44 pt from the right and 24 pt from the top of the 612 × 792 page.
        assert min(x0, x1) <= 568 + 1 and max(x0, x1) >= 568 - 1 - 30, note
        assert max(y0, y1) >= 768 - 30 and min(y0, y1) <= 768 + 1, note
        assert replies[0]["/Contents"] == "u:thanks", replies
        assert replies[0]["/IRT"] == key.replace("obj:", ""), (replies, key)


def main():
    return desktop_main(__file__, [check_note_and_reply], "comments panel", tools=("qpdf",))


if __name__ == "__main__":
    sys.exit(main())
