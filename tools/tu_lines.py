#!/usr/bin/env python3
"""Preprocessed size of each translation unit of a build tree, from its compile_commands.json.

  tools/tu_lines.py BUILD_DIR [--under src/] [--components] [--max N] [--top K]
  tools/tu_lines.py BUILD_DIR --why src/decor/rotate.cpp

Lines are counted as the preprocessor writes them, line markers included.
--components keeps the files that register a component; --max N exits 1 when one is larger.
--why FILE says where one file's lines come from: the lines of the project's own files, and for
each outside header that a project file includes, the lines it alone adds (the whole file
without it, less the rest), and what the outside headers together come to.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys


def preprocess_command(entry):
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
    return out + ["-E"]


def preprocessed_lines(entry):
    text = subprocess.run(preprocess_command(entry), cwd=entry["directory"], capture_output=True, check=True).stdout
    return text.count(b"\n")


MARKER = re.compile(rb'^# \d+ "([^"]*)"((?: \d)*)$')
INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>", re.M)


def why(entry, root, jobs):
    """Prints where the lines of one translation unit come from."""
    cmd = preprocess_command(entry)
    text = subprocess.run(cmd, cwd=entry["directory"], capture_output=True, check=True).stdout
    total = text.count(b"\n")

    def ours(name):
        path = os.path.realpath(os.path.join(entry["directory"], name.decode()))
        return path.startswith(root + os.sep)

    stack, own, files = [], 0, []
    for line in text.split(b"\n"):
        m = MARKER.match(line)
        if m:
            name, flags = m.group(1), m.group(2).split()
            if b"1" in flags or not stack:
                stack.append(name)
                if ours(name):
                    files.append(os.path.realpath(os.path.join(entry["directory"], name.decode())))
            elif b"2" in flags:
                while stack and stack[-1] != name:
                    stack.pop()
        elif stack and ours(stack[-1]):
            own += 1
    # The outside headers as the project's files spell them (a second include of a header adds no
    # line marker, so the markers alone would credit it all to the first file that included it).
    outside = []
    for path in dict.fromkeys(files):
        with open(path, encoding="utf-8", errors="replace") as f:
            outside += INCLUDE.findall(f.read())
    outside = list(dict.fromkeys(outside))
    # The outside headers on their own, with the file's own flags: all of them, then each left out.
    me = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    src_cmd = [a for a in cmd if os.path.realpath(os.path.join(entry["directory"], a)) != me]

    def lines_of(headers):
        source = "".join(f"#include <{h}>\n" for h in headers).encode()
        run = subprocess.run(src_cmd + ["-x", "c++", "-"], input=source, cwd=entry["directory"],
                             capture_output=True, check=True)
        return run.stdout.count(b"\n")

    together = lines_of(outside)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        alone = list(pool.map(lambda h: together - lines_of([x for x in outside if x != h]), outside))
    print(f"{total:8d}  {entry['file']}")
    print(f"{own:8d}  in the project's own files")
    print(f"{together:8d}  outside headers together (each alone adds, below)")
    for n, h in sorted(zip(alone, outside), reverse=True):
        print(f"{n:8d}    {h}")


UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"$', re.M)


def unbatched(entries):
    """The build's entries with each batch of files (a unity unit) replaced by one entry per file
    in it, compiled with the batch's command: what each file costs on its own."""
    out = []
    for e in entries:
        path = os.path.join(e["directory"], e["file"])
        if os.sep + "Unity" + os.sep not in path or not os.path.basename(path).startswith("unity_"):
            out.append(e)
            continue
        with open(path, encoding="utf-8") as f:
            members = UNITY_INCLUDE.findall(f.read())
        for member in members:
            one = dict(e, file=member)
            if "command" in one:
                one["command"] = one["command"].replace(e["file"], member)
            else:
                one["arguments"] = [member if x == e["file"] else x for x in one["arguments"]]
            out.append(one)
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--under", default="src/")
    p.add_argument("--components", action="store_true")
    p.add_argument("--max", type=int)
    p.add_argument("--top", type=int, default=10)
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--why", metavar="FILE")
    a = p.parse_args()
    with open(os.path.join(a.build, "compile_commands.json")) as f:
        entries = unbatched(json.load(f))
    root = os.path.dirname(os.path.realpath(os.path.join(os.path.dirname(__file__))))
    with open(os.path.join(a.build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                root = os.path.realpath(line.split("=", 1)[1].strip())
    if a.why:
        want = os.path.realpath(a.why)
        for e in entries:
            if os.path.realpath(os.path.join(e["directory"], e["file"])) in (want, os.path.realpath(os.path.join(root, a.why))):
                why(e, root, a.jobs)
                return 0
        print(f"{a.why} is not in {a.build}/compile_commands.json", file=sys.stderr)
        return 1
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
