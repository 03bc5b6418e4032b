#!/usr/bin/env python3
"""Signing in the desktop program under Xvfb: the digital-ID wizard, adding an ID file, certifying
the document into a chosen file, and the signed copy checked with pdfsig, qpdf and openssl.

Usage: signing_e2e.py QUIREWELL QUIREWELL_CLI   (re-runs itself on a fresh Xvfb; exits 77 without it)
"""
import datetime
import json
import os
import re
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import Program, TIME_SCALE, desktop_main, end, read_connection, ui, wait_for, write_pdf  # noqa: E402

SHOTS = os.environ.get("QW_SIGNING_SHOTS")  # a folder to keep the dialog's screenshots in


def start(program, folder, *args):
    # No portal answers on a bus that is not there: the in-program file dialog shows.
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"), USER="tester",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
    return Program([program, *args], env=env, stdout=subprocess.PIPE, text=True,
                   cwd=folder)


class Screen:
    def __init__(self, cli_program, control):
        self.cli, self.control, self.typed = cli_program, control, []

    def __call__(self, *args):
        return ui(self.cli, self.control, *args)

    def widgets(self):
        return self("inspect")["widgets"]

    def enabled(self, label, role=None):
        return [w for w in self.widgets() if w.get("label") == label and w.get("enabled")
                and (role is None or w.get("role") == role)]

    def wait(self, label, role=None):
        return wait_for(lambda: self.enabled(label, role), 20, label)[0]

    def gone(self, label):
        wait_for(lambda: not self.enabled(label), 20, f"{label} to go")

    def click(self, label, role=None):
        self("click", f"id={self.wait(label, role)['id']}")

    def type_into(self, label, text, role="TextInput", replace=False):
        self.click(label, role)
        if replace:
            self("key", "key=A", 'modifiers=["ctrl"]')
        self("type", f"text={text}")
        self.typed.append(text)

    def texts(self):
        return [w.get("label") for w in self.widgets()]

    def shot(self, name):
        if SHOTS:
            self("screenshot", "--out", os.path.join(SHOTS, name))

    def background(self, *args):
        return subprocess.Popen([self.cli, "ui", "--control", self.control, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def no_secrets(self):
        shown = json.dumps(self("inspect")) + json.dumps(self("state"))
        for secret in self.typed:
            if "secret" in secret or "pw" in secret:
                assert secret not in shown, secret


def finish(running):
    out, err = running.communicate(timeout=30 * TIME_SCALE)
    assert running.returncode == 0, (out, err)


def openssl_id(folder, password):
    key, cert, p12 = (os.path.join(folder, n) for n in ("k.pem", "c.pem", "ossl.p12"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", key, "-out", cert, "-days", "30", "-subj", "/CN=Ossl Signer"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
                    "-passout", f"pass:{password}"], check=True, capture_output=True)
    return p12


def check_wizard_and_signing(program, cli_program):
    with tempfile.TemporaryDirectory() as folder:
        document = os.path.join(folder, "doc.pdf")
        write_pdf(document, 1)
        with open(document, "rb") as f:
            original = f.read()
        ossl = openssl_id(folder, "pw-1234")
        control = os.path.join(folder, "c.json")
        process = start(program, folder, document, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            s = Screen(cli_program, control)
            s("command", "id=sign.certify_invisible")
            assert s("state")["dialog"] == "Sign"
            s.wait("Configure a Digital ID for Signing")
            assert not s.enabled("Back")
            s.shot("configure.png")

            # The wizard's checks, then a new ID whose name needs a safe file name.
            s.click("Save")
            s.wait("Enter a name.")
            s.type_into("Name", " A/B? ")
            s.type_into("Country/Region", "us")
            s.type_into("Password", "secret-one", "PasswordInput")
            s.type_into("Confirm Password", "secret-two", "PasswordInput")
            s.click("Save")
            s.wait("The passwords do not match.")
            s.type_into("Confirm Password", "secret-one", "PasswordInput", replace=True)
            s.no_secrets()
            s.click("Save")
            row = s.wait("A/B?", "Row")
            assert re.fullmatch(r"Issued by: A/B\?, Expires: \d{4}\.\d\d\.\d\d", row["value"]), row
            assert int(row["value"][-10:-6]) == datetime.datetime.now(datetime.timezone.utc).year + 5, row
            s.shot("choose.png")
            ids = os.path.join(folder, "data", "quirewell", "Digital IDs")
            created = os.path.join(ids, "A_B_.p12")
            assert stat.S_IMODE(os.stat(ids).st_mode) == 0o700
            assert stat.S_IMODE(os.stat(created).st_mode) == 0o600

            # The same name again: the next number.
            s.click("Configure New Digital ID")
            s.type_into("Name", "A/B?")
            s.type_into("Password", "secret-one", "PasswordInput")
            s.type_into("Confirm Password", "secret-one", "PasswordInput")
            s.click("Save")
            wait_for(lambda: len([w for w in s.widgets() if w.get("role") == "Row" and w.get("label") == "A/B?"]) == 2,
                     20, "the second ID")
            assert os.path.exists(os.path.join(ids, "A_B_ 2.p12"))

            # An ID file made elsewhere, through Browse…: a wrong password first, then twice the same file.
            for attempt in range(2):
                s.click("Configure New Digital ID")
                s.click("Use a Digital ID from a file")
                browse = s.background("click", f"id={s.wait('Browse…')['id']}")
                s.click("ossl.p12", "Row")
                s.click("Open", "Button")
                finish(browse)
                s.type_into("Password", "pw-123" if attempt == 0 else "pw-1234", "PasswordInput")
                s.shot("from_file.png")
                s.click("Continue")
                if attempt == 0:
                    s.wait("The password is incorrect.")
                    s.type_into("Password", "pw-1234", "PasswordInput", replace=True)
                    s.click("Continue")
                s.wait("Ossl Signer", "Row")
            rows = [w for w in s.widgets() if w.get("role") == "Row" and w.get("label") in ("A/B?", "Ossl Signer")]
            assert [w["label"] for w in rows] == ["A/B?", "A/B?", "Ossl Signer"], rows
            assert rows[2].get("selected") is True, rows

            # Certifying: the sign-as page.
            s.click("Continue")
            s.wait('Certify as "Ossl Signer"')
            texts = s.texts()
            assert "The signature will be invisible." in texts, texts
            assert "Form fill-in and digital signatures" in json.dumps(s.widgets()), texts
            assert s.enabled("Sign", "Button")
            s.shot("sign_as.png")
            s.type_into("Digital ID password", "pw-123", "PasswordInput")
            s.click("Sign", "Button")
            s.wait("The password is incorrect.")

            # The corrected password; the save dialog cancelled leaves everything as it was.
            s.type_into("Digital ID password", "pw-1234", "PasswordInput", replace=True)
            signing = s.background("click", f"id={s.wait('Sign', 'Button')['id']}")
            s.wait("Cancel")
            s.wait("Name")
            s.click("Cancel")
            finish(signing)
            s.wait('Certify as "Ossl Signer"')
            assert "The password is incorrect." not in s.texts()
            state = s("state")
            assert state["documents"][0]["dirty"] is False and state["documents"][0]["path"] == document, state
            assert state["dialog"] == "Sign", state

            # Enter in the password field signs; the copy is saved where chosen and adopted.
            s.click("Digital ID password", "PasswordInput")
            signing = s.background("key", "key=Enter")
            s.wait("Save")
            s.shot("save.png")
            s.click("Save", "Button")
            finish(signing)
            target = os.path.join(folder, "doc_signed.pdf")
            state = wait_for(lambda: (lambda st: st if st["dialog"] is None else None)(s("state")), 20, "the dialog")
            assert state["notice"] == f"Signed and saved to {target}", state
            assert state["right_panel"] == "Signatures", state
            assert state["documents"][0]["dirty"] is False and state["documents"][0]["path"] == target, state
            undo = [c for c in s("commands")["commands"] if c["id"] == "edit.undo"]
            assert undo and undo[0]["enabled"] is False, undo
            s.no_secrets()

            # A visible approval signature in a dragged rectangle, after the certification.
            s("command", "id=sign.digital")
            page = wait_for(lambda: [p for p in s("state")["active"]["pages_on_screen"] if p["page"] == 1], 20,
                            "the page on screen")[0]["rect"]
            x, y = page[0] + 60, page[1] + 60
            s("drag", f"from=[{x:.1f},{y:.1f}]", f"to=[{x + 220:.1f},{y + 70:.1f}]")
            s.click("Continue")
            s.wait('Sign as "A/B?"')
            s.click("Reason", "CheckBox")
            s.type_into("Reason", "Approved", "TextInput")
            preview = s.wait("Signature preview")
            assert preview["value"] == "Digitally signed by A/B?\nReason: Approved\nDate: (the signing time)", preview
            s.type_into("Digital ID password", "secret-one", "PasswordInput")
            s.shot("visible.png")
            signing = s.background("click", f"id={s.wait('Sign', 'Button')['id']}")
            s.wait("Save", "Button")
            s.click("Save", "Button")
            finish(signing)
            approved = os.path.join(folder, "doc_signed_signed.pdf")
            wait_for(lambda: s("state")["notice"] == f"Signed and saved to {approved}", 20, "the second signing")
        finally:
            _, err = end(process, connection)
        approved = os.path.join(folder, "doc_signed_signed.pdf")
        for secret in ("secret-one", "pw-1234"):
            assert secret not in err

        # The settings hold the entries' texts and no password.
        settings = ""
        for root, _, files in os.walk(os.path.join(folder, "data", "quirewell")):
            if "Digital IDs" in root:
                continue
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    settings += f.read().decode("utf-8", "replace")
        for text in (created, ossl, "Ossl Signer", "A/B?"):
            assert text in settings, text
        for secret in ("secret-one", "secret-two", "pw-123"):
            assert secret not in settings, secret

        # The ID the wizard made, as openssl reads it.
        certificate = subprocess.run(["openssl", "pkcs12", "-in", created, "-nokeys", "-passin", "pass:secret-one"],
                                     capture_output=True, text=True, check=True).stdout
        fields = subprocess.run(["openssl", "x509", "-noout", "-subject", "-dates"], input=certificate,
                                capture_output=True, text=True, check=True).stdout
        assert "CN = A/B?" in fields and "C = US" in fields, fields
        before = re.search(r"notBefore=\w+ +\d+ [\d:]+ (\d{4})", fields).group(1)
        after = re.search(r"notAfter=\w+ +\d+ [\d:]+ (\d{4})", fields).group(1)
        assert int(after) - int(before) == 5, fields

        # The signed copy.
        assert subprocess.run(["cmp", "-n", str(len(original)), document, target]).returncode == 0
        listed = subprocess.run(["pdfsig", target], capture_output=True, text=True).stdout
        assert listed.count("Signature #") == 1, listed
        assert "Ossl Signer" in listed, listed
        subprocess.run(["qpdf", "--check", target], check=True, capture_output=True)
        both = subprocess.run(["pdfsig", approved], capture_output=True, text=True).stdout
        assert both.count("Signature #") == 2 and "A/B?" in both, both
        assert subprocess.run(["cmp", "-n", str(os.path.getsize(target)), target, approved]).returncode == 0
        objects = subprocess.run(["qpdf", "--json", target], capture_output=True, text=True, check=True).stdout
        assert '"/Perms"' in objects and '"/DocMDP"' in objects, objects[:400]
        assert re.search(r'"/P": 2\b', objects), objects[:400]


def check_id_file_by_hand(program, cli_program):
    """A digital ID from a file, typed and confirmed with real X keys and clicks: a path that is no
    file, a wrong password, then the right one; Enter confirms as Continue does."""
    from desktop_core_e2e import Hand, centre, window_of
    with tempfile.TemporaryDirectory() as folder:
        document = os.path.join(folder, "doc.pdf")
        write_pdf(document, 1)
        ossl = openssl_id(folder, "pw-1234")
        control = os.path.join(folder, "c.json")
        process = start(program, folder, document, "--control", control)
        connection = None
        try:
            connection = wait_for(lambda: read_connection(control), 20, "the connection file")
            s = Screen(cli_program, control)
            hand = Hand(cli_program, control, window_of(process))
            s("command", "id=sign.certify_invisible")
            s.wait("Configure a Digital ID for Signing")
            hand.click(at=centre(s.wait("Use a Digital ID from a file")))
            path_field = s.wait("File (.p12, .pfx)", "TextInput")
            password = s.wait("Password", "PasswordInput")
            missing = os.path.join(folder, "none.p12")
            for typed, secret, key, error in (
                    (missing, "pw-1234", "Return", f"{missing}: No such file or directory"),
                    (ossl, "pw-123", "Return", "The password is incorrect.")):
                hand.click(at=centre(path_field))
                hand.keys("ctrl+a")
                hand.type(typed)
                hand.click(at=centre(password))
                hand.keys("ctrl+a")
                hand.type(secret)
                hand.keys(key)
                s.wait(error)
            s.shot("id-file-by-hand.png")
            hand.click(at=centre(password))
            hand.keys("ctrl+a")
            hand.type("pw-1234")
            hand.keys("Return")
            row = s.wait("Ossl Signer", "Row")
            assert row.get("selected") is True, row
            assert re.fullmatch(r"Issued by: Ossl Signer, Expires: \d{4}\.\d\d\.\d\d", row["value"]), row
            texts = s.texts()
            assert "The password is incorrect." not in texts, texts
            shown = json.dumps(s("inspect")) + json.dumps(s("state"))
            assert "pw-1234" not in shown and "pw-123" not in shown
            hand.click(at=centre(s.wait("Continue", "Button")))
            s.wait('Certify as "Ossl Signer"')
        finally:
            end(process, connection)


def main():
    return desktop_main(__file__, [check_wizard_and_signing, check_id_file_by_hand], "signing",
                        tools=("openssl", "pdfsig", "qpdf", "cmp", "xdotool"), timeout=240)


if __name__ == "__main__":
    sys.exit(main())
