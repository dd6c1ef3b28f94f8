#!/usr/bin/env python3
"""Writes the game's scenes: scenes/Sign_In.json, "scenes/Main Menu.json", scenes/Level_1.json,
scenes/Level_2.json, "scenes/No Internet Connection.json" and scenes/Level_Error.json.

    tools/make_levels.py [--lenient] [--only Level_1,...]

The component tables come from `build/release/orebase types` (or $OREBASE, or a JSON file
named by $OREBASE_TYPES). --lenient leaves out components the build does not know yet
instead of stopping.

Everything a balance pass may change lives in TUNING below, one table per level.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from scenegen import (LEDGER, Level, Scene, SceneError, call, load_types, ref, show, state, rig, vis, box,
                      TEXT_DIM, warn)

# =========================================================================================
# TUNING: every number a balance pass may change, per level.
#
#   ship            cargo target of each resource line, and of the energy line
#   astronaut       dig_seconds: one dug unit per (the dig animation's length); speed
#   oil_field       barrel respawn period, barrels on the ground, how many lie there at start
#   machines        cycle (seconds), yield per cycle, oil or energy per cycle, robot speeds
#   shop            Index: (machine, price (oil, crystal, meteorite, gold), gate stage needed)
#   chains          shop Index lists; each element locks the next until it is bought
#   gates           points needed, seconds from a point's holder appearing to its point,
#                   and the shop elements whose purchase gives a point
#   money           income per second; seconds from the generator's purchase to the raider
#   thieves         respawn pause bounds (seconds), health (seconds of turret fire), speed
#   turrets         trigger reach; the paid turret's price (money) and lifetime (seconds)
# =========================================================================================
TUNING = {
    "Level_1": {
        "ship": {"Need_Total_Resurces": 500, "Need_Energy": 200},
        "astronaut": {"dig_seconds": 0.8, "speed": 3.5},
        "oil_field": {"Spawn_Time": 10, "barrels": 8, "start_active": 5},
        "machines": {
            "drill_crystal": {"cycle": 12, "yield": 4},
            "drill_meteorite": {"cycle": 12, "yield": 6},
            "drill_gold": {"cycle": 15, "yield": 4},
            "oil_pump": {"cycle": 10, "yield": 4},
            "power_1": {"cycle": 10},
            "power_2": {"cycle": 10},
            "solar_1": {"cycle": 20},
            "solar_2": {"cycle": 20},
            "heavy_meteorite": {"cycle": 10, "oil": 1},
            "heavy_crystal": {"cycle": 10, "oil": 1},
            "heavy_gold": {"cycle": 12, "oil": 1},
            "miner_crystal": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "miner_meteorite": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "miner_gold": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "loader": {"speed": 2.5},
            "drone_crystal": {"energy": 2},
            "drone_gold": {"energy": 2},
            "route_meteorite": {"energy": 1},
            "route_crystal": {"energy": 1},
            "route_gold": {"energy": 1},
        },
        "shop": {
            # main chain: production; 58 at its end makes the second level available
            40: ("drill_crystal", (0, 15, 15, 5), 0),
            41: ("oil_pump", (5, 40, 40, 0), 0),
            42: ("power_1", (10, 60, 50, 0), 0),
            43: ("drill_meteorite", (15, 80, 80, 0), 0),
            44: ("heavy_meteorite", (20, 100, 100, 20), 1),
            45: ("route_meteorite", (25, 110, 120, 30), 1),
            46: ("drill_gold", (25, 130, 130, 40), 1),
            47: ("money", (30, 140, 140, 60), 1),
            48: ("turret_paid", (30, 150, 150, 80), 1),
            49: ("heavy_gold", (40, 180, 180, 100), 2),
            50: ("drone_gold", (40, 200, 200, 120), 2),
            51: ("route_gold", (45, 210, 210, 140), 2),
            52: ("power_2", (50, 220, 220, 150), 2),
            53: ("solar_2", (50, 240, 240, 160), 2),
            58: ("beacon", (60, 300, 300, 200), 2),
            # helpers: energy, oil and robots
            60: ("solar_1", (0, 25, 25, 0), 0),
            61: ("training", (10, 40, 30, 0), 0),
            62: ("miner_crystal", (10, 70, 60, 0), 0),
            63: ("loader", (10, 90, 90, 20), 1),
            64: ("drone_crystal", (15, 100, 100, 40), 1),
            65: ("heavy_crystal", (20, 110, 110, 50), 1),
            66: ("route_crystal", (25, 120, 120, 60), 1),
            67: ("exchange", (25, 130, 130, 70), 1),
            68: ("miner_meteorite", (30, 150, 150, 80), 1),
            69: ("miner_gold", (40, 190, 190, 120), 2),
            # defence
            70: ("turret_1", (5, 30, 40, 0), 0),
            71: ("turret_2", (20, 100, 110, 40), 1),
            # the launch tower brings the launch button; it costs more than a cargo
            80: ("launch", (700, 500, 500, 500), 2),
        },
        "chains": [[40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 58],
                   [60, 61, 62, 63, 64, 65, 66, 67, 68, 69],
                   [70, 71],
                   [80]],
        "gates": {"gate_1": {"need": 3, "timer": 2, "holders": [43, 62, 70]},
                  "gate_2": {"need": 3, "timer": 2, "holders": [48, 66, 71]}},
        "money": {"Money": 1, "Enable_Thief_in": 120},
        "thieves": {
            "barrel": {"min": 60, "max": 120, "health": 3, "speed": 2.2},
            "crystal": {"min": 70, "max": 130, "health": 4, "speed": 2.2},
            "asteroid": {"min": 70, "max": 130, "health": 4, "speed": 2.2},
            "gold": {"min": 70, "max": 130, "health": 4, "speed": 2.2},
            "raider": {"min": 150, "max": 240, "health": (4, 6), "speed": 2.5, "steals": "Thief_Crystal_S"},
        },
        "turrets": {"reach": 8, "paid_reach": 9, "Turret_Price": 40, "Lifetime": 60},
    },
}

PAGES = [
    ("Welcome to the base", ["Tap the ground to walk. Tap a deposit to dig it.",
                             "Your load shows top left, the deposits top right."], "Next"),
    ("Banking", ["Walk into the station to bank what you carry.",
                 "Deposits buy machines: tap a black marker."], "Next"),
    ("Machines", ["Machines burn oil or energy and produce on their own.",
                  "Red markers wait for the one before them."], "Next"),
    ("The ship", ["Load 100 at a time into the ship.",
                  "Fill every line to pass the level."], "Start"),
    ("Well dug!", ["You carry three of each.", "Now bank them at the station."], "Next quest"),
    ("Banked", ["Your deposits hold three of each.", "Buy the drill at the yellow arrow."], "Next quest"),
    ("Your first machine", ["The drill turns oil into crystal.", "Good luck, and watch out for thieves!"], "Done"),
]


# =========================================================================================
# Level_1: a crater base in three zones along the valley (+z), two gates.
# =========================================================================================
def level_1(t):
    lv = Level("Level_1", 0, "The first base: a crater in three zones along the valley, two gates.")
    lv.hud()
    # Ground: zone A (start), bridge, zone B, bridge, zone C.
    lv.ground("ground_a", (0, 0), (34, 34))
    lv.ground("bridge_1", (0, 20), (6, 6), material="Bridge")
    lv.ground("ground_b", (0, 40), (34, 34))
    lv.ground("bridge_2", (0, 60), (6, 6), material="Bridge")
    lv.ground("ground_c", (0, 80), (34, 34))
    a = t["astronaut"]
    visuals = lv.spaceman((0, -4), a["dig_seconds"], a["speed"])
    lv.ledger(visuals)
    lv.scene_buttons()
    lv.services()
    lv.money()
    lv.shop_common()
    lv.add("level_sign", position=(0, 3, -9), components=[{"type": "Gate_1"}, {"type": "toCameraUpdate", "fields": {
        "Camera": ref("main_camera")}}])
    lv.world_label("level_sign_text", "Crater base", "level_sign", (0, 0, 0), size=26)

    station = lv.station((0, 2))
    lv.deposit("Crystal", 1, (-9, 8))
    lv.deposit("Meteorite", 1, (9, 8))
    lv.deposit("Gold", 1, (0, 12))
    lv.deposit("Gold", 2, (-9, 45))
    lv.deposit("Crystal", 2, (9, 47))
    lv.deposit("Meteorite", 2, (-9, 88))
    lv.deposit("Gold", 3, (9, 85))
    lv.approach_points(station, ("deposit_crystal_1_side_1", "deposit_crystal_1_side_2"),
                       ("deposit_meteorite_1_side_1", "deposit_meteorite_1_side_2"),
                       ("deposit_gold_1_side_1", "deposit_gold_1_side_2"))

    ship_at = (11, -11)
    lv.ship_camera(ship_at)
    lv.camera_rig((0, 2), (-14, 14, 76, -16), [("Base", (0, 14, -12)), ("Field", (0, 14, 26)),
                                                 ("Summit", (0, 14, 66))])
    lv.settings()

    # Thieves and their spawners (the dead body first: the thieves copy it).
    th = t["thieves"]
    lv.dead_body()
    lv.spawner("spawner_barrel", (-15, -2), "thief_barrel", th["barrel"]["min"], th["barrel"]["max"])
    lv.pickup_thief("thief_barrel", "Thief", (-15, -2), [(-13, -7), (-7, -7), (-7, -10), (-13, -10), (-15, -2)],
                    th["barrel"]["health"], "Oil", "spawner_barrel", th["barrel"]["speed"])
    lv.spawner("spawner_asteroid", (16, 40), "thief_asteroid", th["asteroid"]["min"], th["asteroid"]["max"])
    lv.pickup_thief("thief_asteroid", "Thief_Asteroid", (16, 40), [(11, 35), (5, 35), (5, 32), (11, 32), (16, 40)],
                    th["asteroid"]["health"], "Meteorite", "spawner_asteroid", th["asteroid"]["speed"])
    lv.spawner("spawner_crystal", (-16, 40), "thief_crystal", th["crystal"]["min"], th["crystal"]["max"])
    lv.pickup_thief("thief_crystal", "Thief_Crystal_S", (-16, 40),
                    [(-11, 35), (-5, 35), (-5, 32), (-11, 32), (-16, 40)],
                    th["crystal"]["health"], "Crystal", "spawner_crystal", th["crystal"]["speed"])
    lv.spawner("spawner_gold", (-16, 80), "thief_gold", th["gold"]["min"], th["gold"]["max"])
    lv.pickup_thief("thief_gold", "Thief_Gold", (-16, 80), [(-11, 75), (-5, 75), (-5, 72), (-11, 72), (-16, 80)],
                    th["gold"]["health"], "Gold", "spawner_gold", th["gold"]["speed"])
    r = th["raider"]
    lv.spawner("spawner_raider", (0, 54), "raider", r["min"], r["max"])
    lv.raider("raider", (0, 54), (0, -1.5), (14, 52), r["health"], [r["steals"]], "spawner_raider", r["speed"])

    # The oil field.
    of = t["oil_field"]
    barrels = [(x, z) for z in (-7, -10) for x in (-13, -11, -9, -7)][:of["barrels"]]
    lv.oil_field("oil_field", (-10, -14), of["Spawn_Time"], barrels, of["start_active"], "spawner_barrel")

    # Machines, each standing where its shop element stands.
    m = t["machines"]
    machines = {}

    def place(key, pos, build):
        build(pos)  # every machine's id is its key
        machines[key] = (pos, key)

    place("drill_crystal", (-14, 12), lambda p: lv.driller("drill_crystal", p, "Crystal", m["drill_crystal"]["cycle"],
                                                          m["drill_crystal"]["yield"]))
    place("drill_meteorite", (14, 12), lambda p: lv.driller("drill_meteorite", p, "Meteorite",
                                                           m["drill_meteorite"]["cycle"], m["drill_meteorite"]["yield"]))
    place("drill_gold", (-14, 50), lambda p: lv.driller("drill_gold", p, "Gold", m["drill_gold"]["cycle"],
                                                       m["drill_gold"]["yield"]))
    place("oil_pump", (-4, -14), lambda p: lv.oil_pump("oil_pump", p, m["oil_pump"]["cycle"], m["oil_pump"]["yield"]))
    place("power_1", (4, -14), lambda p: lv.power_station("power_1", p, m["power_1"]["cycle"]))
    place("power_2", (13, 92), lambda p: lv.power_station("power_2", p, m["power_2"]["cycle"]))
    place("solar_1", (14, 0), lambda p: lv.solar("solar_1", p, m["solar_1"]["cycle"]))
    place("solar_2", (-13, 92), lambda p: lv.solar("solar_2", p, m["solar_2"]["cycle"]))
    place("training", (-15, -15), lambda p: lv.training_rig("training", p, "oil_field"))
    place("heavy_meteorite", (13, 27), lambda p: lv.heavy_machinery(
        "heavy_meteorite", p, "Meteorite", m["heavy_meteorite"]["cycle"], m["heavy_meteorite"]["oil"],
        [(x, z) for z in (32, 35) for x in (5, 8, 11)], 1, "spawner_asteroid"))
    place("heavy_crystal", (-13, 27), lambda p: lv.heavy_machinery(
        "heavy_crystal", p, "Crystal", m["heavy_crystal"]["cycle"], m["heavy_crystal"]["oil"],
        [(x, z) for z in (32, 35) for x in (-11, -8, -5)], 1, "spawner_crystal"))
    place("heavy_gold", (-13, 67), lambda p: lv.heavy_machinery(
        "heavy_gold", p, "Gold", m["heavy_gold"]["cycle"], m["heavy_gold"]["oil"],
        [(x, z) for z in (72, 75) for x in (-11, -8, -5)], 1, "spawner_gold"))
    place("miner_crystal", (-5, 10), lambda p: lv.miner(
        "miner_crystal", p, (-9, 11.2), (-3.8, 5), m["miner_crystal"]["max_rock"], "Crystal",
        m["miner_crystal"]["dig_seconds"], m["miner_crystal"]["speed"]))
    place("miner_meteorite", (5, 10), lambda p: lv.miner(
        "miner_meteorite", p, (9, 11.2), (3.8, 5), m["miner_meteorite"]["max_rock"], "Meteorite",
        m["miner_meteorite"]["dig_seconds"], m["miner_meteorite"]["speed"]))
    place("miner_gold", (4, 84), lambda p: lv.miner(
        "miner_gold", p, (9, 88.2), (3, 80), m["miner_gold"]["max_rock"], "Gold",
        m["miner_gold"]["dig_seconds"], m["miner_gold"]["speed"]))
    place("loader", (-4, -4), lambda p: lv.loader(
        "loader", p, [(-13, -7), (-7, -7), (-7, -10), (-13, -10), (-4, -2)], m["loader"]["speed"]))
    place("drone_crystal", (3, 42), lambda p: lv.collector_drone(
        "drone_crystal", p, "Crystal", (9, 3, 47), (0, 3, 42), m["drone_crystal"]["energy"]))
    place("drone_gold", (-3, 80), lambda p: lv.collector_drone(
        "drone_gold", p, "Gold", (9, 3, 85), (0, 3, 80), m["drone_gold"]["energy"]))
    place("route_meteorite", (3, 27), lambda p: lv.route_drone(
        "route_meteorite", p, "Meteorite", [(5, 32), (11, 32), (11, 35), (5, 35), (3, 27)],
        m["route_meteorite"]["energy"]))
    place("route_crystal", (-3, 27), lambda p: lv.route_drone(
        "route_crystal", p, "Crystal", [(-5, 32), (-11, 32), (-11, 35), (-5, 35), (-3, 27)],
        m["route_crystal"]["energy"]))
    place("route_gold", (-3, 67), lambda p: lv.route_drone(
        "route_gold", p, "Gold", [(-5, 72), (-11, 72), (-11, 75), (-5, 75), (-3, 67)], m["route_gold"]["energy"]))
    tu = t["turrets"]
    place("turret_1", (-10, -2), lambda p: lv.turret("turret_1", p, tu["reach"]))
    place("turret_2", (6, 38), lambda p: lv.turret("turret_2", p, tu["reach"]))
    turret_button = lv.paid_turret("turret_paid", (5, 14), tu["paid_reach"], tu["Turret_Price"], tu["Lifetime"], 7)
    machines["turret_paid"] = ((5, 14), "turret_paid")
    mo = t["money"]
    place("money", (-6, 27), lambda p: lv.money_generator("money", p, mo["Money"], mo["Enable_Thief_in"],
                                                          "spawner_raider"))
    exchange_button = lv.exchange("exchange", (7, -5), 1)
    machines["exchange"] = ((7, -5), "exchange")
    lv.add("beacon", name="Star beacon", active=False, position=(0, 0, 92),
           visual=vis("cylinder", (1.4, 3.0, 1.4), "Beacon"), collider=box((1.4, 3.0, 1.4), (0, 1.5, 0)))
    lv.add("beacon_dish", parent="beacon", position=(0, 3.4, 0), visual=vis("box", (2.4, 0.2, 0.8), "Beacon"),
           components=[{"type": "Rotate", "fields": {"Y": 1.5}}])
    lv.world_label("beacon_text", "Level 2 is open in the menu", "beacon", (0, 4.4, 0), color=(1, 1, 0.6, 1))
    machines["beacon"] = ((0, 92), "beacon")

    shop(lv, t, machines, {"turret_paid": turret_button, "exchange": exchange_button}, ship_at, launch_at=(15, -15))
    lv.tutorial(40, PAGES, [[(-9, 8), (9, 8), (0, 12)], [(0, 2)], [(-14, 12)]])
    lv.help_offer()

    # Gates across the two bridges.
    lv.point("gate_1_view", (0, 14))
    lv.gate("gate_1", (0, 20), 6, t["gates"]["gate_1"]["need"], "gate_1_view")
    lv.point("gate_2_view", (0, 54))
    lv.gate("gate_2", (0, 60), 6, t["gates"]["gate_2"]["need"], "gate_2_view")
    gate_points(lv, t)
    return lv


TITLES = {
    "drill_crystal": ("Crystal drill", "Turns a barrel of oil into crystal."),
    "drill_meteorite": ("Meteorite drill", "Turns a barrel of oil into meteorite."),
    "drill_gold": ("Gold drill", "Turns a barrel of oil into gold."),
    "oil_pump": ("Oil pump", "Pumps barrels of oil into the deposit."),
    "power_1": ("Power station", "Burns a barrel of oil for 2 energy."),
    "power_2": ("Power station", "Burns a barrel of oil for 2 energy."),
    "power_3": ("Power station", "Burns a barrel of oil for 2 energy."),
    "solar_1": ("Solar battery", "Makes 1 energy per cycle from sunlight."),
    "solar_2": ("Solar battery", "Makes 1 energy per cycle from sunlight."),
    "solar_3": ("Solar battery", "Makes 1 energy per cycle from sunlight."),
    "training": ("Training rig", "Burns energy to bring barrels 1 s sooner."),
    "heavy_meteorite": ("Meteorite spawner", "Burns oil to bring loose meteorite rocks."),
    "heavy_crystal": ("Crystal spawner", "Burns oil to bring loose crystals."),
    "heavy_gold": ("Gold spawner", "Burns oil to bring loose gold."),
    "miner_crystal": ("Crystal miner", "A robot that digs crystal and banks it."),
    "miner_meteorite": ("Meteorite miner", "A robot that digs meteorite and banks it."),
    "miner_gold": ("Gold miner", "A robot that digs gold and banks it."),
    "loader": ("Loader", "A robot that collects barrels on its round."),
    "drone_crystal": ("Crystal drone", "Digs crystal, five a trip, for energy."),
    "drone_gold": ("Gold drone", "Digs gold, five a trip, for energy."),
    "route_meteorite": ("Meteorite collector", "Flies over the rocks and picks them up."),
    "route_crystal": ("Crystal collector", "Flies over the crystals and picks them up."),
    "route_gold": ("Gold collector", "Flies over the gold and picks it up."),
    "turret_1": ("Defence post", "Energy turret: shoots thieves of loose goods."),
    "turret_2": ("Defence post", "Energy turret: shoots thieves of loose goods."),
    "turret_3": ("Defence post", "Energy turret: shoots thieves of loose goods."),
    "turret_paid": ("Heavy turret", "Shoots every thief while paid with money."),
    "money": ("Money generator", "Earns money every second."),
    "exchange": ("Exchange terminal", "Trade 100 of a deposit for 10 of another."),
    "beacon": ("Star beacon", "Finds the way to the second base."),
}


def produce_info(t, key):
    """What a machine's purchase panel shows: yield per cycle and cycle seconds."""
    m = t["machines"].get(key, {})
    if key.startswith("drill_") or key == "oil_pump":
        return m["yield"], m["cycle"]
    if key.startswith("power_"):
        return 2, m["cycle"]
    if key.startswith("solar_"):
        return 1, m["cycle"]
    if key.startswith("heavy_"):
        return (2 if key == "heavy_meteorite" else 1), m["cycle"]
    if key == "money":
        return t["money"]["Money"], 1
    return 0, 0


def shop(lv, t, machines, canvases, ship_at, launch_at):
    """Shop elements for every machine of the table, their chains, and the ship."""
    lv.shop_panel("panel_defence", "Defence post", "Energy turret: shoots thieves of loose goods.",
                  call("panel_defence", "MultifunctionalBTN", "Buy"), is_shop=False, multifunctional=True)
    for index, (key, price, level) in sorted(t["shop"].items()):
        if key == "launch":
            continue
        pos, machine = machines[key]
        title, desc = TITLES[key]
        produces, cycle = produce_info(t, key)
        shared = "panel_defence" if key.startswith("turret_") and key != "turret_paid" else None
        lv.shop_element(index, machine, pos, title, desc, price, level=level, produces=produces, cycle=int(cycle),
                        panel=shared, canvas=canvases.get(key))
    launch = [i for i, row in t["shop"].items() if row[0] == "launch"][0]
    _, price, level = t["shop"][launch]
    s = t["ship"]
    lv.ship(ship_at, s["Need_Total_Resurces"], s["Need_Energy"], launch, price, level, launch_at)
    for c in t["chains"]:
        lv.chain(c)
    lv.check_economy()


def gate_points(lv, t):
    for gate, g in t["gates"].items():
        for index in g["holders"]:
            machine = lv.fields(lv.shop[index], "BuyedCheck")["Shop_Element"][1:]
            lv.gate_point(gate, machine, g["timer"])


# =========================================================================================
# The small scenes.
# =========================================================================================
def small_scene(name, comment):
    sc = Scene(name, comment)
    sc.material("Space", (0.02, 0.02, 0.06))
    sc.material("Planet", (0.45, 0.35, 0.3))
    sc.material("Ship", (0.85, 0.88, 0.95))
    sc.add("camera", name="Main Camera", tag="MainCamera", position=(0, 2, -8),
           components=[{"type": "Camera", "fields": {"background": [0.02, 0.02, 0.06, 1]}}])
    return sc


def sign_in():
    sc = small_scene("Sign_In", "Sign-in: the nickname, then the first level.")
    sc.add("internet", name="InternetController", components=[{"type": "InternetController"}])
    sc.add("ui", name="UI")
    sc.panel("sign_in_panel", (340, 160, 600, 400), parent="ui", active=True, blocks=False)
    sc.label("title", "OREBASE", (360, 180, 560, 50), parent="sign_in_panel", size=40)
    sc.label("prompt", "Your nickname (2 letters or more, no . # $ [ ] /):", (360, 250, 560, 30),
             parent="sign_in_panel", color=TEXT_DIM)
    sc.add("nickname_input", parent="sign_in_panel", components=[{"type": "InputField", "fields": {
        "placeholder": "Nickname", "character_limit": 24, "rect": [360, 300, 400, 44]}}])
    sc.button("play", "Play", (360, 480, 200, 50), [call("sign_in", "SignIn", "Play")], parent="sign_in_panel")
    sc.panel("loading_panel", (440, 300, 400, 100), parent="ui", blocks=False)
    sc.label("loading_text", "Loading the base...", (460, 330, 360, 40), parent="loading_panel")
    sc.add("sign_in", name="SignIn", components=[{"type": "SignIn", "fields": {
        "IF": ref("nickname_input", "InputField"), "GUI": [ref("sign_in_panel")], "Loading_GUI": ref("loading_panel")}}])
    return sc


def main_menu():
    sc = small_scene("Main Menu", "The level choice, the nickname, the rubies and the wipe of all progress.")
    sc.add("internet", name="InternetController", components=[{"type": "InternetController"}])
    sc.add("planet", position=(0, 0, 0), visual=vis("sphere", (4, 4, 4), "Planet"))
    sc.add("orbit_camera", name="Orbit camera", position=(0, 2, -8), components=[
        {"type": "AngarCamera", "fields": {"target": ref("planet"), "distanceMin": 5, "distanceMax": 15}}])
    sc.objects.remove(sc.by_id.pop("camera"))
    sc.comp("orbit_camera", "Camera", background=[0.02, 0.02, 0.06, 1])
    sc.add("ui", name="UI")
    sc.add("box", name="Box", parent="ui")
    sc.label("title", "OREBASE", (440, 60, 400, 60), parent="box", size=48)
    sc.label("nickname", "", (20, 20, 300, 30), parent="box", extra=[{"type": "Nickname"}])
    sc.label("rubies_caption", "Rubies", (1040, 20, 100, 30), parent="box", color=(1, 0.35, 0.45, 1))
    sc.label("rubies_text", "0", (1145, 20, 120, 30), parent="box")
    sc.add("database", name="DATABASE", components=[{"type": "DATABASE", "fields": {
        "Point_S_Text": ref("rubies_text", "Label")}}])
    for n, (caption, op) in enumerate((("Crater base", "Load_Level_1"), ("Ice fields", "Load_Level_2")), 1):
        g = f"btn_{n}_group"
        sc.add(g, parent="box")
        x = 340 + 320 * (n - 1)
        sc.label(f"level_{n}_name", caption, (x, 230, 280, 34), parent=g, size=28)
        sc.button(f"btn_{n}", "", (x, 270, 280, 70), [call("menu", "Main_Menu", op)], parent=g)
        sc.label(f"text_{n}", "Play", (x + 20, 288, 240, 34), parent=f"btn_{n}", overlay=True, size=28)
    sc.button("delete_all", "Delete all progress", (340, 600, 280, 44), [call("menu", "Main_Menu", "Delete_All")],
              parent="box")
    sc.button("start_over", "Start over", (660, 600, 280, 44), [call("reset", "Reset_Game", "to_Reset_Game")],
              parent="box")
    sc.add("reset", name="Reset_Game", components=[{"type": "Reset_Game"}])
    sc.panel("reload_panel", (340, 220, 600, 140), parent="box", blocks=False)
    sc.label("reload_text", "Both bases are done. Start again from nothing?", (360, 235, 560, 34),
             parent="reload_panel")
    sc.button("reload_button", "Start again", (540, 295, 200, 50), [call("menu", "Main_Menu", "Delete_All")],
              parent="reload_panel")
    sc.panel("loading", (440, 300, 400, 100), parent="ui", blocks=False)
    sc.label("loading_text", "Loading...", (460, 330, 360, 40), parent="loading")
    sc.add("menu", name="Main_Menu", components=[{"type": "Main_Menu", "fields": {
        "Btn_1": ref("btn_1", "Button"), "Btn_2": ref("btn_2", "Button"), "Text_1": ref("text_1", "Label"),
        "Text_2": ref("text_2", "Label"), "Reload_Panel": ref("reload_panel"), "Box": ref("box"),
        "Loading": ref("loading"), "Btn_1_GUI": ref("btn_1_group"), "Btn_2_GUI": ref("btn_2_group")}}])
    return sc


def no_internet():
    sc = small_scene("No Internet Connection", "Waits for a network, then returns to the main menu.")
    sc.add("internet", name="InternetController", components=[{"type": "InternetController"}])
    sc.add("ui", name="UI")
    sc.panel("message", (340, 260, 600, 160), parent="ui", active=True, blocks=False)
    sc.label("title", "No Internet Connection", (360, 280, 560, 44), parent="message", size=34)
    sc.label("text", "The game goes on as soon as the network is back.", (360, 340, 560, 34), parent="message",
             color=TEXT_DIM)
    return sc


def level_error():
    sc = small_scene("Level_Error", "The end screen after a launch: the ship leaves, back to the menu.")
    sc.objects.remove(sc.by_id.pop("camera"))
    sc.add("ship", position=(0, 0, 0), visual=vis("capsule", (2.4, 2.4, 5.0), "Ship"))
    sc.add("cam_1", name="Camera 1", position=(0, 3, -9), rotation=(15, 0, 0),
           components=[{"type": "Camera", "fields": {"background": [0.02, 0.02, 0.06, 1]}}])
    sc.add("cam_2", name="Camera 2", active=False, position=(8, 2, 0), rotation=(10, -90, 0),
           components=[{"type": "Camera", "fields": {"background": [0.02, 0.02, 0.06, 1]}}])
    sc.add("ui", name="UI")
    sc.panel("message", (340, 80, 600, 150), parent="ui", active=True, blocks=False)
    sc.label("title", "The ship is on its way!", (360, 95, 560, 44), parent="message", size=34)
    sc.label("text", "This base is done. More bases wait in the menu.", (360, 150, 560, 34), parent="message",
             color=TEXT_DIM)
    sc.button("switch_view", "Other view", (340, 600, 200, 50), [call("views", "Svitch_Scene", "Shitch")], parent="ui")
    sc.button("to_menu", "Main menu", (740, 600, 200, 50), [call("reset", "Reset_Game", "to_Main_Menu")], parent="ui")
    sc.add("views", name="Svitch_Scene", components=[{"type": "Svitch_Scene", "fields": {
        "Index": 0, "Cam_1": ref("cam_1"), "Cam_2": ref("cam_2"), "OBJ": [ref("message")]}}])
    sc.add("reset", name="Reset_Game", components=[{"type": "Reset_Game"}])
    return sc


BUILDERS = {"Sign_In": sign_in, "Main Menu": main_menu, "Level_1": lambda: level_1(TUNING["Level_1"]),
            "No Internet Connection": no_internet, "Level_Error": level_error}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--lenient", action="store_true", help="leave out components the build does not know yet")
    ap.add_argument("--only", default="", help="comma-separated scene names")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "scenes"))
    args = ap.parse_args()
    try:
        types = load_types()
        names = [n for n in args.only.split(",") if n] or list(BUILDERS)
        for name in names:
            sc = BUILDERS[name]()
            sc.finish(types, strict=not args.lenient)
            if sc.dropped:
                warn(f"{name}: left out {', '.join(sorted(sc.dropped))} (not in this build)")
            print(sc.write(args.out))
    except SceneError as e:
        print(f"make_levels: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
