#!/usr/bin/env python3
"""Preprocessed size of each translation unit of a build tree, from its compile_commands.json.

  tools/tu_lines.py BUILD_DIR [--under src/] [--components] [--max N] [--top K]

--components keeps the files that register a component; --max N exits 1 when one is larger.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def preprocessed_lines(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.startswith("-fsanitize"):
            continue
        out.append(a)
    # ccache as a launcher would cache nothing useful here.
    if os.path.basename(out[0]) == "ccache":
        out = out[1:]
    text = subprocess.run(out + ["-E"], cwd=entry["directory"], capture_output=True, check=True).stdout
    return text.count(b"\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--under", default="src/")
    p.add_argument("--components", action="store_true")
    p.add_argument("--max", type=int)
    p.add_argument("--top", type=int, default=10)
    p.add_argument("--jobs", type=int, default=2)
    a = p.parse_args()
    with open(os.path.join(a.build, "compile_commands.json")) as f:
        entries = json.load(f)
    root = os.path.dirname(os.path.realpath(os.path.join(os.path.dirname(__file__))))
    with open(os.path.join(a.build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                root = os.path.realpath(line.split("=", 1)[1].strip())
    seen = {}
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        rel = os.path.relpath(path, root)
        if not rel.startswith(a.under) or rel in seen:
            continue
        if a.components:
            with open(path, encoding="utf-8") as src:
                if "OB_REGISTER_COMPONENT(" not in src.read():
                    continue
        seen[rel] = e
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        sizes = dict(zip(seen, pool.map(preprocessed_lines, seen.values())))
    ranked = sorted(sizes.items(), key=lambda kv: -kv[1])
    for rel, n in ranked[: a.top]:
        print(f"{n:8d}  {rel}")
    if sizes:
        print(f"{len(sizes)} files, largest {ranked[0][1]}, total {sum(sizes.values())}")
    if a.max is not None:
        over = [(rel, n) for rel, n in ranked if n > a.max]
        for rel, n in over:
            print(f"over {a.max}: {rel} ({n} lines)", file=sys.stderr)
        return 1 if over else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
