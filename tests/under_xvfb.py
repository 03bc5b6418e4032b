#!/usr/bin/env python3
"""Runs a test program on a fresh Xvfb, failing when any of its tests skipped itself, so a test
that needs a display runs for real.

Usage: under_xvfb.py PROGRAM [ARGS...]   (exits 77 without Xvfb or xauth)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from control_e2e import TIME_SCALE, run_under_xvfb  # noqa: E402


def main():
    if not shutil.which("Xvfb") or not shutil.which("xauth"):
        print("Xvfb or xauth is missing: skipped")
        return 77
    with tempfile.TemporaryFile("w+") as out:
        status = run_under_xvfb(sys.argv[1:], dict(os.environ), 120 * TIME_SCALE, stdout=out, stderr=subprocess.STDOUT)
        out.seek(0)
        text = out.read()
    print(text, end="")
    if status == 0 and "[  SKIPPED ]" in text:
        print("a test skipped itself under Xvfb")
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
