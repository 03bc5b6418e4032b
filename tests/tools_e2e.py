#!/usr/bin/env python3
"""Start-up options, ui.set and the tool commands in the desktop program under Xvfb, driven
through quirewell-cli ui; a second client works the in-program file dialog.

Usage: tools_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, TIME_SCALE, cli, desktop_main, end, read_connection, ui, ui_error, wait_for, widget, write_pdf  # noqa: E402

def start(program, folder, *args):
    # No portal answers on a bus that is not there: the in-program file dialog shows.
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    return Program([program, *args], env=env, stdout=subprocess.PIPE, text=True,
                   cwd=folder)


def check_start_up(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        six = os.path.join(folder, "six.pdf")
        write_pdf(six, 6)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, six, "--zoom", "150", "--page", "5", "--quick", "stamp-dynapproved",
                        "--panel", "bookmarks", "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            state = ui(cli_program, control, "state")
            assert (state["active"]["page"], state["quick_tool"], state["right_panel"],
                    state["active"]["zoom_percent"]) == (5, "stamp-dynapproved", "Bookmarks", 150.0), state

            # ui.set takes the same names, values and messages.
            assert ui_error(cli_program, control, "set", "key=rotate", "value=45") == "rotate: 0, 90, 180 or 270"
            assert ui_error(cli_program, control, "set", "key=zoom", "value=nan") == \
                "`zoom`: nan is not a percentage above 0"
            assert ui_error(cli_program, control, "set", "key=nope", "value=1") == "unknown option nope"
            assert ui(cli_program, control, "set", "key=page", "value=2")["set"] == "page"
            assert ui(cli_program, control, "set", "key=dialog", "value=fonts")["set"] == "dialog"
            state = ui(cli_program, control, "state")
            assert (state["active"]["page"], state["dialog"]) == (2, "Properties(Fonts)"), state
            ui(cli_program, control, "set", "key=dialog", "value=none")

            # Tool commands: the last drawing tool, the form-field notice.
            ui(cli_program, control, "command", "id=comment.ink")
            ui(cli_program, control, "command", "id=comment.line")
            assert ui(cli_program, control, "state")["quick_tool"] == "line"
            ui(cli_program, control, "command", "id=form.add.radio")
            state = ui(cli_program, control, "state")
            assert (state["quick_tool"], state["notice"]) == (
                "field-radio", "Click on the page to add a Radio button, or drag to set its size"), state
            ui(cli_program, control, "command", "id=sign.digital")
            assert ui(cli_program, control, "state")["notice"] == \
                "Drag to draw the area where the signature should appear."

            # An office export through the in-program file dialog, worked by a second client.
            first = subprocess.Popen([cli_program, "ui", "--control", control, "command", "id=export.docx"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            wait_for(lambda: any(w.get("label") == "Save" for w in ui(cli_program, control, "inspect")["widgets"]), 20,
                     "the save dialog")
            assert widget(cli_program, control, "Name")["value"] == "six.docx"
            ui(cli_program, control, "click", f"id={widget(cli_program, control, 'Save')['id']}")
            out, err = first.communicate(timeout=30 * TIME_SCALE)
            assert first.returncode == 0, (out, err)
            docx = os.path.join(folder, "six.docx")
            assert ui(cli_program, control, "state")["notice"] == f"Exported to {docx}"
            if shutil.which("unzip"):
                subprocess.run(["unzip", "-tq", docx], check=True, stdout=subprocess.DEVNULL)
        finally:
            end(process, connection)


def check_option_without_document(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        process = start(program, folder, "--page", "5", "--control", control)
        connection = None
        err = ""
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            assert ui(cli_program, control, "state")["home"] is True
        finally:
            _, err = end(process, connection)
        assert "quirewell: --page 5: `page` needs an open document\n" in err, err


def main():
    return desktop_main(__file__, [check_start_up, check_option_without_document], "tools", tools=(), timeout=170)


if __name__ == "__main__":
    sys.exit(main())
