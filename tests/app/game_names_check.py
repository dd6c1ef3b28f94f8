#!/usr/bin/env python3
"""The front end draws what the scenes and models describe and knows no game:
no string in src/app names a model, a model's part or a rig state of the game.

The names are read from the data itself: every model file's name and node
names (assets/models/*.glb) and every rig state and the parts it moves
(scenes/*.json). A string literal matches a name when it is that name, or its
stem before a numbered or sided suffix ("rotor" for "rotor_3", "leg" for
"leg_l"), as a prefix test would use it.

usage: game_names_check.py SOURCE_DIR
Exits 1 and lists each literal, its file and line and the name it matches.
"""
import json
import os
import re
import struct
import sys

# Words of the engine's own vocabulary that some model also uses for a part:
# the driver's script fields ("frame", "key") are not the game's names.
ENGINE_WORDS = {"frame", "key"}

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
SUFFIX = re.compile(r"^(.+?)(?:_(?:\d+|[lr]|[lr]_\w+|\d+_\w+))$")


def glb_nodes(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 20 or data[:4] != b"glTF":
        raise ValueError(f"{path}: not a glTF binary")
    (length,) = struct.unpack_from("<I", data, 12)
    doc = json.loads(data[20:20 + length])
    return [n.get("name", "") for n in doc.get("nodes", [])]


def rig_names(value, states, parts):
    if isinstance(value, dict):
        if value.get("type") == "AnimationRig":
            for state in value.get("fields", {}).get("states", []):
                states.add(state.get("name", ""))
                for motion in state.get("parts", []):
                    parts.add(motion.get("part", ""))
        for v in value.values():
            rig_names(v, states, parts)
    elif isinstance(value, list):
        for v in value:
            rig_names(v, states, parts)


def game_names(root):
    names = {}
    models = os.path.join(root, "assets", "models")
    for f in sorted(os.listdir(models)):
        if f.endswith(".glb"):
            names.setdefault(f[:-4], "model " + f[:-4])
            for node in glb_nodes(os.path.join(models, f)):
                names.setdefault(node, f"part of {f[:-4]}")
    states, parts = set(), set()
    scenes = os.path.join(root, "scenes")
    for f in sorted(os.listdir(scenes)):
        if f.endswith(".json"):
            with open(os.path.join(scenes, f)) as s:
                rig_names(json.load(s), states, parts)
    for s in states:
        names.setdefault(s, "rig state")
    for p in parts:
        names.setdefault(p, "part a rig moves")
    # Stems: "rotor" of "rotor_3", "leg" of "leg_l".
    for n, what in list(names.items()):
        m = SUFFIX.match(n)
        if m and len(m.group(1)) >= 3:
            names.setdefault(m.group(1), f"stem of {n} ({what})")
    names.pop("", None)
    for w in ENGINE_WORDS:
        names.pop(w, None)
    return names


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    root = sys.argv[1]
    names = game_names(root)
    app = os.path.join(root, "src", "app")
    found = []
    for f in sorted(os.listdir(app)):
        if not f.endswith((".cpp", ".hpp")):
            continue
        with open(os.path.join(app, f), encoding="utf-8") as src:
            for number, line in enumerate(src, 1):
                for m in LITERAL.finditer(line):
                    if m.group(1) in names:
                        found.append(f"src/app/{f}:{number}: \"{m.group(1)}\" is the game's {names[m.group(1)]}")
    for line in found:
        print(line)
    print(f"{len(names)} game names checked in src/app: {len(found)} found")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
