#!/usr/bin/env python3
"""doc_compare through `quirewell-cli mcp` next to the peers doing the same reading in the same run:
pdftotext of both files for the text comparison, `mutool draw -r 72` of both for `visual`.
Two pairs of 100-page versions: generated text pages with 300 word edits, and real corpus pages
joined by qpdf with pages dropped and repeated in the newer one. Prints the median of several runs
(wall clock, whole processes) and the ratio ours / theirs.

usage: bench/compare_tools_bench.py CLI [RUNS]
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "shared", "corpus", "real")


def build_pdf(objects):
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def text_pdf(pages):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>"]
    kids = " ".join(f"{4 + 2 * i} 0 R" for i in range(len(pages)))
    objs.append(f"<< /Type /Pages /Kids [{kids}] /Count {len(pages)} >>")
    objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for i, lines in enumerate(pages):
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                    f"/Resources << /Font << /F1 3 0 R >> >> /Contents {5 + 2 * i} 0 R >>")
        data = "".join(f"BT /F1 10 Tf 50 {760 - 14 * k} Td ({t}) Tj ET\n" for k, t in enumerate(lines))
        objs.append(f"<< /Length {len(data)} >>\nstream\n{data}\nendstream")
    return build_pdf(objs)


def generated_pair(work):
    words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu".split()
    old_pages, new_pages, n = [], [], 0
    for p in range(100):
        old_lines, new_lines = [], []
        for line in range(50):
            text = " ".join(f"{words[(p + line + k) % len(words)]}{p}x{line}x{k}" for k in range(10))
            old_lines.append(text)
            # Three edits on each page: a word replaced, a line changed, a line dropped.
            if line == 5:
                text = text.replace("x5x3", "x5x3changed")
            elif line == 20:
                text = text + " added words"
            elif line == 40:
                continue
            new_lines.append(text)
            n += 1
        old_pages.append(old_lines)
        new_pages.append(new_lines)
    paths = os.path.join(work, "gen-old.pdf"), os.path.join(work, "gen-new.pdf")
    for path, pages in zip(paths, (old_pages, new_pages)):
        with open(path, "wb") as f:
            f.write(text_pdf(pages))
    return paths


def real_pair(work):
    files = sorted(os.path.join(CORPUS, f) for f in os.listdir(CORPUS) if f.endswith(".pdf")) if os.path.isdir(CORPUS) else []
    if not files or not shutil.which("qpdf"):
        return None
    pages, args = 0, []
    while pages < 100:
        for f in files:
            n = int(subprocess.run(["qpdf", "--show-npages", f], capture_output=True).stdout or 0)
            args.append(f)
            pages += n
    old = os.path.join(work, "real-old.pdf")
    subprocess.run(["qpdf", "--empty", "--pages", *args, "--", old], check=True)
    total = int(subprocess.run(["qpdf", "--show-npages", old], capture_output=True).stdout)
    new = os.path.join(work, "real-new.pdf")
    # Pages 3, 20 and 55 dropped, pages 10 and 70 repeated.
    kept = [str(i) for i in range(1, total + 1) if i not in (3, 20, 55)]
    order = kept[:30] + ["10"] + kept[30:60] + ["70"] + kept[60:]
    subprocess.run(["qpdf", "--empty", "--pages", old, ",".join(order), "--", new], check=True)
    return old, new


def timed(command, stdin=None):
    start = time.perf_counter()
    p = subprocess.run(command, input=stdin, capture_output=True)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        raise SystemExit(f"{command[0]} failed: {p.stderr.decode(errors='replace')}")
    return elapsed, p.stdout


def ours(cli, old, new, visual):
    root = os.path.dirname(old)
    calls = [("doc_open", {"path": os.path.basename(old)}), ("doc_open", {"path": os.path.basename(new)}),
             ("doc_compare", {"doc": 2, "other": 1, "visual": visual, "limit": 1})]
    text = "".join(json.dumps({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                               "params": {"name": n, "arguments": a}}) + "\n" for i, (n, a) in enumerate(calls))
    elapsed, out = timed([cli, "mcp", "--root", root], text.encode())
    answer = json.loads(out.splitlines()[-1])["result"]
    if answer.get("isError"):
        raise SystemExit(answer["content"][0]["text"])
    return elapsed, answer["structuredContent"]


def theirs(old, new, visual, work):
    total = 0.0
    for path in (old, new):
        if visual:
            total += timed(["mutool", "draw", "-q", "-r", "72", "-o", os.path.join(work, "page-%d.png"), path])[0]
        else:
            total += timed(["pdftotext", path, os.path.join(work, "out.txt")])[0]
    return total


def main():
    cli = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(prefix="qw-compare-bench-")
    try:
        pairs = [("generated", generated_pair(work))]
        real = real_pair(work)
        if real:
            pairs.append(("real", real))
        print(f"{'pair':<10} {'mode':<8} {'changes':>8} {'ours s':>8} {'theirs s':>9} {'ratio':>6}")
        for name, (old, new) in pairs:
            for visual, peer in ((False, "pdftotext"), (True, "mutool")):
                if not shutil.which(peer):
                    continue
                a, b, result = [], [], None
                for _ in range(runs):
                    t, result = ours(cli, old, new, visual)
                    a.append(t)
                    b.append(theirs(old, new, visual, work))
                changes = result["inserted"] + result["deleted"] + result["replaced"]
                ma, mb = statistics.median(a), statistics.median(b)
                print(f"{name:<10} {'visual' if visual else 'text':<8} {changes:>8} {ma:>8.2f} {mb:>9.2f} {ma / mb:>6.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
