#!/usr/bin/env python3
"""Times ocr_recognize on a ten-page 300-dpi scan against the tesseract command on the same page
images, and action_run of one set_title step over 200 small files.

usage: batch_tools_bench.py QUIREWELL_CLI [CORPUS_DIR]
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from batch_tools_e2e import read_pgm  # noqa: E402
from cli_e2e import build_pdf, stream, text_pdf  # noqa: E402

TESSDATA = "/usr/share/tesseract-ocr/5/tessdata"
SOURCES = ["samplefiles__pdflatex-4-pages.pdf", "samplefiles__mistitled_outlines_example.pdf",
           "samplefiles__google-doc-document.pdf", "samplefiles__pdflatex-image.pdf"]


def scan_pdf(images):
    """One page per (width, height, gray pixels) image, drawn at 300 dpi."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for width, height, pixels in images:
        w, h = width * 72 / 300, height * 72 / 300
        n = len(objs) + 1
        kids.append(f"{n} 0 R")
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w:.2f} {h:.2f}] "
                    f"/Resources << /XObject << /Im1 {n + 1} 0 R >> >> /Contents {n + 2} 0 R >>")
        objs.append(stream(f"/Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 /Filter /FlateDecode", zlib.compress(pixels)))
        objs.append(stream("", f"q {w:.2f} 0 0 {h:.2f} 0 0 cm /Im1 Do Q"))
    objs[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>"
    return build_pdf(objs)


def last_json(text):
    """The last of the JSON values printed one after another."""
    decoder, value, text = json.JSONDecoder(), None, text.strip()
    while text:
        value, end = decoder.raw_decode(text)
        text = text[end:].strip()
    return value


def timed(command, **kw):
    start = time.monotonic()
    p = subprocess.run(command, capture_output=True, **kw)
    if p.returncode != 0:
        sys.exit(f"{command[0]} failed: {p.stderr.decode(errors='replace')}")
    return time.monotonic() - start, p.stdout


def main():
    cli = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus", "real")
    work = tempfile.mkdtemp(prefix="qw-batch-bench-")
    try:
        pgms = []
        for name in SOURCES:
            pattern = os.path.join(work, name + "-%d.pgm")
            subprocess.run(["mutool", "draw", "-q", "-r", "300", "-c", "gray", "-o", pattern,
                            os.path.join(corpus, name)], check=True, capture_output=True)
            pgms += sorted(glob.glob(os.path.join(work, name + "-*.pgm")))
        pgms = pgms[:10]
        images = []
        for path in pgms:
            with open(path, "rb") as f:
                images.append(read_pgm(f.read()))
        with open(os.path.join(work, "scan.pdf"), "wb") as f:
            f.write(scan_pdf(images))

        script = os.path.join(work, "ocr.json")
        with open(script, "w") as f:
            json.dump([{"tool": "doc_open", "args": {"path": "scan.pdf"}},
                       {"tool": "ocr_recognize", "args": {"doc": 1, "dpi": 300}}], f)
        env = dict(os.environ, QUIREWELL_MODELS=TESSDATA)
        ours, out = timed([cli, "run", "--root", work, "--script", script], env=env)
        words = last_json(out.decode())["words"]
        print(f"ours {ours:.2f} s, {words} words", flush=True)
        # One thread, as our recogniser runs, so both read a page the same way.
        serial = dict(os.environ, OMP_THREAD_LIMIT="1")
        theirs = 0.0
        for path in pgms:
            seconds, _ = timed(["tesseract", path, "-", "-l", "eng"], env=serial)
            theirs += seconds
        print(f"ocr_recognize, {len(pgms)} pages at 300 dpi: ours {ours:.2f} s ({words} words), "
              f"tesseract {theirs:.2f} s, ratio {ours / theirs:.2f}")

        files = os.path.join(work, "files")
        os.makedirs(files)
        for i in range(200):
            with open(os.path.join(files, f"f{i:03}.pdf"), "wb") as f:
                f.write(text_pdf([f"File {i}"]))
        script = os.path.join(work, "action.json")
        with open(script, "w") as f:
            json.dump([{"tool": "action_run", "args": {"steps": [{"step": "set_title", "arg": "T"}],
                                                       "paths": [f"files/f{i:03}.pdf" for i in range(200)],
                                                       "folder": "out"}}], f)
        seconds, _ = timed([cli, "run", "--root", work, "--script", script])
        print(f"action_run set_title over 200 files: {seconds:.2f} s, {200 / seconds:.1f} files/s")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
