#!/usr/bin/env python3
"""Redaction, added content, signing and printing through quirewell-cli's MCP server and `run --script`,
checked with qpdf, pdftotext, pdfinfo, pdfsig and openssl.

usage: feature_tools_e2e.py CLI SOURCE_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_e2e  # noqa: E402

CLI = None
NEEDED = ["qpdf", "pdftotext", "pdfinfo", "pdfsig", "openssl"]


def tool(cmd, *args, **kw):
    return subprocess.run([cmd, *args], capture_output=True, timeout=120, **kw)


class Session:
    """One MCP server on piped lines: every call is sent at once and the answers read back."""

    def __init__(self, root, env=None):
        self.root, self.env, self.calls = root, env, []

    def add(self, tool_name, /, **arguments):
        self.calls.append((tool_name, arguments))

    def run(self):
        lines = [json.dumps({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                             "params": {"name": n, "arguments": a}}) for i, (n, a) in enumerate(self.calls)]
        p = subprocess.run([CLI, "mcp", "--root", self.root], input=("\n".join(lines) + "\n").encode(),
                           capture_output=True, timeout=300, env=self.env)
        answers = [json.loads(l) for l in p.stdout.splitlines()]
        out = []
        for a in answers:
            r = a["result"]
            out.append(("error", r["content"][0]["text"]) if r.get("isError") else ("ok", r["structuredContent"]))
        return out


@unittest.skipIf(any(shutil.which(t) is None for t in NEEDED), "needs " + ", ".join(NEEDED))
class FeatureTools(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="qw-features-"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def ok(self, answer):
        self.assertEqual(answer[0], "ok", answer)
        return answer[1]

    def test_redaction_removes_the_text(self):
        self.write("a.pdf", cli_e2e.text_pdf(["Secret plan\nopen words", "More Secret text"]))
        s = Session(self.dir)
        s.add("doc_open", path="a.pdf")
        s.add("redact_mark", doc=1, find="Secret")
        s.add("redact_mark", doc=1, rect=[1, 2, 3, 4], find="x")
        s.add("doc_remove_hidden", doc=1, categories=["Metadata"])
        s.add("redact_apply", doc=1)
        s.add("doc_save", doc=1, path="out.pdf")
        opened, marked, both, category, applied, saved = s.run()
        self.assertEqual(self.ok(marked)["marked"], 2)
        self.assertEqual(self.ok(marked)["undo"], "Mark for redaction")
        self.assertEqual(both, ("error", "pass exactly one of rect (with page), find, pattern or whole_pages: true"))
        self.assertEqual(category, ("error", 'unknown category "Metadata" (see doc_hidden_info)'))
        self.assertEqual(self.ok(applied)["marks_pending"], 0)
        self.ok(saved)
        self.assertEqual(tool("qpdf", "--check", self.path("out.pdf")).returncode, 0)
        text = tool("pdftotext", self.path("out.pdf"), "-").stdout.decode()
        self.assertNotIn("Secret", text)
        self.assertIn("open words", text)

    def test_added_text_is_page_text(self):
        self.write("a.pdf", cli_e2e.text_pdf(["body"]))
        steps = [{"tool": "doc_open", "args": {"path": "a.pdf"}},
                 {"tool": "page_add_text", "args": {"doc": 1, "page": 1, "at": [72, 100], "text": "Added words"}},
                 {"tool": "content_list", "args": {"doc": 1}},
                 {"tool": "content_update", "args": {"doc": 1, "page": 1, "index": 1, "rotate": 90.0}},
                 {"tool": "doc_save", "args": {"doc": 1, "path": "out.pdf"}}]
        self.write("s.json", json.dumps(steps).encode())
        code, out, err = cli_e2e.run("run", "--root", self.dir, "--script", self.path("s.json"), cwd=self.dir)
        self.assertEqual(code, 1)
        self.assertEqual(err, cli_e2e.PREFIX + "step 4 (content_update): rotate, flip, crop and image apply to images\n")
        decoder = json.JSONDecoder()
        text, results = out.decode(), []
        while text.strip():
            value, end = decoder.raw_decode(text.lstrip())
            results.append(value)
            text = text.lstrip()[end:]
        self.assertEqual(results[2]["items"][0]["rect"][:3], [72, 100, 272])
        steps.pop(3)
        self.write("s.json", json.dumps(steps).encode())
        code, _, err = cli_e2e.run("run", "--root", self.dir, "--script", self.path("s.json"), cwd=self.dir)
        self.assertEqual(code, 0, err)
        self.assertIn("Added words", tool("pdftotext", self.path("out.pdf"), "-").stdout.decode())

    def make_openssl_ids(self):
        key, cert = self.path("key.pem"), self.path("cert.pem")
        made = tool("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "30", "-subj", "/CN=Open Signer/O=Tests")
        self.assertEqual(made.returncode, 0, made.stderr)
        for name, extra in (("default.p12", []), ("legacy.p12", ["-legacy"])):
            p = tool("openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", self.path(name),
                     "-passout", "pass:secret1", *extra)
            if p.returncode != 0 and extra:
                continue  # this openssl lacks the legacy provider
            self.assertEqual(p.returncode, 0, p.stderr)
        return cert

    def test_signing_with_openssl_ids(self):
        cert = self.make_openssl_ids()
        self.write("a.pdf", cli_e2e.text_pdf(["to sign"]))
        ids = [n for n in ("default.p12", "legacy.p12") if os.path.exists(self.path(n))]
        for n, name in enumerate(ids):
            shutil.copy(self.path("a.pdf"), self.path(f"in{n}.pdf"))
            s = Session(self.dir)
            s.add("doc_open", path=f"in{n}.pdf")
            s.add("sign_document", doc=1, id="keychain:x", out="never.pdf")
            s.add("sign_document", doc=1, id=name, password="wrong!", out="never.pdf")
            s.add("sign_document", doc=1, id=name, password="secret1", out="never.pdf", rect=[100, 100, 103.99, 200])
            s.add("sign_document", doc=1, id=name, password="secret1", out=f"signed{n}.pdf", rect=[72, 72, 272, 122])
            s.add("sign_list", doc=1)
            s.add("sign_trust", paths=["cert.pem"])
            s.add("sign_list", doc=1)
            s.add("doc_list")
            _, keychain, wrong, small, signed, before, trust, after, info = s.run()
            self.assertEqual(keychain, ("error", "keychain:x: Keychain identities are only available on macOS"))
            self.assertEqual(wrong, ("error", "the digital ID password is incorrect"))
            self.assertEqual(small, ("error", "the signature rectangle is too small"))
            self.assertFalse(os.path.exists(self.path("never.pdf")))
            signature = self.ok(signed)["signature"]
            self.assertEqual(signature["status"], "unknown")
            self.assertEqual(self.ok(before)["signatures"], [signature])
            self.assertEqual(self.ok(trust)["trusted"][0]["name"], "Open Signer")
            self.assertEqual(self.ok(after)["signatures"][0]["status"], "valid")
            info = self.ok(info)["documents"][0]
            self.assertEqual((info["dirty"], info["undo"], info["path"]), (False, None, self.path(f"signed{n}.pdf")))
            out = self.path(f"signed{n}.pdf")
            self.assertEqual(tool("qpdf", "--check", out).returncode, 0, name)
            self.assertIn("Signature is Valid.", tool("pdfsig", out).stdout.decode(), name)
            size = os.path.getsize(self.path(f"in{n}.pdf"))
            self.assertEqual(tool("cmp", "-n", str(size), self.path(f"in{n}.pdf"), out).returncode, 0, name)
        fingerprint = tool("openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256").stdout.decode()
        self.assertEqual(signature["certificate"]["sha256"].replace(" ", ":"), fingerprint.strip().split("=")[1])

    def test_signed_file_with_a_damaged_update_is_never_rewritten(self):
        self.write("a.pdf", cli_e2e.text_pdf(["to sign"]))
        s = Session(self.dir)
        s.add("sign_id_create", name="Alice", password="secret1", path="id.p12", key="p256")
        s.add("doc_open", path="a.pdf")
        s.add("sign_document", doc=1, id="id.p12", password="secret1", out="signed.pdf")
        self.ok(s.run()[2])
        with open(self.path("signed.pdf"), "rb") as f:
            signed = f.read()
        # An update after the signature whose cross-reference offset leads nowhere.
        self.write("damaged.pdf", signed + b"\n3 0 obj\n<< /Type /Page >>\nendobj\nstartxref\n999999\n%%EOF\n")
        with open(self.path("damaged.pdf"), "rb") as f:
            damaged = f.read()
        s = Session(self.dir)
        s.add("doc_open", path="damaged.pdf")
        s.add("doc_set_info", doc=1, key="Title", value="Changed")
        s.add("doc_save", doc=1)
        s.add("doc_save", doc=1, full=False)
        s.add("doc_save", doc=1, path="copy.pdf")
        # Asked for by name, the rewrite is written and names the signature it invalidates.
        s.add("doc_save", doc=1, path="full.pdf", full=True)
        _, edited, *saves, full = s.run()
        self.ok(edited)
        for answer in saves:
            self.assertEqual(answer[0], "error", answer)
            self.assertIn("signatures", answer[1])
        self.assertFalse(os.path.exists(self.path("copy.pdf")))
        self.assertEqual(full[0], "ok", full)
        self.assertEqual(full[1]["warnings"], ['the full rewrite invalidates the signature in field "Signature1"'])
        with open(self.path("damaged.pdf"), "rb") as f:
            self.assertEqual(f.read(), damaged)
        self.assertEqual(tool("cmp", "-n", str(len(signed)), self.path("signed.pdf"), self.path("damaged.pdf")).returncode, 0)
        self.assertIn("Signature is Valid.", tool("pdfsig", self.path("signed.pdf")).stdout.decode())

    def test_new_digital_ids_are_private(self):
        s = Session(self.dir)
        s.add("sign_id_create", name="Alice", password="secret1", path="alice.p12")
        old = os.umask(0o022)
        try:
            self.ok(s.run()[0])
        finally:
            os.umask(old)
        self.assertEqual(os.stat(self.path("alice.p12")).st_mode & 0o777, 0o600)

    def test_new_id_and_trust(self):
        s = Session(self.dir)
        s.add("sign_id_create", name="Alice", password="12345", path="x.p12")
        s.add("sign_id_create", name="Alice", password="secret1", path="alice.p12", years=100)
        s.add("sign_trust", paths=["alice.p12"], password="secret1")
        s.add("sign_trust", clear=True, paths=["alice.p12", "missing.pem"], password="secret1")
        s.add("sign_trust")
        short, made, trusted, failed, kept = s.run()
        self.assertEqual(short, ("error", "the password must have at least 6 characters"))
        certificate = self.ok(made)["certificate"]
        self.assertEqual(failed[0], "error")
        self.assertEqual(self.ok(kept)["trusted"], self.ok(trusted)["trusted"])
        pem = tool("openssl", "pkcs12", "-in", self.path("alice.p12"), "-nokeys", "-passin", "pass:secret1")
        self.assertEqual(pem.returncode, 0, pem.stderr)
        end = tool("openssl", "x509", "-noout", "-enddate", "-startdate", input=pem.stdout).stdout.decode()
        dates = dict(line.split("=", 1) for line in end.splitlines())
        self.assertEqual(int(dates["notAfter"].split()[3]) - int(dates["notBefore"].split()[3]), 50)
        fingerprint = tool("openssl", "x509", "-noout", "-fingerprint", "-sha256", input=pem.stdout).stdout.decode()
        self.assertEqual(certificate["sha256"].replace(" ", ":"), fingerprint.strip().split("=")[1])

    def test_printing_through_a_fake_spooler(self):
        self.write("a.pdf", cli_e2e.text_pdf([str(n) for n in range(1, 9)]))
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        for name, body in (("lpstat", "echo 'printer hp is idle.'\necho 'system default destination: hp'\n"),
                           ("lp", f"printf '%s\\n' \"$@\" > '{self.path('lp.args')}'\necho 'request id is hp-1'\n")):
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        empty = self.path("empty")
        os.mkdir(empty)
        s = Session(self.dir, env={**os.environ, "PATH": empty})
        s.add("printers")
        self.assertEqual(self.ok(s.run()[0]), {"count": 0, "printers": []})
        s = Session(self.dir, env={**os.environ, "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")})
        s.add("printers")
        s.add("doc_open", path="a.pdf")
        s.add("doc_print", doc=1, pages="2-6", subset="odd", path="odd.pdf")
        s.add("doc_print", doc=1, layout="multiple", per_sheet=4, path="four.pdf")
        s.add("doc_print", doc=1, printer="default", copies=5000)
        printers, _, odd, four, job = s.run()
        self.assertEqual(self.ok(printers)["printers"], [{"default": True, "name": "hp"}])
        self.assertEqual(self.ok(odd)["sheets"], 3)
        self.assertEqual(cli_e2e.pdfinfo_view(self.path("odd.pdf"))[0], 3)
        self.assertEqual(cli_e2e.pdfinfo_view(self.path("four.pdf"))[0], 2)
        self.assertEqual(tool("qpdf", "--check", self.path("four.pdf")).returncode, 0)
        self.assertEqual(self.ok(job)["job"], "request id is hp-1")
        with open(self.path("lp.args")) as f:
            args = f.read().split("\n")
        self.assertEqual(args[:10], ["-n", "999", "-t", "a.pdf", "-o", "collate=true", "-o", "sides=one-sided",
                                     "-o", "fit-to-page=false"])
        self.assertEqual(args[10], "--")


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    cli_e2e.CLI = CLI
    unittest.main(argv=[sys.argv[0]], verbosity=2)
