#!/usr/bin/env python3
"""Times redact_mark `find` over 500 pages (one match a page) against pdftotext of them, sign_document of a 100 MB file against
openssl dgst -sha256, and doc_print of 500 pages four to a sheet, through quirewell-cli's MCP server.

usage: feature_tools_bench.py CLI [REPEATS]
A tool's time is the median run of a server doing the calls minus the median run doing only the calls before it.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import cli_e2e  # noqa: E402


def timed(command, stdin=None):
    start = time.perf_counter()
    p = subprocess.run(command, input=stdin, capture_output=True)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        raise SystemExit(f"{command[0]} failed: {p.stderr.decode(errors='replace')}")
    return elapsed, p.stdout


def mcp(cli, root, calls):
    lines = "".join(json.dumps({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                                "params": {"name": n, "arguments": a}}) + "\n" for i, (n, a) in enumerate(calls))
    elapsed, out = timed([cli, "mcp", "--root", root], lines.encode())
    for line in out.splitlines():
        if json.loads(line)["result"].get("isError"):
            raise SystemExit(f"tool failed: {line[:300]}")
    return elapsed


def median(fn, repeats):
    return statistics.median(fn() for _ in range(repeats))


def tool_time(cli, root, before, call, repeats):
    return median(lambda: mcp(cli, root, before + [call]), repeats) - median(lambda: mcp(cli, root, before), repeats)


def big_pdf(size):
    """One page drawing nothing, with an unused stream of `size` random bytes."""
    data = os.urandom(size)
    return cli_e2e.build_pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Extra 4 0 R >>",
                              cli_e2e.stream("", data)])


def main():
    cli = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    root = os.path.realpath(tempfile.mkdtemp(prefix="qw-bench-"))
    try:
        words = "\n".join(f"Line {k} of the page with a Secret word" for k in range(30))
        with open(os.path.join(root, "500.pdf"), "wb") as f:
            f.write(cli_e2e.text_pdf([words] * 500))
        with open(os.path.join(root, "big.pdf"), "wb") as f:
            f.write(big_pdf(100 * 1024 * 1024))
        open_500 = [("doc_open", {"path": "500.pdf"})]
        ours = tool_time(cli, root, open_500, ("redact_mark", {"doc": 1, "find": "line 29 "}), repeats)
        theirs = median(lambda: timed(["pdftotext", os.path.join(root, "500.pdf"), "-"])[0], repeats)
        print(f"redact_mark find, 500 pages: ours {ours:.3f} s, pdftotext {theirs:.3f} s, ratio {ours / theirs:.2f}")

        with_id = [("sign_id_create", {"name": "Bench", "password": "secret1", "path": "id.p12", "key": "p256"}),
                   ("doc_open", {"path": "big.pdf"})]
        ours = tool_time(cli, root, with_id, ("sign_document", {"doc": 1, "id": "id.p12", "password": "secret1",
                                                                 "out": "signed.pdf"}), repeats)
        theirs = median(lambda: timed(["openssl", "dgst", "-sha256", os.path.join(root, "big.pdf")])[0], repeats)
        print(f"sign_document, 100 MB: ours {ours:.3f} s, openssl dgst -sha256 {theirs:.3f} s, "
              f"ratio {ours / theirs:.2f}")

        ours = tool_time(cli, root, open_500, ("doc_print", {"doc": 1, "layout": "multiple", "per_sheet": 4,
                                                             "path": "print.pdf"}), repeats)
        print(f"doc_print, 500 pages four to a sheet: {ours:.3f} s")
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
