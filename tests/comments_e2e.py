#!/usr/bin/env python3
"""Comment, Fill & Sign, summary and link tools through `quirewell-cli run --script`, with the
saved files checked by qpdf, pdftotext and pdfinfo.

usage: comments_e2e.py CLI
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_e2e import json_values, text_pdf  # noqa: E402

CLI = None


def tool(name):
    return shutil.which(name) is not None


class Script(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qw-comments-e2e-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def put(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def run_script(self, steps):
        """Each step's JSON output, the exit status and standard error."""
        path = os.path.join(self.dir, "script.json")
        with open(path, "w") as f:
            json.dump(steps, f)
        p = subprocess.run([CLI, "run", "--root", self.dir, "--script", path], capture_output=True,
                           cwd=self.dir, timeout=300)
        return json_values(p.stdout.decode()), p.returncode, p.stderr.decode("utf-8", "replace")

    def test_comments_are_written_and_summarised(self):
        self.put("minutes.final.pdf", text_pdf(["Budget cat notes\ncat and cat", "Second page"]))
        steps = [
            {"tool": "doc_open", "args": {"path": "minutes.final.pdf"}},
            {"tool": "comment_add", "args": {"doc": 1, "page": 1, "type": "highlight", "find": "cat", "all": True,
                                             "contents": "three cats", "author": "Ann"}},
            {"tool": "comment_add", "args": {"doc": 1, "page": 1, "type": "stamp", "stamp": "For-Comment",
                                             "at": [300, 400]}},
            {"tool": "comment_add", "args": {"doc": 1, "page": 2, "type": "note", "at": [50, 50],
                                             "contents": "look here"}},
            {"tool": "comment_reply", "args": {"doc": 1, "page": 1, "index": 1, "text": "agreed"}},
            {"tool": "comment_set_status", "args": {"doc": 1, "page": 1, "index": 1, "status": "accepted"}},
            {"tool": "fill_sign_add", "args": {"doc": 1, "page": 2, "type": "check", "at": [100, 100]}},
            {"tool": "comment_list", "args": {"doc": 1}},
            {"tool": "comments_summarize", "args": {"doc": 1, "out": "summary.pdf"}},
            {"tool": "doc_save", "args": {"doc": 1, "path": "out.pdf"}},
        ]
        outputs, code, err = self.run_script(steps)
        self.assertEqual(code, 0, err)
        self.assertEqual(outputs[1]["comment"]["lines"], 3)
        self.assertEqual(outputs[1]["undo"], "Add highlight")
        listed = outputs[7]
        self.assertEqual(listed["count"], 4)
        first = listed["comments"][0]
        self.assertEqual(first["status"], "Accepted")
        self.assertEqual([r["contents"] for r in first["replies"]], ["agreed"])

        out = os.path.join(self.dir, "out.pdf")
        if tool("qpdf"):
            check = subprocess.run(["qpdf", "--check", out], capture_output=True)
            self.assertEqual(check.returncode, 0, check.stdout.decode() + check.stderr.decode())
            q = json.loads(subprocess.run(["qpdf", "--json", out], capture_output=True).stdout)
            dicts = [v.get("value", v) for v in q["qpdf"][1].values()]
            dicts = [d for d in dicts if isinstance(d, dict)]
            highlights = [d for d in dicts if d.get("/Subtype") == "/Highlight"]
            self.assertEqual(len(highlights), 1)
            self.assertEqual(len(highlights[0]["/QuadPoints"]), 24)
            stamps = [d for d in dicts if d.get("/Subtype") == "/Stamp" and d.get("/Name") == "/ForComment"]
            self.assertEqual(len(stamps), 1)
        if tool("pdftotext"):
            text = subprocess.run(["pdftotext", os.path.join(self.dir, "summary.pdf"), "-"],
                                  capture_output=True).stdout.decode()
            self.assertTrue(text.startswith("Summary of Comments on minutes.final.pdf"), text[:200])
            self.assertIn("three cats", text)
            self.assertIn("agreed", text)

    def test_links_are_written(self):
        self.put("five.pdf", text_pdf(["see https://one.example/x and www.two.example", "b", "c", "d", "e"]))
        steps = [
            {"tool": "doc_open", "args": {"path": "five.pdf"}},
            {"tool": "links_from_urls", "args": {"doc": 1}},
            {"tool": "link_add", "args": {"doc": 1, "page": 2, "rect": [72, 72, 200, 100], "to_page": 5,
                                          "visible": True, "width": 0.2}},
            {"tool": "link_list", "args": {"doc": 1}},
            {"tool": "doc_save", "args": {"doc": 1, "path": "linked.pdf"}},
        ]
        outputs, code, err = self.run_script(steps)
        self.assertEqual(code, 0, err)
        self.assertEqual(outputs[1]["created"], ["https://one.example/x", "http://www.two.example"])
        self.assertEqual(outputs[3]["count"], 3)
        linked = os.path.join(self.dir, "linked.pdf")
        if tool("pdfinfo"):
            urls = subprocess.run(["pdfinfo", "-url", linked], capture_output=True).stdout.decode()
            found = [line.split()[-1] for line in urls.splitlines()[1:] if line.strip()]
            self.assertEqual(sorted(found), sorted(["https://one.example/x", "http://www.two.example"]), urls)
        if tool("qpdf"):
            q = json.loads(subprocess.run(["qpdf", "--json", linked], capture_output=True).stdout)
            dicts = [v.get("value", v) for v in q["qpdf"][1].values()]
            links = [d for d in dicts if isinstance(d, dict) and d.get("/Subtype") == "/Link"]
            self.assertEqual(len(links), 3)
            widths = sorted(d.get("/BS", {}).get("/W", 0) for d in links)
            self.assertEqual(widths, [0, 0, 1])

        # Run again on the saved file: nothing left to link, and the script stops there.
        outputs, code, err = self.run_script([
            {"tool": "doc_open", "args": {"path": "linked.pdf"}},
            {"tool": "links_from_urls", "args": {"doc": 1}},
        ])
        self.assertEqual(code, 1)
        self.assertIn("no unlinked web addresses were found in the text", err)

    def test_refusals_are_reported(self):
        self.put("a.pdf", text_pdf(["x"]))
        cases = [
            ({"type": "Highlight"}, 'unknown comment type "Highlight"'),
            ({"type": "stamp", "stamp": "draft", "dynamic": True, "at": [1, 1]},
             'unknown stamp "draft" (see the tool description)'),
        ]
        for args, message in cases:
            args = dict(args, doc=1, page=1)
            _, code, err = self.run_script([{"tool": "doc_open", "args": {"path": "a.pdf"}},
                                            {"tool": "comment_add", "args": args}])
            self.assertEqual(code, 1)
            self.assertIn(message, err)


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]], verbosity=2)
