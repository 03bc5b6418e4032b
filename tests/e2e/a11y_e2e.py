#!/usr/bin/env python3
"""The accessibility, PDF/A, comparison and office export tools driven through quirewell-cli
(`mcp --root DIR` on piped lines and `run --script`), their files checked with pdfinfo, qpdf,
pdftotext, xmllint and unzip.

usage: a11y_e2e.py CLI [CORPUS_DIR]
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


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cli_e2e import text_pdf  # noqa: E402  (one page per text, its lines split at newlines)


def have(tool):
    return shutil.which(tool) is not None


def output(*command):
    return subprocess.run(command, capture_output=True, timeout=120)


class Mcp:
    """One `quirewell-cli mcp --root DIR` process fed a list of calls on piped lines."""

    def __init__(self, root):
        self.root = root

    def calls(self, calls):
        lines = [{"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                  "params": {"name": name, "arguments": args}} for i, (name, args) in enumerate(calls)]
        text = "".join(json.dumps(line) + "\n" for line in lines).encode()
        p = subprocess.run([CLI, "mcp", "--root", self.root], input=text, capture_output=True, timeout=600)
        assert p.returncode == 0, p.stderr
        answers = [json.loads(line) for line in p.stdout.splitlines()]
        assert len(answers) == len(calls), p.stdout
        # A tool this build lacks is a protocol error; it reads as a failed call here.
        return [a["result"] if "result" in a else {"isError": True, "content": [{"text": a["error"]["message"]}]}
                for a in answers]


def content(result):
    if result.get("isError"):
        return result["content"][0]["text"]
    return result["structuredContent"]


class Tools(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="qw-a11y-e2e-"))
        self.put("Annual.PDF", text_pdf(["Annual report\nRevenue grew", "Second page"]))
        self.put("one.pdf", text_pdf(["The quick brown fox\njumps over the dog", "closing words here"]))
        self.put("two.pdf", text_pdf(["The quick red fox\na brand new line\njumps over the dog"]))
        self.mcp = Mcp(self.dir)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def put(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_accessibility_over_mcp(self):
        results = self.mcp.calls([
            ("doc_open", {"path": "Annual.PDF"}),
            ("accessibility_check", {"doc": 1}),
            ("accessibility_check", {"doc": 1, "all": True}),
            ("accessibility_check", {"doc": 1, "rules": ["Title"]}),
            ("accessibility_report", {"doc": 1, "path": "report.html"}),
            ("accessibility_fix", {"doc": 1, "rule": "bookmarks"}),
            ("accessibility_fix", {"doc": 1, "rule": "primary-language", "value": "   "}),
            ("accessibility_fix", {"doc": 1, "rule": "title"}),
            ("doc_save", {"doc": 1, "path": "titled.pdf"}),
            ("accessibility_set_alt", {"doc": 1, "figure": -1}),
        ])
        check = content(results[1])
        self.assertEqual(len(check["results"]), 32)
        self.assertEqual(sum(check[k] for k in ("passed", "failed", "manual", "skipped")), 32)
        self.assertEqual(check["results"][7]["status"], "skipped")
        self.assertEqual(content(results[2])["results"][7]["status"], "manual")
        self.assertTrue(results[3]["isError"])
        self.assertEqual(content(results[3]), 'unknown rule "Title"')
        self.assertEqual(content(results[4])["path"], self.path("report.html"))
        if have("xmllint"):
            self.assertEqual(output("xmllint", "--html", "--noout", self.path("report.html")).returncode, 0)
        self.assertEqual(content(results[5]), '"Bookmarks" has no automatic fix')
        self.assertEqual(content(results[6]), "give the document language (for example en-US)")
        self.assertEqual(content(results[7]), {"rule": "title", "status": "passed"})
        self.assertFalse(results[8].get("isError"), results[8])
        if have("pdfinfo"):
            info = output("pdfinfo", self.path("titled.pdf")).stdout.decode()
            self.assertRegex(info, r"(?m)^Title:\s+Annual$")
        self.assertEqual(content(results[9]), "figure must be a figure number from accessibility_figures")

    def test_pdfa_through_a_script(self):
        steps = [
            {"tool": "doc_open", "args": {"path": "Annual.PDF"}},
            {"tool": "pdfa_verify", "args": {"doc": 1}},
            {"tool": "pdfa_verify", "args": {"doc": 1, "level": "PDF/A-3B"}},
            {"tool": "pdfa_convert", "args": {"doc": 1}},
            {"tool": "doc_info", "args": {"doc": 1}},
            {"tool": "doc_save", "args": {"doc": 1, "path": "archive.pdf"}},
        ]
        script = self.path("pdfa.json")
        with open(script, "w") as f:
            json.dump(steps, f)
        p = subprocess.run([CLI, "run", "--root", self.dir, "--script", script], capture_output=True, timeout=300)
        self.assertEqual(p.returncode, 0, p.stderr)
        decoder, text, printed = json.JSONDecoder(), p.stdout.decode(), []
        while text.strip():
            value, end = decoder.raw_decode(text.lstrip())
            printed.append(value)
            text = text.lstrip()[end:]
        self.assertEqual(printed[1]["level"], "PDF/A-2b")
        self.assertFalse(printed[1]["compliant"])
        self.assertEqual(printed[2]["level"], "PDF/A-3b")
        # Helvetica is drawn and not embedded: the file is not PDF/A, so nothing claims it is.
        self.assertIsNone(printed[3]["declared"]["pdfa"])
        self.assertFalse(printed[3]["compliant"])
        self.assertIn({"clause": "6.2.11.4", "fixable": False, "message": "The font Helvetica isn't embedded",
                       "page": None}, printed[3]["issues"])
        archive = self.path("archive.pdf")
        with open(archive, "rb") as f:
            data = f.read()
        self.assertNotRegex(data, rb'pdfaid:part')
        if have("qpdf"):
            checked = output("qpdf", "--check", archive)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
            plain = output("qpdf", "--qdf", "--object-streams=disable", archive, "-").stdout
            self.assertIn(b"/OutputIntents", plain)

        results = self.mcp.calls([
            ("doc_open", {"path": "Annual.PDF"}),
            ("pdfa_verify", {"doc": 1, "level": "4b"}),
            ("pdfa_verify", {"doc": 1, "level": 2}),
            ("pdfa_verify", {"doc": 1}),
            ("pdfa_convert", {"doc": 1}),
            ("edit_undo", {"doc": 1}),
            ("pdfa_verify", {"doc": 1}),
        ])
        self.assertEqual(content(results[1]), 'unknown PDF/A level "4b" (2b or 3b)')
        self.assertEqual(content(results[2]), "level must be a string")
        if results[5].get("isError") and "unknown tool" in content(results[5]):
            return  # the history tools are not in this build
        self.assertEqual(content(results[6]), content(results[3]))

    def test_comparison(self):
        results = self.mcp.calls([
            ("doc_open", {"path": "one.pdf"}),
            ("doc_open", {"path": "two.pdf"}),
            ("doc_compare", {"doc": 1, "other": 1}),
            ("doc_compare_mark", {"doc": 1, "other": 1}),
            ("doc_compare", {"doc": 2, "other": 1, "visual": True}),
            ("doc_compare", {"doc": 2, "other": 1, "limit": 0}),
            ("doc_compare", {"doc": 2, "other": 1, "limit": 2.5}),
            ("doc_compare", {"doc": 2, "other": -1}),
            ("doc_compare_report", {"doc": 2, "other": 1, "path": "compare.pdf"}),
            ("doc_compare_mark", {"doc": 2, "other": 1}),
            ("doc_info", {"doc": 1}),
        ])
        self.assertTrue(content(results[2])["identical"])
        self.assertEqual(content(results[3]), {"comments": 0})
        diff = content(results[4])
        self.assertEqual((diff["replaced"], diff["inserted"], diff["deleted"]), (1, 1, 1))
        self.assertGreater(len(diff["visual"]), 0)
        self.assertEqual(len(content(results[5])["changes"]), 1)
        self.assertEqual(content(results[6]), "limit must be an integer")
        self.assertEqual(content(results[7]), "no open document -1")
        self.assertEqual(content(results[8])["bytes"], os.path.getsize(self.path("compare.pdf")))
        if have("pdftotext"):
            text = output("pdftotext", self.path("compare.pdf"), "-").stdout.decode()
            self.assertTrue(text.startswith("Compare Report"), text)
        self.assertEqual(content(results[9]), {"comments": 3})

    def test_office_export(self):
        results = self.mcp.calls([
            ("doc_open", {"path": "Annual.PDF"}),
            ("doc_export_office", {"doc": 1, "path": "out/Report.DOCX"}),
            ("doc_export_office", {"doc": 1, "path": "page.htm"}),
            ("doc_export_office", {"doc": 1, "path": "notes.rtf"}),
            ("doc_export_office", {"doc": 1, "path": "copy.pdf"}),
            ("doc_export_office", {"doc": 1, "path": ".rtf"}),
            ("doc_export_office", {"doc": 7, "path": "none.docx"}),
        ])
        self.assertEqual(content(results[1])["format"], "docx")
        self.assertEqual(content(results[2])["format"], "html")
        self.assertEqual(content(results[3])["format"], "rtf")
        self.assertEqual(content(results[4]), 'unsupported extension "pdf" (docx, html or rtf)')
        self.assertEqual(content(results[5]), 'unsupported extension "" (docx, html or rtf)')
        self.assertEqual(content(results[6]), "no open document with id 7 (see doc_list)")
        self.assertFalse(os.path.exists(self.path("none.docx")))
        if have("unzip"):
            self.assertIn(b"word/document.xml", output("unzip", "-l", self.path("out/Report.DOCX")).stdout)
        if have("xmllint"):
            self.assertEqual(output("xmllint", "--html", "--noout", self.path("page.htm")).returncode, 0)
        with open(self.path("notes.rtf"), "rb") as f:
            self.assertTrue(f.read().startswith(b"{\\rtf1"))

    def test_corpus_files_get_answers(self):
        if not CORPUS or not os.path.isdir(os.path.join(CORPUS, "damaged")):
            self.skipTest("no corpus")
        for folder in ("damaged", "real"):
            root = os.path.join(CORPUS, folder)
            names = sorted(n for n in os.listdir(root) if n.endswith(".pdf"))
            mcp = Mcp(root)
            # A second run opens the same files in the same order and so gets the same ids.
            calls = [("doc_open", {"path": name}) for name in names]
            ids = [content(r)["doc"] for r in mcp.calls(calls) if not r.get("isError")]
            for doc in ids:
                calls += [("accessibility_check", {"doc": doc}), ("pdfa_verify", {"doc": doc}),
                          ("doc_compare", {"doc": doc, "other": ids[0]})]
            calls.append(("doc_list", {}))
            answers = mcp.calls(calls)
            self.assertFalse(answers[-1].get("isError"))


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    CORPUS = sys.argv[2] if len(sys.argv) > 2 else None
    unittest.main(argv=[sys.argv[0]], verbosity=2)
