#!/usr/bin/env python3
"""Writes scenes/Model_Sheet.json: the characters and the working machines side
by side on a plain floor, seen from the game camera's angle from closer by, each
with its name. It is the close-up sheet in docs/ and a quick look at new models:

    orebase play --scene Model_Sheet --frames 30 --screenshot docs/model_sheet.png --drive docs/model_sheet.jsonl
"""
import json
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes", "Model_Sheet.json")

objects = []


def add(id, **kw):
    o = {"id": id}
    o.update(kw)
    objects.append(o)
    return o


def rig(state, length, parts):
    return {"type": "AnimationRig", "fields": {"default_state": state, "states": [
        {"name": state, "length": length, "loop": True, "parts": [{"part": p, k: list(v)} for p, k, v in parts]}]}}


def caption(id, text, x, z, before=1.3):
    add(id + "_name", position=[x, 0.05, z - before], components=[{"type": "Label", "fields": {
        "text": text, "world_space": True, "font_size": 20, "rect": [0, 0, 220, 28], "color": [1, 1, 1, 1]}}])


# Pitched as the game's camera, nearer: the row of characters in front, the machines behind.
add("camera", position=[0, 10.5, -5.0], rotation=[55, 0, 0],
    components=[{"type": "Camera", "fields": {"field_of_view": 30, "background": [0.07, 0.08, 0.12, 1]}}])
add("floor", position=[0, -0.05, 1], visual={"shape": "box", "size": [22, 0.1, 14], "material": "Floor"})

characters = [("astronaut", "Astronaut", -3.2), ("thief", "Thief", 0), ("raider", "Raider", 3.2)]
for model, name, x in characters:
    # Turned to the camera, to show their faces.
    add(model, position=[x, 0, 0.8], rotation=[0, 180, 0], visual={"shape": "capsule", "model": model})
    caption(model, name, x, 0.8, before=0.9)

# The machines as they work in a level (the rigs the level scenes give them).
machines = [
    ("power_station", "Power station", -4.5, rig("Work", 1.2, [
        ("fan", "spin", (0, 360, 0)), ("coil", "spin", (0, -150, 0)), ("lamp", "spin", (0, 240, 0)),
        ("gauge", "move", (0, 0.35, 0))])),
    ("exchange", "Exchange terminal", 0, rig("Work", 2.0, [
        ("arrows", "move", (0.3, 0, 0)), ("chart", "move", (0, 0.1, 0)), ("dish", "spin", (0, 360, 0))])),
    ("money_generator", "Money generator", 4.5, rig("Work", 1.0, [
        ("press", "move", (0, -0.2, 0)), ("wheel", "spin", (360, 0, 0))])),
]
for model, name, x, r in machines:
    add(model, position=[x, 0, 4.2], visual={"shape": "box", "model": model}, components=[r])
    caption(model, name, x, 4.2)

scene = {"scene": "Model_Sheet", "comment": "Written by tools/make_model_sheet.py; a look at the models, not a level.",
         "materials": {"Floor": [0.32, 0.33, 0.36]}, "objects": objects}
with open(OUT, "w") as f:
    json.dump(scene, f, indent=1)
    f.write("\n")
print(os.path.normpath(OUT))
