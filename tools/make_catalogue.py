#!/usr/bin/env python3
"""Keeps the language catalogues (lang/<code>.json) in step with the texts the
player reads: every text of every scene (labels, buttons, input hints and the
text fields of the game's components) and every literal the code marks with
ui_text("..."). A text new to a catalogue enters it untranslated (""), so the
catalogue check fails until a translator fills it in; a text no longer used
leaves it. The translations themselves are written by hand in the files.

    python3 tools/make_catalogue.py          # after the scenes are generated
    python3 tools/make_catalogue.py --list   # the English texts, one a line
"""
import glob
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LANGUAGES = ("de", "es")

# Component fields that hold names the game uses, not words the player reads.
NOT_TEXT = {"AnimationRig.default_state", "ClipPlayer.clip", "ClipPlayer.clips", "Modul_Sphere.Message",
            "BuyedCheck.Red", "BuyedCheck.Black", "PlayerOptions.Languages", "PlayerOptions.Language_Names",
            "PlayerOptions.Key_Actions", "Button.pad_button", "Crystal_Drone.Dig", "Crystal_Drone.Run",
            "GoldDrone.Dig", "GoldDrone.Run"}
IDENTIFIER = re.compile(r"^[a-z0-9]*[_0-9][a-z0-9_]*$")  # sprite, cursor and key names
COUNT = re.compile(r"^[0-9 /:.x%+-]*$")
UI_TEXT = re.compile(r'ui_text\("((?:[^"\\]|\\.)*)"\)')


def is_text(field, value):
    if not isinstance(value, str) or not value.strip() or value.startswith("#"):
        return False
    if field in NOT_TEXT or field.split(".")[-1] in ("sprite", "clip", "model") or "cursor" in field:
        return False
    return not IDENTIFIER.match(value) and not COUNT.match(value)


def scene_texts():
    found = set()
    paths = sorted(glob.glob(os.path.join(ROOT, "scenes", "*.json")))
    scene_names = {os.path.basename(p)[:-5] for p in paths}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            scene = json.load(f)
        for obj in scene["objects"] if isinstance(scene, dict) else scene:
            for comp in obj.get("components", []):
                for name, value in comp.get("fields", {}).items():
                    for v in value if isinstance(value, list) else [value]:
                        if is_text(comp["type"] + "." + name, v) and v not in scene_names:
                            found.add(v)
    return found


def code_texts():
    found = set()
    for path in glob.glob(os.path.join(ROOT, "src", "**", "*.[ch]pp"), recursive=True):
        with open(path, encoding="utf-8") as f:
            for m in UI_TEXT.finditer(f.read()):
                found.add(m.group(1).encode().decode("unicode_escape"))
    return found


def update():
    texts = sorted(scene_texts() | code_texts())
    for lang in LANGUAGES:
        path = os.path.join(ROOT, "lang", lang + ".json")
        old = {}
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = json.load(f)
        new = {t: old.get(t, "") for t in texts}
        missing = [t for t in texts if not new[t]]
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(new, f, ensure_ascii=False, indent=1, sort_keys=True)
            f.write("\n")
        print(f"{path}: {len(new)} texts, {len(missing)} untranslated")


def main():
    if "--list" in sys.argv:
        print("\n".join(sorted(scene_texts() | code_texts())))
        return
    update()


if __name__ == "__main__":
    main()
