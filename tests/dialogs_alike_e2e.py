#!/usr/bin/env python3
"""Dialogs and panels that behave alike, in the desktop program under Xvfb, driven through
quirewell-cli ui and real X input: Ctrl+Enter in the JavaScript console, Escape on an open list,
a dialog's top held while its tabs and messages change, one button row in every dialog, a refused
"Add" message kept, drop-down picks and sliders in the widget tree.

Usage: dialogs_alike_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import desktop_main, ui, wait_for  # noqa: E402
from fieldprops_e2e import (combo_choice, form_in_preparation, open_dialog, screenshot,  # noqa: E402
                            widgets_labelled)

# Each dialog's row, primary first, then the others in the order they stand leftwards of it.
ROWS = [
    ("app.preferences", "OK", []),
    ("tools.js_console", "Run", ["Close", "Clear"]),
    ("protect.password", "Apply", ["Cancel"]),
    ("redact.sanitize", "Sanitize", ["Cancel"]),
    ("protect.remove_hidden", "Remove", ["Cancel"]),
    ("standards.pdfa", "Save as PDF/A", ["Verify", "Close"]),
    ("file.properties", "Close", []),
    ("page.extract", "Extract", ["Cancel"]),
    ("comment.summarize", "Create PDF Comment Summary", ["Cancel"]),  # on once the document has a comment
]


def holds(window, w):
    x0, y0, x1, y1 = w["rect"]
    return window["rect"][0] <= x0 and window["rect"][1] <= y0 and window["rect"][2] >= x1 and window["rect"][3] >= y1


def dialog_window(cli_program, control, inside):
    """The window node holding the widget `inside`: the innermost one around its box."""
    around = [w for w in widgets_labelled(cli_program, control, role="Window") if holds(w, inside)]
    assert around, inside
    return min(around, key=lambda w: (w["rect"][2] - w["rect"][0]) * (w["rect"][3] - w["rect"][1]))


def console_input(cli_program, control):
    window = dialog_window(cli_program, control, button(cli_program, control, "Run"))
    found = [w for w in widgets_labelled(cli_program, control, role="TextInput") if holds(window, w)]
    assert len(found) == 1, found
    return found[0]


def button(cli_program, control, label):
    def dialog_buttons():
        every = ui(cli_program, control, "inspect")["widgets"]
        dialogs = [w for w in every if w.get("role") == "Dialog"]
        return [w for w in every if w.get("role") == "Button" and w.get("label") == label
                and (not dialogs or holds(dialogs[0], w))]
    found = wait_for(dialog_buttons, 20, label)
    assert len(found) == 1, (label, found)
    return found[0]


def dialog_shown(cli_program, control):
    return ui(cli_program, control, "state")["dialog"]


def close_dialog(cli_program, control):
    ui(cli_program, control, "key", "key=Escape")
    wait_for(lambda: dialog_shown(cli_program, control) in (None, "None", ""), 20, "the dialog to close")


def check_button_rows(cli_program, control, folder):
    """Every dialog's row is right-aligned: its primary button rightmost, reaching the content's right
    edge, and the others leftwards of it in order, all on one line."""
    gaps = {}
    for command, primary, others in ROWS:
        ui(cli_program, control, "command", f"id={command}")
        main = button(cli_program, control, primary)
        dialog = [w for w in ui(cli_program, control, "inspect")["widgets"] if w.get("role") == "Dialog"]
        assert len(dialog) == 1, dialog
        gaps[command] = round(dialog[0]["rect"][2] - main["rect"][2], 1)
        right = main["rect"][0]
        for label in others:
            other = button(cli_program, control, label)
            assert other["rect"][2] < right, (command, label, other, right)
            assert abs(other["rect"][1] - main["rect"][1]) < 0.5, (command, label)
            right = other["rect"][0]
        screenshot(cli_program, control, folder, f"row-{command}.png")
        close_dialog(cli_program, control)
    assert len(set(gaps.values())) == 1, gaps


def add_note(cli_program, control):
    """A sticky note with text in the first page's top margin, through the composer."""
    ui(cli_program, control, "set", "key=quick", "value=note")
    x0, y0, x1, y1 = ui(cli_program, control, "state")["active"]["pages_on_screen"][0]["rect"]
    ui(cli_program, control, "click", f"x={(x0 + x1) / 2}", f"y={y0 + 20}")
    post = wait_for(lambda: widgets_labelled(cli_program, control, label="Post"), 20, "the composer")[0]
    ui(cli_program, control, "type", "text=Row check")
    ui(cli_program, control, "click", f"id={post['id']}")
    wait_for(lambda: not widgets_labelled(cli_program, control, label="Post"), 20, "the note posted")
    ui(cli_program, control, "set", "key=quick", "value=select")


def check_console_keys(cli_program, control):
    """Ctrl+Enter in the console's input runs the script, through X and through the channel (X first:
    a key the channel once pressed stays overlaid as released)."""
    ui(cli_program, control, "command", "id=tools.js_console")
    if not shutil.which("xdotool"):
        print("xdotool missing: Ctrl+Enter through real X input not checked")
    else:
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Quirewell"], capture_output=True,
                                 text=True).stdout.split()
        assert windows, "no program window on the display"
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[-1]], check=True)
        ui(cli_program, control, "click", f"id={console_input(cli_program, control)['id']}")
        subprocess.run(["xdotool", "type", "--delay", "20", "6*7+1"], check=True)
        assert wait_for(lambda: console_input(cli_program, control).get("value") == "6*7+1", 10, "the X typing")
        # A tap as fast as xdotool makes it: a chord folded into one frame is still seen.
        subprocess.run(["xdotool", "key", "ctrl+Return"], check=True)
        wait_for(lambda: widgets_labelled(cli_program, control, label="43"), 10, "the X run")
        assert widgets_labelled(cli_program, control, label="> 6*7+1")
    ui(cli_program, control, "click", f"id={console_input(cli_program, control)['id']}")
    ui(cli_program, control, "key", "key=A", 'modifiers=["ctrl"]')
    ui(cli_program, control, "type", "text=20+22")
    ui(cli_program, control, "key", "key=Enter", 'modifiers=["ctrl"]')
    wait_for(lambda: widgets_labelled(cli_program, control, label="42"), 20, "the channel run")
    assert widgets_labelled(cli_program, control, label="> 20+22")
    close_dialog(cli_program, control)


def check_escape_and_picks(cli_program, control):
    """Escape closes the open list and leaves the dialog; a pick through the channel closes the
    list and the drop-down keeps its own box."""
    ui(cli_program, control, "command", "id=app.preferences")
    combo = wait_for(lambda: widgets_labelled(cli_program, control, role="ComboBox", value="English"), 20,
                     "the language list")[0]
    ui(cli_program, control, "click", f"id={combo['id']}")
    wait_for(lambda: widgets_labelled(cli_program, control, role="Row", label="English"), 20, "the open list")
    ui(cli_program, control, "key", "key=Escape")
    wait_for(lambda: not widgets_labelled(cli_program, control, role="Row", label="English"), 20, "the list to close")
    assert dialog_shown(cli_program, control) == "Preferences"
    # The name field is named once, without a label drawn inside it.
    named = widgets_labelled(cli_program, control, label="Name on new comments")
    assert sorted(w["role"] for w in named) == ["Label", "TextInput"], named
    ui(cli_program, control, "click", f"id={combo['id']}")
    wait_for(lambda: widgets_labelled(cli_program, control, role="Row", label="English"), 20, "the open list")
    ui(cli_program, control, "click", "label=English")
    wait_for(lambda: not widgets_labelled(cli_program, control, role="Row", label="English"), 20, "the picked list")
    after = widgets_labelled(cli_program, control, role="ComboBox", value="English")
    assert len(after) == 1 and after[0]["id"] == combo["id"], after
    assert after[0]["rect"][3] - after[0]["rect"][1] > 10, after
    close_dialog(cli_program, control)


def check_field_dialog(cli_program, control, page, folder):
    """The Field Properties dialog stays where it was first laid out while its tabs change and a
    refused "Add" message comes and goes; the message stays until the next change."""
    open_dialog(cli_program, control, page, 600)
    general = widgets_labelled(cli_program, control, role="Tab", label="General")[0]
    top = dialog_window(cli_program, control, general)["rect"][1]
    tops = {}
    for tab in ["Appearance", "Position", "Options", "Format", "Validate", "Calculate", "Actions", "General",
                "Actions"]:
        ui(cli_program, control, "click", f"label={tab}")
        ui(cli_program, control, "inspect")  # a frame later
        tab_node = widgets_labelled(cli_program, control, role="Tab", label=tab)[0]
        tops[tab] = dialog_window(cli_program, control, tab_node)["rect"][1]
    assert set(tops.values()) == {top}, (top, tops)
    combo_choice(cli_program, control, "Run a JavaScript", "Open a web link")
    ui(cli_program, control, "click", "label=Add")
    for _ in range(3):  # drawn on the frames after the click too
        assert widgets_labelled(cli_program, control, label="Enter a URL"), "the refusal"
        ui(cli_program, control, "screenshot", "region=[0,0,4,4]")
    tab_node = widgets_labelled(cli_program, control, role="Tab", label="Actions")[0]
    assert dialog_window(cli_program, control, tab_node)["rect"][1] == top
    screenshot(cli_program, control, folder, "refused-add.png")
    field = [w for w in widgets_labelled(cli_program, control, role="TextInput")
             if w.get("value") == ""][-1]
    ui(cli_program, control, "click", f"id={field['id']}")
    ui(cli_program, control, "type", "text=h")
    wait_for(lambda: not widgets_labelled(cli_program, control, label="Enter a URL"), 20, "the message to go")
    ui(cli_program, control, "click", "label=Cancel")


def check_location(cli_program, control, folder, path):
    """A document opened by a relative path shows its full path under "Location"."""
    shutil.copy(path, os.path.join(folder, "copy.pdf"))
    ui(cli_program, control, "open", "path=copy.pdf")
    ui(cli_program, control, "set", "key=dialog", "value=advanced")
    whole = os.path.join(os.path.realpath(folder), "copy.pdf")
    wait_for(lambda: widgets_labelled(cli_program, control, label=whole)
             or widgets_labelled(cli_program, control, label=os.path.join(folder, "copy.pdf")), 20,
             f"the full path {whole}")
    close_dialog(cli_program, control)


def check_all(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        shots = os.environ.get("QW_ALIKE_SHOTS")
        if shots:
            os.environ["QW_FIELDPROPS_SHOTS"] = shots
        with form_in_preparation(program, cli_program, folder) as (path, control, page):
            check_field_dialog(cli_program, control, page, folder)
            ui(cli_program, control, "command", "id=form.prepare")  # preparation off again
            check_console_keys(cli_program, control)
            check_escape_and_picks(cli_program, control)
            add_note(cli_program, control)
            check_button_rows(cli_program, control, folder)
            check_location(cli_program, control, folder, path)


def main():
    return desktop_main(__file__, [check_all], "dialogs that behave alike", tools=("qpdf",), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
