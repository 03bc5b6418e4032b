#!/usr/bin/env python3
"""quirewell-cli driven as a user would, checked against pdfinfo, pdftotext and mutool.

usage: cli_e2e.py CLI SOURCE_DIR [Cli|Hostile|Corpus|Tools|Files]
       cli_e2e.py --write-hostile FOLDER
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

CLI = None
SOURCE = None
PREFIX = "quirewell-cli: "


def run(*args, timeout=120, cwd=None):
    p = subprocess.run([CLI, *args], capture_output=True, timeout=timeout, cwd=cwd)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def json_values(text):
    """The JSON values printed one after another, as `run --script` prints each step's output."""
    outputs, decoder, at = [], json.JSONDecoder(), 0
    while at < len(text):
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            break
        value, at = decoder.raw_decode(text, at)
        outputs.append(value)
    return outputs


def build_pdf(objects, trailer_extra="", header="%PDF-1.7"):
    """objects[k] is the body (bytes or str) of object k + 1; object 1 is the catalog."""
    out = bytearray((header + "\n%\xe2\xe3\xcf\xd3\n").encode("latin-1"))
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        if isinstance(body, str):
            body = body.encode("latin-1")
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer_extra.encode("latin-1"), xref)
    return bytes(out)


def stream(dict_entries, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return b"<< " + dict_entries.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def text_pdf(pages, info=None, catalog_extra=""):
    """One page per text, Helvetica; info is the body of an /Info dictionary."""
    objs = [f"<< /Type /Catalog /Pages 2 0 R {catalog_extra} >>"]
    kids = " ".join(f"{4 + 2 * i} 0 R" for i in range(len(pages)))
    objs.append(f"<< /Type /Pages /Kids [{kids}] /Count {len(pages)} >>")
    objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for i, t in enumerate(pages):
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                    f"/Resources << /Font << /F1 3 0 R >> >> /Contents {5 + 2 * i} 0 R >>")
        lines = "".join(f"BT /F1 14 Tf 72 {700 - 20 * k} Td ({w}) Tj ET\n" for k, w in enumerate(t.split("\n")))
        objs.append(stream("", lines))
    trailer = ""
    if info is not None:
        objs.append(info)
        trailer = f"/Info {len(objs)} 0 R"
    return build_pdf(objs, trailer)


def heavy_pages_pdf(count, pad):
    """count pages, each with an array of pad numbers beside its dictionary in an object stream
    of its own: small to store, megabytes for a reader that parses the whole stream."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    # 1 catalog, 2 pages, 3 font; page i: 4 + 4i dictionary and 5 + 4i array (in stream
    # 7 + 4i), 6 + 4i contents
    entries = {}  # number: (type, field 2, field 3) of the cross-reference stream
    def plain(num, body):
        entries[num] = (1, len(out), 0)
        out.extend(b"%d 0 obj\n" % num + body + b"\nendobj\n")
    plain(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    kids = " ".join(f"{4 + 4 * i} 0 R" for i in range(count))
    plain(2, f"<< /Type /Pages /Kids [{kids}] /Count {count} >>".encode())
    plain(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    numbers = ("[" + " ".join(str(k % 1000) for k in range(pad)) + "]").encode()
    for i in range(count):
        page = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                f"/Contents {6 + 4 * i} 0 R /Pad {5 + 4 * i} 0 R >> ").encode()
        head = b"%d 0 %d %d " % (4 + 4 * i, 5 + 4 * i, len(page))
        packed = zlib.compress(head + page + numbers)
        plain(6 + 4 * i, stream("", f"BT /F1 14 Tf 72 700 Td (Heavy page {i + 1}) Tj ET"))
        plain(7 + 4 * i, b"<< /Type /ObjStm /N 2 /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
              % (len(head), len(packed)) + packed + b"\nendstream")
        entries[4 + 4 * i] = (2, 7 + 4 * i, 0)
        entries[5 + 4 * i] = (2, 7 + 4 * i, 1)
    xref_num = 4 + 4 * count
    entries[xref_num] = (1, len(out), 0)
    rows = b"".join(bytes([t]) + f2.to_bytes(4, "big") + f3.to_bytes(2, "big")
                    for t, f2, f3 in (entries.get(n, (0, 0, 0)) for n in range(xref_num + 1)))
    out.extend(b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 1 0 R /Length %d >>\nstream\n"
               % (xref_num, xref_num + 1, len(rows)) + rows + b"\nendstream\nendobj\n")
    out.extend(b"startxref\n%d\n%%%%EOF\n" % entries[xref_num][1])
    return bytes(out)


def read_pam(data):
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = {}
    for line in data[:end].decode().split("\n")[1:-2]:
        k, v = line.split(" ", 1)
        fields[k] = v
    return fields, data[end:], data[:end]


class Cli(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="qw-cli-")
        cls.fixtures = {}
        def put(name, data):
            path = os.path.join(cls.tmp, name)
            with open(path, "wb") as f:
                f.write(data)
            cls.fixtures[name] = path
            return path
        put("three.pdf", text_pdf(["First page text", "Second page", "Third and last"],
                                  "<< /Title (Three pages) /Author (Someone) >>"))
        put("utf16.pdf", text_pdf(["Hello"], "<< /Title <FEFF004300610066006900E9> >>"))
        put("notitle.pdf", text_pdf(["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"],
                                    catalog_extra="/PageLabels << /Nums [0 << /S /r >> 4 << /S /D >>] >>"))
        put("nopages.pdf", build_pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"]))
        sample = os.path.join(SOURCE, "samples", "sample.pdf")
        if os.path.exists(sample):
            cls.fixtures["sample.pdf"] = sample
        enc = os.path.join(cls.tmp, "encrypted.pdf")
        if shutil.which("qpdf"):
            subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", cls.fixtures["three.pdf"], enc],
                           check=True)
            cls.fixtures["encrypted.pdf"] = enc

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_usage_and_version(self):
        for args in ([], ["help"], ["Info"], ["-x"]):
            rc, out, err = run(*args)
            self.assertEqual(rc, 1, args)
            self.assertEqual(out, b"")
            lines = err.split("\n")
            self.assertEqual(len(lines), 3, err)
            self.assertEqual(lines[0], PREFIX + "usage: quirewell-cli <info|render|text|edit|combine|extract|split|"
                             "check|tools|run|mcp|ui> \u2026  (see source header for options)")
            self.assertTrue(lines[1].startswith("help and feedback: "))
            self.assertEqual(lines[2], "")
        rc, out, err = run("--version", "extra", "--page")
        self.assertEqual(rc, 0)
        lines = out.decode().split("\n")
        self.assertEqual(len(lines), 5)
        self.assertEqual(lines[0], "quirewell-cli 0.2.1")
        self.assertRegex(lines[1], r"^Discord: \S+  \(help and feedback\)$")
        self.assertRegex(lines[2], r"^Web:     \S+$")
        self.assertRegex(lines[3], r"^Source:  \S+$")
        # The community link is the same in both places.
        self.assertEqual(lines[1].split()[1], run()[2].split("\n")[1].split()[-1])

    def test_text_drawn_twice_reads_once_as_pdftotext_reads_it(self):
        content = ("BT /F1 14 Tf 72 700 Td 2 Tr (Dragon Dispatch) Tj ET\n"
                   "BT /F1 14 Tf 72 650 Td 0 Tr (Plain line) Tj ET\n"
                   "BT /F1 14 Tf 72 600 Td 6 Tr (Stroked and clipped) Tj ET\n"
                   "BT /F1 14 Tf 72 650 Td 0 Tr (Plain line) Tj ET\n")
        path = os.path.join(self.tmp, "faux-bold.pdf")
        with open(path, "wb") as f:
            f.write(build_pdf([
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
                " /Contents 5 0 R >>",
                stream("", content)]))
        rc, out, err = run("text", path)
        self.assertEqual((rc, err), (0, ""))
        ref = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True).stdout
        self.assertEqual(out.decode().split(), ref.split())
        self.assertEqual(out.decode().split(), ["Dragon", "Dispatch", "Plain", "line", "Stroked", "and", "clipped"])

    def test_failed_writes_to_standard_output(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        f = self.fixtures["three.pdf"]
        for args in (["--version"], ["info", f], ["text", f], ["text", f, "--page", "2"]):
            with open("/dev/full", "wb") as full:
                p = subprocess.run([CLI, *args], stdout=full, stderr=subprocess.PIPE, timeout=120)
            err = p.stderr.decode()
            self.assertEqual(p.returncode, 1, args)
            self.assertEqual(err, PREFIX + "cannot write to standard output: No space left on device\n", args)
        # A closed standard output is a failed write too.
        p = subprocess.run([CLI, "info", f], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        p = subprocess.run(["sh", "-c", '"$0" --version >&-', CLI], stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(p.returncode, 1)
        self.assertTrue(p.stderr.decode().startswith(PREFIX + "cannot write to standard output: "), p.stderr)

    def test_info_matches_pdfinfo(self):
        for name, path in self.fixtures.items():
            if name in ("encrypted.pdf", "nopages.pdf"):
                continue
            rc, out, err = run("info", path)
            self.assertEqual(rc, 0, err)
            text = out.decode()
            obj = json.loads(text, object_pairs_hook=lambda pairs: pairs)
            keys = [k for k, _ in obj]
            self.assertEqual(keys, sorted(keys, key=lambda k: k.encode()))
            self.assertTrue(text.startswith('{\n  "annotations": '), text[:40])
            self.assertTrue(text.endswith("}\n"))
            report = dict(obj)
            pi = subprocess.run(["pdfinfo", "-enc", "UTF-8", path], capture_output=True, text=True).stdout
            pages = int(re.search(r"^Pages:\s+(\d+)$", pi, re.M).group(1))
            self.assertEqual(report["pages"], pages, name)
            m = re.search(r"^Title:[ \t]*(.*)$", pi, re.M)
            self.assertEqual(report["title"], m.group(1) if m else None, name)
            self.assertEqual(report["file"], path)
            self.assertEqual(report["file_size"], os.path.getsize(path))
        report = json.loads(run("info", self.fixtures["notitle.pdf"])[1])
        self.assertEqual(report["page_labels"], ["i", "ii", "iii", "iv", "1", "2", "3", "4"])
        self.assertEqual(report["first_page_pt"], [612, 792])

    def test_info_reports_unchanged(self):
        # Reports recorded from an earlier build: making info faster must not change a byte.
        with open(os.path.join(SOURCE, "tests", "data", "info_reports.json"), encoding="utf-8") as fh:
            recorded = json.load(fh)
        checked = 0
        for path, want in sorted(recorded.items()):
            if not os.path.exists(os.path.join(SOURCE, path)):
                continue
            p = subprocess.run([CLI, "info", path], capture_output=True, timeout=120, cwd=SOURCE)
            got = {"status": p.returncode, "stdout": p.stdout.decode("utf-8"), "stderr": p.stderr.decode("utf-8")}
            self.assertEqual(got, want, path)
            checked += 1
        self.assertGreater(checked, 0)
        # A long document (its tree read ahead on several threads) reports the same on one processor.
        if hasattr(os, "sched_setaffinity") and len(os.sched_getaffinity(0)) > 1:
            long_pdf = os.path.join(self.tmp, "long.pdf")
            with open(long_pdf, "wb") as fh:
                fh.write(text_pdf([f"page {i}" for i in range(300)], catalog_extra="/PageLabels << /Nums [0 << /S /A >>] >>"))
            one_cpu = lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
            many = subprocess.run([CLI, "info", long_pdf], capture_output=True, timeout=120)
            one = subprocess.run([CLI, "info", long_pdf], capture_output=True, timeout=120, preexec_fn=one_cpu)
            self.assertEqual((many.returncode, many.stdout, many.stderr), (one.returncode, one.stdout, one.stderr))
            self.assertEqual(json.loads(many.stdout)["pages"], 300)

    def test_info_without_pages(self):
        # info opens as the engine does: a file without pages is refused in the engine's words.
        refused = (1, b"", "quirewell-cli: the file is not a readable PDF: the document has no pages\n")
        self.assertEqual(run("info", self.fixtures["nopages.pdf"]), refused)
        # /Count promises a page no /Kids reaches: nothing else counts or draws one either.
        with tempfile.TemporaryDirectory() as tmp:
            looping = os.path.join(tmp, "looping.pdf")
            with open(looping, "wb") as f:
                f.write(build_pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 2 0 R >>"]))
            for path in (self.fixtures["nopages.pdf"], looping):
                self.assertEqual(run("info", path), refused)
                for args in (["text", path], ["render", path, "--out", os.path.join(tmp, "p.pam")]):
                    rc, out, err = run(*args)
                    self.assertEqual((rc, out, err), (1, b"", "quirewell-cli: the document has no pages\n"), args)

    def test_passwords(self):
        if "encrypted.pdf" not in self.fixtures:
            self.skipTest("qpdf missing")
        enc = self.fixtures["encrypted.pdf"]
        self.assertEqual(run("info", enc, "--password", "wrong")[1:], (b"", PREFIX + "the password is incorrect\n"))
        self.assertEqual(run("info", enc)[2], PREFIX + "the document is protected by a password\n")
        # An empty password is a password.
        self.assertEqual(run("info", enc, "--password", "")[2], PREFIX + "the password is incorrect\n")
        out_pam = os.path.join(self.tmp, "enc.pam")
        self.assertEqual(run("render", enc, "--out", out_pam, "--password", "x")[2],
                         PREFIX + "the password is incorrect\n")
        self.assertFalse(os.path.exists(out_pam))
        self.assertEqual(run("render", enc, "--out", out_pam, "--password", "user")[0], 0)
        rc, out, err = run("info", "--password", "user", enc)
        self.assertEqual(rc, 0, err)
        report = json.loads(out)
        self.assertTrue(report["encrypted"])
        self.assertEqual(report["title"], "Three pages")
        self.assertEqual(run("text", enc, "--password", "wrong")[2], PREFIX + "the password is incorrect\n")
        rc, out, _ = run("text", enc, "--password", "user")
        self.assertEqual(rc, 0)
        self.assertIn(b"Second page", out)

    def test_argument_failures(self):
        f = self.fixtures["three.pdf"]
        cases = [
            (["info"], "info: missing file"),
            (["info", "--bogus", f], "info: missing file"),
            (["render", f, "--dpi", "abc", "--out", "x.pam"], "bad --dpi"),
            (["render", f, "--dpi", "+-5", "--out", "x.pam"], "bad --dpi"),
            (["render", f, "--dpi", " 96", "--out", "x.pam"], "bad --dpi"),
            (["render", f, "--dpi", "", "--out", "x.pam"], "bad --dpi"),
            (["render", f, "--page", "-1", "--out", "x.pam"], "bad --page"),
            (["render", f], "render: missing --out (.pam)"),
            (["render"], "render: missing file"),
            (["text"], "text: missing file"),
            (["text", f, "--page", "x"], "bad --page"),
            (["info", "/nonexistent/q.pdf"], "/nonexistent/q.pdf: No such file or directory"),
        ]
        for args, message in cases:
            rc, out, err = run(*args)
            self.assertEqual((rc, err), (1, PREFIX + message + "\n"), args)
        # --password as the very last argument is absent, so the file opens.
        self.assertEqual(run("info", f, "--password")[0], 0)

    def test_render_matches_mutool(self):
        if not shutil.which("mutool"):
            self.skipTest("mutool missing")
        for name in ("three.pdf", "sample.pdf"):
            if name not in self.fixtures:
                continue
            for dpi, page in (("96", None), ("150.5", "2")):
                out = os.path.join(self.tmp, f"{name}-{dpi}.pam")
                args = ["render", self.fixtures[name], "--out", out] + (["--dpi", dpi] if dpi != "96" else [])
                if page:
                    args += ["--page", page]
                rc, _, err = run(*args)
                self.assertEqual(rc, 0, err)
                m = re.fullmatch(r"rendered page (\S+) at (\S+) dpi: (\d+)\u00d7(\d+) px in \d+ ms\n", err)
                self.assertTrue(m, err)
                self.assertEqual(m.group(1), page or "1")
                self.assertEqual(m.group(2), dpi)
                with open(out, "rb") as fh:
                    ours = fh.read()
                fields, pixels, header = read_pam(ours)
                w, h = int(fields["WIDTH"]), int(fields["HEIGHT"])
                self.assertEqual(header, b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h))
                self.assertEqual((w, h), (int(m.group(3)), int(m.group(4))))
                self.assertEqual(len(pixels), w * h * 4)
                ref_path = os.path.join(self.tmp, "ref.pam")
                subprocess.run(["mutool", "draw", "-q", "-F", "pam", "-c", "rgb", "-r", dpi, "-o", ref_path,
                                self.fixtures[name], page or "1"], check=True, capture_output=True)
                with open(ref_path, "rb") as fh:
                    rfields, rpixels, _ = read_pam(fh.read())
                self.assertEqual((int(rfields["WIDTH"]), int(rfields["HEIGHT"])), (w, h))
                # Same renderer, same resolution: every channel within 2 levels, alpha opaque.
                self.assertEqual(pixels[3::4], b"\xff" * (w * h))
                worst = 0
                for c in range(3):
                    a, b = pixels[c::4], rpixels[c::3]
                    if a != b:
                        worst = max(worst, max(abs(x - y) for x, y in zip(a, b)))
                self.assertLessEqual(worst, 2, f"{name} at {dpi} dpi")

    def test_render_output_is_replaced_whole(self):
        src = os.path.join(self.tmp, "victim.pdf")
        shutil.copy(self.fixtures["three.pdf"], src)
        def content():
            with open(src, "rb") as fh:
                return fh.read()
        before = content()
        # A page that cannot be produced leaves the --out file (here the input itself) untouched.
        rc, _, err = run("render", src, "--page", "9", "--out", src)
        self.assertEqual(rc, 1)
        self.assertTrue(err.startswith(PREFIX), err)
        self.assertEqual(content(), before)
        # Rendering over the input replaces it with the image in one step.
        self.assertEqual(run("render", src, "--out", src)[0], 0)
        self.assertTrue(content().startswith(b"P7\nWIDTH "))
        # A folder that does not exist: the system's words, no temporary file left anywhere.
        rc, _, err = run("render", self.fixtures["three.pdf"], "--out", os.path.join(self.tmp, "no", "x.pam"))
        self.assertEqual((rc, err), (1, PREFIX + "No such file or directory\n"))
        self.assertFalse([n for n in os.listdir(self.tmp) if ".tmp-" in n])

    def test_render_out_through_links_and_devices(self):
        f = self.fixtures["three.pdf"]
        real = os.path.join(self.tmp, "real.pam")
        link = os.path.join(self.tmp, "link.pam")
        with open(real, "wb") as fh:
            fh.write(b"old")
        os.chmod(real, 0o640)
        os.symlink(real, link)
        self.assertEqual(run("render", f, "--out", link)[0], 0)
        self.assertTrue(os.path.islink(link))
        with open(real, "rb") as fh:
            self.assertTrue(fh.read().startswith(b"P7\nWIDTH "))
        self.assertEqual(os.stat(real).st_mode & 0o777, 0o640)
        # Standard output is written in place, not replaced by a file.
        rc, out, err = run("render", f, "--out", "/dev/stdout")
        self.assertEqual(rc, 0, err)
        self.assertTrue(out.startswith(b"P7\nWIDTH "))
        self.assertFalse([n for n in os.listdir(self.tmp) if ".tmp-" in n])

    def test_render_odd_resolutions(self):
        # No range is enforced: extreme, negative or non-finite resolutions still end in order.
        out = os.path.join(self.tmp, "odd.pam")
        for dpi in ("0", "-96", "+72", "1e-9", "1e9", "nan", "inf", "2e308"):
            rc, _, err = run("render", self.fixtures["three.pdf"], "--dpi", dpi, "--out", out)
            self.assertIn(rc, (0, 1), dpi)
            if rc == 0:
                self.assertRegex(err, r"^rendered page 1 at \S+ dpi: \d+\u00d7\d+ px in \d+ ms\n$", dpi)
                with open(out, "rb") as fh:
                    fields, pixels, _ = read_pam(fh.read())
                self.assertEqual(len(pixels), int(fields["WIDTH"]) * int(fields["HEIGHT"]) * 4, dpi)
            else:
                self.assertRegex(err, r"^quirewell-cli: \S.*\n$", dpi)

    def test_render_over_a_folder_keeps_it(self):
        folder = os.path.join(self.tmp, "keep")
        os.mkdir(folder)
        with open(os.path.join(folder, "inside"), "w") as fh:
            fh.write("x")
        rc, _, err = run("render", self.fixtures["three.pdf"], "--out", folder)
        self.assertEqual(rc, 1)
        self.assertRegex(err, r"^quirewell-cli: [^/]+\n$")
        self.assertEqual(os.listdir(folder), ["inside"])
        self.assertFalse([n for n in os.listdir(self.tmp) if ".tmp-" in n])

    def test_text_on_several_workers_matches_one(self):
        if not hasattr(os, "sched_setaffinity") or len(os.sched_getaffinity(0)) < 2:
            self.skipTest("needs more than one processor")
        one_cpu = lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
        def both(*args):
            many = subprocess.run([CLI, *args], capture_output=True, timeout=120)
            one = subprocess.run([CLI, *args], capture_output=True, timeout=120, preexec_fn=one_cpu)
            return many, one
        # Forty pages, and more pages than the workers may take ahead of the first one not written.
        for count in (40, 700):
            pages = [f"Page {i + 1} line one\nsecond line of page {i + 1}" for i in range(count)]
            path = os.path.join(self.tmp, f"pages{count}.pdf")
            with open(path, "wb") as fh:
                fh.write(text_pdf(pages))
            many, one = both("text", path)
            self.assertEqual((many.returncode, many.stderr), (0, b""))
            self.assertEqual(many.stdout, one.stdout)
            self.assertEqual(many.stdout.count(b"\f\n"), count - 1)
            self.assertTrue(many.stdout.endswith(f"Page {count} line one\nsecond line of page {count}\n".encode()))
        # Pages that read megabytes each, so that the threads' documents let go of them page after
        # page and their budgets grow: the same text on every processor and on two as on one.
        path = os.path.join(self.tmp, "heavy.pdf")
        with open(path, "wb") as fh:
            fh.write(heavy_pages_pdf(64, 100000))
        many, one = both("text", path)
        two_cpus = lambda: os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:2]))
        two = subprocess.run([CLI, "text", path], capture_output=True, timeout=120, preexec_fn=two_cpus)
        self.assertEqual((many.returncode, many.stderr, two.returncode, two.stderr), (0, b"", 0, b""))
        self.assertEqual(one.stdout, "\f\n".join(f"Heavy page {i + 1}\n" for i in range(64)).encode())
        self.assertEqual((many.stdout, two.stdout), (one.stdout, one.stdout))
        # A reader that stops early ends the run, however many pages the workers have ahead.
        path = os.path.join(self.tmp, "pages700.pdf")
        p = subprocess.run(["sh", "-c", '"$0" text "$1" | head -c 100 > /dev/null', CLI, path], timeout=60)
        self.assertEqual(p.returncode, 0)
        pages = [f"Page {i + 1} line one\nsecond line of page {i + 1}" for i in range(40)]
        # A page count that overstates the tree: the pages are those the kids hold.
        overstated = text_pdf(pages).replace(b"/Count 40", b"/Count 150")
        path = os.path.join(self.tmp, "overstated.pdf")
        with open(path, "wb") as fh:
            fh.write(overstated)
        many, one = both("text", path)
        self.assertEqual(many.returncode, 0)
        self.assertEqual((many.stdout, many.stderr), (one.stdout, one.stderr))
        self.assertEqual(many.stderr, b"")
        self.assertEqual(many.stdout.count(b"\f\n"), 39)

    def test_check_one_records(self):
        three = self.fixtures["three.pdf"]
        rc, out, err = run("check-one", three)
        self.assertEqual(rc, 0, err)
        self.assertRegex(out.decode(), r'^\{"detail":"","failed_pages":0,"file":"%s","ms":\d+,"pages":3,'
                         r'"status":"ok","warnings":0\}\n$' % re.escape(three))
        text_file = os.path.join(self.tmp, "x.pdf")
        with open(text_file, "w") as f:
            f.write("just text\n")
        record = json.loads(run("check-one", text_file)[1])
        self.assertEqual(record["status"], "open-error:the-file-is-not")
        self.assertTrue(record["detail"].startswith("the file is not a readable PDF: "), record)
        self.assertEqual((record["pages"], record["warnings"]), (0, 0))
        if "encrypted.pdf" in self.fixtures:
            record = json.loads(run("check-one", self.fixtures["encrypted.pdf"])[1])
            self.assertEqual((record["status"], record["detail"], record["pages"]),
                             ("open-error:the-document-is-protected", "the document is protected by a password", 0))
        long_file = os.path.join(self.tmp, "long.pdf")
        with open(long_file, "wb") as f:
            f.write(text_pdf(["p"] * 1200))
        record = json.loads(run("check-one", long_file)[1])
        self.assertEqual((record["status"], record["pages"]), ("ok", 1200))
        # --edit drives the write-and-reread pass and changes nothing in the record.
        rc, out, err = run("check-one", three, "--edit", "--dpi", "0")
        self.assertEqual(rc, 0, err)
        self.assertEqual(json.loads(out)["status"], "ok")
        for args, message in ((["--edit", three], "check-one: missing file"),
                              ([three, "--dpi", "abc"], "bad --dpi"),
                              ([os.path.join(self.tmp, "none.pdf")],
                               os.path.join(self.tmp, "none.pdf") + ": No such file or directory")):
            self.assertEqual(run("check-one", *args)[1:], (b"", PREFIX + message + "\n"), args)

    def test_check_folders(self):
        folder = os.path.join(self.tmp, "check")
        os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
        for name in ("a.pdf", "b.PDF", "sub/c.pdf"):
            shutil.copy(self.fixtures["three.pdf"], os.path.join(folder, name))
        for name in ("c.txt", ".pdf"):
            with open(os.path.join(folder, name), "w") as f:
                f.write("not a pdf")
        os.symlink("..", os.path.join(folder, "sub", "loop"))
        rc, out, err = run("check", folder)
        self.assertEqual((rc, out, err), (0, b"", '\nchecked 3 files: {"ok": 3}\n'))
        self.assertEqual(run("check", "--verbose", folder)[2], PREFIX + "check: no PDF files found\n")
        for bad in ("1.5", "-1", "", "+"):
            self.assertEqual(run("check", folder, "--timeout", bad)[2], PREFIX + "bad --timeout\n", bad)
        # Failures are listed as they come, the JSON file keeps every record.
        with open(os.path.join(folder, "sub", "d.pdf"), "w") as f:
            f.write("text")
        records = os.path.join(self.tmp, "records.json")
        rc, out, err = run("check", folder, "--json", records, "--timeout", "+20")
        self.assertEqual(rc, 0, err)
        self.assertTrue(err.startswith("[4/4] %-28s %s  the file is not a readable PDF: "
                                       % ("open-error:the-file-is-not", os.path.join(folder, "sub", "d.pdf"))), err)
        self.assertTrue(err.endswith('\nchecked 4 files: {"ok": 3, "open-error": 1}\n'), err)
        with open(records) as f:
            text = f.read()
        listed = json.loads(text)
        self.assertEqual([r["file"] for r in listed], [os.path.join(folder, n) for n in
                                                       ("a.pdf", "b.PDF", "sub/c.pdf", "sub/d.pdf")])
        self.assertEqual(text, json.dumps(listed, indent=2, sort_keys=True, ensure_ascii=False))
        # --json as the last argument writes nothing and is no error.
        self.assertEqual(run("check", os.path.join(folder, "a.pdf"), "--json")[0], 0)

    def test_text_pages(self):
        f = self.fixtures["three.pdf"]
        rc, out, err = run("text", f)
        self.assertEqual((rc, err), (0, ""))
        parts = out.decode().split("\f\n")
        self.assertEqual(len(parts), 3)
        ref = subprocess.run(["pdftotext", "-layout", f, "-"], capture_output=True, text=True).stdout
        ref_pages = [p.split() for p in ref.split("\f") if p.strip()]
        self.assertEqual([p.split() for p in parts], ref_pages)
        rc, out, err = run("text", f, "--page", "5")
        self.assertEqual((rc, out), (0, b""))
        self.assertTrue(err.startswith("page 5: "), err)
        rc, out, err = run("text", f, "--page", "0")
        self.assertEqual((rc, out.split()), (0, [b"First", b"page", b"text"]))


def hostile_files():
    """Broken and hostile inputs, each (name, bytes)."""
    good = text_pdf(["Some text here", "More"], "<< /Title (t) >>")
    files = [
        ("empty.pdf", b""),
        ("header-only.pdf", b"%PDF-1.7\n"),
        ("not-pdf.pdf", b"\x00\xff" * 500),
        ("truncated-half.pdf", good[: len(good) // 2]),
        ("truncated-tail.pdf", good[:-40]),
        ("garbage-xref.pdf", good.replace(b"xref\n0", b"xref\nZ").replace(b" 00000 n ", b" 9q9q9 n ")),
        ("wrong-startxref.pdf", re.sub(rb"startxref\n\d+", b"startxref\n999999999", good)),
        ("xref-prev-loop.pdf", good.replace(b"/Root 1 0 R", b"/Root 1 0 R /Prev " +
                                            re.search(rb"startxref\n(\d+)", good).group(1))),
    ]
    # Page tree that contains itself, and a kid that points to its parent.
    files.append(("page-tree-loop.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Pages /Kids [2 0 R] /Parent 2 0 R /Count 1 >>",
        "<< /First 5 0 R >>",
        "<< /Title (loop) /Next 5 0 R /First 5 0 R >>"])))
    # Outline, name tree and label tree loops on a good page.
    files.append(("structure-loops.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /Names << /Dests 7 0 R /EmbeddedFiles 7 0 R >>"
        " /PageLabels 8 0 R /AcroForm << /Fields [9 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        " /Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest (a) >>] >>",
        stream("", "BT /F1 12 Tf 10 10 Td (x) Tj ET"),
        "<< /First 6 0 R >>",
        "<< /Title (a) /Next 6 0 R /First 6 0 R /Dest (a) >>",
        "<< /Kids [7 0 R] /Names [(a) (a)] >>",
        "<< /Kids [8 0 R 8 0 R] /Nums [0 << /S /R /St 9223372036854775807 >>] >>",
        "<< /T (f) /Kids [9 0 R] >>"])))
    # Reference chains: an object that is a reference to itself.
    files.append(("self-reference.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "3 0 R",
        "<< /Type /Page /Parent 2 0 R /MediaBox 3 0 R /Contents 3 0 R /Resources 3 0 R >>"])))
    # A Flate bomb as page content and as an embedded file.
    bomb = zlib.compress(b"\x00" * (64 << 20), 9)
    files.append(("flate-bomb.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(b) << /EF << /F 4 0 R >> >>] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        stream("/Filter /FlateDecode", bomb)])))
    # Deep nesting, huge numbers, a huge page.
    files.append(("deep-nesting.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R /Deep " + "[" * 100000 + "]" * 100000 + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 99999999999999999999 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1e30 -1e30] /Rotate 45 /Contents 4 0 R >>",
        stream("", "q " * 5000 + "1 0 0 1 0 0 cm" + " Q" * 5000)])))
    files.append(("huge-count.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] /Count 2147483647 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"])))
    # An object stream that contains itself.
    files.append(("objstm-loop.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        stream("/Type /ObjStm /N 1 /First 4", "4 0 4 0 R")])))
    # Images that would decode to 4.8 GB: inline in the content and as an image XObject.
    data = zlib.compress(b"\x00" * (96 << 20), 9)
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    files.append(("inline-image-bomb.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 {font} >> >>"
        " /Contents 4 0 R >>",
        stream("", b"BT /F1 12 Tf 72 700 Td (before) Tj ET\nq 600 0 0 600 0 0 cm "
               b"BI /W 40000 /H 40000 /CS /RGB /BPC 8 /F /Fl ID\n" + data + b"\nEI Q\n")])))
    files.append(("image-bomb.pdf", build_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4000 4000] /Resources << /Font << /F1 {font} >>"
        " /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
        stream("", "q 4000 0 0 4000 0 0 cm /Im Do Q\nBT /F1 12 Tf 72 700 Td (after) Tj ET\n"),
        stream("/Type /XObject /Subtype /Image /Width 40000 /Height 40000 /ColorSpace /DeviceRGB"
               " /BitsPerComponent 8 /Filter /FlateDecode", data)])))
    return files


def form_bomb(leaf, levels=8):
    """A page whose forms each draw the next ten times: 10^(levels - 1) runs of leaf from a tiny file."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /X 5 0 R >> >>"
            " /Contents 4 0 R >>",
            stream("", "/X Do")]
    for k in range(levels):
        if k == levels - 1:
            objs.append(stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F1"
                               " << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>", leaf))
        else:
            objs.append(stream(f"/Type /XObject /Subtype /Form /BBox [0 0 200 200]"
                               f" /Resources << /XObject << /X {6 + k} 0 R >> >>", "/X Do " * 10))
    return build_pdf(objs)


def slow_page_files():
    """Pages that run past the page time limit."""
    return [("form-bomb.pdf", form_bomb("0 0 m 1 1 l S", levels=9)),
            ("glyph-bomb.pdf", form_bomb("BT /F1 10 Tf 10 10 Td (abcdefghij) Tj ET"))]


OVERRUN = "took longer than 20 s and was skipped; the page may be damaged or extremely complex"


def tree_pdf(nodes, root_kids, count=3):
    """Pages 3, 4 and 5 saying one, two and three under root 2 with these kids; nodes maps further
    object numbers (9 to 11, and from 13) to their bodies."""
    objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
            2: f"<< /Type /Pages /Kids [{root_kids}] /Count {count} /MediaBox [0 0 200 200] "
               "/Resources << /Font << /F1 6 0 R >> >> >>",
            6: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    for i, word in enumerate(("one", "two", "three")):
        objs[3 + i] = f"<< /Type /Page /Contents {7 + i} 0 R >>" if i < 2 else "<< /Type /Page /Contents 12 0 R >>"
    objs[7] = stream("", "BT /F1 24 Tf 20 100 Td (one) Tj ET")
    objs[8] = stream("", "BT /F1 24 Tf 20 100 Td (two) Tj ET")
    objs[12] = stream("", "BT /F1 24 Tf 20 100 Td (three) Tj ET")
    objs.update(nodes)
    return build_pdf([objs.get(n, "null") for n in range(1, max(objs) + 1)])


def walked_pages(path):
    """The pages qpdf's own walk of the tree lists (--show-npages gives the root's /Count); None
    when it finds a loop and gives up."""
    p = subprocess.run(["qpdf", "--show-pages", path], capture_output=True, text=True)
    if "Loop detected" in p.stderr:
        return None
    return sum(1 for line in p.stdout.splitlines() if re.match(r"^page \d+: ", line))


class Hostile(unittest.TestCase):
    def test_damaged_page_trees_open_with_the_pages_qpdf_walks(self):
        if not shutil.which("qpdf") or not shutil.which("pdftotext"):
            self.skipTest("qpdf or pdftotext missing")
        deep = {20 + i: f"<< /Type /Pages /Kids [{21 + i} 0 R] /Count 3 >>" for i in range(2000)}
        deep[2020] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"
        cases = [
            ("root-names-itself.pdf", tree_pdf({}, "3 0 R 4 0 R 5 0 R 2 0 R"), ["one", "two", "three"]),
            ("cycle-below-root.pdf", tree_pdf({9: "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 3 >>",
                                               10: "<< /Type /Pages /Kids [4 0 R 9 0 R 5 0 R] /Count 2 >>"}, "9 0 R"),
             ["one", "two", "three"]),
            ("node-names-root.pdf", tree_pdf({9: "<< /Type /Pages /Kids [4 0 R 2 0 R 5 0 R] /Count 2 >>"},
                                             "3 0 R 9 0 R"), ["one", "two", "three"]),
            ("2000-levels.pdf", tree_pdf(deep, "20 0 R"), ["one", "two", "three"]),
            # A page named twice is listed once; qpdf lists a copy of it as a second page.
            ("page-named-twice.pdf", tree_pdf({}, "3 0 R 3 0 R", count=2), ["one"]),
        ]
        tmp = tempfile.mkdtemp(prefix="qw-trees-")
        try:
            for name, data, words in cases:
                with self.subTest(name):
                    path = os.path.join(tmp, name)
                    with open(path, "wb") as f:
                        f.write(data)
                    rc, out, err = run("info", path)
                    self.assertEqual(rc, 0, err)
                    pages = json.loads(out)["pages"]
                    self.assertEqual(pages, len(words))
                    peers = len(page_texts(path))
                    if name != "page-named-twice.pdf":
                        self.assertEqual(pages, npages(path))
                        self.assertIn(walked_pages(path), (None, pages))
                        self.assertEqual(pages, peers)
                    else:
                        self.assertEqual((walked_pages(path), peers), (2, 2))
                    rc, out, err = run("text", path)
                    self.assertEqual((rc, err), (0, ""))
                    self.assertEqual(out.decode().split(), words)
                    rc, _, err = run("render", path, "--page", str(len(words)), "--out", os.path.join(tmp, "p.pam"))
                    self.assertEqual(rc, 0, err)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    # The last page is stored after a cross-reference stream written inside an object stream
    # without /Length: it draws as pdftoppm draws a full save of the file.
    def test_page_after_a_cross_reference_stream_in_an_object_stream(self):
        if not shutil.which("pdftoppm"):
            self.skipTest("pdftoppm missing")
        seed = os.path.join(SOURCE, "fuzz", "seeds", "loader_fuzz", "xref-stream-inside-object-stream.pdf")
        tmp = tempfile.mkdtemp(prefix="qw-held-")
        try:
            rc, out, err = run("text", seed, "--page", "3")
            self.assertEqual((rc, out.split(), err), (0, [b"three"], ""))
            pam = os.path.join(tmp, "p3.pam")
            rc, _, err = run("render", seed, "--page", "3", "--dpi", "72", "--out", pam)
            self.assertEqual(rc, 0, err)
            with open(pam, "rb") as f:
                fields, pixels, _ = read_pam(f.read())
            full = os.path.join(tmp, "full.pdf")
            rc, _, err = run("edit", seed, "--out", full, "--full")
            self.assertEqual(rc, 0, err)
            subprocess.run(["pdftoppm", "-f", "3", "-l", "3", "-r", "72", "-gray", full, os.path.join(tmp, "ref")],
                           check=True, capture_output=True)
            ref = [f for f in os.listdir(tmp) if f.startswith("ref")][0]
            with open(os.path.join(tmp, ref), "rb") as f:
                pgm = f.read()
            header = pgm.split(b"\n", 3)
            width, height = map(int, header[1].split())
            grey = header[3]
            self.assertEqual((int(fields["WIDTH"]), int(fields["HEIGHT"])), (width, height))
            ours = [pixels[i] for i in range(0, len(pixels), 4)]  # the red of RGBA is enough for black on white
            dark = lambda values: {i for i, v in enumerate(values) if v < 128}
            self.assertGreater(len(dark(grey)), 50)
            # The same word at the same place: the dark pixels mostly agree.
            self.assertGreater(len(dark(ours) & dark(grey)), 0.8 * len(dark(grey)))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    # Several revisions of a page under one number and no usable cross-reference data: the page
    # shows the revision a full save writes, as pdftotext reads that save.
    def test_repaired_file_shows_the_page_its_save_writes(self):
        if not shutil.which("pdftotext"):
            self.skipTest("pdftotext missing")
        tmp = tempfile.mkdtemp(prefix="qw-repaired-")
        try:
            for name, words in [("repaired-revisions-read-apart.pdf", ["bar"]),
                                ("repaired-revisions-broken-copy-between.pdf", ["bar", "keep"])]:
                with self.subTest(name):
                    seed = os.path.join(SOURCE, "fuzz", "seeds", "redact_apply_fuzz", name)
                    rc, out, err = run("text", seed)
                    self.assertEqual((rc, err), (0, ""))
                    self.assertEqual(sorted(out.decode().split()), words)
                    full = os.path.join(tmp, "full.pdf")
                    rc, _, err = run("edit", seed, "--out", full, "--full")
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(sorted(page_texts(full)[0]), words)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_page_limits(self):
        tmp = tempfile.mkdtemp(prefix="qw-hostile-")
        try:
            files = dict(hostile_files())
            files.update(slow_page_files())
            for name in ("inline-image-bomb.pdf", "image-bomb.pdf", "form-bomb.pdf", "glyph-bomb.pdf"):
                with open(os.path.join(tmp, name), "wb") as f:
                    f.write(files[name])
            path = lambda name: os.path.join(tmp, name)
            out = path("out.pam")
            # An image past the one-block limit is skipped; the rest of the page stays.
            rc, stdout, err = run("text", path("inline-image-bomb.pdf"))
            self.assertEqual((rc, stdout, err), (0, b"before\n", ""))
            rc, stdout, err = run("text", path("image-bomb.pdf"))
            self.assertEqual((rc, stdout, err), (0, b"after\n", ""))
            for name, dpi in (("inline-image-bomb.pdf", "96"), ("image-bomb.pdf", "144")):
                rc, _, err = run("render", path(name), "--out", out, "--dpi", dpi)
                self.assertEqual(rc, 0, err)
            # A page that never ends is given up at the page time limit; text goes on.
            rc, stdout, err = run("text", path("form-bomb.pdf"), timeout=300)
            self.assertEqual((rc, stdout, err), (0, b"", f"page 1: text extraction for page 1 {OVERRUN}\n"))
            rc, stdout, err = run("render", path("form-bomb.pdf"), "--out", out, timeout=300)
            self.assertEqual((rc, err), (1, f"{PREFIX}page 1 {OVERRUN}\n"))
            # A page drawing millions of characters stops at the page's character limit.
            # On a machine too loaded to draw them within the time limit, that limit stops it first.
            rc, stdout, err = run("text", path("glyph-bomb.pdf"), timeout=300)
            self.assertEqual((rc, stdout), (0, b""))
            self.assertIn(err, ("page 1: text extraction for page 1 stopped after 2000000"
                                " characters; the page may be damaged or extremely complex\n",
                                f"page 1: text extraction for page 1 {OVERRUN}\n"))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_no_input_crashes(self):
        tmp = tempfile.mkdtemp(prefix="qw-hostile-")
        try:
            for name, data in hostile_files():
                path = os.path.join(tmp, name)
                with open(path, "wb") as f:
                    f.write(data)
                out = os.path.join(tmp, "out.pam")
                for args in (["info", path], ["render", path, "--out", out], ["text", path],
                             ["text", path, "--page", "2"]):
                    rc, stdout, err = run(*args, timeout=300)
                    self.assertIn(rc, (0, 1), f"{args}: {rc} {err}")
                    if rc == 1:
                        self.assertRegex(err, r"^quirewell-cli: \S.*\n$", args)
                    if args[0] == "info" and rc == 0:
                        json.loads(stdout)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


def npages(path):
    return int(subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True, check=True).stdout)


def page_texts(path):
    out = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
    return [p.split() for p in out.split("\f")[:-1]]


def limited_to(size):
    """A child whose files may not grow past `size` bytes, with SIGXFSZ ignored so writes fail."""
    import resource
    import signal

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


class Files(unittest.TestCase):
    """edit, combine, extract and split, checked with qpdf, pdfinfo, pdftotext and cmp."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qw-files-")
        self.a = self.put("a.pdf", text_pdf(["Alpha one", "Beta two", "Gamma three"], "<< /Title (Old) >>"))
        self.report = self.put("report.pdf", text_pdf([f"Part{i}" for i in range(1, 6)]))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def put(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def leftovers(self):
        return [n for n in os.listdir(self.dir) if ".tmp" in n or n.startswith(".")]

    def test_edit_appends_an_update(self):
        b = os.path.join(self.dir, "b.pdf")
        rc, out, err = run("edit", self.a, "--out", b, "--rotate", "1:90", "--title", "T")
        self.assertEqual((rc, out, err), (0, b"", ""))
        info = subprocess.run(["pdfinfo", "-f", "1", "-l", "2", b], capture_output=True, text=True).stdout
        self.assertRegex(info, r"(?m)^Title:\s+T$")
        self.assertRegex(info, r"(?m)^Page\s+1 rot:\s+90$")
        self.assertRegex(info, r"(?m)^Page\s+2 rot:\s+0$")
        size = str(os.path.getsize(self.a))
        self.assertEqual(subprocess.run(["cmp", "-n", size, self.a, b]).returncode, 0)
        self.assertEqual(page_texts(b), [["Alpha", "one"], ["Beta", "two"], ["Gamma", "three"]])
        # A full rewrite is a valid file of its own.
        full = os.path.join(self.dir, "full.pdf")
        rc, _, err = run("edit", "--full", "x", self.a, "--out", full, "--delete", "2", "--insert-blank", "1",
                         "--author", "Me")
        self.assertEqual(rc, 0, err)
        self.assertEqual(subprocess.run(["qpdf", "--check", full], capture_output=True).returncode, 0)
        self.assertEqual(npages(full), 3)
        self.assertEqual(page_texts(full), [[], ["Alpha", "one"], ["Gamma", "three"]])
        self.assertRegex(subprocess.run(["pdfinfo", full], capture_output=True, text=True).stdout,
                         r"(?m)^Author:\s+Me$")
        # Pages 3 and 1 moved to the front, in page order.
        moved = os.path.join(self.dir, "moved.pdf")
        self.assertEqual(run("edit", self.a, "--out", moved, "--move", "3,1:0")[0], 0)
        self.assertEqual([t[0] for t in page_texts(moved)], ["Alpha", "Gamma", "Beta"])
        # No edit options: the unchanged file.
        same = os.path.join(self.dir, "same.pdf")
        self.assertEqual(run("edit", self.a, "--out", same)[0], 0)
        self.assertEqual(self.read(same), self.read(self.a))

    def test_a_full_save_names_the_object_it_left_out(self):
        broken = self.put("broken.pdf", build_pdf([
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
            "<< /Subtype /Text /Rect [1 >>",
        ]))
        left_out = r"object 4 0 R could not be read and was left out: \S"
        rc, out, err = run("edit", "--full", "x", broken, "--out", os.path.join(self.dir, "full.pdf"), "--title", "T")
        self.assertEqual((rc, out), (0, b""), err)
        self.assertRegex(err, r"^warning: " + left_out + r".*\n$")
        self.assertEqual(subprocess.run(["qpdf", "--check", os.path.join(self.dir, "full.pdf")],
                                        capture_output=True).returncode, 0)
        calls = [{"name": "doc_open", "arguments": {"path": "broken.pdf"}},
                 {"name": "doc_save", "arguments": {"doc": 1, "path": "saved.pdf", "full": True}}]
        text = "".join(json.dumps({"jsonrpc": "2.0", "id": n, "method": "tools/call", "params": c}) + "\n"
                       for n, c in enumerate(calls, 1)).encode()
        p = subprocess.run([CLI, "mcp", "--root", self.dir], input=text, capture_output=True, timeout=120)
        saved = json.loads(p.stdout.splitlines()[1])["result"]["structuredContent"]
        self.assertEqual(saved["incremental"], False)
        self.assertEqual(len(saved["warnings"]), 1, saved)
        self.assertRegex(saved["warnings"][0], "^" + left_out)

    def test_the_page_after_a_cross_reference_stream_inside_an_object_stream_is_kept(self):
        # The object stream has no /Length and holds the file's cross-reference stream ahead of
        # the last page's dictionary.
        src = os.path.join(SOURCE, "fuzz", "seeds", "loader_fuzz", "xref-stream-inside-object-stream.pdf")
        rc, out, err = run("info", src)
        self.assertEqual(rc, 0, err)
        self.assertEqual(json.loads(out)["pages"], 3)
        for mode in ([], ["--full", "x"]):
            saved = os.path.join(self.dir, "saved.pdf")
            rc, _, err = run("edit", *mode, src, "--out", saved, "--rotate", "3:90")
            self.assertEqual(rc, 0, (mode, err))
            self.assertEqual(page_texts(saved), [["one"], ["two"], ["three"]], mode)
            info = subprocess.run(["pdfinfo", "-f", "3", "-l", "3", saved], capture_output=True, text=True).stdout
            self.assertRegex(info, r"(?m)^Pages:\s+3$", mode)
            self.assertRegex(info, r"(?m)^Page\s+3 rot:\s+90$", mode)
            if not mode:
                # The update is appended to the file as it was.
                self.assertEqual(self.read(saved)[:os.path.getsize(src)], self.read(src))
        self.assertEqual(subprocess.run(["qpdf", "--check", saved], capture_output=True).returncode, 0)

    def test_edit_failures_write_nothing(self):
        b = os.path.join(self.dir, "b.pdf")
        cases = [
            (["edit", self.a, "--out", b, "--rotate", "1"], "--rotate PAGES:DEGREES"),
            (["edit", self.a, "--out", b, "--title", "T", "--move", "1:x"], "bad target"),
            (["edit", "--full", self.a, "--out", b], "edit: missing file"),
            (["edit", self.a, "--rotate", "1:90"], "edit: missing --out"),
            (["edit", os.path.join(self.dir, "none.pdf"), "--out", b],
             os.path.join(self.dir, "none.pdf") + ": No such file or directory"),
        ]
        for args, message in cases:
            self.assertEqual(run(*args), (1, b"", PREFIX + message + "\n"), args)
        # Refusals of the engine: pages that do not exist, every page deleted.
        for args in (["--rotate", "9:90"], ["--delete", "1,2,3"], ["--title", "T", "--move", "7:1"]):
            rc, out, err = run("edit", self.a, "--out", b, *args)
            self.assertEqual((rc, out), (1, b""), args)
            self.assertRegex(err, r"^quirewell-cli: \S.*\n$", args)
        self.assertFalse(os.path.exists(b))
        text = self.put("x.pdf", b"just text\n")
        rc, _, err = run("edit", text, "--out", b)
        self.assertTrue(err.startswith(PREFIX + "the file is not a readable PDF: "), err)
        self.assertFalse(os.path.exists(b))
        self.assertEqual(self.leftovers(), [])

    def test_outputs_over_the_input_survive_a_failed_write(self):
        before = self.read(self.a)
        other = self.put("other.pdf", text_pdf(["Other"]))
        jobs = [
            ["edit", self.a, "--title", "T"],
            ["extract", self.a, "--pages", "3,1,2,1"],
            ["combine", self.a, other],
        ]
        for job in jobs:
            # The size the output would have, then a limit just below it; the compressed dates
            # can make two runs' outputs differ by a few bytes.
            probe = os.path.join(self.dir, "probe.pdf")
            self.assertEqual(run(*job, "--out", probe)[0], 0, job)
            size = os.path.getsize(probe)
            os.remove(probe)
            p = subprocess.run([CLI, *job, "--out", self.a], capture_output=True, timeout=120,
                               preexec_fn=limited_to(size - 64))
            self.assertEqual((p.returncode, p.stderr.decode()), (1, f"{PREFIX}{self.a}: File too large\n"), job)
            self.assertEqual(self.read(self.a), before, job)
            self.assertEqual(self.leftovers(), [], job)
        # Without a limit the input is replaced in one step, nothing left beside it.
        self.assertEqual(run("edit", self.a, "--out", self.a, "--title", "T")[0], 0)
        self.assertTrue(self.read(self.a).startswith(before))
        self.assertRegex(subprocess.run(["pdfinfo", self.a], capture_output=True, text=True).stdout,
                         r"(?m)^Title:\s+T$")
        self.assertEqual(self.leftovers(), [])

    def test_combine(self):
        out = os.path.join(self.dir, "joined.pdf")
        self.assertEqual(run("combine", self.a, "--out", out),
                         (1, b"", PREFIX + "combine: give at least two input files\n"))
        self.assertEqual(run("combine", self.a, self.report), (1, b"", PREFIX + "combine: missing --out\n"))
        missing = os.path.join(self.dir, "none.pdf")
        self.assertEqual(run("combine", self.a, missing, self.report, "--out", out),
                         (1, b"", f"{PREFIX}{missing}: No such file or directory\n"))
        self.assertFalse(os.path.exists(out))
        self.assertEqual(run("combine", self.report, self.a, "--out", out), (0, b"", ""))
        self.assertEqual(npages(out), npages(self.report) + npages(self.a))
        self.assertEqual([t[0] for t in page_texts(out)],
                         ["Part1", "Part2", "Part3", "Part4", "Part5", "Alpha", "Beta", "Gamma"])
        self.assertEqual(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode, 0)
        text = self.put("x.pdf", b"not a pdf")
        rc, _, err = run("combine", self.a, text, "--out", out + "2")
        self.assertEqual(rc, 1)
        self.assertRegex(err, r"^quirewell-cli: \S.*\n$")
        self.assertFalse(os.path.exists(out + "2"))

    def test_extract(self):
        out = os.path.join(self.dir, "picked.pdf")
        cases = [
            (["extract"], "extract: missing file"),
            (["extract", self.a, "--pages", "1"], "extract: missing --out"),
            (["extract", self.a, "--out", out], "extract: missing --pages"),
            (["extract", self.a, "--out", out, "--pages", "2,0"], "bad page number 0"),
            (["extract", self.a, "--out", out, "--pages", "1-2"], "bad page number 1-2"),
        ]
        for args, message in cases:
            self.assertEqual(run(*args), (1, b"", PREFIX + message + "\n"), args)
        rc, _, err = run("extract", self.a, "--out", out, "--pages", "9")
        self.assertEqual(rc, 1)
        self.assertRegex(err, r"^quirewell-cli: \S.*\n$")
        self.assertFalse(os.path.exists(out))
        self.assertEqual(run("extract", self.a, "--pages", "3,1", "--out", out), (0, b"", ""))
        self.assertEqual(page_texts(out), [["Gamma", "three"], ["Alpha", "one"]])
        self.assertEqual(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode, 0)

    def test_split(self):
        rc, out, err = run("split", "report.pdf", "--every", "2", cwd=self.dir)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out.decode(), "./report-p1-2.pdf\n./report-p3-4.pdf\n./report-p5.pdf\n")
        self.assertEqual([page_texts(os.path.join(self.dir, n)) for n in
                          ("report-p1-2.pdf", "report-p3-4.pdf", "report-p5.pdf")],
                         [[["Part1"], ["Part2"]], [["Part3"], ["Part4"]], [["Part5"]]])
        parts = os.path.join(self.dir, "parts")
        os.mkdir(parts)
        rc, out, err = run("split", self.report, "--before", "4,2", "--out-dir", parts + "/")
        self.assertEqual((rc, err), (0, ""))
        names = ["report-p1.pdf", "report-p2-3.pdf", "report-p4-5.pdf"]
        self.assertEqual(out.decode(), "".join(os.path.join(parts, n) + "\n" for n in names))
        self.assertEqual([npages(os.path.join(parts, n)) for n in names], [1, 2, 2])
        cases = [
            (["split"], "split: missing file"),
            (["split", self.report], "split: give either --every N or --before PAGES"),
            (["split", self.report, "--every", "2", "--before", "3"], "split: give either --every N or --before PAGES"),
            (["split", self.report, "--every", "-2"], "bad --every"),
            (["split", self.report, "--before", "0"], "bad page number 0"),
        ]
        for args, message in cases:
            self.assertEqual(run(*args), (1, b"", PREFIX + message + "\n"), args)
        # The output folder is not created; the first failed write is the message.
        missing = os.path.join(self.dir, "no", "such")
        self.assertEqual(run("split", self.report, "--every", "2", "--out-dir", missing),
                         (1, b"", f"{PREFIX}{missing}/report-p1-2.pdf: No such file or directory\n"))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "no")))

    def test_passwords(self):
        enc = os.path.join(self.dir, "enc.pdf")
        subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", self.a, enc], check=True)
        out = os.path.join(self.dir, "out.pdf")
        self.assertEqual(run("extract", enc, "--pages", "2", "--out", out),
                         (1, b"", PREFIX + "the document is protected by a password\n"))
        self.assertEqual(run("extract", enc, "--pages", "2", "--out", out, "--password", "wrong"),
                         (1, b"", PREFIX + "the password is incorrect\n"))
        self.assertEqual(run("extract", enc, "--pages", "2", "--out", out, "--password", "owner")[0], 0)
        self.assertEqual(page_texts(out), [["Beta", "two"]])
        rc, _, err = run("split", enc, "--every", "3", "--out-dir", self.dir, "--password", "user")
        self.assertEqual(rc, 0, err)
        self.assertEqual(npages(os.path.join(self.dir, "enc-p1-3.pdf")), 3)

    def test_hostile_inputs_end_in_order(self):
        for name, data in hostile_files():
            path = self.put(name, data)
            out = os.path.join(self.dir, "out.pdf")
            parts = os.path.join(self.dir, "parts")
            os.makedirs(parts, exist_ok=True)
            for args in (["edit", path, "--out", out, "--title", "T", "--rotate", "1:90"],
                         ["edit", path, "--out", out, "--full"],
                         ["extract", path, "--pages", "1", "--out", out],
                         ["split", path, "--every", "1", "--out-dir", parts],
                         ["combine", path, path, "--out", out]):
                rc, _, err = run(*args, timeout=300)
                self.assertIn(rc, (0, 1), f"{args}: {rc} {err}")
                if rc == 1:
                    self.assertRegex(err, r"^quirewell-cli: \S.*\n$", args)
            os.remove(path)


CORPUS = os.environ.get("QW_CORPUS_DIR", "/work/shared/corpus")


class Tools(unittest.TestCase):
    """The catalogue, tools run from the command line, and the MCP server on piped lines."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qw-tools-")
        with open(os.path.join(self.dir, "a.pdf"), "wb") as f:
            f.write(text_pdf(["A", "B", "C"], info="<< /Title (Three) >>"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_tools_lists_the_catalogue(self):
        code, out, _ = run("tools")
        self.assertEqual(code, 0)
        tools = json.loads(out)
        self.assertEqual(len(tools), 123)
        for t in tools:
            self.assertEqual(sorted(t), ["command", "description", "input_schema", "name", "read_only"])
        self.assertTrue(out.startswith(b'[\n  {\n    "command": '))

    def test_run_messages(self):
        cases = [
            (["run"], "run: missing tool name (see `quirewell-cli tools`)"),
            (["run", "doc_list", "a=1=2"], "doc_list: unknown argument a (expected: )"),
            (["run", "doc_info", "doc"], "run: expected key=value, got doc"),
            (["run", "Doc_Open"], "unknown tool Doc_Open"),
        ]
        for args, message in cases:
            code, out, err = run(*args)
            self.assertEqual((code, out, err), (1, b"", PREFIX + message + "\n"), args)

    def test_run_one_tool_with_root(self):
        code, out, err = run("run", "--root", self.dir, "doc_open", "path=a.pdf")
        self.assertEqual(code, 0, err)
        summary = json.loads(out)
        self.assertEqual(summary["pages"], 3)
        self.assertEqual(summary["path"], os.path.join(os.path.realpath(self.dir), "a.pdf"))
        code, _, err = run("run", "--root", self.dir, "doc_open", "path=../x.pdf")
        self.assertEqual(code, 1)
        self.assertTrue(err.startswith(PREFIX + "../x.pdf"), err)

    def test_script_stops_at_a_step_without_tool(self):
        steps = [{"tool": "doc_open", "args": {"path": "a.pdf"}},
                 {"tool": "page_render", "args": {"doc": 1, "page": 1}, "out": "p.png"},
                 {"args": {}}]
        script = os.path.join(self.dir, "s.json")
        with open(script, "w") as f:
            json.dump(steps, f)
        code, out, err = run("run", "--root", self.dir, "--script", script, cwd=self.dir)
        self.assertEqual(code, 1)
        if "step 2 (page_render): unknown tool page_render" in err:
            self.skipTest("page_render is not in this build")
        self.assertEqual(err, PREFIX + 'step 3: missing "tool"\n')
        decoder = json.JSONDecoder()
        first, end = decoder.raw_decode(out.decode())
        second, _ = decoder.raw_decode(out.decode()[end:].lstrip())
        self.assertEqual(first["pages"], 3)
        self.assertEqual(second["image"], "p.png")
        png = os.path.join(self.dir, "p.png")
        if shutil.which("pngcheck"):
            self.assertEqual(subprocess.run(["pngcheck", png], capture_output=True).returncode, 0)

    def mcp(self, text, *args):
        p = subprocess.run([CLI, "mcp", *args], input=text, capture_output=True, timeout=120)
        return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")

    def test_script_prints_doc_info_as_the_server_shows_it(self):
        steps = [{"tool": "doc_open", "args": {"path": "a.pdf"}}, {"tool": "doc_info", "args": {"doc": 1}}]
        script = os.path.join(self.dir, "s.json")
        with open(script, "w") as f:
            json.dump(steps, f)
        code, out, err = run("run", "--root", self.dir, "--script", script)
        self.assertEqual((code, err), (0, ""))
        text = out.decode()
        _, end = json.JSONDecoder().raw_decode(text)
        lines = [{"jsonrpc": "2.0", "id": n, "method": "tools/call", "params": {"name": name, "arguments": args}}
                 for n, (name, args) in enumerate([("doc_open", {"path": "a.pdf"}), ("doc_info", {"doc": 1})], 1)]
        code, answers, err = self.mcp("".join(json.dumps(l) + "\n" for l in lines).encode(), "--root", self.dir)
        self.assertEqual(code, 0, err)
        shown = json.loads(answers.splitlines()[1])["result"]
        self.assertEqual(text[end:], "\n" + shown["content"][0]["text"] + "\n")
        self.assertEqual(json.loads(text[end:]), shown["structuredContent"])

    def test_mcp_on_piped_lines(self):
        notice = PREFIX + "MCP server on stdio (protocol 2025-06-18); close stdin to stop\n"
        self.assertEqual(self.mcp(b""), (0, b"", notice))
        self.assertEqual(self.mcp(b"\n  \t\n"), (0, b"", notice))
        ping = b'{"jsonrpc":"2.0","id":1,"method":"ping"}'
        pong = b'{"id":1,"jsonrpc":"2.0","result":{}}\n'
        self.assertEqual(self.mcp(ping + b"\r\n" + b'{"method":"ping"}\n' + ping), (0, pong + pong, notice))
        code, out, err = self.mcp(b"", "--root", "/nonexistent")
        self.assertEqual((code, out), (1, b""))
        self.assertEqual(err, PREFIX + "--root /nonexistent: No such file or directory (os error 2)\n")
        lines = [
            {"jsonrpc": "2.0", "id": 1, "method": "tools/call",
             "params": {"name": "doc_open", "arguments": {"path": "a.pdf"}}},
            {"jsonrpc": "2.0", "id": 2, "method": "resources/list"},
            {"jsonrpc": "2.0", "id": 3, "method": "resources/read", "params": {"uri": "quirewell://doc/+1/info"}},
        ]
        text = "".join(json.dumps(l) + "\n" for l in lines).encode()
        code, out, err = self.mcp(text, "--root", self.dir)
        self.assertEqual(code, 0, err)
        answers = [json.loads(l) for l in out.splitlines()]
        self.assertEqual(answers[0]["result"]["structuredContent"]["pages"], 3)
        self.assertEqual([r["name"] for r in answers[1]["result"]["resources"]],
                         ["a.pdf (information)", "a.pdf (text)", "a.pdf, page 1", "a.pdf, page 2", "a.pdf, page 3"])
        self.assertEqual(json.loads(answers[2]["result"]["contents"][0]["text"])["title"], "Three")

    def test_files_over_the_open_limit_are_refused_by_their_size(self):
        # A real file made sparse to 2.5 GiB: every entry refuses it in the open's words, and the
        # server answers the next call.
        big = os.path.join(self.dir, "big.pdf")
        with open(big, "wb") as f:
            f.write(text_pdf(["Big"]))
            f.truncate(2500 << 20)
        refusal = "the file is too large to open: 2621440000 bytes, the most is 2147483647 (2 GiB)"
        out = os.path.join(self.dir, "out")
        a = os.path.join(self.dir, "a.pdf")
        commands = [["info", big], ["text", big], ["render", big, "--out", out + ".pam"],
                    ["combine", a, big, "--out", out + ".pdf"], ["extract", big, "--pages", "1", "--out", out + ".pdf"],
                    ["split", big, "--every", "1", "--out", out], ["edit", big, "--out", out + ".pdf", "--rotate", "1:90"]]
        for args in commands:
            self.assertEqual(run(*args)[0::2], (1, PREFIX + refusal + "\n"), args[0])
        code, _, printed = run("check", big)
        self.assertEqual(code, 0)
        self.assertIn(refusal, printed)
        self.assertIn('{"open-error": 1}', printed)
        self.assertFalse(os.path.exists(out + ".pdf") or os.path.exists(out))

        calls = [("doc_open", {"path": "big.pdf"}), ("doc_open", {"path": "a.pdf"}),
                 ("page_insert_file", {"doc": 1, "path": "big.pdf", "at": 1}),
                 ("page_replace", {"doc": 1, "pages": [1], "path": "big.pdf"}),
                 ("doc_combine", {"paths": ["a.pdf", "big.pdf"]}),
                 ("doc_import_data", {"doc": 1, "path": "big.pdf"}),
                 ("action_run", {"paths": ["big.pdf"], "folder": "out", "steps": [{"step": "flatten_fields"}]}),
                 ("form_merge_data", {"paths": ["big.pdf"], "path": "merged.csv"}),
                 ("doc_list", {})]
        lines = "".join(json.dumps({"jsonrpc": "2.0", "id": n, "method": "tools/call",
                                    "params": {"name": name, "arguments": args}}) + "\n"
                        for n, (name, args) in enumerate(calls, 1))
        code, answers, err = self.mcp(lines.encode(), "--root", self.dir)
        self.assertEqual(code, 0, err)
        results = [json.loads(line)["result"] for line in answers.splitlines()]
        for (name, _), result in zip(calls, results):
            if name in ("doc_list", "action_run") or result is results[1]:
                continue
            error = result["structuredContent"]["error"]
            self.assertEqual((result.get("isError"), error["cause"]), (True, "limit"), name)
            self.assertEqual(error["message"].removeprefix("big.pdf: "), refusal, name)
        self.assertEqual(results[6]["structuredContent"]["files"][0]["error"], refusal)
        self.assertEqual([d["name"] for d in results[8]["structuredContent"]["documents"]], ["a.pdf"])

    def test_mcp_starts_no_threads_for_an_open_edited_document(self):
        p = subprocess.Popen([CLI, "mcp", "--root", self.dir], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        try:
            calls = [("doc_open", {"path": "a.pdf"}), ("page_rotate", {"doc": 1, "pages": [1], "degrees": 90}),
                     ("doc_info", {"doc": 1})]
            for n, (name, arguments) in enumerate(calls, 1):
                p.stdin.write(json.dumps({"jsonrpc": "2.0", "id": n, "method": "tools/call",
                                          "params": {"name": name, "arguments": arguments}}).encode() + b"\n")
                p.stdin.flush()
                self.assertFalse(json.loads(p.stdout.readline())["result"]["isError"], name)
            self.assertEqual(len(os.listdir(f"/proc/{p.pid}/task")), 1)
        finally:
            p.stdin.close()
            p.wait(timeout=60)

    def test_large_pages_asked_for_the_heap_of_a_command_not_the_server(self):
        def heap_advised(pid):
            with open(f"/proc/{pid}/smaps") as f:
                blocks = f.read().split("\n")
            flags, in_heap = [], False
            for line in blocks:
                if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                    in_heap = line.endswith("[heap]")
                elif in_heap and line.startswith("VmFlags:"):
                    flags.append(" hg " in line + " ")
            return any(flags)
        try:
            with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
                on_request = "[madvise]" in f.read()
        except OSError:
            on_request = False
        # a command reading its script from a pipe waits there, after starting up
        p = subprocess.Popen([CLI, "run", "--script", "/dev/stdin"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            # a sanitizer build has its own allocator, and the program leaves the heap alone there
            with open(CLI, "rb") as f:
                sanitized = any(name in f.read() for name in (b"__asan_init", b"__tsan_init"))
            wanted = on_request and not sanitized
            seen = False
            for _ in range(200):
                seen = heap_advised(p.pid)
                if seen or not wanted:
                    break
                time.sleep(0.02)
            self.assertEqual(seen, wanted)
        finally:
            p.communicate(b"[]", timeout=60)
        self.assertEqual(p.returncode, 0)
        p = subprocess.Popen([CLI, "mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            p.stdin.write(b'{"jsonrpc":"2.0","id":1,"method":"ping"}\n')
            p.stdin.flush()
            self.assertIn(b'"result"', p.stdout.readline())
            self.assertFalse(heap_advised(p.pid))
        finally:
            p.stdin.close()
            p.wait(timeout=60)

    def test_mcp_edges_hold(self):
        """Files that are not regular, an oversized line and a repeated page list each get an
        answer, and the server goes on answering."""
        import socket
        os.mkfifo(os.path.join(self.dir, "pipe.pdf"))
        os.symlink("/dev/zero", os.path.join(self.dir, "zero.pdf"))
        os.mkdir(os.path.join(self.dir, "folder.pdf"))
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(os.path.join(self.dir, "sock.pdf"))
        p = subprocess.Popen([CLI, "mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, cwd=self.dir)
        try:
            def ask(message):
                p.stdin.write(json.dumps(message).encode() + b"\n")
                p.stdin.flush()
                return json.loads(p.stdout.readline())

            def call(n, name, arguments):
                return ask({"jsonrpc": "2.0", "id": n, "method": "tools/call",
                            "params": {"name": name, "arguments": arguments}})["result"]

            for n, name in enumerate(["pipe.pdf", "zero.pdf", "folder.pdf", "sock.pdf"], 1):
                result = call(n, "doc_open", {"path": os.path.join(self.dir, name)})
                self.assertTrue(result["isError"], name)
                self.assertEqual(ask({"jsonrpc": "2.0", "id": 100 + n, "method": "ping"})["result"], {})
            p.stdin.write(b'{"jsonrpc":"2.0","id":7,"method":"ping","params":{"x":"')
            chunk = b"a" * (1 << 20)
            for _ in range(100):
                p.stdin.write(chunk)
            p.stdin.write(b'"}}\n')
            p.stdin.flush()
            answer = json.loads(p.stdout.readline())
            self.assertEqual(answer["error"]["code"], -32600)
            self.assertIsNone(answer["id"])
            opened = call(8, "doc_open", {"path": os.path.join(self.dir, "a.pdf")})
            self.assertFalse(opened["isError"])
            many = call(9, "text_extract", {"doc": 1, "pages": [1] * 100000})
            self.assertFalse(many["isError"])
            self.assertEqual([q["page"] for q in many["structuredContent"]["pages"]], [1])
        finally:
            p.stdin.close()
            p.wait(timeout=60)
            sock.close()


def pdfinfo_view(path):
    p = subprocess.run(["pdfinfo", "-enc", "UTF-8", path], capture_output=True)
    text = p.stdout.decode("utf-8", "replace")
    pages = re.search(r"^Pages:[ \t]+(\d+)$", text, re.M)
    title = re.search(r"^Title:[ \t]*(.*)$", text, re.M)
    return (int(pages.group(1)) if pages else None), (title.group(1) if title else None)


class Corpus(unittest.TestCase):
    def test_info_agrees_with_pdfinfo(self):
        if not os.path.isdir(CORPUS) or not shutil.which("pdfinfo") or not shutil.which("mutool"):
            self.skipTest("no corpus")
        files = sorted(os.path.join(d, f) for d, _, fs in os.walk(CORPUS) for f in fs if f.endswith(".pdf"))
        for path in files:
            rc, out, err = run("info", path)
            self.assertIn(rc, (0, 1), path)
            if rc == 1:
                self.assertRegex(err, r"^quirewell-cli: \S.*\n$", path)
                continue
            report = json.loads(out)
            pages, title = pdfinfo_view(path)
            if pages is None:
                continue
            # Titles are trimmed of NULs and white space; empty ones count as absent.
            self.assertEqual(report["title"], (title or "").strip("\0 \t\r\n") or None, path)
            # Pages come from the object layer's walk of the tree; pdfinfo counts differently only
            # where it reads /Count of a tree it cannot walk itself, and says so.
            if report["pages"] != pages:
                complaint = subprocess.run(["pdfinfo", path], capture_output=True).stderr
                if b"Pages tree" in complaint:
                    continue
                # A page object the tree names twice is one page here; the peers count it twice
                # (qpdf says so when it copies it).
                named_twice = subprocess.run(["qpdf", "--json", "--json-key=pages", path],
                                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE).stderr
                self.assertIn(b"appears more than once in the pages tree", named_twice, path)
                self.assertLess(report["pages"], pages, path)


    def test_check_over_corpus(self):
        if not os.path.isdir(CORPUS):
            self.skipTest("no corpus")
        records = os.path.join(tempfile.mkdtemp(prefix="qw-check-"), "records.json")
        rc, out, err = run("check", CORPUS, "--json", records, timeout=1800)
        self.assertEqual(rc, 0, err)
        with open(records) as f:
            listed = json.load(f)
        shutil.rmtree(os.path.dirname(records), ignore_errors=True)
        self.assertGreater(len(listed), 0)
        for record in listed:
            self.assertRegex(record["status"], r"^(ok|page-errors|open-error:.*)$", record)
        damaged = sorted(os.path.join(d, f) for d, _, fs in os.walk(os.path.join(CORPUS, "damaged"))
                         for f in fs if f.endswith(".pdf"))
        for path in damaged:
            rc, out, err = run("check-one", path, "--edit")
            self.assertEqual(rc, 0, (path, err))

if __name__ == "__main__":
    if sys.argv[1:2] == ["--write-hostile"]:
        # Writes the hostile files into a folder, for the limits benchmark.
        for name, data in hostile_files() + slow_page_files():
            with open(os.path.join(sys.argv[2], name), "wb") as f:
                f.write(data)
        sys.exit(0)
    CLI, SOURCE = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = sys.argv[3:]
    unittest.main(argv=[sys.argv[0], *names], verbosity=2)
