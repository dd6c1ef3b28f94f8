#!/usr/bin/env python3
"""Writes scenes/demo.json: a small walkable base with the ledger, its labels
and banner, the astronaut with its dig rig, one deposit of each kind, the
station, the camera rig with its joystick, and the settings and help panels."""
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
# A raised rock: walkable on top, but nothing climbs 3 units, so taps there are refused.
obj("island", name="Island", tag="Clickable", position=[0, 1.5, 11],
    collider={"shape": "box", "size": [6, 3, 4]}, visual={"shape": "box", "size": [6, 3, 4], "material": "Rock"},
    nav={"walkable": True})

obj("astronaut", name="Spaceman", tag="Player", position=[1, 0, -2],
    collider={"shape": "box", "size": [0.8, 1.8, 0.8], "center": [0, 0.9, 0]},
    visual={"shape": "capsule", "size": [0.8, 1.8, 0.8], "material": "Suit"},
    components=[
        {"type": "NavAgent", "fields": {"speed": 3.5}},
        # One dug unit per 0.8 s: the sound mid-swing, the unit at the end of it.
        {"type": "AnimationRig", "fields": {"default_state": "Idle", "states": [
            {"name": "Idle", "length": 1, "loop": True},
            {"name": "Dig", "length": 0.8, "loop": True, "when": {"Dig": True},
             "events": [{"time": 0.4, "message": "Play_Dig_Audio"}, {"time": 0.8, "message": "Add_Deposit_S"}]},
            {"name": "Run", "length": 0.6, "loop": True, "when": {"Run": True}}]}},
        {"type": "Spaceman", "fields": {
            "Anim": "#astronaut/AnimationRig", "Spaceman_NavAgent": "#astronaut/NavAgent",
            "destination_Point": "#destination_marker", "GameController": "#ledger/GameController",
            "Dig_Audio": "#audio_dig/AudioSource", "Click_Audio": "#audio_click/AudioSource",
            "toGold_Position_1": "#gold_side_1", "toGold_Position_2": "#gold_side_2",
            "toMeteorite_Position_1": "#meteorite_side_1", "toMeteorite_Position_2": "#meteorite_side_2",
            "toCrystal_Position_1": "#crystal_side_1", "toCrystal_Position_2": "#crystal_side_2",
            "toDeposit_Position_1": "#station_side_1", "toDeposit_Position_2": "#station_side_2"}}])
obj("audio_dig", name="Dig_Audio", parent="astronaut", components=[{"type": "AudioSource", "fields": {"clip": "dig"}}])
obj("audio_click", name="Click_Audio", parent="astronaut", components=[{"type": "AudioSource", "fields": {"clip": "click"}}])
obj("destination_marker", name="destination_Point", active=False,
    visual={"shape": "cylinder", "size": [0.6, 0.05, 0.6], "material": "Marker"})
visuals = {}
for k, lim, mat in [("barrel", 10, "Oil"), ("crystal", 15, "Crystal"), ("meteorite", 20, "Rock"), ("gold", 15, "Gold")]:
    visuals[k] = []
    for n in range(lim):
        vid = f"carry_{k}_{n}"
        obj(vid, parent="astronaut", active=False, position=[0, 1.9 + 0.12 * n, -0.5],
            visual={"shape": "box", "size": [0.3, 0.1, 0.3], "material": mat})
        visuals[k].append("#" + vid)

# Deposits: a solid block for taps that the mesh walks around (carved 0.6 + 0.5 agent
# radius), a trigger volume around it, the tap's approach point in front and the two
# button points at its sides, all inside the volume and clear of the carving.
for kind, comp, x, z in [("crystal", "CrystalDeposits", -8, -4), ("meteorite", "MeteoriteDeposits", 8, -4),
                         ("gold", "GoldDeposits", -8, 7)]:
    tag = kind.capitalize()
    obj(kind, name=tag + " Deposit", tag=tag, position=[x, 0, z],
        colliders=[{"shape": "box", "size": [1.2, 1.2, 1.2], "center": [0, 0.6, 0]},
                   {"shape": "box", "size": [5, 3, 5], "center": [0, 1.5, 0], "trigger": True}],
        visual={"shape": "box", "size": [1.2, 1.2, 1.2], "material": tag if tag != "Meteorite" else "Rock"},
        nav={"obstacle": True},
        components=[{"type": comp, "fields": {"cursorNull": "cursor_null", "cursorPickaxe": "cursor_pickaxe",
                                              "destination_Point": f"#{kind}_point"}}])
    obj(f"{kind}_point", name=f"{tag} approach", position=[x, 0, z - 2])
    obj(f"{kind}_side_1", name=f"{tag} side 1", position=[x - 2, 0, z])
    obj(f"{kind}_side_2", name=f"{tag} side 2", position=[x + 2, 0, z])

obj("station", name="SpaceStation", position=[8, 0, 8],
    colliders=[{"shape": "box", "size": [3, 3, 3], "center": [0, 1.5, 0]},
               {"shape": "box", "size": [8, 3, 8], "trigger": True, "center": [0, 1.5, 0]}],
    visual={"shape": "cylinder", "size": [3, 3, 3], "material": "Station"},
    nav={"obstacle": True},
    components=[{"type": "SpaceStation", "fields": {"cursorNull": "cursor_null", "cursorHand": "cursor_hand",
                                                    "GameController": "#ledger/GameController"}}])
obj("station_antenna", name="Antenna", parent="station", position=[0, 3.4, 0],
    visual={"shape": "box", "size": [0.2, 0.8, 1.6], "material": "Station"},
    components=[{"type": "Rotate", "fields": {"Z": 0, "Y": 2}}])
obj("station_side_1", name="Station side 1", position=[5, 0, 8])
obj("station_side_2", name="Station side 2", position=[11, 0, 8])

# The camera rig pans on x and z; the camera under it holds the tilt.
obj("camera_rig", name="Camera Rig", position=[0, 14, -12],
    components=[{"type": "CameraController", "fields": {
        "Min_X": -15, "Max_X": 15, "Min_Z": 10, "Max_Z": -20,
        "Spaceman": "#astronaut", "Click_Sound": "#audio_ui_click/AudioSource"}}])
obj("main_camera", name="Main Camera", tag="MainCamera", parent="camera_rig", rotation=[55, 0, 0],
    components=[{"type": "Camera", "fields": {"field_of_view": 60}}])
obj("audio_ui_click", name="UI Click", components=[{"type": "AudioSource", "fields": {"clip": "click"}}])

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

# Approach buttons.
for i, (name, op, bid) in enumerate([("Station", "Go_to_Deposit", "station"), ("Gold", "toGold", "gold"),
                                     ("Meteorite", "toMeteorite", "meteorite"), ("Crystal", "toCrystal", "crystal")]):
    obj(f"btn_to_{bid}", parent="hud", components=[{"type": "Button", "fields": {
        "text": name, "rect": [1100, 200 + 50 * i, 160, 40], "on_click": [f"#astronaut/Spaceman.{op}"]}}])

# View buttons: next to the astronaut, and a fixed spot over the station.
obj("btn_cam_spaceman", parent="hud", components=[{"type": "Button", "fields": {
    "text": "Me", "rect": [1100, 420, 75, 40], "on_click": ["#camera_rig/CameraController.Go_to_Spaceman"]}}])
obj("btn_cam_station", parent="hud", components=[
    {"type": "Cam_miniButton_S", "fields": {"Camera": "#camera_rig", "Click": "#audio_ui_click/AudioSource",
                                            "Space_Position_S": [8, 14, -4]}},
    {"type": "Button", "fields": {"text": "Base", "rect": [1185, 420, 75, 40],
                                  "on_click": ["#btn_cam_station/Cam_miniButton_S.Move_Camera"]}}])

# The joystick pans the camera; holding it blocks world taps.
obj("joystick", name="Joystick", parent="hud", components=[
    {"type": "JoystickBTN", "fields": {"GameController": "#ledger/GameController"}},
    {"type": "Joystick", "fields": {"rect": [40, 460, 180, 180],
                                    "on_down": ["#joystick/JoystickBTN.OnPointerDown"],
                                    "on_up": ["#joystick/JoystickBTN.OnPointerUp"]}}])

# Settings: camera speed and sound. The menu keeps running while its panel is closed,
# so the sound setting is applied as the level starts.
obj("btn_settings", parent="hud", components=[{"type": "Button", "fields": {
    "text": "Settings", "rect": [700, 660, 160, 40], "on_click": ["#settings_panel.SetActive(true)"]}}])
obj("btn_help", parent="hud", components=[{"type": "Button", "fields": {
    "text": "Help", "rect": [870, 660, 160, 40], "on_click": ["#help_panel.SetActive(true)"]}}])
obj("settings_panel", name="Settings_GUI", parent="hud", active=False, components=[
    {"type": "GUICheckController", "fields": {"GameController": "#ledger/GameController"}},
    {"type": "Image", "fields": {"rect": [440, 200, 400, 300], "color": [0, 0, 0, 0.7]}}])
obj("speed_slider", parent="settings_panel", components=[{"type": "Slider", "fields": {
    "min_value": 0.05, "max_value": 1, "value": 0.3, "rect": [480, 260, 320, 30],
    "on_value_changed": ["#menu/Menu.Set_Camera_Speed"]}}])
obj("sound_button", parent="settings_panel", components=[
    {"type": "Image", "fields": {"sprite": "sound_on", "rect": [480, 320, 60, 60]}},
    {"type": "Button", "fields": {"rect": [480, 320, 60, 60], "on_click": ["#menu/Menu.Change_Audio"]}}])
label("audio_text", "ON", 560, 335, parent="settings_panel", w=80)
obj("btn_settings_close", parent="settings_panel", components=[{"type": "Button", "fields": {
    "text": "Close", "rect": [680, 440, 140, 40], "on_click": ["#settings_panel.SetActive(false)"]}}])
obj("menu", name="Menu", parent="hud", components=[{"type": "Menu", "fields": {
    "Slider": "#speed_slider/Slider", "Sound_Image": "#sound_button/Image", "Sound_ON": "sound_on",
    "Sound_OFF": "sound_off", "Audio_Text": "#audio_text/Label", "CameraController": "#camera_rig/CameraController"}}])
obj("help_panel", name="Help_GUI", parent="hud", active=False, components=[
    {"type": "GUICheckController", "fields": {"GameController": "#ledger/GameController"}},
    {"type": "Image", "fields": {"rect": [340, 120, 600, 420], "color": [0, 0, 0, 0.7]}}])
label("help_text", "Tap the ground to walk, a deposit to dig, the station to bank.", 360, 140, parent="help_panel", w=560)
obj("btn_help_close", parent="help_panel", components=[{"type": "Button", "fields": {
    "text": "Close", "rect": [780, 480, 140, 40], "on_click": ["#help_panel.SetActive(false)"]}}])

# Things to look at and use, for screenshots and the front end's tests: rocks
# of each kind, a label over the station, an energy bar, and more widgets on
# the help panel (a slider and a name field).
for id, shape, pos, size, mat in [("crystal_rock", "sphere", [-6, 0.6, 4], [1.2, 1.2, 1.2], "Crystal"),
                                  ("gold_rock", "box", [-8, 0.4, -2], [0.8, 0.8, 0.8], "Gold"),
                                  ("meteorite_rock", "sphere", [5, 0.5, -3], [1.0, 0.9, 1.1], "Rock"),
                                  ("oil_barrel", "cylinder", [-3, 0, -6], [0.6, 0.9, 0.6], "Oil"),
                                  ("warning_post", "box", [3, 0.75, 5], [0.3, 1.5, 0.3], "Red")]:
    obj(id, position=pos, visual={"shape": shape, "size": size, "material": mat})
obj("station_label", parent="station", position=[0, 3.8, 0],
    components=[{"type": "Label", "fields": {"text": "Station", "rect": [0, 0, 160, 30], "world_space": True}}])
obj("energy_bar", parent="hud", components=[{"type": "Image", "fields": {
    "sprite": "Energy_Bar", "fill_amount": 0.6, "color": [1.0, 0.85, 0.2, 1], "rect": [1100, 188, 160, 8]}}])
obj("help_title", parent="help_panel", components=[{"type": "Label", "fields": {
    "text": "How to play", "rect": [370, 170, 540, 44], "font_size": 36}}])
obj("help_speed", parent="help_panel", components=[{"type": "Slider", "fields": {
    "value": 0.3, "min_value": 0.1, "max_value": 1.0, "rect": [370, 350, 300, 30]}}])
obj("help_name", parent="help_panel", components=[{"type": "InputField", "fields": {
    "placeholder": "Your name", "character_limit": 20, "rect": [370, 410, 300, 44],
    "on_end_edit": ["#help_saved.SetActive(true)"]}}])
obj("help_saved", parent="help_panel", active=False, components=[{"type": "Label", "fields": {
    "text": "Name saved", "rect": [690, 418, 200, 30], "color": [0.4, 1.0, 0.5, 1]}}])

scene = {"scene": "demo", "materials": {
    "Ground": [0.45, 0.42, 0.4], "Suit": [0.95, 0.95, 0.95], "Oil": [0.1, 0.1, 0.1], "Crystal": [0.3, 0.8, 1.0],
    "Rock": [0.5, 0.35, 0.25], "Gold": [1.0, 0.8, 0.1], "Station": [0.6, 0.65, 0.8],
    "Marker": [0.2, 1.0, 0.3], "Red": [0.9, 0.12, 0.1], "Black": [0.05, 0.05, 0.05]}, "objects": objs}
root = os.path.join(os.path.dirname(__file__), "..", "scenes", "demo.json")
with open(root, "w") as f:
    json.dump(scene, f, indent=1)
    f.write("\n")
