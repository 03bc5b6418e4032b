#!/usr/bin/env python3
"""Deleting pages and saving, on real files: from each typeset manual and each file of the shared
corpus, `edit --delete` takes out the second, the middle and the last page (the last alone of up
to three pages) and saves once as an update and once in full (`--full`). Every output of an input
that `qpdf --check` passes must pass it too and have the pages left; an input the edit refuses
must be refused with a message, not a crash. The outputs whose save named references it had to
null are counted (their holders were missed by the clean-up) and listed.

usage: delete_pages_e2e.py CLI CORPUS_DIR [MANUALS_DIR] [EVERY]
EVERY n takes every n-th manual (1: all of them). Exits 77 (skipped) without qpdf or without any
input.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

MANUALS = "/usr/share/doc/texlive-doc"
NULLED = "was still referred to by"


def run(command):
    return subprocess.run(command, capture_output=True, timeout=900)


def pdfs(folder):
    out = []
    for root, _, files in os.walk(folder):
        out.extend(os.path.join(root, f) for f in files if f.lower().endswith(".pdf"))
    return sorted(out)


def pages_of(path):
    shown = run(["qpdf", "--show-npages", path])
    return int(shown.stdout) if shown.returncode in (0, 3) and shown.stdout.strip().isdigit() else 0


def one(cli, path, scratch):
    """(outputs checked, failures, outputs with nulled references, skipped reason or None)."""
    clean = run(["qpdf", "--check", path]).returncode == 0
    count = pages_of(path) if clean else 0
    if clean and count < 2:
        return 0, [], [], "one page"
    deleted = (sorted({2, (count + 1) // 2, count}) if count > 3 else [count]) if clean else [2]
    base = os.path.join(scratch, str(abs(hash(path))))
    checked, failures, nulled = 0, [], []
    for full in (False, True):
        out = base + ("-full.pdf" if full else "-update.pdf")
        command = [cli, "edit", path, "--delete", ",".join(map(str, deleted)), "--out", out] + (["--full"] if full else [])
        edited = run(command)
        what = f"{path}{' --full' if full else ''}"
        stderr = edited.stderr.decode("utf-8", "replace")
        if edited.returncode not in (0, 1) or (edited.returncode == 1 and not stderr.strip()):
            failures.append(f"{what}: edit ended with {edited.returncode}: {stderr[-300:]}")
            continue
        if not clean or edited.returncode != 0:
            continue
        checked += 1
        if NULLED in stderr:
            nulled.append(f"{what}: {stderr.strip().splitlines()[0][:300]}")
        check = run(["qpdf", "--check", out])
        if check.returncode != 0:
            shown = (check.stdout + check.stderr).decode("utf-8", "replace").splitlines()
            failures.append(f"{what}: qpdf --check exits {check.returncode}: {[l for l in shown if 'WARNING' in l or 'ERROR' in l][:3]}")
        elif pages_of(out) != count - len(deleted):
            failures.append(f"{what}: {pages_of(out)} pages, expected {count - len(deleted)}")
        os.remove(out)
    return checked, failures, nulled, None if clean else "input does not check clean"


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    cli, corpus = sys.argv[1], sys.argv[2]
    manuals = sys.argv[3] if len(sys.argv) > 3 else MANUALS
    every = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    if not shutil.which("qpdf"):
        print("qpdf is not installed")
        return 77
    inputs = pdfs(manuals)[::every] + pdfs(corpus)
    if not inputs:
        print("no manuals and no corpus")
        return 77
    scratch = tempfile.mkdtemp(prefix="qw-delete-pages-")
    checked, failures, nulled, skipped = 0, [], [], {}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
            for c, f, n, reason in pool.map(lambda p: one(cli, p, scratch), inputs):
                checked += c
                failures += f
                nulled += n
                if reason:
                    skipped[reason] = skipped.get(reason, 0) + 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(inputs)} files, {checked} outputs checked, {len(failures)} failures, "
          f"{len(nulled)} outputs with nulled references, skipped: {skipped}")
    for line in nulled[:20]:
        print("nulled:", line)
    for line in failures:
        print("FAIL:", line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
