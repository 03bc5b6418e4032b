#!/usr/bin/env python3
"""The form tools driven through quirewell-cli (run --script and mcp), the results checked with
qpdf, pdfinfo and xmllint.

usage: forms_e2e.py CLI CORPUS_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = None
CORPUS = None


def build_pdf(pages):
    """pages: (media box, rotation) per page; no content."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>"]
    kids = " ".join(f"{3 + i} 0 R" for i in range(len(pages)))
    objs.append(f"<< /Type /Pages /Kids [{kids}] /Count {len(pages)} >>")
    for box, rotate in pages:
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [{box}] /Rotate {rotate} >>")
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objs):
        offsets.append(len(out))
        out += f"{i + 1} 0 obj\n{body}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += f"trailer\n<< /Size {len(objs) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


FIELDS = [
    {"type": "text", "name": "Name", "page": 1, "rect": [72.2, 100, 272, 120]},
    {"type": "checkbox", "name": "Agree", "page": 1, "rect": [72, 140, 86, 154]},
    {"type": "radio", "name": "Size", "export": "S", "page": 1, "rect": [72, 170, 86, 184]},
    {"type": "radio", "group": "Size", "export": "L", "page": 1, "rect": [100, 170, 114, 184]},
    {"type": "combo", "name": "Colour", "options": ["Red", "Blue"], "page": 1, "rect": [72, 200, 200, 220]},
    {"type": "list", "name": "Pets", "options": ["Cat", "Dog"], "multi_select": True, "page": 1,
     "rect": [72, 240, 200, 300]},
    {"type": "button", "name": "Go", "caption": "Go", "page": 1, "rect": [300, 100, 360, 120]},
    {"type": "signature", "name": "Sig", "page": 1, "rect": [300, 140, 450, 180]},
    {"type": "text", "name": "Turned", "page": 2, "rect": [20, 30, 120, 50]},
]


def run_script(folder, steps):
    script = os.path.join(folder, "steps.json")
    with open(script, "w") as f:
        json.dump(steps, f)
    p = subprocess.run([CLI, "run", "--root", folder, "--script", script], capture_output=True, timeout=120,
                       cwd=folder)
    decoder = json.JSONDecoder()
    text, answers = p.stdout.decode(), []
    pos = 0
    while pos < len(text.rstrip()):
        value, end = decoder.raw_decode(text, pos)
        answers.append(value)
        pos = end
        while pos < len(text) and text[pos].isspace():
            pos += 1
    return p.returncode, answers, p.stderr.decode("utf-8", "replace")


def mcp(folder, calls):
    lines = [{"jsonrpc": "2.0", "id": i + 1, "method": "tools/call", "params": {"name": n, "arguments": a}}
             for i, (n, a) in enumerate(calls)]
    text = "".join(json.dumps(l) + "\n" for l in lines).encode()
    p = subprocess.run([CLI, "mcp", "--root", folder], input=text, capture_output=True, timeout=300)
    return p.returncode, [json.loads(l) for l in p.stdout.splitlines()], p.stderr.decode("utf-8", "replace")


class Forms(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="qw-forms-e2e-"))
        with open(os.path.join(self.dir, "blank.pdf"), "wb") as f:
            f.write(build_pdf([("0 0 612 792", 0), ("0 0 200 300", 90)]))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_script_builds_fills_and_exports_a_form(self):
        steps = [{"tool": "doc_open", "args": {"path": "blank.pdf"}}]
        steps += [{"tool": "form_add_field", "args": dict(f, doc=1)} for f in FIELDS]
        steps += [
            {"tool": "form_fill", "args": {"doc": 1, "values": {"Name": "Ada", "Agree": True, "Size": "L",
                                                                 "Colour": "Blue", "Pets": ["Dog"]}}},
            {"tool": "form_set_script", "args": {"doc": 1, "field": "Name", "event": "format",
                                                 "script": "event.value = event.value.toUpperCase();"}},
            {"tool": "form_tab_order", "args": {"doc": 1, "order": "rows"}},
            {"tool": "doc_export_data", "args": {"doc": 1, "path": "data.xfdf"}},
            {"tool": "doc_export_data", "args": {"doc": 1, "path": "data.xml", "what": "fields"}},
            {"tool": "doc_save", "args": {"doc": 1, "path": "filled.pdf"}},
            {"tool": "form_reset", "args": {"doc": 1}},
            {"tool": "doc_import_data", "args": {"doc": 1, "path": "data.xfdf"}},
            {"tool": "form_fields", "args": {"doc": 1}},
        ]
        code, answers, err = run_script(self.dir, steps)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(answers), len(steps))
        fill = answers[1 + len(FIELDS)]
        self.assertEqual((fill["filled"], fill["undo"]), (5, "Fill in form"))
        imported = answers[-2]
        self.assertEqual(imported["undo"], "Import data.xfdf")
        self.assertEqual(imported["filled_fields"], 5)
        report = {f["name"]: f for f in answers[-1]["fields"]}
        self.assertEqual(report["Name"]["rect"][0], 72.19999694824219)
        self.assertEqual(report["Turned"]["rect"], [20, 30, 120, 50])
        self.assertEqual(report["Pets"]["value"], ["Dog"])
        self.assertEqual(report["Agree"]["value"], True)

        for name in ("data.xfdf", "data.xml"):
            p = subprocess.run(["xmllint", "--noout", os.path.join(self.dir, name)], capture_output=True)
            self.assertEqual(p.returncode, 0, (name, p.stderr))
        filled = os.path.join(self.dir, "filled.pdf")
        p = subprocess.run(["qpdf", "--json=2", "--json-key=acroform", filled], capture_output=True)
        self.assertIn(p.returncode, (0, 3), p.stderr)
        listed = {f["fullname"] for f in json.loads(p.stdout)["acroform"]["fields"]}
        self.assertEqual({"Name", "Agree", "Size", "Colour", "Pets", "Go", "Sig", "Turned"}, listed)
        p = subprocess.run(["qpdf", "--check", filled], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stdout)
        p = subprocess.run(["pdfinfo", "-js", filled], capture_output=True)
        self.assertIn(b"toUpperCase", p.stdout)

    def test_mcp_errors_leave_the_server_serving(self):
        calls = [("doc_open", {"path": "blank.pdf"}),
                 ("form_add_field", {"doc": 1, "page": 1, "type": "Text", "rect": [1, 2, 3, 4]}),
                 ("form_set_actions", {"doc": 1, "field": "X", "actions": [{"trigger": "MOUSE_UP"}]}),
                 ("doc_export_data", {"doc": 1, "path": "x.csv"}),
                 ("form_fields", {"doc": 1})]
        code, answers, err = mcp(self.dir, calls)
        self.assertEqual(code, 0, err)
        texts = [a["result"]["content"][0]["text"] for a in answers]
        self.assertEqual(texts[1:4], ['unknown field type "Text"', 'unknown trigger "MOUSE_UP"',
                                      "comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data "
                                      "(use what: fields)"])
        self.assertEqual(answers[4]["result"]["structuredContent"], {"count": 0, "fields": []})

    def test_corpus_forms_and_damaged_files_answer(self):
        files = []
        for sub in ("forms", "damaged"):
            folder = os.path.join(CORPUS, sub)
            if os.path.isdir(folder):
                files += [os.path.join(sub, f) for f in sorted(os.listdir(folder)) if f.endswith(".pdf")]
        if not files:
            self.skipTest("no corpus")
        for path in files:
            calls = [("doc_open", {"path": path}), ("form_fields", {"doc": 1}),
                     ("form_actions", {"doc": 1, "field": "x"}), ("doc_list", {})]
            code, answers, err = mcp(CORPUS, calls)
            self.assertEqual((code, len(answers)), (0, len(calls)), (path, err))
            opened, fields, actions, listed = answers
            self.assertFalse(listed["result"]["isError"], path)
            if opened["result"]["isError"]:
                continue
            self.assertFalse(fields["result"]["isError"], (path, fields))
            report = fields["result"]["structuredContent"]
            self.assertEqual(report["count"], len(report["fields"]), path)
            self.assertEqual(actions["result"]["structuredContent"], {"actions": [], "field": "x"}, path)

if __name__ == "__main__":
    CLI, CORPUS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]], verbosity=2)
