#!/usr/bin/env python3
"""The Signatures panel's actions, the certificate viewer and the Signature dialog in the desktop
program under Xvfb, on a document signed in the test with a chain made by openssl.

Usage: sigpanel_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, TIME_SCALE, desktop_main, end, read_connection, ui, wait_for, write_pdf  # noqa: E402


def run(*args, cwd):
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=60 * TIME_SCALE)
    assert p.returncode == 0, (args, p.stdout, p.stderr)
    return p.stdout


def make_id(folder):
    """A signer issued by a root, in a .p12 that also carries an authority that issued nothing."""
    for name in ("root", "leaf", "stray"):
        run("openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", f"{name}.key", cwd=folder)
    ca = ["-addext", "basicConstraints=critical,CA:true", "-addext", "keyUsage=keyCertSign,cRLSign"]
    run("openssl", "req", "-x509", "-new", "-key", "root.key", "-subj", "/CN=E2E Root", "-days", "30", *ca,
        "-out", "root.pem", cwd=folder)
    run("openssl", "req", "-x509", "-new", "-key", "stray.key", "-subj", "/CN=Stray Authority", "-days", "30", *ca,
        "-out", "stray.pem", cwd=folder)
    run("openssl", "req", "-new", "-key", "leaf.key", "-subj", "/CN=E2E Signer", "-out", "leaf.csr", cwd=folder)
    run("openssl", "x509", "-req", "-in", "leaf.csr", "-CA", "root.pem", "-CAkey", "root.key", "-set_serial", "7",
        "-days", "30", "-out", "leaf.pem", cwd=folder)
    with open(os.path.join(folder, "carried.pem"), "w") as out:
        for name in ("root.pem", "stray.pem"):
            with open(os.path.join(folder, name)) as f:
                out.write(f.read())
    run("openssl", "pkcs12", "-export", "-inkey", "leaf.key", "-in", "leaf.pem", "-certfile", "carried.pem",
        "-out", "id.p12", "-passout", "pass:secret1", cwd=folder)


def sign(cli_program, folder):
    calls = [("doc_open", {"path": "a.pdf"}),
             ("sign_document", {"doc": 1, "id": "id.p12", "password": "secret1", "out": "signed.pdf"})]
    lines = [json.dumps({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call", "params": {"name": n, "arguments": a}})
             for i, (n, a) in enumerate(calls)]
    p = subprocess.run([cli_program, "mcp", "--root", folder], input="\n".join(lines) + "\n", capture_output=True,
                       text=True, timeout=120 * TIME_SCALE)
    for line in p.stdout.splitlines():
        assert not json.loads(line)["result"].get("isError"), line


def start(program, folder, *args):
    # No portal answers on a bus that is not there: the in-program file dialog shows.
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    return Program([program, *args], env=env, stdout=subprocess.PIPE, text=True,
                   cwd=folder)


def widgets(cli_program, control):
    return ui(cli_program, control, "inspect")["widgets"]


def labelled(cli_program, control, label):
    return [w for w in widgets(cli_program, control) if w.get("label") == label]


def click(cli_program, control, label):
    found = labelled(cli_program, control, label)
    assert found, (label, [w.get("label") for w in widgets(cli_program, control)])
    ui(cli_program, control, "click", f"id={found[-1]['id']}")


def shows(cli_program, control, label):
    return wait_for(lambda: labelled(cli_program, control, label), 10, label)


def after(cli_program, control, label):
    """The label drawn right after `label` (a grid's value after its label)."""
    found = widgets(cli_program, control)
    for i, w in enumerate(found[:-1]):
        if w.get("label") == label:
            return found[i + 1].get("label")
    raise AssertionError(label)


def through_dialog(cli_program, control, confirm, *args):
    """Runs a ui request that opens the in-program file dialog and confirms it with `confirm`."""
    first = subprocess.Popen([cli_program, "ui", "--control", control, *args], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    wait_for(lambda: labelled(cli_program, control, confirm), 20, "the file dialog")
    click(cli_program, control, confirm)
    out, err = first.communicate(timeout=30 * TIME_SCALE)
    assert first.returncode == 0, (out, err)


def check_signature_panel(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        write_pdf(os.path.join(folder, "a.pdf"), 1)
        make_id(folder)
        sign(cli_program, folder)
        signed = os.path.join(folder, "signed.pdf")
        control = os.path.join(folder, "c.json")
        process = start(program, folder, signed, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            ui(cli_program, control, "command", "id=sign.panel")
            ui(cli_program, control, "inspect")
            rows = wait_for(lambda: [w for w in widgets(cli_program, control) if w.get("label", "").startswith("Rev. ")],
                            10, "the signature row")
            assert [w["label"] for w in rows] == ["Rev. 2: Signed by E2E Signer"], rows
            ui(cli_program, control, "click", f"id={rows[0]['id']}")
            shows(cli_program, control, "Signature validity is UNKNOWN:")

            # The viewer: the signer and the root above it, never the stray authority.
            click(cli_program, control, "Show certificate\u2026")
            shows(cli_program, control, "Certificate Viewer")
            chain = [w["label"] for w in widgets(cli_program, control) if w.get("role") == "Row"]
            assert chain == ["E2E Root", "E2E Signer"], chain
            click(cli_program, control, "Details")
            shows(cli_program, control, "SHA-256 digest")
            fingerprint = run("openssl", "x509", "-in", "leaf.pem", "-noout", "-fingerprint", "-sha256", cwd=folder)
            assert after(cli_program, control, "SHA-256 digest").replace(" ", ":") == fingerprint.strip().split("=")[1]
            assert after(cli_program, control, "Version") == "1"  # openssl x509 -req without extensions
            assert after(cli_program, control, "Serial number") == "07"
            ui(cli_program, control, "screenshot", "--out", os.path.join(os.environ.get("QW_SHOTS", folder), "viewer.png"))
            click(cli_program, control, "OK")

            # Export into the folder the dialog opens on.
            found = labelled(cli_program, control, "Export certificate\u2026")
            through_dialog(cli_program, control, "Choose", "click", f"id={found[-1]['id']}")
            with open(os.path.join(folder, "E2E Signer.cer")) as f, open(os.path.join(folder, "leaf.pem")) as g:
                assert run("openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", "E2E Signer.cer", cwd=folder) \
                    == fingerprint, (f.read(), g.read())

            # The signed version in a new tab, saved and compared byte for byte.
            click(cli_program, control, "View signed version")
            state = ui(cli_program, control, "state")
            active = [d for d in state["documents"] if d["active"]]
            assert [d["name"] for d in active] == ["signed (signed version).pdf"], state["documents"]
            through_dialog(cli_program, control, "Save", "command", "id=file.save")
            copy = os.path.join(folder, "signed (signed version).pdf")
            size = os.path.getsize(copy)
            assert size <= os.path.getsize(signed)
            assert subprocess.run(["cmp", "-n", str(size), copy, signed]).returncode == 0
            ui(cli_program, control, "command", "id=file.close")

            # Trusting makes it valid on the next frame.
            ui(cli_program, control, "inspect")
            click(cli_program, control, "Add to trusted certificates")
            shows(cli_program, control, "Signature is valid:")
            assert not labelled(cli_program, control, "Add to trusted certificates")

            # The Signature dialog: typed, then drawn and applied.
            ui(cli_program, control, "command", "id=sign.fill.signature")
            shows(cli_program, control, "Create signature")
            ui(cli_program, control, "inspect")
            ui(cli_program, control, "screenshot", "--out", os.path.join(os.environ.get("QW_SHOTS", folder), "typed.png"))
            click(cli_program, control, "Draw")
            pad = shows(cli_program, control, "Signature pad")[0]["rect"]
            x0, y0, x1, y1 = pad
            ui(cli_program, control, "drag", f"from=[{x0 + 40},{y0 + 90}]", f"to=[{x0 + 300},{y0 + 40}]")
            ui(cli_program, control, "screenshot", "--out", os.path.join(os.environ.get("QW_SHOTS", folder), "drawn.png"))
            click(cli_program, control, "Apply")
            state = ui(cli_program, control, "state")
            assert state["quick_tool"] == "fill-signature" and state["dialog"] is None, state
        finally:
            end(process, connection)
        with open(os.path.join(folder, "data", "quirewell", "storage.json"), encoding="utf-8") as f:
            settings = json.loads(json.load(f)["quirewell"])
        assert len(settings["trusted"]) == 1, settings["trusted"]
        with open(os.path.join(folder, "trusted.pem"), "w") as f:
            f.write(settings["trusted"][0])
        assert run("openssl", "x509", "-in", "trusted.pem", "-noout", "-subject", cwd=folder).strip() == "subject=CN = E2E Root"
        assert settings["signature"] and settings["signature_text"] is None, settings["signature"]


if __name__ == "__main__":
    sys.exit(desktop_main(__file__, [check_signature_panel], "signature panel", tools=("openssl", "cmp"), timeout=240))
