#!/usr/bin/env python3
"""doc_compare through `quirewell-cli mcp` next to the peers doing the same reading in the same run:
pdftotext of both files for the text comparison, `mutool draw -r 72` of both for `visual`.
Two pairs of 100-page versions: generated text pages with 300 word edits, and real corpus pages
joined by qpdf with pages dropped and repeated in the newer one. Prints the median of several runs
(wall clock, whole processes) and the ratio ours / theirs.

usage: bench/peers/compare_tools_bench.py CLI [RUNS]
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
CORPUS = os.path.join(HERE, "..", "..", "..", "shared", "corpus", "real")


sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from cli_e2e import text_pdf  # noqa: E402  (one page per text, its lines split at newlines)


def generated_pair(work):
    words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu".split()
    old_pages, new_pages, n = [], [], 0
    for p in range(100):
        old_lines, new_lines = [], []
        for line in range(35):
            text = " ".join(f"{words[(p + line + k) % len(words)]}{p}x{line}x{k}" for k in range(4))
            old_lines.append(text)
            # Three edits on each page: a word replaced, a line changed, a line dropped.
            if line == 5:
                text = text.replace("x5x3", "x5x3changed")
            elif line == 20:
                text = text + " added words"
            elif line == 30:
                continue
            new_lines.append(text)
            n += 1
        old_pages.append("\n".join(old_lines))
        new_pages.append("\n".join(new_lines))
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
