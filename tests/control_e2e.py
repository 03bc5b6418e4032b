#!/usr/bin/env python3
"""The remote-control channel end to end: quirewell-cli ui against a fake server, then the fixed
test screen and the desktop program under Xvfb, driven through quirewell-cli ui.

Usage: control_e2e.py CONTROL_SCREEN QUIREWELL QUIREWELL_CLI   (Xvfb part re-runs itself on a fresh Xvfb)
"""
import json
import re
import os
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import zlib
import threading
import time
import zlib

SKIP = 77
# Sanitizer builds run the programs several times slower; their test builds set this factor and
# every wait and time limit here stretches by it.
TIME_SCALE = float(os.environ.get("QW_TEST_TIME_SCALE", "1"))


def cli(program, *args, cwd=None):
    return subprocess.run([program, "ui", *args], capture_output=True, text=True, cwd=cwd, timeout=60 * TIME_SCALE)


class FakeServer:
    """Accepts one connection, answers auth, records the second line and answers it with `reply`
    (None: close without answering)."""

    def __init__(self, reply):
        self.reply = reply
        self.lines = []
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        conn, _ = self.listener.accept()
        with conn, conn.makefile("rb") as reader:
            self.lines.append(reader.readline())
            conn.sendall(b'{"id":1,"jsonrpc":"2.0","result":{"ok":true}}\n')
            self.lines.append(reader.readline())
            if self.reply is not None:
                conn.sendall(self.reply)
        self.listener.close()

    def file(self, folder, name="c.json"):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            json.dump({"pid": 1, "port": self.port, "token": "t"}, f)
        return path


def check_client(program):
    with tempfile.TemporaryDirectory() as folder:
        out = cli(program, "state")
        assert out.returncode == 1, out
        assert out.stderr == "quirewell-cli: ui: missing --control FILE (start the app with `quirewell --control FILE`)\n", out
        with open(os.path.join(folder, "c.json"), "w") as f:
            json.dump({"port": 1}, f)
        out = cli(program, "--control", "c.json", "state", cwd=folder)
        assert out.stderr == "quirewell-cli: c.json: no token\n", out
        with open(os.path.join(folder, "c.json"), "w") as f:
            json.dump({"port": "1", "token": "t"}, f)
        out = cli(program, "--control", "c.json", "state", cwd=folder)
        assert out.stderr == "quirewell-cli: c.json: no port\n", out

        server = FakeServer(b'{"id":2,"jsonrpc":"2.0","result":{"clicked":true}}\n')
        out = cli(program, "--control", server.file(folder), "click", "page=2", "zoom=1.5", "visible=true", "name=Report",
                  f"path={folder}/a=b", "empty=")
        server.thread.join(10)
        assert out.returncode == 0, out
        assert server.lines[0] == b'{"id":1,"jsonrpc":"2.0","method":"auth","params":{"token":"t"}}\n', server.lines
        expected = ('{"id":2,"jsonrpc":"2.0","method":"ui.click","params":{"empty":"","name":"Report","page":2,"path":"'
                    + folder + '/a=b","visible":true,"zoom":1.5}}\n')
        assert server.lines[1] == expected.encode(), server.lines
        assert out.stdout == '{\n  "clicked": true\n}\n', out

        server = FakeServer(None)
        out = cli(program, "--control", server.file(folder), "state")
        assert out.stderr == "quirewell-cli: the app closed the connection\n", out

        server = FakeServer(b'{"error":{"code":-32000,"message":"it failed"},"id":2,"jsonrpc":"2.0"}\n')
        out = cli(program, "--control", server.file(folder), "state")
        assert (out.returncode, out.stderr) == (1, "quirewell-cli: it failed\n"), out

        # A screenshot's PNG saved with --out, replacing what was there.
        png = b"\x89PNG\r\n\x1a\nfake"
        import base64
        server = FakeServer(json.dumps({"id": 2, "jsonrpc": "2.0", "result": {
            "png_base64": base64.b64encode(png).decode(), "width": 3}}).encode() + b"\n")
        shot = os.path.join(folder, "shot.png")
        with open(shot, "w") as f:
            f.write("old contents that are longer than the new ones")
        out = cli(program, "--control", server.file(folder), "screenshot", "--out", "shot.png", cwd=folder)
        assert out.returncode == 0, out
        assert out.stdout == '{\n  "png_base64": "written to shot.png",\n  "width": 3\n}\n', out
        with open(shot, "rb") as f:
            assert f.read() == png

        # Nothing listening on the port.
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        with open(os.path.join(folder, "c.json"), "w") as f:
            json.dump({"port": port, "token": "t"}, f)
        out = cli(program, "--control", "c.json", "state", cwd=folder)
        assert out.stderr == (f"quirewell-cli: can't reach the app on port {port}: Connection refused "
                              "(is it still running?)\n"), out


def wait_for(check, seconds, what):
    end = time.monotonic() + seconds * TIME_SCALE
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def read_connection(path):
    try:
        with open(path) as f:
            data = json.load(f)
        return data if "token" in data else None
    except (OSError, ValueError):
        return None


class Program(subprocess.Popen):
    """A desktop program started by a test. Its standard error goes to a file, not a pipe: a pipe that
    nobody reads until the end stops the program once it fills, and the file is there to show when a
    check fails. `communicate` still returns what it wrote there."""

    def __init__(self, argv, **kwargs):
        self.error_log = tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace")
        kwargs["stderr"] = self.error_log
        super().__init__(argv, **kwargs)
        self.ended_by_itself = None  # its exit status when it had ended before the test ended it
        LAUNCHED.append(self)

    def communicate(self, input=None, timeout=None):
        out, _ = super().communicate(input, timeout)
        return out, self.error_text()

    def error_text(self):
        self.error_log.flush()
        self.error_log.seek(0)
        return self.error_log.read()


LAUNCHED = []


def program_report(programs, tail=25, head=20):
    """What each program did: its exit status and the last lines of its standard error, with the first
    lines of a sanitizer's report, which its stack traces would push out of the tail."""
    parts = []
    for p in programs:
        status = p.ended_by_itself if p.ended_by_itself is not None else p.poll()
        if p.ended_by_itself is not None:
            how = f"had ended by itself with status {status}"
        elif status is None:
            how = "was still running"
        else:
            how = f"was ended by the test (status {status})"
        lines = p.error_text().splitlines()
        report = next((i for i, line in enumerate(lines)
                       if re.search(r"==\d+==(ERROR: )?AddressSanitizer|==\d+==ERROR: |runtime error: |"
                                 r"WARNING: ThreadSanitizer|LeakSanitizer", line)),
                      None)
        shown = []
        if report is not None and report < len(lines) - tail:
            shown = lines[report:report + head] + ["..."]
        shown += lines[-tail:]
        text = "\n".join("    " + line for line in shown) if shown else "    (nothing)"
        parts.append(f"{os.path.basename(str(p.args[0]))} (pid {p.pid}) {how}; its standard error:\n{text}")
    return "\n".join(parts)


def end(process, connection):
    """Ends the program by the pid its connection file names; SIGKILL when it does not go."""
    pid = connection["pid"] if connection else process.pid
    assert pid == process.pid, (pid, process.pid)
    if isinstance(process, Program) and process.poll() is not None:
        process.ended_by_itself = process.returncode
        return process.communicate()
    os.kill(pid, signal.SIGTERM)
    try:
        return process.communicate(timeout=10 * TIME_SCALE)
    except subprocess.TimeoutExpired:
        os.kill(pid, signal.SIGKILL)
        return process.communicate(timeout=10)


def start(program, folder, control):
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester")
    return Program([program, "--control", control], env=env, stdout=subprocess.PIPE, text=True, cwd=folder)


def ui(program, control, *args):
    out = cli(program, "--control", control, *args)
    if out.returncode != 0:
        raise AssertionError(out)
    return json.loads(out.stdout)


def ui_error(program, control, *args):
    out = cli(program, "--control", control, *args)
    assert out.returncode == 1, out
    assert out.stderr.startswith("quirewell-cli: "), out
    return out.stderr[len("quirewell-cli: "):].rstrip("\n")


def widget(program, control, label):
    found = [w for w in ui(program, control, "inspect")["widgets"] if w.get("label") == label]
    assert len(found) == 1, (label, found)
    return found[0]


def check_wire(port, token):
    with socket.create_connection(("127.0.0.1", port)) as s, s.makefile("rb") as reader:
        s.sendall(json.dumps({"id": 1, "jsonrpc": "2.0", "method": "auth", "params": {"token": token}}).encode() + b"\n")
        assert reader.readline() == b'{"id":1,"jsonrpc":"2.0","result":{"ok":true}}\n'
        s.sendall(b"two words\n")
        assert reader.readline().startswith(b'{"error":{"code":-32700,"message":"parse error: ')
        s.sendall(b'{"id":2,"method":"ui.state"}\n')
        assert json.loads(reader.readline())["result"]["home"] is True
    with socket.create_connection(("127.0.0.1", port)) as s, s.makefile("rb") as reader:
        s.sendall(b'{"id":7,"jsonrpc":"2.0","method":"ui.state"}\n')
        assert reader.readline() == (b'{"error":{"code":-32001,"message":"authenticate first: auth {token}"},'
                                     b'"id":7,"jsonrpc":"2.0"}\n')
        assert reader.readline() == b""
    listening = subprocess.run(["ss", "-ltnH", f"sport = :{port}"], capture_output=True, text=True).stdout.split()
    if listening:
        assert [w for w in listening if w.endswith(f":{port}")] == [f"127.0.0.1:{port}"], listening


def check_screen(screen, program):
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        with open(control, "w") as f:
            f.write("old")
        os.chmod(control, 0o644)
        process = start(screen, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            assert stat.S_IMODE(os.stat(control).st_mode) == 0o600
            assert sorted(connection) == ["pid", "port", "token"], connection
            check_wire(connection["port"], connection["token"])
            names = []
            for task in os.listdir(f"/proc/{process.pid}/task"):
                try:
                    with open(f"/proc/{process.pid}/task/{task}/comm") as f:
                        names.append(f.read().strip())
                except FileNotFoundError:
                    pass  # a short-lived thread that ended since the folder was listed
            assert "qw-control" in names, names
            # The screen is drawn from the second frame on.
            wait_for(lambda: any(w.get("label") == "Name" for w in ui(program, control, "inspect")["widgets"]), 20,
                     "the screen")

            name = widget(program, control, "Name")
            ui(program, control, "click", f"id={name['id']}")
            assert ui(program, control, "type", "text=héllo") == {"typed": True}
            assert widget(program, control, "Name")["value"] == "héllo"
            assert "value" not in widget(program, control, "Password")

            area = widget(program, control, "Drag area")
            x0, y0 = area["rect"][0], area["rect"][1]
            ui(program, control, "drag", f"from=[{x0 + 10},{y0 + 10}]", f"to=[{x0 + 110},{y0 + 60}]")
            assert widget(program, control, "Drag area")["value"] == "from 10,10 to 110,60"

            assert ui(program, control, "key", "key=z", 'modifiers=["cmd"]') == {"key": "z"}
            assert widget(program, control, "Last key: Ctrl+Z")["role"] == "Label"

            locked = widget(program, control, "Locked")
            assert ui_error(program, control, "click", f"id={locked['id']}") == \
                f"ui.click: widget {locked['id']} (Locked) is disabled"
            assert ui_error(program, control, "click", "label=save") == \
                'ui.click: 2 widgets are labelled "save"; click one by id'
            saves = [w for w in ui(program, control, "inspect", "query=save", "role=button")["widgets"]]
            ui(program, control, "click", f"id={saves[1]['id']}")
            assert widget(program, control, "Saved: 0 1")
        finally:
            end(process, connection)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", head
    return struct.unpack(">II", head[16:24])


def sanitized(program):
    """Whether `program` was built with the address sanitizer."""
    return "libasan" in subprocess.run(["ldd", program], capture_output=True, text=True).stdout


def check_a_dying_program_is_shown(program, cli_program):
    """A program that dies under a test shows its exit status and its last words in the failure: the
    sanitizer's report in a sanitizer build (a resident-memory limit it cannot meet), the crash
    report otherwise (a segmentation fault sent to it)."""
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester")
        asan = sanitized(program)
        if asan:
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":hard_rss_limit_mb=16"
        process = Program([program, "--control", control], env=env, stdout=subprocess.PIPE, text=True, cwd=folder)
        try:
            if not asan:
                wait_for(lambda: read_connection(control), 20, "the connection file")
                os.kill(process.pid, signal.SIGSEGV)
            process.wait(timeout=60 * TIME_SCALE)
            end(process, read_connection(control))
            report = program_report([process])
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        assert f"quirewell (pid {process.pid}) had ended by itself with status" in report, report
        # GCC's runtime prints this one without "ERROR: ".
        first = "AddressSanitizer: hard rss limit exhausted" if asan else "fatal signal SIGSEGV"
        assert first in report, report


def check_program(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "target.txt")
        with open(target, "w") as f:
            f.write("untouched")
        control = os.path.join(folder, "c.json")
        os.symlink(target, control)
        process = start(program, folder, control)
        connection = None
        err = ""
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            assert not os.path.islink(control)
            assert stat.S_IMODE(os.stat(control).st_mode) == 0o600
            with open(target) as f:
                assert f.read() == "untouched"
            with open(control) as f:
                text = f.read()
            assert text == json.dumps(connection, separators=(",", ":")), text
            state = ui(cli_program, control, "state")
            assert (state["home"], state["documents"], state["quick_tool"], state["left_panel"]) == \
                (True, [], "select", "AllTools"), state
            # Xvfb renders nothing directly: any OpenGL there is a software driver.
            assert state["drawing"] == "software", state
            assert len(ui(cli_program, control, "commands")["commands"]) == 158
            out = cli(cli_program, "--control", control, "command", "id=nope")
            assert (out.returncode, out.stderr) == (1, 'quirewell-cli: unknown command "nope" (see ui.commands)\n'), out
            out = cli(cli_program, "--control", control, "screenshot", "--out", "s.png", cwd=folder)
            assert out.returncode == 0, out
            assert '"png_base64": "written to s.png"' in out.stdout, out
            assert png_size(os.path.join(folder, "s.png")) == (1440, 920)
            # Frame CPU times since the start, then counted again from the reset.
            times = ui(cli_program, control, "frame_times", "reset=true")
            assert times["frames"] > 0 and times["opening_frames"] == 0, times
            assert 0 < times["p50_ms"] <= times["p95_ms"] <= times["worst_ms"], times
            again = ui(cli_program, control, "frame_times")
            assert 0 < again["frames"] < times["frames"], (times, again)
        finally:
            _, err = end(process, connection)
        assert connection["token"] not in err, err
        assert f"quirewell: UI control channel on 127.0.0.1:{connection['port']} (connection details in {control})" in err


def write_pdf(path, pages):
    """A small document of empty US Letter pages, with its cross-reference table."""
    kids = " ".join(f"{3 + i} 0 R" for i in range(pages))
    bodies = ["<< /Type /Catalog /Pages 2 0 R >>", f"<< /Type /Pages /Kids [{kids}] /Count {pages} >>"]
    bodies += ["<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"] * pages
    write_objects(path, bodies)


def write_objects(path, bodies, trailer=""):
    """A document of the object bodies numbered from 1 (the first the catalog), with its
    cross-reference table; `trailer` holds more trailer entries."""
    out, offsets = b"%PDF-1.7\n", []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(bodies) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{o:010d} 00000 n \n".encode() for o in offsets)
    out += f"trailer\n<< /Size {len(bodies) + 1} /Root 1 0 R {trailer}>>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def check_documents(program, cli_program):
    """Opening files through ui.open, and a protected file through its password prompt."""
    if not shutil.which("qpdf"):
        print("qpdf is missing: the password part skipped")
        return
    with tempfile.TemporaryDirectory() as folder:
        plain, locked = os.path.join(folder, "plain.pdf"), os.path.join(folder, "locked.pdf")
        write_pdf(plain, 3)
        subprocess.run(["qpdf", "--encrypt", "s3cret-word", "owner", "256", "--", plain, locked], check=True)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        err = ""
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "frame_times", "reset=true")
            assert ui(cli_program, control, "open", f"path={plain}") == {"open": plain, "password_prompt": False}
            state = ui(cli_program, control, "state")
            assert [(d["name"], d["pages"], d["dirty"]) for d in state["documents"]] == [("plain.pdf", 3, False)], state
            # The frame that opened it is counted apart from the others.
            times = ui(cli_program, control, "frame_times")
            assert times["opening_frames"] == 1 and times["worst_opening_ms"] > 0, times
            # Fitted to the 1120-point canvas less its scroll bar: (1120 − 8 − 140) / (612 × 4/3), once the
            # canvas has drawn the new tab.
            active = lambda: ui(cli_program, control, "state")["active"]
            fitted = wait_for(lambda: (lambda a: a if a["zoom_percent"] == 119 else None)(active()), 20, "the fit")
            assert (fitted["page"], fitted["fit"]) == (1, "Width"), fitted
            out = cli(cli_program, "--control", control, "screenshot", "--out", "document.png", cwd=folder)
            assert out.returncode == 0, out

            # The tool bar's Menu opens the main menu; File lists the table's entries.
            ui(cli_program, control, "click", "label=Menu")
            file_menu = widget(cli_program, control, "File")
            x0, y0, x1, y1 = file_menu["rect"]
            ui(cli_program, control, "click", f"x={(x0 + x1) / 2}", f"y={(y0 + y1) / 2}")
            entries = {w["label"]: w for w in ui(cli_program, control, "inspect", "role=MenuItem")["widgets"]}
            assert entries["Open…"]["enabled"] and entries["Close file"]["enabled"], entries
            assert not entries["Revert"]["enabled"], entries
            out = cli(cli_program, "--control", control, "screenshot", "--out", "menu.png", cwd=folder)
            assert out.returncode == 0, out
            ui(cli_program, control, "key", "key=Escape")

            # The side panel's "Close" clears the choice.
            ui(cli_program, control, "set", "key=panel", "value=comments")
            assert ui(cli_program, control, "state")["right_panel"] == "Comments"
            ui(cli_program, control, "click", "label=Close")
            assert ui(cli_program, control, "state")["right_panel"] is None
            assert not any(w["label"] == "Close" for w in ui(cli_program, control, "inspect", "role=Button")["widgets"])

            assert ui(cli_program, control, "open", f"path={locked}") == {"open": locked, "password_prompt": True}
            assert len(ui(cli_program, control, "state")["documents"]) == 1
            ui(cli_program, control, "type", "text=wrong-word")
            seen = json.dumps(ui(cli_program, control, "inspect")) + json.dumps(ui(cli_program, control, "state"))
            assert "wrong-word" not in seen, seen
            ui(cli_program, control, "key", "key=Enter")
            state = ui(cli_program, control, "state")
            assert state["password_prompt"] and len(state["documents"]) == 1, state
            assert widget(cli_program, control, "Incorrect password. Try again.")
            ui(cli_program, control, "type", "text=s3cret-word")
            out = cli(cli_program, "--control", control, "screenshot", "--out", "prompt.png", cwd=folder)
            assert out.returncode == 0, out
            seen = json.dumps(ui(cli_program, control, "inspect")) + json.dumps(ui(cli_program, control, "state"))
            assert "s3cret-word" not in seen, seen
            ui(cli_program, control, "key", "key=Enter")
            state = ui(cli_program, control, "state")
            assert not state["password_prompt"], state
            assert [d["name"] for d in state["documents"]] == ["plain.pdf", "locked.pdf"], state
            assert state["documents"][1]["active"], state

            # A file open already shows its tab, asking nothing.
            ui(cli_program, control, "click", "label=plain.pdf")
            assert ui(cli_program, control, "open", f"path={locked}") == {"open": locked, "password_prompt": False}
            state = ui(cli_program, control, "state")
            assert len(state["documents"]) == 2 and state["documents"][1]["active"], state

            # Escape cancels: no tab, no notice.
            os.makedirs(os.path.join(folder, "again"))
            shutil.copy(locked, copy := os.path.join(folder, "again", "locked.pdf"))
            assert ui(cli_program, control, "open", f"path={copy}")["password_prompt"]
            ui(cli_program, control, "key", "key=Escape")
            state = ui(cli_program, control, "state")
            assert (state["password_prompt"], len(state["documents"]), state["notice"]) == (False, 2, None), state

            # A failure is the notice, which goes 3.5 s after it was first drawn.
            assert ui_error(cli_program, control, "open", f"path={folder}/none.pdf") == \
                "Couldn't read none.pdf: No such file or directory"
            shown = time.monotonic()
            wait_for(lambda: ui(cli_program, control, "state")["notice"] is None, 10, "the notice to go")
            assert time.monotonic() - shown > 3.0

            # A command edits the active document; saving appends to its file.
            edited = os.path.join(folder, "a.pdf")
            write_pdf(edited, 2)
            with open(edited, "rb") as f:
                before = f.read()
            ui(cli_program, control, "open", f"path={edited}")
            assert ui(cli_program, control, "command", "id=page.rotate") == {"ran": "page.rotate"}
            assert ui(cli_program, control, "state")["documents"][-1]["dirty"]
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
            state = ui(cli_program, control, "state")
            assert state["notice"] == "Saved a.pdf" and not state["documents"][-1]["dirty"], state
            with open(edited, "rb") as f:
                after = f.read()
            assert len(after) > len(before) and after.startswith(before)
            subprocess.run(["qpdf", "--check", edited], check=True, stdout=subprocess.DEVNULL)
            assert sorted(n for n in os.listdir(folder) if n.endswith(".pdf")) == ["a.pdf", "locked.pdf", "plain.pdf"]

            # About opens over the window through a command, disables what lies behind it, and
            # closes by its button.
            assert ui(cli_program, control, "command", "id=help.about") == {"ran": "help.about"}
            assert widget(cli_program, control, "Version 0.2.1")
            assert ui(cli_program, control, "state")["dialog"] == "About"
            behind = [w for w in ui(cli_program, control, "inspect", "role=Button")["widgets"] if w.get("label") == "Menu"]
            assert behind and not behind[0]["enabled"], behind
            ui(cli_program, control, "click", "label=Close")
            assert ui(cli_program, control, "state")["dialog"] is None

            keep = os.environ.get("QW_KEEP_SCREENSHOTS")
            if keep:
                for name in ("document.png", "menu.png", "prompt.png"):
                    shutil.copy(os.path.join(folder, name), os.path.join(keep, name))
        finally:
            _, err = end(process, connection)
        assert "s3cret-word" not in err and "wrong-word" not in err, err


def png_of(width, height):
    """An 8-bit RGB PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\x20\x80\xc0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def command_through_dialog(cli_program, control, command, shown, clicks, then=()):
    """Runs a command that opens the program's own file dialog: waits for the widget `shown`, clicks
    the labels in order, does the same for each (shown, clicks) of `then` (a dialog the first one
    leads to), and checks the command's answer: given at once, as the dialog opened."""
    running = subprocess.Popen([cli_program, "ui", "--control", control, "command", f"id={command}"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        for label_shown, labels in ((shown, clicks), *then):
            wait_for(lambda: [w for w in ui(cli_program, control, "inspect")["widgets"]
                              if w.get("label") == label_shown], 20, f"the dialog of {command}")
            for label in labels:
                ui(cli_program, control, "click", f"label={label}")
        out, err = running.communicate(timeout=30 * TIME_SCALE)
    finally:
        if running.poll() is None:
            running.kill()
            running.wait()
    assert running.returncode == 0 and json.loads(out) == {"ran": command, "then": "opened a file dialog"}, (out, err)


def check_created(program, cli_program):
    """Created and chosen files through the command table: a blank page, the clipboard (empty, then an
    image), a reduced copy saved through the program's own dialog, and a combine choice."""
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            assert ui(cli_program, control, "command", "id=create.blank") == {"ran": "create.blank"}
            state = ui(cli_program, control, "state")
            assert [(d["name"], d["pages"], d["dirty"]) for d in state["documents"]] == [("Untitled.pdf", 1, True)], state
            assert ui(cli_program, control, "command", "id=create.clipboard") == {"ran": "create.clipboard"}
            state = ui(cli_program, control, "state")
            assert state["notice"] == "The clipboard has no image or text", state
            assert len(state["documents"]) == 1, state

            # An image another program put on the clipboard becomes a one-page document.
            picture = os.path.join(folder, "picture.png")
            with open(picture, "wb") as f:
                f.write(png_of(3, 2))
            owner = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "x11_clipboard_owner.py"),
                                      picture], stdout=subprocess.PIPE, text=True)
            try:
                assert owner.stdout.readline().strip() == "owning"
                assert ui(cli_program, control, "command", "id=create.clipboard") == {"ran": "create.clipboard"}
                state = ui(cli_program, control, "state")
                assert [(d["name"], d["pages"], d["dirty"]) for d in state["documents"]][-1] == \
                    ("Clipboard.pdf", 1, True), state
            finally:
                owner.kill()
                owner.wait()

            # A reduced copy is saved under the name the program's own save dialog proposes.
            source = os.path.join(folder, "report.pdf")
            write_pdf(source, 3)
            ui(cli_program, control, "open", f"path={source}")
            command_through_dialog(cli_program, control, "optimize.reduce", "Save", ["Save"])
            copy = os.path.join(folder, "report (reduced).pdf")
            subprocess.run(["qpdf", "--check", copy], check=True, stdout=subprocess.DEVNULL)
            state = ui(cli_program, control, "state")
            assert state["notice"].startswith(f"Saved {copy}: ") and state["notice"].endswith("smaller)"), state

            # Three files marked in the program's own dialog for the combine list, the second no PDF.
            write_pdf(os.path.join(folder, "a.pdf"), 2)
            with open(os.path.join(folder, "b.pdf"), "w") as f:
                f.write("not a PDF")
            write_pdf(os.path.join(folder, "c.pdf"), 1)
            command_through_dialog(cli_program, control, "page.combine", "a.pdf", ["a.pdf", "b.pdf", "c.pdf", "Open"])
            state = ui(cli_program, control, "state")
            assert state["notice"].startswith("Couldn't add b.pdf: "), state
            assert state["dialog"] == "Combine", state
        finally:
            end(process, connection)


def check_insert_from_chosen_file(program, cli_program):
    """page.insert through the in-program file dialog: the command's answer waits for the choice."""
    with tempfile.TemporaryDirectory() as folder:
        doc = os.path.join(folder, "doc.pdf")
        write_pdf(doc, 3)
        write_pdf(os.path.join(folder, "two.pdf"), 2)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "open", f"path={doc}")
            # The dialog starts in the home folder, which holds both files.
            command_through_dialog(cli_program, control, "page.insert", "two.pdf", ["two.pdf", "Open"])
            state = ui(cli_program, control, "state")
            docs = state["documents"]
            assert [(d["name"], d["pages"], d["dirty"]) for d in docs] == [("doc.pdf", 5, True)], state
            assert state["active"]["page"] == 1, state
        finally:
            end(process, connection)


def check_shell(program, cli_program):
    """The navigation rail's zoom button, and a command chosen in the palette by its letters."""
    if not shutil.which("qpdf"):
        print("qpdf is missing: the shell part skipped")
        return
    steps = [0.1, 0.25, 0.33, 0.5, 0.66, 0.75, 1, 1.25, 1.5, 2, 3, 4, 6, 8, 12, 16, 32]
    with tempfile.TemporaryDirectory() as folder:
        fixture = os.path.join(folder, "turn.pdf")
        write_pdf(fixture, 2)
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "open", f"path={fixture}")
            zoom = ui(cli_program, control, "state")["active"]["zoom_percent"] / 100
            expected = next(s for s in steps if s > zoom * 1.01)
            ui(cli_program, control, "click", "label=Zoom in (Ctrl+=)")
            active = ui(cli_program, control, "state")["active"]
            assert (active["fit"], active["zoom_percent"]) == ("None", round(expected * 100)), active

            ui(cli_program, control, "command", "id=view.palette")
            assert ui(cli_program, control, "state")["palette_open"]
            ui(cli_program, control, "type", "text=rotate")
            ui(cli_program, control, "key", "key=Enter")
            state = ui(cli_program, control, "state")
            assert not state["palette_open"] and state["documents"][0]["dirty"], state
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
            subprocess.run(["qpdf", "--check", fixture], check=True, stdout=subprocess.DEVNULL)
            described = json.loads(subprocess.run(["qpdf", "--json", fixture], check=True, capture_output=True,
                                                  text=True).stdout)
            first = described["pages"][0]["object"]
            page = described["qpdf"][1][f"obj:{first}"]["value"]
            assert page.get("/Rotate") == 90, page

            # Escape closes the palette and keeps what was typed; no match says so.
            ui(cli_program, control, "command", "id=view.palette")
            ui(cli_program, control, "type", "text=zzqqx")
            assert widget(cli_program, control, "No matching tools")
            ui(cli_program, control, "key", "key=Escape")
            assert not ui(cli_program, control, "state")["palette_open"]
            ui(cli_program, control, "command", "id=view.palette")
            fields = ui(cli_program, control, "inspect", "role=TextInput")["widgets"]
            assert any(f.get("value") == "zzqqx" for f in fields), fields
        finally:
            end(process, connection)


def png_pixels(path):
    """(width, height, rows of RGBA bytes) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    n = 4 if colour == 6 else 3
    raw, stride, rows, previous = zlib.decompress(idat), width * n, [], bytearray(width * n)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - n] if i >= n else 0
            b = previous[i]
            c = previous[i - n] if i >= n else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if n == 4 else bytes(v for i in range(width) for v in (*line[i * 3:i * 3 + 3], 255)))
        previous = line
    return width, height, rows


def dark_pixels(rows, rect, scale):
    x0, y0, x1, y1 = (int(round(v * scale)) for v in rect)
    count = 0
    for y in range(max(y0 + 2, 0), min(y1 - 2, len(rows))):
        row = rows[y]
        for x in range(max(x0 + 2, 0), min(x1 - 2, len(row) // 4)):
            if min(row[x * 4:x * 4 + 3]) < 160:
                count += 1
    return count


def check_canvas(program, cli_program):
    """The bundled three-page sample shows its pages, drawn, in the canvas."""
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "sample.pdf")
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "open", f"path={sample}")
            # Out to a quarter, so all three pages fit the view.
            for _ in range(6):
                ui(cli_program, control, "key", "key=Minus", 'modifiers=["ctrl"]')
            state = wait_for(lambda: (lambda s: s if s["active"]["zoom_percent"] == 25 else None)(
                ui(cli_program, control, "state")), 20, "zoom 25 %")
            on_screen = state["active"]["pages_on_screen"]
            assert [p["page"] for p in on_screen] == [1, 2, 3], state
            assert state["active"]["page_errors"] == [], state

            def drawn():
                out = cli(cli_program, "--control", control, "screenshot", "--out", "canvas.png", cwd=folder)
                assert out.returncode == 0, out
                width, _, rows = png_pixels(os.path.join(folder, "canvas.png"))
                scale = width / 1440
                return all(dark_pixels(rows, p["rect"], scale) > 20 for p in on_screen)
            wait_for(drawn, 30, "every page drawn")

            # Find: every page's text is searched, the status counts the hits.
            ui(cli_program, control, "key", "key=F", 'modifiers=["ctrl"]')
            ui(cli_program, control, "type", "text=Page")
            labels = lambda: {w.get("label") for w in ui(cli_program, control, "inspect")["widgets"]}
            wait_for(lambda: "1 of 3" in labels(), 20, "the find status")
            ui(cli_program, control, "key", "key=Enter")
            wait_for(lambda: "2 of 3" in labels(), 20, "the next hit")
            assert ui(cli_program, control, "state")["active"]["page"] == 2

            # A restricted copy shows the security notice; its button asks for the Security page.
            if shutil.which("qpdf"):
                locked = os.path.join(folder, "locked.pdf")
                subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--modify=none", "--", sample, locked], check=True)
                ui(cli_program, control, "open", f"path={locked}")
                notice = "This document is secured. Some changes are restricted by its security settings."
                wait_for(lambda: notice in labels(), 20, "the security notice")
                assert "Details" not in labels()
                ui(cli_program, control, "click", "label=Security settings")
                assert ui(cli_program, control, "state")["dialog"] == "Properties(Security)"
            keep = os.environ.get("QW_KEEP_SCREENSHOTS")
            if keep:
                shutil.copy(os.path.join(folder, "canvas.png"), os.path.join(keep, "canvas.png"))
        finally:
            end(process, connection)


def xwd_pixels(window):
    """(width, height, BGRX bytes) of what the X server holds for `window`, read with xwd."""
    data = subprocess.run(["xwd", "-silent", "-id", window], check=True, capture_output=True, timeout=30).stdout
    header = struct.unpack(">25I", data[:100])
    size, width, height, order, bpp, line, ncolors = (header[0], header[4], header[5], header[7], header[11],
                                                       header[12], header[19])
    assert (order, bpp, line) == (0, 32, width * 4), header
    start = size + ncolors * 12
    return width, height, data[start:start + line * height]


def check_drawing(program, cli_program):
    """What the window shows on the X server, after frames that changed only some of its rows or
    moved the pages' pixels (wheel scrolling down and up, the pointer over the tool bar), is the
    frame as a whole draw makes it (a screenshot's frame is drawn whole); asked for OpenGL, the
    program draws with it and says so."""
    if not shutil.which("xwd") or not shutil.which("xdotool"):
        print("xwd or xdotool missing: the drawing check skipped")
        return
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "sample.pdf")
    with tempfile.TemporaryDirectory() as folder:
        control = os.path.join(folder, "c.json")
        process = Program([program, "--control", control, sample], stdout=subprocess.PIPE, text=True, cwd=folder,
                          env=dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester"))
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            wait_for(lambda: ui(cli_program, control, "state")["active"], 30, "the sample open")
            window = wait_for(lambda: subprocess.run(["xdotool", "search", "--pid", str(process.pid)],
                                                     capture_output=True, text=True).stdout.split()[-1:], 20,
                              "the window")[0]
            time.sleep(1.0 * TIME_SCALE)
            subprocess.run(["xdotool", "mousemove", "--window", window, "700", "500"], check=True)
            # Down the first page's text and up and down again, its image in: those frames move
            # the pixels they keep.
            for buttons in ("55", "545"):
                for button in buttons:
                    subprocess.run(["xdotool", "click", "--window", window, button], check=True)
                    time.sleep(0.1)
                time.sleep(1.5 * TIME_SCALE)
            subprocess.run(["xdotool", "mousemove", "--window", window, "300", "60"], check=True)
            time.sleep(1.5 * TIME_SCALE)
            state = ui(cli_program, control, "state")
            assert state["active"]["page"] >= 1
            # The screen first: the screenshot's frame is drawn whole and sent whole.
            shown_w, shown_h, shown = xwd_pixels(window)
            out = cli(cli_program, "--control", control, "screenshot", "--out", "frame.png", cwd=folder)
            assert out.returncode == 0, out
            width, height, rows = png_pixels(os.path.join(folder, "frame.png"))
            assert (shown_w, shown_h) == (width, height), (shown_w, shown_h, width, height)
            differ = sum(1 for y in range(height) for x in range(0, width, 2)
                         if rows[y][x * 4:x * 4 + 3] != shown[(y * width + x) * 4:(y * width + x) * 4 + 3][::-1])
            assert differ < 0.002 * width * height / 2, f"{differ} pixels on the screen differ from the frame"
            # Where the pages are, away from the pointer's tool tips, every pixel.
            x0, y0, x1, y1 = (int(v) for v in state["active"]["pages_on_screen"][0]["rect"])
            pages = [(x, y) for y in range(max(y0, 200), min(y1, height)) for x in range(max(x0, 0), min(x1, width))]
            moved = sum(1 for x, y in pages
                        if rows[y][x * 4:x * 4 + 3] != shown[(y * width + x) * 4:(y * width + x) * 4 + 3][::-1])
            assert pages and moved == 0, f"{moved} of {len(pages)} pixels of the pages differ from a whole draw"
        finally:
            end(process, connection)
        control = os.path.join(folder, "gl.json")
        process = Program([program, "--control", control], stdout=subprocess.PIPE, text=True, cwd=folder,
                          env=dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
                                   QUIREWELL_DRAWING="opengl"))
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            assert ui(cli_program, control, "state")["drawing"] == "opengl"
            out = cli(cli_program, "--control", control, "screenshot", "--out", "gl.png", cwd=folder)
            assert out.returncode == 0, out
            assert png_size(os.path.join(folder, "gl.png")) == (1440, 920)
        finally:
            end(process, connection)


def check_batch_recognition(program, cli_program):
    """Recognize text in multiple files: two scans chosen in the program's own dialog, a folder
    chosen next, and a searchable copy of each written there."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from batch_tools_e2e import real_models, scan_pdf  # noqa: E402
    if not (real_models() and shutil.which("mutool") and shutil.which("pdftotext") and shutil.which("qpdf")):
        print("no English model, mutool, pdftotext or qpdf: the batch recognition part skipped")
        return
    with tempfile.TemporaryDirectory() as folder:
        for name, text in (("a.pdf", "Hello World"), ("b.pdf", "Quiet Harbour")):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(scan_pdf(text, folder))
        os.mkdir(os.path.join(folder, "out"))
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            command_through_dialog(cli_program, control, "ocr.recognize_batch", "a.pdf", ["a.pdf", "b.pdf", "Open"],
                                   then=[("Choose", ["out/", "Choose"])])
            notice = wait_for(lambda: (lambda n: n if n and n.startswith("Recognized ") else None)(
                ui(cli_program, control, "state").get("notice")), 120, "the batch's summary")
            assert notice.endswith(" in 2 files"), notice
            for name, word in (("a.pdf", "Hello"), ("b.pdf", "Harbour")):
                copy = os.path.join(folder, "out", name)
                subprocess.run(["qpdf", "--check", copy], check=True, stdout=subprocess.DEVNULL)
                text = subprocess.run(["pdftotext", copy, "-"], capture_output=True, text=True).stdout
                assert word in text, (name, text)
        finally:
            end(process, connection)


def check_markup(program, cli_program):
    """A drag across a word selects it; the highlight command marks it and the saved file holds it."""
    if not (shutil.which("qpdf") and shutil.which("pdftotext")):
        print("qpdf or pdftotext is missing: the markup check skipped")
        return
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "sample.pdf")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "marked.pdf")
        shutil.copy(sample, path)
        bbox = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", path, "-"], capture_output=True,
                              text=True, check=True).stdout
        word = re.search(r'<page width="([\d.]+)" height="([\d.]+)">.*?<word xMin="([\d.]+)" yMin="([\d.]+)" '
                         r'xMax="([\d.]+)" yMax="([\d.]+)">Quirewell</word>', bbox, re.S)
        width, height, x0, y0, x1, y1 = (float(v) for v in word.groups())
        control = os.path.join(folder, "c.json")
        process = start(program, folder, control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "open", f"path={path}")
            page = wait_for(lambda: [p for p in ui(cli_program, control, "state")["active"]["pages_on_screen"]
                                     if p["page"] == 1], 20, "the first page on screen")[0]["rect"]
            to_screen = lambda x, y: (page[0] + x / width * (page[2] - page[0]),
                                      page[1] + y / height * (page[3] - page[1]))
            start_point = to_screen(x0 + 2, (y0 + y1) / 2)
            end_point = to_screen(x1 - 2, (y0 + y1) / 2)

            def marked():
                # The page's text may still be on its way: drag again until the command marks it.
                ui(cli_program, control, "drag", f"from=[{start_point[0]:.1f},{start_point[1]:.1f}]",
                   f"to=[{end_point[0]:.1f},{end_point[1]:.1f}]")
                ui(cli_program, control, "command", "id=comment.highlight")
                return ui(cli_program, control, "state")["documents"][-1]["dirty"]
            wait_for(marked, 30, "the highlight")
            assert ui(cli_program, control, "command", "id=file.save") == {"ran": "file.save"}
        finally:
            end(process, connection)
        subprocess.run(["qpdf", "--check", path], check=True, capture_output=True)
        objects = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True,
                                            check=True).stdout)["qpdf"][1]
        highlights = [o["value"] for o in objects.values()
                      if isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == "/Highlight"]
        assert len(highlights) == 1, highlights
        quads = highlights[0]["/QuadPoints"]
        assert len(quads) == 8, quads
        xs, ys = quads[0::2], quads[1::2]
        box = (x0, height - y1, x1, height - y0)
        assert min(xs) <= box[0] + 1 and max(xs) >= box[2] - 1, (quads, box)
        assert min(ys) <= box[1] + 1 and max(ys) >= box[3] - 1, (quads, box)


def main():
    screen, program, cli_program = (os.path.abspath(a) for a in sys.argv[1:4])
    if os.environ.get("QW_UNDER_XVFB") != "1":
        check_client(cli_program)
        if not shutil.which("Xvfb") or not shutil.which("xauth"):
            print("Xvfb or xauth is missing: the window part skipped")
            return SKIP
        env = dict(os.environ, QW_UNDER_XVFB="1")
        return run_under_xvfb([sys.executable, __file__, screen, program, cli_program], env, 540 * TIME_SCALE)
    run_checks([lambda p, c: check_screen(screen, c)], program, cli_program)
    run_checks([check_a_dying_program_is_shown, check_program, check_drawing, check_documents, check_created,
                check_insert_from_chosen_file, check_shell, check_batch_recognition, check_canvas, check_markup],
               program, cli_program)
    print("control end-to-end: passed")
    return 0


def run_under_xvfb(argv, env, timeout, stdout=None, stderr=None):
    """Runs `argv` on a fresh Xvfb and returns its exit status. The server never resets: by default it
    resets whenever its last client leaves, and on a loaded machine a program connecting during that
    reset is refused ("Failed to open display"), which each poller's exit could cause. It also picks a
    free display itself and says which once it accepts connections (xvfb-run -a only looks for lock
    files, which two starts at once can both find free)."""
    with tempfile.TemporaryDirectory() as folder:
        auth = os.path.join(folder, "auth")
        cookie = os.urandom(16).hex()
        # The server reads every cookie in its file whatever the display; the client's is added below.
        subprocess.run(["xauth", "-f", auth, "add", ":0", "MIT-MAGIC-COOKIE-1", cookie], check=True,
                       capture_output=True)
        log = open(os.path.join(folder, "xvfb.log"), "w+")
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp", "-auth", auth,
                                   "-screen", "0", "1920x1080x24"], pass_fds=(write_end,),
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write_end)
        try:
            with os.fdopen(read_end) as reader:
                number = reader.readline().strip()  # empty when the server exits before it is ready
            if not number.isdigit():
                log.seek(0)
                raise AssertionError(f"Xvfb did not start: {log.read()}")
            subprocess.run(["xauth", "-f", auth, "add", f":{number}", "MIT-MAGIC-COOKIE-1", cookie], check=True,
                           capture_output=True)
            env = dict(env, DISPLAY=f":{number}", XAUTHORITY=auth)
            return subprocess.run(argv, env=env, timeout=timeout, stdout=stdout, stderr=stderr).returncode
        finally:
            server.terminate()
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
            log.close()


def run_checks(checks, *args):
    """Runs each check; when one fails, shows how each program it started ended and what it wrote on
    standard error (a sanitizer's report included)."""
    for check in checks:
        LAUNCHED.clear()
        try:
            check(*args)
        except BaseException:
            if LAUNCHED:
                print(f"{getattr(check, '__name__', 'a check')} failed; the programs it started:\n"
                      f"{program_report(LAUNCHED)}", file=sys.stderr, flush=True)
            raise


def desktop_main(script, checks, what, tools=(), timeout=170):
    """The main of a desktop end-to-end script taking QUIREWELL QUIREWELL_CLI: skips (77) without
    Xvfb or one of `tools`, re-runs `script` on a fresh Xvfb, then runs each check there."""
    program, cli_program = (os.path.abspath(a) for a in sys.argv[1:3])
    missing = [t for t in ("Xvfb", "xauth", *tools) if not shutil.which(t)]
    if missing:
        print(f"{', '.join(missing)} missing: skipped")
        return 77
    if os.environ.get("QW_UNDER_XVFB") != "1":
        env = dict(os.environ, QW_UNDER_XVFB="1")
        return run_under_xvfb([sys.executable, script, program, cli_program], env, timeout * TIME_SCALE)
    run_checks(checks, program, cli_program)
    print(f"{what} end-to-end: passed")
    return 0



def double_click(control, x, y):
    """Two clicks at (x, y) over one connection, so a loaded machine does not split them into two
    single clicks the way two `quirewell-cli ui` runs can."""
    connection = read_connection(control)
    with socket.create_connection(("127.0.0.1", connection["port"])) as s, s.makefile("rb") as reader:
        s.sendall(json.dumps({"id": 1, "method": "auth", "params": {"token": connection["token"]}}).encode() + b"\n")
        assert json.loads(reader.readline())["result"]["ok"] is True
        for n in (2, 3):
            s.sendall(json.dumps({"id": n, "method": "ui.click", "params": {"x": x, "y": y}}).encode() + b"\n")
        for _ in (2, 3):
            assert "result" in json.loads(reader.readline())

if __name__ == "__main__":
    sys.exit(main())
