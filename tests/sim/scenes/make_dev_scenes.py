#!/usr/bin/env python3
"""Writes the small level the autopilot tests fall back to: a walkable base with
the ledger and HUD, the astronaut, one deposit of each kind, the station, the
camera rig and joystick, a tutorial, a help offer, a chain of shop elements
(one behind a gate), the ship cargo, and a menu. Run it from anywhere."""
import json, os

HERE = os.path.dirname(os.path.abspath(__file__))
objs = []

def obj(id, **kw):
    o = {"id": id}
    o.update(kw)
    objs.append(o)
    return o

def label(id, text, parent="hud"):
    obj(id, parent=parent, components=[{"type": "Label", "fields": {"text": text}}])

def button(id, parent, binding, text=""):
    obj(id, parent=parent, components=[{"type": "Button", "fields": {"text": text, "on_click": [binding]}}])

def rig(id, states, parent=None, **kw):
    o = {"type": "AnimationRig", "fields": {"default_state": "Idle",
         "states": [{"name": "Idle", "length": 1, "loop": True}] + states}}
    if parent is not None:
        obj(id, parent=parent, components=[o], **kw)
    return o

LC = "#ledger/GameController"
obj("hud", name="HUD")
for k in ["barrel", "crystal", "meteorite", "gold"]:
    label(f"{k}_text", "0")
    rig(f"{k}_red", [{"name": "Image_Red_Spark", "length": 0.5}], parent="hud")
    label(f"d_{k}_text", "0")
label("energy_text", "0")
obj("banner", name="Buying_Error_GUI", parent="hud", active=False)
label("banner_text", "", parent="banner")
obj("banner_camera", active=False)
for a in ["transfer", "error", "click", "dig", "purchased"]:
    obj(f"audio_{a}", components=[{"type": "AudioSource", "fields": {"clip": a}}])

obj("ground", name="Ground", tag="Clickable", position=[0, -0.5, 0],
    collider={"shape": "box", "size": [60, 1, 60]}, visual={"shape": "box", "size": [60, 1, 60]},
    nav={"walkable": True})
# A wall across the far side with a gate in the middle.
for i, x in enumerate([-17.5, 17.5]):
    obj(f"wall_{i}", position=[x, 1, 14], collider={"shape": "box", "size": [25, 2, 1]},
        visual={"shape": "box", "size": [25, 2, 1]}, nav={"obstacle": True})
obj("gate", name="Gate", position=[0, 1, 14], collider={"shape": "box", "size": [10, 2, 1]},
    visual={"shape": "box", "size": [10, 2, 1]}, nav={"obstacle": True},
    components=[rig(None, [{"name": "Open_Gates", "length": 1}]),
                {"type": "Gates", "fields": {"Animator": "#gate/AnimationRig", "Need_Point_S": 1,
                 "Main_Camera": "#camera_rig", "Camera_Point": "#gate_camera", "GameController": LC}}])
obj("gate_camera", position=[0, 0, 6])
obj("gate_point", components=[{"type": "Gate_Point", "fields": {"Gates": "#gate/Gates", "Timer": 90}}])

visuals = {}
for k, lim in [("barrel", 10), ("crystal", 15), ("meteorite", 20), ("gold", 15)]:
    visuals[k] = []
    for n in range(lim):
        obj(f"carry_{k}_{n}", parent="Spaceman", active=False, position=[0, 1.9 + 0.1 * n, -0.5])
        visuals[k].append(f"#carry_{k}_{n}")

obj("Spaceman", name="Spaceman", tag="Player", position=[0, 0, -2],
    collider={"shape": "box", "size": [0.8, 1.8, 0.8], "center": [0, 0.9, 0]},
    components=[
        {"type": "NavAgent", "fields": {"speed": 3.5}},
        rig(None, [{"name": "Dig", "length": 0.8, "loop": True, "when": {"Dig": True},
                    "events": [{"time": 0.4, "message": "Play_Dig_Audio"}, {"time": 0.8, "message": "Add_Deposit_S"}]},
                   {"name": "Run", "length": 0.6, "loop": True, "when": {"Run": True}}]),
        {"type": "Spaceman", "fields": {
            "Anim": "#Spaceman/AnimationRig", "Spaceman_NavAgent": "#Spaceman/NavAgent",
            "destination_Point": "#marker", "GameController": LC,
            "Dig_Audio": "#audio_dig/AudioSource", "Click_Audio": "#audio_click/AudioSource",
            "toGold_Position_1": "#gold_side_1", "toGold_Position_2": "#gold_side_2",
            "toMeteorite_Position_1": "#meteorite_side_1", "toMeteorite_Position_2": "#meteorite_side_2",
            "toCrystal_Position_1": "#crystal_side_1", "toCrystal_Position_2": "#crystal_side_2",
            "toDeposit_Position_1": "#station_side_1", "toDeposit_Position_2": "#station_side_2"}}])
obj("marker", active=False)

for kind, comp, x, z in [("crystal", "CrystalDeposits", -12, -6), ("meteorite", "MeteoriteDeposits", 12, -6),
                         ("gold", "GoldDeposits", -12, 8)]:
    tag = kind.capitalize()
    obj(f"deposit_{kind}_1", name=tag + " Deposit", tag=tag, position=[x, 0, z],
        colliders=[{"shape": "box", "size": [1.2, 1.2, 1.2], "center": [0, 0.6, 0]},
                   {"shape": "box", "size": [5, 3, 5], "center": [0, 1.5, 0], "trigger": True}],
        visual={"shape": "box", "size": [1.2, 1.2, 1.2]}, nav={"obstacle": True},
        components=[{"type": comp, "fields": {"destination_Point": f"#{kind}_point"}}])
    obj(f"{kind}_point", position=[x, 0, z - 2])
    obj(f"{kind}_side_1", position=[x - 2, 0, z])
    obj(f"{kind}_side_2", position=[x + 2, 0, z])

obj("SpaceStation", name="SpaceStation", position=[10, 0, 6],
    colliders=[{"shape": "box", "size": [3, 3, 3], "center": [0, 1.5, 0]},
               {"shape": "box", "size": [8, 3, 8], "trigger": True, "center": [0, 1.5, 0]}],
    visual={"shape": "cylinder", "size": [3, 3, 3]}, nav={"obstacle": True},
    components=[{"type": "SpaceStation", "fields": {"GameController": LC}}])
obj("station_side_1", position=[7, 0, 6])
obj("station_side_2", position=[13, 0, 6])

obj("camera_rig", position=[0, 14, -12], components=[{"type": "CameraController", "fields": {
    "Min_X": -25, "Max_X": 25, "Min_Z": 20, "Max_Z": -25, "Spaceman": "#Spaceman"}}])
obj("main_camera", tag="MainCamera", parent="camera_rig", rotation=[55, 0, 0],
    components=[{"type": "Camera", "fields": {"field_of_view": 60}}])
obj("joystick", parent="hud", components=[
    {"type": "JoystickBTN", "fields": {"GameController": LC}},
    {"type": "Joystick", "fields": {"on_down": ["#joystick/JoystickBTN.OnPointerDown"],
                                    "on_up": ["#joystick/JoystickBTN.OnPointerUp"]}}])

obj("GameController", name="GameController", components=[{"type": "GameController", "fields": {
    "Global_Level": 0,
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
LC = "#GameController/GameController"
for o in objs:  # the ledger's id is settled now
    s = json.dumps(o).replace("#ledger/GameController", LC)
    o.clear(); o.update(json.loads(s))

for op, bid in [("Go_to_Deposit", "station"), ("toGold", "gold"), ("toMeteorite", "meteorite"), ("toCrystal", "crystal")]:
    button(f"btn_to_{bid}", "hud", f"#Spaceman/Spaceman.{op}")
button("btn_restart", "hud", f"{LC}.Restart")
button("btn_menu", "hud", f"{LC}.to_MainMenu")

obj("ads", components=[{"type": "AdsController", "fields": {"GameController": LC}}])
obj("interstitials", components=[{"type": "BonuS_Controller"}])
button("btn_ad_crystal", "hud", "#ads/AdsController.More_Crystal_S")

# Shop: a chain of two by the station, and one beyond the gate (index 58).
obj("message_2", active=False, components=[{"type": "Label", "fields": {"text": "Buy the previous one first"}}])
button("message_2_close", "message_2", "#message_2.SetActive(false)")
shops = [("shop_101", 101, [-4, 0.5, 2], {"Needed_Crystal_S": 12, "Needed_Meteorite_S": 10}, "#shop_102"),
         ("shop_102", 102, [-4, 0.5, 6], {"Needed_Crystal_S": 20, "Needed_Gold_S": 15}, None),
         ("shop_58", 58, [0, 0.5, 19], {"Needed_Meteorite_S": 25, "Needed_Gold_S": 10}, None)]
for sid, index, pos, price, nxt in shops:
    panel = f"panel_{index}"
    obj(panel, parent="hud", active=False, components=[
        {"type": "GUICheckController", "fields": {"GameController": LC}},
        {"type": "PriceCorection", "fields": {k: f"#{panel}_{k.split('_')[0].lower()}/Label" for k in
            ["Barrel_S_Text", "Crystal_S_Text", "Meteorite_S_Text", "Gold_S_Text"]}}])
    for k in ["barrel", "crystal", "meteorite", "gold"]:
        label(f"{panel}_{k}", "", parent=panel)
    button(f"{panel}_buy", panel, f"#{sid}/BuyedCheck.Buy", "Buy")
    button(f"{panel}_free", panel, f"#{panel}/PriceCorection.needFree", "Free")
    button(f"{panel}_close", panel, f"#{panel}.SetActive(false)", "Close")
    obj(f"machine_{index}", active=False, position=pos)
    fields = {"Index": index, "Shop_Element": f"#machine_{index}", "GUI_Element": f"#{panel}",
              "GameController": LC, "Error_Sound": "#audio_error/AudioSource",
              "Purchased_Sound": "#audio_purchased/AudioSource", "Black": "Black", "Red": "Red",
              "Message_2": "#message_2", "AdsController": "#ads/AdsController",
              "Need_level_for_Buy": 1 if index == 58 else 0}
    fields.update(price)
    if nxt:
        fields["Next_Element"] = nxt
    obj(sid, position=pos, collider={"shape": "box", "size": [1.5, 1, 1.5]},
        visual={"shape": "box", "size": [1.5, 1, 1.5], "material": "Black"},
        components=[rig(None, []), {"type": "BuyedCheck", "fields": fields}])

# The ship.
obj("ship_camera", active=False)
lines = [("barrel", "Barrel_S"), ("crystal", "Crystal_S"), ("meteorit", "Meteorit_S"), ("gold", "Gold_S"), ("energy", "Energy")]
obj("ship_cargo", components=[{"type": "Transfer_Resources", "fields": dict(
    [("Error", "#audio_error/AudioSource"), ("GameController", LC), ("Transfer_Audio", "#audio_transfer/AudioSource"),
     ("Camera", "#ship_camera"), ("Need_Total_Resurces", 100), ("Need_Energy", 0), ("Transfer_GUI", "#ship_gui")] +
    [(f"{n}_inShip_Text", f"#ship_text_{k}/Label") for k, n in lines] +
    [(("Energy_S" if k == "energy" else n) + "_Button", f"#ship_btn_{k}/AnimationRig") for k, n in lines])}])
obj("ship_gui", parent="hud", active=False, components=[{"type": "GUICheckController", "fields": {"GameController": LC}}])
for k, n in lines:
    op = "Transfer_Energy" if k == "energy" else f"Transfer_{n}"
    obj(f"ship_btn_{k}", parent="ship_gui", components=[
        {"type": "Button", "fields": {"on_click": [f"#ship_cargo/Transfer_Resources.{op}"]}},
        rig(None, [{"name": "Transfer_Button_Error", "length": 0.5}])])
    label(f"ship_text_{k}", "", parent="ship_gui")
button("ship_open", "hud", "#ship_cargo/Transfer_Resources.Enable_Transfer", "Ship")
button("ship_close", "ship_gui", "#ship_cargo/Transfer_Resources.Disable_Transfer", "Close")

# Tutorial and help.
pages = [f"#page_{i}" for i in range(7)]
obj("tutorial", components=[{"type": "Tutorial", "fields": {
    "Prim_Object_Index": 101, "All_Page_S": pages, "GameController": LC,
    "Quest_1_Arrow_S": "#arrow_1", "Quest_2_Arrow_S": "#arrow_2", "Quest_3_Arrow_S": "#arrow_3"}}])
for i in range(7):
    obj(f"page_{i}", parent="tutorial", active=False)
    op = "Next_Page" if i < 4 else ["Quest_2", "Quest_3", "Finish_Tutorial"][i - 4]
    button(f"page_{i}_button", f"page_{i}", f"#tutorial/Tutorial.{op}", "Next")
for i in range(1, 4):
    obj(f"arrow_{i}", parent="tutorial", active=False)
obj("help", components=[{"type": "Help", "fields": {"GameController": LC, "GUI": "#gift",
                                                    "BonuS_Controller": "#interstitials/BonuS_Controller"}}])
obj("gift", parent="hud", active=False, components=[{"type": "GUICheckController", "fields": {"GameController": LC}}])
button("gift_barrels", "gift", "#help/Help.Add_Barrel_S")
button("gift_energy", "gift", "#help/Help.Add_Energy")
button("gift_close", "gift", "#gift.SetActive(false)")

def write(name, objects, materials=None):
    with open(os.path.join(HERE, name + ".json"), "w") as f:
        json.dump({"scene": name, "materials": materials or {}, "objects": objects}, f, indent=1)
        f.write("\n")

write("Level_1", objs, {"Black": [0, 0, 0], "Red": [1, 0, 0]})
level2 = json.loads(json.dumps(objs).replace('"Global_Level": 0', '"Global_Level": 1')
                    .replace("shop_101", "shop_201").replace("shop_102", "shop_202").replace("shop_58", "shop_258")
                    .replace('"Index": 101', '"Index": 201').replace('"Index": 102', '"Index": 202')
                    .replace('"Index": 58', '"Index": 258').replace('"Prim_Object_Index": 101', '"Prim_Object_Index": 201'))
write("Level_2", level2, {"Black": [0, 0, 0], "Red": [1, 0, 0]})

objs = []
obj("menu", components=[{"type": "Main_Menu", "fields": {
    "Btn_1": "#Level_1/Button", "Btn_2": "#Level_2/Button", "Text_1": "#text_1/Label", "Text_2": "#text_2/Label",
    "Reload_Panel": "#reload_panel", "Box": "#box", "Loading": "#loading", "Btn_1_GUI": "#btn_1_gui",
    "Btn_2_GUI": "#btn_2_gui"}}])
obj("box")
obj("btn_1_gui", parent="box")
button("Level_1", "btn_1_gui", "#menu/Main_Menu.Load_Level_1")
label("text_1", "Level 1", parent="Level_1")
obj("btn_2_gui", parent="box")
button("Level_2", "btn_2_gui", "#menu/Main_Menu.Load_Level_2")
label("text_2", "Level 2", parent="Level_2")
obj("reload_panel", parent="box", active=False)
button("reload_delete", "reload_panel", "#menu/Main_Menu.Delete_All")
obj("loading", active=False)
write("Main Menu", objs)
objs = []
obj("note", components=[{"type": "Label", "fields": {"text": "The ship has left."}}])
write("Level_Error", objs)
