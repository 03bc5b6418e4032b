#!/usr/bin/env python3
"""Page text of quirewell-cli against pdftotext, word by word, file by file.

usage: bench/sweeps/text_agreement.py CLI PATH... [--json OUT]
PATH is a PDF (or .pdf.gz) or a folder searched for them. For each file, page by page:
  words: agreement of the two bags of words, 2 x common / (ours + theirs);
  order: agreement of the two word sequences, 2 x matched / (ours + theirs), matched being the
         words of the longest matching blocks (difflib), so words read in another order count less.
Files either program cannot read are listed and left out of the totals. Then each figure's median
over the files and its worst file.
"""
import difflib
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from collections import Counter

BIDI = {0x200E, 0x200F, *range(0x202A, 0x202F), *range(0x2066, 0x206A)}
RTL = [(0x0590, 0x08FF), (0xFB1D, 0xFDFF), (0xFE70, 0xFEFF), (0x10800, 0x10FFF), (0x1E800, 0x1EFFF)]


def words_of(text):
    """Words without bidirectional marks; a right-to-left word in either letter order."""
    out = []
    for w in "".join(c for c in text if ord(c) not in BIDI).split():
        if any(lo <= ord(c) <= hi for c in w for lo, hi in RTL):
            w = min(w, w[::-1])
        out.append(w)
    return out


def pages(command, separator):
    p = subprocess.run(command, capture_output=True, timeout=900)
    if p.returncode != 0:
        return None
    text = p.stdout.decode("utf-8", "replace")
    parts = text.split(separator)
    if parts and not parts[-1].strip():
        parts.pop()
    return parts


def compare(cli, path):
    theirs = pages(["pdftotext", "-enc", "UTF-8", path, "-"], "\f")
    ours = pages([cli, "text", path], "\f\n")
    if theirs is None or ours is None:
        return None
    n = max(len(theirs), len(ours))
    theirs += [""] * (n - len(theirs))
    ours += [""] * (n - len(ours))
    common = matched = ours_n = theirs_n = 0
    for a, b in zip(ours, theirs):
        wa, wb = words_of(a), words_of(b)
        ours_n, theirs_n = ours_n + len(wa), theirs_n + len(wb)
        common += sum((Counter(wa) & Counter(wb)).values())
        sm = difflib.SequenceMatcher(None, wa, wb, autojunk=False)
        matched += sum(block.size for block in sm.get_matching_blocks())
    total = ours_n + theirs_n
    return {"pages": n, "ours": ours_n, "theirs": theirs_n, "common": common, "matched": matched,
            "words": 1.0 if total == 0 else 2 * common / total, "order": 1.0 if total == 0 else 2 * matched / total}


def files(paths):
    for p in paths:
        if os.path.isdir(p):
            for dirpath, _, names in sorted(os.walk(p)):
                for n in sorted(names):
                    if n.endswith(".pdf") or n.endswith(".pdf.gz"):
                        yield os.path.join(dirpath, n)
        else:
            yield p


def main():
    args = sys.argv[1:]
    out = None
    if "--json" in args:
        i = args.index("--json")
        out = args[i + 1]
        del args[i:i + 2]
    if len(args) < 2:
        print(__doc__)
        return 2
    cli, paths = os.path.abspath(args[0]), args[1:]
    results, unread = {}, []
    work = tempfile.mkdtemp(prefix="qw-text-agreement-")
    try:
        for f in files(paths):
            path = f
            if f.endswith(".gz"):
                path = os.path.join(work, "in.pdf")
                with gzip.open(f, "rb") as src, open(path, "wb") as dst:
                    shutil.copyfileobj(src, dst)
            r = compare(cli, path)
            if r is None:
                unread.append(f)
                continue
            results[f] = r
            print(f"{f}: {r['pages']} pages, words ours {r['ours']} pdftotext {r['theirs']}, "
                  f"words {r['words']:.4f} order {r['order']:.4f}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    total = sum(r["ours"] + r["theirs"] for r in results.values())
    if total:
        words = 2 * sum(r["common"] for r in results.values()) / total
        order = 2 * sum(r["matched"] for r in results.values()) / total
        print(f"overall: {len(results)} files, words {words:.4f} order {order:.4f}")
        for key in ("words", "order"):
            worst = min(results, key=lambda f: results[f][key])
            median = statistics.median(r[key] for r in results.values())
            print(f"{key}: median {median:.4f}, worst {results[worst][key]:.4f} {worst}")
    for f in unread:
        print(f"unread: {f}")
    if out:
        with open(out, "w") as g:
            json.dump({"files": results, "unread": unread}, g, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
