#!/usr/bin/env python3
"""Writes scenes/demo.json: a small base with the ledger, its labels, the
astronaut's carried visuals, the error banner and the station."""
import json, os

objs = []
def obj(id, **kw):
    o = {"id": id}
    o.update(kw)
    objs.append(o)
    return o

def label(id, text, x, y, parent="hud", w=160):
    obj(id, parent=parent, components=[{"type": "Label", "fields": {"text": text, "rect": [x, y, w, 30]}}])

def rig(id, parent="hud"):
    obj(id, parent=parent, components=[{"type": "AnimationRig", "fields": {
        "default_state": "Idle",
        "states": [{"name": "Idle", "length": 1, "loop": True},
                   {"name": "Image_Red_Spark", "length": 0.5, "loop": False}]}}])

obj("hud", name="HUD")
for i, (k, lim) in enumerate([("Barrel", 10), ("Crystal", 15), ("Meteorite", 20), ("Gold", 15)]):
    label(f"{k.lower()}_text", f"0 / {lim}", 20, 20 + 34 * i)
    rig(f"{k.lower()}_red")
    label(f"d_{k.lower()}_text", "0", 1100, 20 + 34 * i, w=120)
label("energy_text", "0", 1100, 156, w=120)
obj("banner", name="Buying_Error_GUI", parent="hud", active=False)
label("banner_text", "", 440, 300, parent="banner", w=400)
obj("banner_camera", name="Buying_Error_Camera", active=False)
obj("audio_transfer", name="Transfer_Audio", components=[{"type": "AudioSource", "fields": {"clip": "transfer"}}])
obj("audio_error", name="Error_Audio", components=[{"type": "AudioSource", "fields": {"clip": "error"}}])

obj("ground", name="Ground", tag="Clickable", position=[0, -0.5, 0],
    collider={"shape": "box", "size": [40, 1, 40]}, visual={"shape": "box", "size": [40, 1, 40], "material": "Ground"},
    nav={"walkable": True})
obj("astronaut", name="Spaceman", tag="Player", position=[0, 0, 0],
    collider={"shape": "box", "size": [0.8, 1.8, 0.8], "center": [0, 0.9, 0]},
    visual={"shape": "capsule", "size": [0.8, 1.8, 0.8], "material": "Suit"})
visuals = {}
for k, lim, mat in [("barrel", 10, "Oil"), ("crystal", 15, "Crystal"), ("meteorite", 20, "Rock"), ("gold", 15, "Gold")]:
    visuals[k] = []
    for n in range(lim):
        vid = f"carry_{k}_{n}"
        obj(vid, parent="astronaut", active=False, position=[0, 1.9 + 0.12 * n, -0.5],
            visual={"shape": "box", "size": [0.3, 0.1, 0.3], "material": mat})
        visuals[k].append("#" + vid)
obj("station", name="SpaceStation", position=[8, 0, 8],
    collider={"shape": "box", "size": [3, 3, 3], "center": [0, 1.5, 0]},
    visual={"shape": "cylinder", "size": [3, 3, 3], "material": "Station"})
obj("station_zone", name="StationZone", parent="station", collider={"shape": "box", "size": [5, 3, 5], "trigger": True, "center": [0, 1.5, 0]})

obj("main_camera", name="Main Camera", tag="MainCamera", position=[0, 18, -16], rotation=[48, 0, 0],
    components=[{"type": "Camera", "fields": {"field_of_view": 60}}])

obj("ledger", name="GameController", components=[{"type": "GameController", "fields": {
    "Global_Level": 0, "cursorNull": "cursor_null",
    "Barrel_S_Text": "#barrel_text/Label", "Crystal_S_Text": "#crystal_text/Label",
    "Meteorite_S_Text": "#meteorite_text/Label", "Gold_S_Text": "#gold_text/Label",
    "Energy_Text": "#energy_text/Label",
    "Barrel_S_Red_Anim": "#barrel_red/AnimationRig", "Crystal_S_Red_Anim": "#crystal_red/AnimationRig",
    "Meteorite_S_Red_Anim": "#meteorite_red/AnimationRig", "Gold_S_Red_Anim": "#gold_red/AnimationRig",
    "All_Spaceman_Barell_S": visuals["barrel"], "All_Spaceman_Crystal_S": visuals["crystal"],
    "All_Spaceman_Meteorite_S": visuals["meteorite"], "All_Spaceman_Gold_S": visuals["gold"],
    "D_Barrel_S_Text": "#d_barrel_text/Label", "D_Crystal_S_Text": "#d_crystal_text/Label",
    "D_Meteorite_S_Text": "#d_meteorite_text/Label", "D_Gold_S_Text": "#d_gold_text/Label",
    "Transfer_Audio": "#audio_transfer/AudioSource", "Error_Audio": "#audio_error/AudioSource",
    "Buying_Error_GUI": "#banner", "Buying_Error_Camera": "#banner_camera",
    "BuyingError_Text": "#banner_text/Label"}}])
for i, (name, op) in enumerate([("Restart", "Restart"), ("Main menu", "to_MainMenu"), ("Reset", "to_Reset_Game"), ("+1000", "Full_Res")]):
    obj(f"btn_{op.lower()}", parent="hud", components=[{"type": "Button", "fields": {
        "text": name, "rect": [20 + 170 * i, 660, 160, 40], "on_click": [f"#ledger/GameController.{op}"]}}])

# Things to look at and use, for screenshots and the front end's tests: rocks
# of each kind, a label over the station, an energy bar, and a help panel
# that the Help button opens (with a name field and a slider).
for id, shape, pos, size, mat in [("crystal_rock", "sphere", [-6, 0.6, 4], [1.2, 1.2, 1.2], "Crystal"),
                                  ("gold_rock", "box", [-8, 0.4, -2], [0.8, 0.8, 0.8], "Gold"),
                                  ("meteorite_rock", "sphere", [5, 0.5, -3], [1.0, 0.9, 1.1], "Rock"),
                                  ("oil_barrel", "cylinder", [-3, 0, -6], [0.6, 0.9, 0.6], "Oil"),
                                  ("warning_post", "box", [3, 0.75, 5], [0.3, 1.5, 0.3], "Red")]:
    obj(id, position=pos, visual={"shape": shape, "size": size, "material": mat})
obj("station_label", parent="station", position=[0, 3.8, 0],
    components=[{"type": "Label", "fields": {"text": "Station", "rect": [0, 0, 160, 30], "world_space": True}}])
obj("energy_bar", parent="hud", components=[{"type": "Image", "fields": {
    "sprite": "Energy_Bar", "fill_amount": 0.6, "color": [1.0, 0.85, 0.2, 1], "rect": [1100, 196, 160, 14]}}])
obj("btn_help", parent="hud", components=[{"type": "Button", "fields": {
    "text": "Help", "rect": [1100, 660, 160, 40], "color": [0.35, 0.6, 1.0, 1], "on_click": ["#help_panel.SetActive(true)"]}}])
obj("help_panel", parent="hud", active=False, components=[{"type": "Image", "fields": {
    "sprite": "Panel", "color": [0.08, 0.12, 0.28, 0.94], "rect": [340, 150, 600, 420]}}])
obj("help_title", parent="help_panel", components=[{"type": "Label", "fields": {
    "text": "How to play", "rect": [370, 170, 540, 44], "font_size": 36}}])
obj("help_text", parent="help_panel", components=[{"type": "Label", "fields": {
    "text": "Tap the ground to walk there. Dig crystal, meteorite and gold, carry it to the station and buy machines with what you bank.",
    "rect": [370, 225, 540, 110], "font_size": 22, "color": [0.85, 0.9, 1.0, 1]}}])
obj("help_speed", parent="help_panel", components=[{"type": "Slider", "fields": {
    "value": 0.3, "min_value": 0.1, "max_value": 1.0, "rect": [370, 350, 300, 30]}}])
obj("help_name", parent="help_panel", components=[{"type": "InputField", "fields": {
    "placeholder": "Your name", "character_limit": 20, "rect": [370, 410, 300, 44],
    "on_end_edit": ["#help_saved.SetActive(true)"]}}])
obj("help_saved", parent="help_panel", active=False, components=[{"type": "Label", "fields": {
    "text": "Name saved", "rect": [690, 418, 200, 30], "color": [0.4, 1.0, 0.5, 1]}}])
obj("help_close", parent="help_panel", components=[{"type": "Button", "fields": {
    "text": "Close", "rect": [770, 500, 140, 44], "on_click": ["#help_panel.SetActive(false)"]}}])

scene = {"scene": "demo", "materials": {
    "Ground": [0.45, 0.42, 0.4], "Suit": [0.95, 0.95, 0.95], "Oil": [0.1, 0.1, 0.1], "Crystal": [0.3, 0.8, 1.0],
    "Rock": [0.5, 0.35, 0.25], "Gold": [1.0, 0.8, 0.1], "Station": [0.6, 0.65, 0.8],
    "Red": [0.9, 0.12, 0.1], "Black": [0.05, 0.05, 0.05]}, "objects": objs}
root = os.path.join(os.path.dirname(__file__), "..", "scenes", "demo.json")
with open(root, "w") as f:
    json.dump(scene, f, indent=1)
    f.write("\n")
