#!/usr/bin/env python3
"""Redaction by search on typeset manuals: on each of 20 manuals, three words that occur on
several pages are marked with redact_mark {find} and applied; pdftotext -bbox of the saved file
must keep every other word at its place (within 0.1 point) apart from the glyphs the report counts
as partly outside the marks, and no marked word may remain in pdftotext or in the page content
as qpdf expands it.

usage: redact_manuals_e2e.py CLI [MANUALS_DIR] [COUNT]
Half the manuals are set in Latin Modern. Exits 77 (skipped) without the manuals, pdftotext,
pdfinfo, pdffonts or qpdf.
"""
import gzip
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_e2e import json_values  # noqa: E402

MANUALS = "/usr/share/doc/texlive-doc"
TOLERANCE = 0.1
HYPHENS = ("-", "\u2010", "\u00ad")
WORD = re.compile(r"<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">(.*?)</word>")


def run(command, **kw):
    return subprocess.run(command, capture_output=True, timeout=600, **kw)


def bbox_words(path):
    """(page, text, box, edge) of every word pdftotext finds, pages from 1; edge is "left" or
    "right" for a word that reaches the page's side, else None."""
    out = run(["pdftotext", "-bbox", path, "-"]).stdout.decode("utf-8", "replace")
    words, page, width = [], 0, 0.0
    for line in out.splitlines():
        if "<page " in line:
            page += 1
            m = re.search(r'width="([0-9.]+)"', line)
            width = float(m.group(1)) if m else 0.0
        for m in WORD.finditer(line):
            box = tuple(float(m.group(i)) for i in range(1, 5))
            edge = "right" if box[2] >= width - 1 else "left" if box[0] <= 1 else None
            words.append((page, html.unescape(m.group(5)), box, edge))
    return words


def kept_in_place(words, text, box):
    """Whether the page's words show `text` at `box` (within the tolerance): as one word, inside
    a word pdftotext now joins it to, or split into words side by side."""
    def same_line(other):
        return abs(other[1] - box[1]) <= TOLERANCE and abs(other[3] - box[3]) <= TOLERANCE
    pieces = []
    for other_text, other in words:
        if not same_line(other):
            continue
        if other[0] <= box[0] + TOLERANCE and box[2] <= other[2] + TOLERANCE and text in other_text:
            if other_text == text and all(abs(a - b) <= TOLERANCE for a, b in zip(box, other)):
                return True
            if other_text != text:
                return True
        if box[0] - TOLERANCE <= other[0] and other[2] <= box[2] + TOLERANCE:
            pieces.append((other[0], other_text, other))
    pieces.sort()
    return bool(pieces) and "".join(p[1] for p in pieces) == text and abs(pieces[0][2][0] - box[0]) <= TOLERANCE \
        and abs(pieces[-1][2][2] - box[2]) <= TOLERANCE


def page_count(path):
    out = run(["pdfinfo", path]).stdout.decode("utf-8", "replace")
    m = re.search(r"^Pages:\s+(\d+)", out, re.M)
    return int(m.group(1)) if m else 0


def one_line(a, b):
    """Whether one box's height lies within the other's: a small capital beside a capital."""
    def within(inner, outer):
        return outer[1] - 1 <= inner[1] and inner[3] <= outer[3] + 1
    return within(a, b) or within(b, a)


def marked_flags(words, queries):
    """Which words hold a query: the halves of a word hyphenated at a line end, and two words
    pdftotext splits on one line where the search reads one (a change of face), included."""
    flags = [any(q in w[1].lower() for q in queries) for w in words]
    for i in range(len(words) - 1):
        a = words[i]
        if a[1][-1:] in HYPHENS and len(a[1]) > 1:
            # The rest of the word comes next, or after a margin note pdftotext reads first; the
            # query must run across the break.
            head = a[1][:-1].lower()
            for j in (j for j in range(i + 1, min(i + 4, len(words))) if words[j][0] == a[0]):
                tail = words[j][1].lower()
                if any(head.endswith(q[:k]) and tail.startswith(q[k:]) for q in queries for k in range(1, len(q))):
                    flags[i] = flags[j] = True
                    break
            continue
        b = words[i + 1]
        if a[0] == b[0] and one_line(a[2], b[2]) and 0 <= b[2][0] - a[2][2] < 1 \
                and any(q in (a[1] + b[1]).lower() for q in queries):
            flags[i] = flags[i + 1] = True
    # pdftotext leaves out what runs off the page on either side; the search reads it.
    for i, w in enumerate(words):
        text = w[1].lower()
        if w[3] == "right" and any(text.endswith(q[:k]) for q in queries for k in range(3, len(q))):
            flags[i] = True
        if w[3] == "left" and any(text.startswith(q[-k:]) for q in queries for k in range(3, len(q))):
            flags[i] = True
    return flags


def choose_words(words):
    """Three words of six letters or more found on the most pages (3 to 12 of them)."""
    pages = defaultdict(set)
    for page, text, _, _ in words:
        t = text.strip(".,;:()[]'\"").lower()
        if len(t) >= 6 and t.isascii() and t.isalpha():
            pages[t].add(page)
    ranked = sorted((w for w in pages if 3 <= len(pages[w]) <= 12), key=lambda w: (-len(pages[w]), w))
    chosen = []
    for w in ranked:
        # Words inside one another would be counted twice.
        if all(w not in c and c not in w for c in chosen):
            chosen.append(w)
        if len(chosen) == 3:
            break
    return chosen


TOKEN = re.compile(rb"\((?:\\.|[^\\)])*\)|<[0-9A-Fa-f\s]*>|-?[0-9.]+|[A-Za-z'\"*]+")


def shown_text(text_object):
    """The literal strings a text object shows, a space where it moves on or skips a word's width."""
    out = []
    for token in TOKEN.findall(text_object):
        if token.startswith(b"("):
            out.append(re.sub(rb"\\(.)", rb"\1", token[1:-1]))
        elif re.fullmatch(rb"-?[0-9.]+", token):
            if float(token) < -200:  # a TJ adjustment the size of a word space
                out.append(b" ")
        elif token in (b"Td", b"TD", b"Tm", b"T*", b"'", b'"', b"Tj", b"TJ"):
            out.append(b" ")
    return b"".join(out).decode("latin-1").lower()


def content_hits(qdf, queries):
    """Occurrences of the queries in the strings each page content stream shows."""
    hits = 0
    for m in re.finditer(rb"%% Contents for page \d+\n%% Original object ID: [^\n]*\n\d+ 0 obj\n.*?stream\n(.*?)endstream",
                         qdf, re.S):
        for text_object in m.group(1).split(b"BT")[1:]:
            shown = shown_text(text_object)
            hits += sum(shown.count(q) for q in queries)
    return hits


def manuals(root, count):
    """Manuals spread over the sorted list, then the rest in order."""
    found = []
    for dirpath, _, names in os.walk(root):
        for n in names:
            if n.endswith(".pdf") or n.endswith(".pdf.gz"):
                found.append(os.path.join(dirpath, n))
    found.sort()
    step = max(1, len(found) // (count * 3))
    spread = found[::step]
    yield from spread
    taken = set(spread)
    yield from (f for f in found if f not in taken)


def latin_modern(path):
    """Whether the file is set in Latin Modern, whose glyph boxes reach into the line above."""
    return b"LMRoman" in run(["pdffonts", path]).stdout


def redact(cli, work, name, queries):
    steps = [{"tool": "doc_open", "args": {"path": name}}]
    steps += [{"tool": "redact_mark", "args": {"doc": 1, "find": q}} for q in queries]
    steps += [{"tool": "redact_apply", "args": {"doc": 1}}, {"tool": "doc_save", "args": {"doc": 1, "path": "out.pdf"}}]
    script = os.path.join(work, "script.json")
    with open(script, "w") as f:
        json.dump(steps, f)
    p = run([cli, "run", "--root", work, "--script", script], cwd=work)
    return p.returncode, json_values(p.stdout.decode("utf-8", "replace")), p.stderr.decode("utf-8", "replace")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    cli = sys.argv[1]
    root = sys.argv[2] if len(sys.argv) > 2 else MANUALS
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    if not os.path.isdir(root) or not all(shutil.which(t) for t in ("pdftotext", "pdfinfo", "pdffonts", "qpdf")):
        print("skipped: no manuals or no pdftotext, pdfinfo, pdffonts or qpdf")
        return 77
    totals = defaultdict(int)
    failures = []
    done = 0
    kinds = [0, 0]  # other faces, Latin Modern
    for source in manuals(root, count):
        if done == count:
            break
        work = tempfile.mkdtemp(prefix="qw-redact-manuals-")
        try:
            name = "in.pdf"
            path = os.path.join(work, name)
            if source.endswith(".gz"):
                with gzip.open(source, "rb") as f, open(path, "wb") as g:
                    shutil.copyfileobj(f, g)
            else:
                shutil.copyfile(source, path)
            if not 4 <= page_count(path) <= 60:
                continue
            # Half of them set in Latin Modern, half in other faces.
            modern = latin_modern(path)
            if kinds[modern] >= (count + 1 - modern) // 2:
                continue
            before = bbox_words(path)
            queries = choose_words(before)
            if len(queries) < 3:
                continue
            done += 1
            kinds[modern] += 1
            label = os.path.relpath(source, root)
            code, outputs, err = redact(cli, work, name, queries)
            out = os.path.join(work, "out.pdf")
            if code != 0 or not os.path.exists(out):
                failures.append(f"{label}: redaction failed ({code}): {err.strip()[:300]}")
                continue
            applied = next((o for o in outputs if "glyphs_partly_outside" in o), {})
            marks = sum(o.get("marked", 0) for o in outputs)
            partly = applied.get("glyphs_partly_outside", 0)
            after = bbox_words(out)
            flags = marked_flags(before, queries)
            left = [w for w in after if any(q in w[1].lower() for q in queries)]
            after_by_page = defaultdict(list)
            for page, text, box, _ in after:
                after_by_page[page].append((text, box))
            lost = [(page, text) for (page, text, box, _), marked in zip(before, flags)
                    if not marked and not kept_in_place(after_by_page[page], text, box)]
            qdf_before = run(["qpdf", "--qdf", "--object-streams=disable", path, "-"]).stdout
            qdf_after = run(["qpdf", "--qdf", "--object-streams=disable", out, "-"]).stdout
            hits_before, hits_after = content_hits(qdf_before, queries), content_hits(qdf_after, queries)
            check = run(["qpdf", "--check", out])
            unmarked = len(before) - sum(flags)
            print(f"{label}: {page_count(path)} pages, words {queries}: {marks} marks, "
                  f"{applied.get('glyphs_removed', 0)} glyphs removed ({partly} partly outside); "
                  f"{sum(flags)} marked words, {len(left)} left in pdftotext; content hits {hits_before} -> {hits_after}; "
                  f"{len(lost)} of {unmarked} other words lost or moved {lost[:8]}")
            totals["manuals"] += 1
            totals["marks"] += marks
            totals["marked_words"] += sum(flags)
            totals["left"] += len(left)
            totals["content_before"] += hits_before
            totals["content_after"] += hits_after
            totals["other_words"] += unmarked
            totals["lost"] += len(lost)
            totals["partly_outside"] += partly
            if left or hits_after:
                failures.append(f"{label}: marked words remain ({len(left)} in pdftotext, {hits_after} in content)")
            if len(lost) > partly:
                failures.append(f"{label}: {len(lost)} other words lost or moved, {partly} glyphs partly outside")
            if check.returncode not in (0, 3):
                failures.append(f"{label}: qpdf --check: {check.stdout.decode()[-300:]}")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("totals: " + ", ".join(f"{k} {v}" for k, v in totals.items()))
    for f in failures:
        print("FAIL " + f)
    if totals["manuals"] < count:
        failures.append(f"only {totals['manuals']} manuals could be used")
        print(f"FAIL only {totals['manuals']} manuals could be used")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
