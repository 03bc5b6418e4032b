#!/usr/bin/env python3
"""Text recognition, actions over files and document JavaScript through `quirewell-cli run`,
checked with pdftotext, pdfinfo, qpdf and mutool.

usage: batch_tools_e2e.py CLI
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_e2e import build_pdf, stream, text_pdf  # noqa: E402

CLI = None
PREFIX = "quirewell-cli: "
TESSDATA = "/usr/share/tesseract-ocr/5/tessdata"
JS_OFF = "JavaScript is turned off (Preferences \u25b8 JavaScript)"


def have(tool):
    return shutil.which(tool) is not None


def real_models():
    return all(os.path.isfile(os.path.join(TESSDATA, f)) for f in ("eng.traineddata", "osd.traineddata"))


def image_pdf(width, height, gray, dpi):
    """One page holding a gray picture drawn at `dpi`."""
    w, h = width * 72 / dpi, height * 72 / dpi
    return build_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w:.3f} {h:.3f}] "
        "/Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>",
        stream(f"/Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceGray "
               "/BitsPerComponent 8 /Filter /FlateDecode", zlib.compress(gray)),
        stream("", f"q {w:.3f} 0 0 {h:.3f} 0 0 cm /Im1 Do Q"),
    ])


def read_pgm(data):
    """Width, height and pixels of a binary PGM as mutool writes it."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P5", fields
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height]


def scan_pdf(text, scratch):
    """A one-page 150-dpi scan of `text`, rendered by mutool from a text page made in `scratch`."""
    with tempfile.TemporaryDirectory(dir=scratch) as work:
        source, pgm = os.path.join(work, "src.pdf"), os.path.join(work, "page.pgm")
        with open(source, "wb") as f:
            f.write(build_pdf([
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 120] "
                "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                stream("", f"BT /F1 40 Tf 20 45 Td ({text}) Tj ET"),
            ]))
        subprocess.run(["mutool", "draw", "-q", "-r", "150", "-c", "gray", "-o", pgm, source], check=True,
                       capture_output=True)
        with open(pgm, "rb") as f:
            width, height, pixels = read_pgm(f.read())
    return image_pdf(width, height, pixels, 150)


class Batch(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="qw-batch-e2e-"))
        self.env = dict(os.environ)
        self.env.pop("QUIREWELL_MODELS", None)
        self.put("text.pdf", text_pdf(["Already text"]))
        self.put("two.pdf", text_pdf(["A", "B"], info="<< /Title (Old) >>"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def put(self, name, data):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def path(self, name):
        return os.path.join(self.dir, name)

    def script(self, steps):
        """Runs the steps; exit status, the printed results and standard error."""
        with open(self.path("s.json"), "w") as f:
            json.dump(steps, f)
        p = subprocess.run([CLI, "run", "--root", self.dir, "--script", self.path("s.json")],
                           capture_output=True, timeout=300, env=self.env)
        decoder, text, results = json.JSONDecoder(), p.stdout.decode(), []
        while text.strip():
            value, end = decoder.raw_decode(text.strip())
            results.append(value)
            text = text.strip()[end:]
        return p.returncode, results, p.stderr.decode("utf-8", "replace")

    def ok(self, steps):
        code, results, err = self.script(steps)
        self.assertEqual(code, 0, err)
        return results

    def scan(self, name, text):
        """A 150-dpi scan of `text`, rendered by mutool from a text page."""
        return self.put(name, scan_pdf(text, self.dir))

    def test_recognition_with_the_real_model(self):
        if not (real_models() and have("mutool") and have("pdftotext")):
            self.skipTest("needs the English model, mutool and pdftotext")
        self.env["QUIREWELL_MODELS"] = TESSDATA
        self.scan("scan.pdf", "Hello World")
        status, _, recognized, info, _ = self.ok([
            {"tool": "ocr_status", "args": {}},
            {"tool": "doc_open", "args": {"path": "scan.pdf"}},
            {"tool": "ocr_recognize", "args": {"doc": 1}},
            {"tool": "doc_list", "args": {}},
            {"tool": "doc_save", "args": {"doc": 1, "path": "searchable.pdf"}},
        ])
        self.assertEqual(status["available"], True)
        self.assertEqual(status["search_dirs"][0], TESSDATA)
        self.assertEqual(recognized["words"], 2, recognized)
        self.assertEqual(recognized["pages"][0]["text"], "Hello World")
        self.assertEqual(info["documents"][0]["undo"], "Recognize text", info)
        text = subprocess.run(["pdftotext", self.path("searchable.pdf"), "-"], capture_output=True).stdout.decode()
        self.assertIn("Hello", text)
        self.assertIn("World", text)
        if have("qpdf"):
            self.assertEqual(subprocess.run(["qpdf", "--check", self.path("searchable.pdf")],
                                            capture_output=True).returncode, 0)

        # Over files: the text-only file comes out as it went in.
        [files] = self.ok([{"tool": "ocr_recognize_files",
                            "args": {"paths": ["text.pdf", "scan.pdf", "gone.pdf"], "folder": "out"}}])
        records = files["files"]
        self.assertEqual(records[0]["skipped_pages"], [1])
        self.assertEqual(records[0]["words"], 0)
        self.assertEqual(subprocess.run(["cmp", self.path("text.pdf"), self.path("out/text.pdf")]).returncode, 0)
        self.assertEqual(records[1]["words"], 2)
        self.assertEqual(sorted(records[2]), ["error", "path"])
        text = subprocess.run(["pdftotext", self.path("out/scan.pdf"), "-"], capture_output=True).stdout.decode()
        self.assertIn("World", text)

    def test_recognition_arguments(self):
        self.env["QUIREWELL_MODELS"] = self.path("elsewhere")
        [status] = self.ok([{"tool": "ocr_status", "args": {}}])
        self.assertEqual(status["search_dirs"][0], self.path("elsewhere"))
        self.assertEqual(status["languages"], [{"code": "en", "name": "English"}])
        for args, message in ((({"language": "EN"}), 'unsupported language "EN"'),
                              (({"dpi": "300"}), "dpi must be a number")):
            code, _, err = self.script([{"tool": "doc_open", "args": {"path": "two.pdf"}},
                                        {"tool": "ocr_recognize", "args": {"doc": 1, **args}}])
            self.assertEqual((code, err), (1, PREFIX + "step 2 (ocr_recognize): " + message + "\n"))
        # A page with text is left alone.
        [_, skipped] = self.ok([{"tool": "doc_open", "args": {"path": "text.pdf"}},
                                {"tool": "ocr_recognize", "args": {"doc": 1}}])
        self.assertEqual(skipped, {"pages": [{"page": 1, "skipped": "the page already contains text"}], "words": 0})

    def test_actions(self):
        listed, sanitized, custom = self.ok([
            {"tool": "action_list", "args": {}},
            {"tool": "action_run", "args": {"action": "sanitize documents", "paths": ["two.pdf"], "folder": "san"}},
            {"tool": "action_run", "args": {"steps": [{"step": "set_title", "arg": "T"}],
                                            "paths": ["two.pdf", "text.pdf", "missing.pdf"], "folder": "out"}},
        ])
        self.assertEqual((len(listed["actions"]), len(listed["steps"])), (5, 12))
        self.assertEqual(sanitized["action"], "Sanitize Documents")
        self.assertEqual(custom["action"], "Custom")
        self.assertEqual(custom["files"][0]["log"], ["Set document title"])
        self.assertEqual(custom["files"][2]["path"], "missing.pdf")
        if have("pdfinfo"):
            info = subprocess.run(["pdfinfo", self.path("out/two.pdf")], capture_output=True).stdout.decode()
            self.assertRegex(info, r"(?m)^Title:\s+T$")
        if have("qpdf"):
            for name in ("out/two.pdf", "out/text.pdf", "san/two.pdf"):
                self.assertEqual(subprocess.run(["qpdf", "--check", self.path(name)], capture_output=True).returncode,
                                 0, name)
        code, _, err = self.script([{"tool": "action_run", "args": {"steps": [{"step": "Set_Title"}],
                                                                     "paths": ["two.pdf"], "folder": "never"}}])
        self.assertEqual(err, PREFIX + "step 1 (action_run): unknown step Set_Title\n")
        self.assertFalse(os.path.exists(self.path("never")))

    def test_same_names_get_numbers(self):
        self.put("a/x.pdf", text_pdf(["one"]))
        self.put("b/x.pdf", text_pdf(["two", "pages"]))
        [out] = self.ok([{"tool": "action_run", "args": {"steps": [], "paths": ["a/x.pdf", "b/x.pdf"],
                                                          "folder": "out"}}])
        self.assertEqual([r["output"] for r in out["files"]], [self.path("out/x.pdf"), self.path("out/x (2).pdf")])
        if have("pdfinfo"):
            for name, pages in (("out/x.pdf", 1), ("out/x (2).pdf", 2)):
                info = subprocess.run(["pdfinfo", self.path(name)], capture_output=True).stdout.decode()
                self.assertRegex(info, rf"(?m)^Pages:\s+{pages}$")

    def test_sanitize_refused_by_permissions_writes_nothing(self):
        if not have("qpdf"):
            self.skipTest("needs qpdf")
        subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--modify=none", "--",
                        self.path("two.pdf"), self.path("locked.pdf")], check=True)
        [out] = self.ok([{"tool": "action_run", "args": {"action": "Sanitize Documents",
                                                          "paths": ["locked.pdf", "two.pdf"], "folder": "out"}}])
        self.assertTrue(out["files"][0]["error"].startswith("Sanitize document: "), out)
        self.assertFalse(os.path.exists(self.path("out/locked.pdf")))
        self.assertEqual(out["files"][1]["log"], ["Sanitize document"])

    def test_javascript(self):
        results = self.ok([
            {"tool": "js_enabled", "args": {}},
            {"tool": "doc_open", "args": {"path": "two.pdf"}},
            {"tool": "js_run", "args": {"doc": 1, "script": "this.print();"}},
            {"tool": "js_run", "args": {"doc": 1, "script": "throw new Error('no');"}},
            {"tool": "js_set_document_script", "args": {"doc": 1, "name": "init", "script": "var greeting = 'hi';"}},
            {"tool": "doc_save", "args": {"doc": 1, "path": "scripted.pdf"}},
            {"tool": "js_enabled", "args": {"enabled": False}},
            {"tool": "action_run", "args": {"steps": [{"step": "run_javascript", "arg": "1"}],
                                            "paths": ["two.pdf", "text.pdf"], "folder": "out"}},
        ])
        self.assertEqual(results[0], {"enabled": True})
        self.assertEqual(results[2]["requests"], [{"print": True}])
        self.assertIsInstance(results[3]["error"], str)
        self.assertEqual(results[4]["scripts"], [{"name": "init", "script": "var greeting = 'hi';"}])
        self.assertEqual([f["error"] for f in results[7]["files"]], ["Run a JavaScript: " + JS_OFF] * 2)
        self.assertFalse(os.path.exists(self.path("out")) and os.listdir(self.path("out")))
        if have("pdfinfo"):
            listing = subprocess.run(["pdfinfo", "-js", self.path("scripted.pdf")], capture_output=True).stdout.decode()
            self.assertIn("var greeting = 'hi';", listing)
        code, _, err = self.script([{"tool": "js_enabled", "args": {"enabled": False}},
                                    {"tool": "doc_open", "args": {"path": "two.pdf"}},
                                    {"tool": "js_run", "args": {"doc": 1, "script": "1"}}])
        self.assertEqual(err, PREFIX + "step 3 (js_run): " + JS_OFF + "\n")


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]], verbosity=2)
