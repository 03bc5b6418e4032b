#!/usr/bin/env python3
"""Form tool timings through quirewell-cli's MCP server.

usage: forms_bench.py CLI [ROUNDS [PDF...]]

form_fields on a generated 1,000-field form against `qpdf --json=2 --json-key=acroform` of the
same file (both read the file from scratch each round), and form_fill of 200, 250 and 500 fields in
one call (the last two give the growth ratio).
Medians of ROUNDS (default 5); the machine may be shared, so figures are indicative.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def form_pdf(count):
    per_page = 50
    pages = (count + per_page - 1) // per_page
    objs = {1: f"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [{' '.join(f'{100 + i} 0 R' for i in range(count))}] "
               "/DA (/Helv 0 Tf 0 g) >> >>"}
    kids = []
    for p in range(pages):
        n = 10 + p
        kids.append(f"{n} 0 R")
        annots = " ".join(f"{100 + i} 0 R" for i in range(p * per_page, min(count, (p + 1) * per_page)))
        objs[n] = f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{annots}] >>"
    objs[2] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>"
    for i in range(count):
        p, k = divmod(i, per_page)
        x, y = 40 + (k % 5) * 110, 750 - (k // 5) * 70
        objs[100 + i] = (f"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f{i}) /V (v{i}) /DA (/Helv 10 Tf 0 g) "
                         f"/Rect [{x} {y - 20} {x + 100} {y}] /P {10 + p} 0 R /F 4 >>")
    out = bytearray(b"%PDF-1.7\n")
    size = max(objs) + 1
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        out += f"{n} 0 obj\n{objs[n]}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {size}\n".encode()
    for n in range(size):
        out += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def mcp_seconds(cli, root, calls):
    text = "".join(json.dumps({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                               "params": {"name": n, "arguments": a}}) + "\n" for i, (n, a) in enumerate(calls))
    start = time.perf_counter()
    p = subprocess.run([cli, "mcp", "--root", root], input=text.encode(), capture_output=True)
    elapsed = time.perf_counter() - start
    answers = [json.loads(l) for l in p.stdout.splitlines()]
    assert p.returncode == 0 and all(not a["result"]["isError"] for a in answers), p.stdout[-500:]
    return elapsed, answers


def median_of(rounds, fn):
    return statistics.median(fn() for _ in range(rounds))


def qpdf_seconds(path):
    start = time.perf_counter()
    p = subprocess.run(["qpdf", "--json=2", "--json-key=acroform", path], capture_output=True)
    assert p.returncode in (0, 3)
    return time.perf_counter() - start


def compare_file(cli, path, rounds):
    root, name = os.path.split(path)
    calls = [("doc_open", {"path": name}), ("form_fields", {"doc": 1})]
    ours = median_of(rounds, lambda: mcp_seconds(cli, root, calls)[0])
    count = mcp_seconds(cli, root, calls)[1][1]["result"]["structuredContent"]["count"]
    theirs = median_of(rounds, lambda: qpdf_seconds(path))
    print(f"form_fields, {name} ({count} fields, open + report): ours {ours * 1000:.1f} ms, "
          f"qpdf {theirs * 1000:.1f} ms, ratio {ours / theirs:.2f}")


def main():
    cli = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    for pdf in sys.argv[3:]:
        compare_file(cli, os.path.abspath(pdf), rounds)
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "f1000.pdf"), "wb") as f:
            f.write(form_pdf(1000))
        with open(os.path.join(root, "f200.pdf"), "wb") as f:
            f.write(form_pdf(200))
        path = os.path.join(root, "f1000.pdf")

        opened = [("doc_open", {"path": "f1000.pdf"})]
        base = median_of(rounds, lambda: mcp_seconds(cli, root, opened)[0])
        ours = median_of(rounds, lambda: mcp_seconds(cli, root, opened + [("form_fields", {"doc": 1})])[0])
        _, answers = mcp_seconds(cli, root, opened + [("form_fields", {"doc": 1})])
        assert answers[1]["result"]["structuredContent"]["count"] == 1000

        theirs = median_of(rounds, lambda: qpdf_seconds(path))
        print(f"form_fields, 1,000 fields (open + report): ours {ours * 1000:.1f} ms, "
              f"qpdf --json=2 --json-key=acroform {theirs * 1000:.1f} ms, ratio {ours / theirs:.2f}")
        print(f"  of which the report call alone: {(ours - base) * 1000:.1f} ms (open alone {base * 1000:.1f} ms)")

        values = {f"f{i}": f"new {i}" for i in range(200)}
        opened = [("doc_open", {"path": "f200.pdf"})]
        base = median_of(rounds, lambda: mcp_seconds(cli, root, opened)[0])
        fill = median_of(rounds, lambda: mcp_seconds(cli, root, opened + [("form_fill", {"doc": 1, "values": values})])[0])
        print(f"form_fill, 200 fields in one call: {(fill - base) * 1000:.1f} ms (open + fill {fill * 1000:.1f} ms)")

        # One batch at two sizes: the time should grow with the number of fields, no faster.
        times = {}
        for count in (250, 500):
            name = f"f{count}.pdf"
            with open(os.path.join(root, name), "wb") as f:
                f.write(form_pdf(count))
            values = {f"f{i}": f"new {i}" for i in range(count)}
            opened = [("doc_open", {"path": name})]
            base = median_of(rounds, lambda: mcp_seconds(cli, root, opened)[0])
            fill = median_of(rounds, lambda: mcp_seconds(cli, root, opened + [("form_fill", {"doc": 1, "values": values})])[0])
            times[count] = fill - base
            print(f"form_fill, {count} fields in one call: {times[count] * 1000:.1f} ms (open + fill {fill * 1000:.1f} ms)")
        print(f"form_fill, 500 against 250 fields: {times[500] / times[250]:.2f} x the time for 2 x the fields")


if __name__ == "__main__":
    main()
