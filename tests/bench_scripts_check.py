#!/usr/bin/env python3
"""The scripts of bench/ as make bench finds them, without running a benchmark: every script of
bench/peers and bench/sweeps is run by scripts/run-benchmarks or scripts/run-sweeps (or by a script
they run), every script they name exists, each shell script parses, every repository path a shell
script builds from the checkout's top exists, and each Python script imports (its helpers from
tests/ found). Nothing else runs them before a benchmark run, where a moved file shows up last.

usage: bench_scripts_check.py [--self-test] SOURCE_DIR
--self-test: a copy altered in each of the ways below must fail, the unaltered copy pass.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# (file, text, replacement or None to add the file as a copy of the first): each breaks one rule.
ALTERATIONS = [
    ("bench/peers/orphan.sh", "bench/peers/check_bench.sh", None),
    ("scripts/run-benchmarks", '"$peers/check_bench.sh"', '"$peers/check.sh"'),
    ("bench/peers/cli_bench.sh", '"$here/bench/peers/timing.sh"', '"$here/bench/timing.sh"'),
    ("bench/peers/feature_tools_bench.py", '"..", "..", "tests"', '"..", "tests"'),
    ("bench/sweeps/hostile_limits.sh", "\nexit $bad", "\nif then"),
]


def check(root):
    folders = [os.path.join(root, "bench", kind) for kind in ("peers", "sweeps")]
    scripts = {name: os.path.join(folder, name) for folder in folders for name in sorted(os.listdir(folder))
               if name.endswith((".sh", ".py"))}
    texts = {name: open(path, encoding="utf-8").read() for name, path in scripts.items()}
    runners = [os.path.join(root, "scripts", name) for name in ("run-benchmarks", "run-sweeps")]
    faults = []

    # Run: named by a runner, or by a script that is run (peers.sh runs ui_peers.py; the shell
    # scripts source timing.sh, peers.sh imports forms_bench.py).
    reached = set()
    todo = [open(r, encoding="utf-8").read() for r in runners]
    while todo:
        text = todo.pop()
        for name in scripts:
            named = r"(?<![\w.-])" + re.escape(name) + r"(?![\w.-])"
            if name.endswith(".py"):
                named += r"|\b(?:from|import)\s+" + re.escape(name[:-3]) + r"\b"
            if name not in reached and re.search(named, text):
                reached.add(name)
                todo.append(texts[name])
    faults += [f"{name}: no make target runs it" for name in scripts if name not in reached]

    # Named by a runner: present.
    for runner in runners:
        for kind, name in re.findall(r'\$(peers|sweeps)/([\w.-]+)', open(runner, encoding="utf-8").read()):
            if not os.path.isfile(os.path.join(root, "bench", kind, name)):
                faults.append(f"{os.path.basename(runner)}: bench/{kind}/{name} does not exist")

    for name, path in scripts.items():
        if name.endswith(".sh"):
            p = subprocess.run(["bash", "-n", path], capture_output=True, text=True)
            if p.returncode:
                faults.append(f"{name}: {p.stderr.strip()}")
            # "$here/..." is the checkout's top in these scripts.
            for rel in re.findall(r'"\$here/([\w./-]+)"', texts[name]):
                if not rel.startswith("..") and not os.path.exists(os.path.join(root, rel)):
                    faults.append(f"{name}: $here/{rel} does not exist")
        else:
            code = ("import importlib.util, sys; spec = importlib.util.spec_from_file_location('m', sys.argv[1]); "
                    "spec.loader.exec_module(importlib.util.module_from_spec(spec))")
            p = subprocess.run([sys.executable, "-c", code, path], capture_output=True, text=True, cwd="/")
            if p.returncode:
                faults.append(f"{name}: does not import: {p.stderr.strip().splitlines()[-1]}")

    return len(scripts), faults


def self_test(root):
    failures = 0
    for k, alteration in enumerate([None] + ALTERATIONS):
        with tempfile.TemporaryDirectory(prefix="qw-bench-check-") as copy:
            for part in ("bench", "scripts", "samples"):
                shutil.copytree(os.path.join(root, part), os.path.join(copy, part))
            os.mkdir(os.path.join(copy, "tests"))
            for name in os.listdir(os.path.join(root, "tests")):
                if name.endswith(".py"):
                    shutil.copy(os.path.join(root, "tests", name), os.path.join(copy, "tests"))
            if alteration:
                path, old, new = alteration
                if new is None:
                    shutil.copy(os.path.join(copy, old), os.path.join(copy, path))
                else:
                    text = open(os.path.join(copy, path), encoding="utf-8").read()
                    assert old in text, alteration
                    open(os.path.join(copy, path), "w", encoding="utf-8").write(text.replace(old, new))
            _, faults = check(copy)
            if bool(faults) != bool(alteration):
                failures += 1
                print(f"self-test: {alteration or 'the unaltered copy'}: {faults or 'no fault found'}")
    print(f"self-test: {len(ALTERATIONS)} alterations, {failures} not caught")
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    if args[:1] == ["--self-test"]:
        return self_test(os.path.abspath(args[1]))
    count, faults = check(os.path.abspath(args[0]))
    for fault in faults:
        print(fault)
    print(f"{count} scripts, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
