#!/usr/bin/env python3
"""Every signed file of the corpus, and the same file with a damaged last update, written through
`edit`, `edit --full`, MCP `action_run` and `sign_document` (by `run --script`), each in place.
Each write is refused with the file untouched, or keeps every signature pdfsig called valid with
the original bytes as the output's prefix (a signing adds one valid signature); only `--full` may
rewrite, and then names the signatures.

usage: signed_writes_e2e.py CLI SIGNED_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

DAMAGE = b"\n9999 0 obj\n<</Broken\nxref\n0 1\nbad\ntrailer<<>>\nstartxref\n1\n%%EOF\n"


def run(args, cwd):
    p = subprocess.run(args, capture_output=True, timeout=120, cwd=cwd)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def valid_signatures(path):
    """The field names of the signatures pdfsig calls valid."""
    _, out, _ = run(["pdfsig", "-nocert", path], os.path.dirname(path))
    valid, field = set(), None
    for line in out.splitlines():
        m = re.match(r"\s*- Signature Field Name: (.*)$", line)
        if m:
            field = m.group(1)
        elif "Signature Validation: Signature is Valid." in line and field is not None:
            valid.add(field)
    return valid


class Sweep:
    def __init__(self, cli, folder):
        self.cli, self.folder = cli, folder
        self.failures, self.counts = [], {"writes": 0, "kept": 0, "refused": 0, "rewritten": 0}

    def check(self, label, work, before, valid, refused, stderr, by_name=False, signs=False):
        """One write's outcome against the bytes it started from."""
        self.counts["writes"] += 1
        with open(work, "rb") as f:
            after = f.read()
        if refused:
            if after != before:
                self.failures.append(f"{label}: refused but the file changed")
            else:
                self.counts["refused"] += 1
            return
        if after == before:
            self.failures.append(f"{label}: reported written but the file is unchanged")
            return
        now = valid_signatures(work)
        lost = valid - now
        if signs and len(now - valid) != 1:
            self.failures.append(f"{label}: signed, but pdfsig finds {sorted(now - valid)} new valid signatures")
            return
        if after.startswith(before) and not lost:
            self.counts["kept"] += 1
            return
        if by_name:
            unnamed = [f for f in valid if f'the full rewrite invalidates the signature in field "{f}"' not in stderr]
            if not unnamed:
                self.counts["rewritten"] += 1
                return
            self.failures.append(f"{label}: rewritten without naming {sorted(unnamed)}: {stderr!r}")
            return
        self.failures.append(f"{label}: written, prefix kept {after.startswith(before)}, signatures lost {sorted(lost)}")

    def one(self, name, data, scratch):
        """The four writes of one input, each on a fresh copy in a folder of its own."""
        results = []
        valid = None

        def fresh(tag):
            d = os.path.join(scratch, tag)
            os.makedirs(d)
            path = os.path.join(d, "in.pdf")
            with open(path, "wb") as f:
                f.write(data)
            return d, path

        for tag, full in (("edit", False), ("full", True)):
            d, path = fresh(tag)
            if valid is None:
                valid = valid_signatures(path)
            args = [self.cli, "edit", path, "--out", path, "--title", "Swept"] + (["--full"] if full else [])
            code, _, err = run(args, d)
            results.append((f"{name}: edit{' --full' if full else ''}", path, code != 0, err, full, False))
        d, path = fresh("mcp")
        shutil.copy(os.path.join(self.folder_ids, "id.p12"), d)
        shutil.copy(path, os.path.join(d, "sign.pdf"))
        steps = [{"tool": "action_run", "args": {"steps": [{"step": "set_title", "arg": "Swept"}],
                                                 "paths": ["in.pdf"], "folder": "."}},
                 {"tool": "doc_open", "args": {"path": "sign.pdf"}},
                 {"tool": "sign_document", "args": {"doc": 1, "id": "id.p12", "password": "secret1",
                                                    "out": "sign.pdf"}}]
        with open(os.path.join(d, "s.json"), "w") as f:
            json.dump(steps, f)
        code, out, err = run([self.cli, "run", "--root", d, "--script", os.path.join(d, "s.json")], d)
        decoder, text, answers = json.JSONDecoder(), out.strip(), []
        while text:
            value, end = decoder.raw_decode(text)
            answers.append(value)
            text = text[end:].strip()
        if not answers or "files" not in answers[0]:
            self.failures.append(f"{name}: action_run gave no answer: {err!r}")
        else:
            record = answers[0]["files"][0]
            results.append((f"{name}: action_run", path, "error" in record, "", False, False))
        signed = len(answers) == 3 and code == 0
        if code != 0 and "(sign_document)" not in err:
            self.failures.append(f"{name}: script failed before sign_document: {err!r}")
        else:
            results.append((f"{name}: sign_document", os.path.join(d, "sign.pdf"), not signed, err, False, True))
        return valid, results

    def sweep(self):
        inputs = []
        for n in sorted(os.listdir(self.folder)):
            if n.lower().endswith(".pdf"):
                with open(os.path.join(self.folder, n), "rb") as f:
                    data = f.read()
                inputs += [(n, data), (n + " + damaged update", data + DAMAGE)]
        scratch = tempfile.mkdtemp(prefix="qw-signed-writes-")
        try:
            self.folder_ids = scratch
            key, cert = os.path.join(scratch, "key.pem"), os.path.join(scratch, "cert.pem")
            for args in (["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                          "-days", "30", "-subj", "/CN=Sweep Signer"],
                         ["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert,
                          "-out", os.path.join(scratch, "id.p12"), "-passout", "pass:secret1"]):
                code, _, err = run(args, scratch)
                if code != 0:
                    self.failures.append(f"openssl: {err}")
                    return len(inputs)
            dirs = []
            for i in range(len(inputs)):
                dirs.append(os.path.join(scratch, str(i)))
                os.makedirs(dirs[-1])
            with ThreadPoolExecutor(max_workers=6) as pool:
                done = list(pool.map(lambda i: self.one(inputs[i][0], inputs[i][1], dirs[i]), range(len(inputs))))
            for (name, data), (valid, results) in zip(inputs, done):
                for label, path, refused, err, by_name, signs in results:
                    self.check(label, path, data, valid, refused, err, by_name, signs)
        finally:
            shutil.rmtree(scratch)
        return len(inputs)


def main():
    cli, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not os.path.isdir(folder) or shutil.which("pdfsig") is None or shutil.which("openssl") is None:
        print("skipped: needs the signed corpus, pdfsig and openssl")
        return 77
    sweep = Sweep(cli, folder)
    files = sweep.sweep()
    c = sweep.counts
    print(f"{files} files, {c['writes']} writes: {c['kept']} kept, {c['refused']} refused, "
          f"{c['rewritten']} rewritten by name")
    for failure in sweep.failures:
        print("FAIL", failure)
    return 1 if sweep.failures or files == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
