#!/usr/bin/env python3
"""Writes that take a signature out of a signed file, and new files that copy one.

Every signed file of the corpus, plain and with a damaged last update, is flattened and saved
(in place, as another file, as another file in full), run through the action step
`flatten_fields` (into its own folder, another, another in full), and has each signature field
deleted and saved. Each write is refused with its target untouched, keeps the signed file as its
prefix and names every signature it removed, or rewrites in full by name and names every
signature. None is silent.

Each plain file is also combined, extracted and split (command line and tools) and inserted into
another document: every output passes qpdf --check, pdfsig finds no signature that is not valid
in it, and the warnings name every signature the copy left out. Its pages duplicated and saved in
place keep each signature as it was, and the copies of its signature fields come unsigned and
named in the warnings.

usage: signature_removal_e2e.py CLI SIGNED_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from signed_writes_e2e import DAMAGE, run

REWRITE = 'the full rewrite invalidates the signature in field "{}"'
REMOVED = 'the edit removes the signature in field "{}"'
COPIED = 'the signature in field "{}" was removed: it signs the original file'


def pdfsig_list(path):
    """[field name, validation line] of every signature field pdfsig lists, in its order."""
    _, out, _ = run(["pdfsig", "-nocert", path], os.path.dirname(path))
    found = []
    for line in out.splitlines():
        m = re.match(r"\s*- Signature Field Name: (.*)$", line)
        if m:
            found.append([m.group(1), ""])
        m = re.match(r"\s*- Signature Validation: (.*)$", line)
        if m and found:
            found[-1][1] = m.group(1)
    return found


def pdfsig(path):
    """Field name -> validation line of every signature pdfsig lists."""
    return dict(pdfsig_list(path))


def answers_of(text):
    decoder, text, out = json.JSONDecoder(), text.strip(), []
    while text:
        value, end = decoder.raw_decode(text)
        out.append(value)
        text = text[end:].strip()
    return out


class Sweep:
    def __init__(self, cli):
        self.cli = cli
        self.failures = []
        self.counts = {"writes": 0, "kept": 0, "refused": 0, "rewritten": 0, "copies": 0}

    def script(self, d, steps):
        """Runs the tool calls in folder d: (answers, stderr, failed)."""
        with open(os.path.join(d, "s.json"), "w") as f:
            json.dump(steps, f)
        code, out, err = run([self.cli, "run", "--root", d, "--script", os.path.join(d, "s.json")], d)
        return answers_of(out), err, code != 0

    def fresh(self, scratch, tag, data):
        d = os.path.join(scratch, tag)
        os.makedirs(d)
        with open(os.path.join(d, "in.pdf"), "wb") as f:
            f.write(data)
        return d

    # ---- writes that remove a signature ----

    def removal_cases(self, scratch, data, fields):
        """(label, target, refused, warnings text, by name) of each write of one input."""
        out = []
        flatten = [{"tool": "doc_open", "args": {"path": "in.pdf"}},
                   {"tool": "doc_flatten", "args": {"doc": 1, "comments": False}}]
        for tag, save, target in (("flatten", {"doc": 1}, "in.pdf"),
                                  ("flatten-as", {"doc": 1, "path": "out.pdf"}, "out.pdf"),
                                  ("flatten-as-full", {"doc": 1, "path": "out.pdf", "full": True}, "out.pdf")):
            d = self.fresh(scratch, tag, data)
            answers, err, failed = self.script(d, flatten + [{"tool": "doc_save", "args": save}])
            warnings = " ".join(answers[-1].get("warnings", [])) if not failed and answers else ""
            if not failed and len(answers) != 3:
                self.failures.append(f"{tag}: {len(answers)} answers: {err!r}")
            out.append((tag, os.path.join(d, target), failed, warnings, "full" in save))
        for tag, folder, full in (("action", ".", False), ("action-other", "out", False), ("action-full", "out", True)):
            d = self.fresh(scratch, tag, data)
            args = {"steps": [{"step": "flatten_fields"}], "paths": ["in.pdf"], "folder": folder}
            if full:
                args["full"] = True
            answers, err, failed = self.script(d, [{"tool": "action_run", "args": args}])
            if failed or not answers:
                self.failures.append(f"{tag}: action_run failed: {err!r}")
                continue
            record = answers[0]["files"][0]
            warnings = record.get("warnings", [])
            log = record.get("log", [])
            if any(w not in log for w in warnings):
                self.failures.append(f"{tag}: the log {log} leaves out warnings {warnings}")
            out.append((tag, os.path.join(d, folder, "in.pdf"), "error" in record, " ".join(warnings), full))
        for i, field in enumerate(fields):
            tag = f"delete-{i}"
            d = self.fresh(scratch, tag, data)
            answers, err, failed = self.script(d, [{"tool": "doc_open", "args": {"path": "in.pdf"}},
                                                   {"tool": "form_delete_field", "args": {"doc": 1, "field": field}},
                                                   {"tool": "doc_save", "args": {"doc": 1}}])
            if failed and "(doc_save)" not in err:
                self.failures.append(f"{tag} {field}: failed before the save: {err!r}")
                continue
            warnings = " ".join(answers[-1].get("warnings", [])) if not failed else ""
            out.append((f"{tag} ({field})", os.path.join(d, "in.pdf"), failed, warnings, False))
        return out

    def check_write(self, label, target, before, listed, signed, refused, warnings, by_name):
        self.counts["writes"] += 1
        after = open(target, "rb").read() if os.path.exists(target) else None
        own = os.path.basename(os.path.dirname(target)) != "out" and target.endswith("in.pdf")
        if refused:
            if (after != before) if own else (after is not None):
                self.failures.append(f"{label}: refused but the target changed")
            else:
                self.counts["refused"] += 1
            return
        if after is None or after == before:
            self.failures.append(f"{label}: reported written but nothing new was written")
            return
        if by_name:
            unnamed = [f for f in signed if REWRITE.format(f) not in warnings]
            if unnamed:
                self.failures.append(f"{label}: rewritten without naming {unnamed}: {warnings!r}")
            else:
                self.counts["rewritten"] += 1
            return
        if not after.startswith(before):
            self.failures.append(f"{label}: written without the signed file as its prefix")
            return
        now = pdfsig(target)
        gone = [f for f in listed if f not in now]
        unnamed = [f for f in gone if REMOVED.format(f) not in warnings]
        lost = [f for f in now if listed.get(f) == "Signature is Valid." and now[f] != listed[f]]
        if unnamed or lost:
            self.failures.append(f"{label}: removed {gone} named {warnings!r}; no longer valid {lost}")
        else:
            self.counts["kept"] += 1

    # ---- new files that copy a signature ----

    def copy_outputs(self, scratch, data, pages):
        """(label, output path, warnings text) of each new file made from one input."""
        d = self.fresh(scratch, "copies", data)
        outputs = []
        code, _, err = run([self.cli, "combine", "in.pdf", "in.pdf", "--out", "combined.pdf"], d)
        outputs.append(("combine", os.path.join(d, "combined.pdf"), err, code))
        every = ",".join(str(p) for p in range(1, pages + 1))
        code, _, err = run([self.cli, "extract", "in.pdf", "--pages", every, "--out", "extracted.pdf"], d)
        outputs.append(("extract", os.path.join(d, "extracted.pdf"), err, code))
        os.makedirs(os.path.join(d, "parts"))
        code, out, err = run([self.cli, "split", "in.pdf", "--every", "1", "--out-dir", "parts"], d)
        for line in out.split():
            outputs.append((f"split {os.path.basename(line)}", os.path.join(d, line), err, code))
        if code == 0 and not out.split():
            self.failures.append("split wrote no part")
        steps = [{"tool": "doc_combine", "args": {"paths": ["in.pdf", "in.pdf"], "out": "doc_combine.pdf", "open": False}},
                 {"tool": "doc_open", "args": {"path": "in.pdf"}},
                 {"tool": "page_extract", "args": {"doc": 1, "pages": list(range(1, pages + 1)), "out": "page_extract.pdf",
                                                   "open": False}},
                 {"tool": "doc_create", "args": {"from": "blank"}},
                 {"tool": "page_insert_file", "args": {"doc": 2, "path": "in.pdf", "at": 1}},
                 {"tool": "doc_save", "args": {"doc": 2, "path": "page_insert_file.pdf"}}]
        answers, err, failed = self.script(d, steps)
        if failed or len(answers) != len(steps):
            self.failures.append(f"tools: {err!r}")
            return outputs
        for tag, answer in (("doc_combine", answers[0]), ("page_extract", answers[2]), ("page_insert_file", answers[4])):
            outputs.append((tag, os.path.join(d, f"{tag}.pdf"), " ".join(answer.get("warnings", [])), 0))
        return outputs

    def check_duplicate(self, label, scratch, data, pages, signed):
        """Every page duplicated and saved in place: the signatures stay as they were, and each
        copied field comes unsigned and named."""
        d = self.fresh(scratch, "duplicate", data)
        before = pdfsig_list(os.path.join(d, "in.pdf"))
        steps = [{"tool": "doc_open", "args": {"path": "in.pdf"}},
                 {"tool": "page_duplicate", "args": {"doc": 1, "pages": list(range(1, pages + 1))}},
                 {"tool": "doc_save", "args": {"doc": 1}}]
        answers, err, failed = self.script(d, steps)
        self.counts["copies"] += 1
        if failed or len(answers) != len(steps):
            self.failures.append(f"{label}: {err!r}")
            return
        warnings = " ".join(answers[1].get("warnings", []))
        after = pdfsig_list(os.path.join(d, "in.pdf"))
        if after[:len(before)] != before:
            self.failures.append(f"{label}: the signatures were {before}, now {after[:len(before)]}")
        for field, validation in after[len(before):]:
            if validation:
                self.failures.append(f"{label}: the copy of {field} reads {validation!r}")
            if field in signed and COPIED.format(field) not in warnings:
                self.failures.append(f"{label}: warnings {warnings!r} leave out {field}")
        for named in re.findall(r'the signature in field "([^"]*)" was removed', warnings):
            if named not in signed:
                self.failures.append(f"{label}: names {named}, not a signature of the file")

    def check_copy(self, label, path, warnings, code, signed, qpdf_clean):
        self.counts["copies"] += 1
        if code != 0 or not os.path.exists(path):
            self.failures.append(f"{label}: not written: {warnings!r}")
            return
        # pdfsig lists an unsigned field without a validation.
        found = pdfsig(path)
        bad = {f: v for f, v in found.items() if v not in ("", "Signature is Valid.")}
        if bad:
            self.failures.append(f"{label}: pdfsig finds {bad}")
        checked, out, _ = run(["qpdf", "--check", path], os.path.dirname(path))
        if checked != 0 and (checked != 3 or qpdf_clean):
            self.failures.append(f"{label}: qpdf --check exits {checked}: {out[-300:]!r}")
        # Every field of the new file that the original signed is named.
        unnamed = [f for f in found if f in signed and COPIED.format(f) not in warnings]
        if unnamed:
            self.failures.append(f"{label}: warnings {warnings!r} leave out {unnamed}")
        for named in re.findall(r'the signature in field "([^"]*)" was removed', warnings):
            if named not in signed:
                self.failures.append(f"{label}: names {named}, not a signature of the file")

    def signed_fields(self, scratch, data):
        """(every signed field, page count) by sign_list."""
        d = self.fresh(scratch, "list", data)
        answers, err, failed = self.script(d, [{"tool": "doc_open", "args": {"path": "in.pdf"}},
                                               {"tool": "sign_list", "args": {"doc": 1}}])
        if failed:
            return None
        signatures = [s for s in answers[1]["signatures"] if s["signed"]]
        return [s["field"] for s in signatures], answers[0]["pages"]

    def one(self, name, data, damaged, scratch):
        listing = self.signed_fields(scratch, data)
        if listing is None:
            self.failures.append(f"{name}: does not open")
            return
        signed, pages = listing
        listed = pdfsig(os.path.join(scratch, "list", "in.pdf"))
        before = data
        for label, target, refused, warnings, by_name in self.removal_cases(scratch, data, signed):
            self.check_write(f"{name}: {label}", target, before, listed, signed, refused, warnings, by_name)
        if damaged:
            return
        qpdf_clean = run(["qpdf", "--check", os.path.join(scratch, "list", "in.pdf")], scratch)[0] == 0
        for label, path, warnings, code in self.copy_outputs(scratch, data, pages):
            self.check_copy(f"{name}: {label}", path, warnings, code, signed, qpdf_clean)
        self.check_duplicate(f"{name}: page_duplicate", scratch, data, pages, signed)

    def sweep(self, folder):
        inputs = []
        for n in sorted(os.listdir(folder)):
            if n.lower().endswith(".pdf"):
                data = open(os.path.join(folder, n), "rb").read()
                inputs += [(n, data, False), (n + " + damaged update", data + DAMAGE, True)]
        scratch = tempfile.mkdtemp(prefix="qw-signature-removal-")
        try:
            dirs = [os.path.join(scratch, str(i)) for i in range(len(inputs))]
            for d in dirs:
                os.makedirs(d)
            with ThreadPoolExecutor(max_workers=6) as pool:
                list(pool.map(lambda i: self.one(*inputs[i], dirs[i]), range(len(inputs))))
        finally:
            shutil.rmtree(scratch)
        return len(inputs)


def main():
    cli, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not os.path.isdir(folder) or not all(shutil.which(t) for t in ("pdfsig", "qpdf")):
        print("skipped: needs the signed corpus, pdfsig and qpdf")
        return 77
    sweep = Sweep(cli)
    files = sweep.sweep(folder)
    c = sweep.counts
    print(f"{files} inputs, {c['writes']} writes: {c['kept']} kept, {c['refused']} refused, "
          f"{c['rewritten']} rewritten by name; {c['copies']} new files")
    for failure in sweep.failures:
        print("FAIL", failure)
    return 1 if sweep.failures or files == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
