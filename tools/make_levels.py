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

sys.dont_write_bytecode = True  # no cache files beside the scripts
sys.path.insert(0, os.path.dirname(__file__))
from scenegen import Level, Scene, SceneError, TEXT_DIM, box, call, load_types, ref, show, vis, warn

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
        "ship": {"Need_Total_Resurces": 400, "Need_Energy": 150},
        "astronaut": {"dig_seconds": 0.8, "speed": 3.5},
        "oil_field": {"Spawn_Time": 8, "barrels": 8, "start_active": 5},
        "machines": {
            "drill_crystal": {"cycle": 12, "yield": 5},
            "drill_meteorite": {"cycle": 12, "yield": 8},
            "drill_gold": {"cycle": 15, "yield": 6},
            "oil_pump": {"cycle": 8, "yield": 8},
            "power_1": {"cycle": 6},
            "power_2": {"cycle": 6},
            "solar_1": {"cycle": 8},
            "solar_2": {"cycle": 8},
            "heavy_meteorite": {"cycle": 10, "oil": 1},
            "heavy_crystal": {"cycle": 10, "oil": 1},
            "heavy_gold": {"cycle": 12, "oil": 1},
            "miner_crystal": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "miner_meteorite": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "miner_gold": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "loader": {"speed": 2.5},
            "drone_crystal": {"energy": 1},
            "drone_gold": {"energy": 1},
            "route_meteorite": {"energy": 1},
            "route_crystal": {"energy": 1},
            "route_gold": {"energy": 1},
        },
        "shop": {
            # main chain: production; 58 at its end makes the second level available
            40: ("drill_crystal", (0, 15, 15, 5), 0),
            41: ("oil_pump", (5, 30, 30, 5), 0),
            42: ("power_1", (10, 40, 35, 10), 0),
            43: ("drill_meteorite", (15, 50, 50, 15), 0),
            44: ("heavy_meteorite", (15, 55, 55, 15), 1),
            45: ("route_meteorite", (20, 60, 60, 20), 1),
            46: ("drill_gold", (20, 65, 65, 25), 1),
            47: ("money", (25, 70, 70, 25), 1),
            48: ("turret_paid", (25, 75, 75, 30), 1),
            49: ("heavy_gold", (30, 80, 80, 40), 2),
            50: ("drone_gold", (30, 90, 90, 45), 2),
            51: ("route_gold", (35, 100, 100, 50), 2),
            52: ("power_2", (40, 105, 105, 60), 2),
            53: ("solar_2", (40, 110, 110, 70), 2),
            58: ("beacon", (45, 135, 135, 90), 2),
            # helpers: energy, oil and robots
            60: ("solar_1", (0, 20, 20, 0), 0),
            61: ("training", (5, 25, 20, 5), 0),
            62: ("miner_crystal", (10, 40, 40, 10), 0),
            63: ("loader", (10, 45, 45, 15), 1),
            64: ("drone_crystal", (15, 50, 50, 15), 1),
            65: ("heavy_crystal", (15, 55, 55, 20), 1),
            66: ("route_crystal", (20, 55, 55, 25), 1),
            67: ("exchange", (20, 60, 60, 25), 1),
            68: ("miner_meteorite", (20, 70, 70, 30), 1),
            69: ("miner_gold", (30, 80, 80, 45), 2),
            # defence
            70: ("turret_1", (5, 15, 20, 0), 0),
            71: ("turret_2", (15, 45, 50, 20), 1),
        },
        "chains": [[40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 58],
                   [60, 61, 62, 63, 64, 65, 66, 67, 68, 69],
                   [70, 71]],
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
    "Level_2": {
        "ship": {"Need_Total_Resurces": 1000, "Need_Energy": 300},
        "astronaut": {"dig_seconds": 0.8, "speed": 3.5},
        "oil_field": {"Spawn_Time": 9, "barrels": 8, "start_active": 4},
        "machines": {
            "drill_crystal": {"cycle": 12, "yield": 5},
            "drill_meteorite": {"cycle": 12, "yield": 8},
            "drill_gold": {"cycle": 15, "yield": 6},
            "oil_pump": {"cycle": 7, "yield": 8},
            "power_1": {"cycle": 7},
            "power_2": {"cycle": 7},
            "power_3": {"cycle": 7},
            "solar_1": {"cycle": 8},
            "solar_2": {"cycle": 8},
            "heavy_meteorite": {"cycle": 10, "oil": 1},
            "heavy_crystal": {"cycle": 10, "oil": 1},
            "heavy_gold": {"cycle": 12, "oil": 1},
            "miner_crystal": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "miner_meteorite": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "miner_gold": {"max_rock": 4, "dig_seconds": 1.5, "speed": 1.5},
            "loader": {"speed": 2.5},
            "drone_crystal": {"energy": 1},
            "drone_gold": {"energy": 1},
            "route_meteorite": {"energy": 1},
            "route_crystal": {"energy": 1},
            "route_gold": {"energy": 1},
        },
        "shop": {
            # main chain
            100: ("drill_crystal", (0, 20, 20, 5), 0),
            101: ("oil_pump", (5, 40, 40, 10), 0),
            102: ("drill_meteorite", (10, 60, 60, 15), 0),
            103: ("power_1", (15, 70, 70, 20), 0),
            104: ("drill_gold", (20, 75, 75, 20), 1),
            105: ("heavy_meteorite", (20, 80, 80, 25), 1),
            106: ("route_meteorite", (25, 90, 90, 30), 1),
            107: ("money", (30, 95, 95, 30), 1),
            108: ("turret_paid", (30, 110, 110, 40), 1),
            109: ("heavy_crystal", (35, 130, 130, 50), 2),
            110: ("route_crystal", (40, 145, 145, 55), 2),
            111: ("power_2", (45, 160, 160, 65), 2),
            112: ("heavy_gold", (50, 175, 175, 70), 3),
            113: ("route_gold", (50, 190, 190, 80), 3),
            114: ("drone_gold", (55, 210, 210, 90), 3),
            115: ("power_3", (65, 225, 225, 95), 3),
            # helpers
            120: ("solar_1", (0, 30, 30, 0), 0),
            121: ("training", (5, 40, 35, 5), 0),
            122: ("miner_crystal", (10, 60, 60, 15), 0),
            123: ("loader", (10, 65, 65, 20), 1),
            124: ("miner_meteorite", (15, 80, 80, 30), 1),
            125: ("exchange", (20, 95, 95, 35), 1),
            126: ("drone_crystal", (30, 120, 120, 50), 2),
            127: ("solar_2", (35, 160, 160, 65), 3),
            128: ("miner_gold", (45, 190, 190, 80), 3),
            # defence
            140: ("turret_1", (5, 30, 35, 5), 0),
            141: ("turret_2", (15, 70, 80, 25), 1),
            142: ("turret_3", (30, 130, 135, 50), 2),
        },
        "chains": [[100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115],
                   [120, 121, 122, 123, 124, 125, 126, 127, 128],
                   [140, 141, 142]],
        "gates": {"gate_1": {"need": 3, "timer": 2, "holders": [103, 122, 140]},
                  "gate_2": {"need": 3, "timer": 2, "holders": [108, 124, 141]},
                  "gate_3": {"need": 3, "timer": 2, "holders": [111, 126, 142]}},
        "money": {"Money": 1, "Enable_Thief_in": 90},
        "thieves": {
            "barrel": {"min": 50, "max": 100, "health": 4, "speed": 2.4},
            "crystal": {"min": 60, "max": 110, "health": 5, "speed": 2.4},
            "asteroid": {"min": 60, "max": 110, "health": 5, "speed": 2.4},
            "gold": {"min": 60, "max": 110, "health": 5, "speed": 2.4},
            "raider": {"min": 120, "max": 200, "health": (5, 8), "speed": 2.6, "steals": "Thief_Asteroid_S"},
        },
        "turrets": {"reach": 8, "paid_reach": 9, "Turret_Price": 50, "Lifetime": 60},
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
    ("Banked", ["Your deposits hold three of each.", "Buy the drill at the yellow arrow.", "{price}"],
     "Next quest"),
    ("Your first machine", ["The drill turns oil into crystal.", "Good luck, and watch out for thieves!"], "Done"),
]


def tutorial_pages(price):
    """The pages with the first machine's price filled in, so that nothing comes as a surprise."""
    names = ("oil", "crystal", "meteorite", "gold")
    parts = [f"{n} {name}" for n, name in zip(price, names) if n]
    cost = "It costs " + (", ".join(parts[:-1]) + " and " + parts[-1] if len(parts) > 1 else parts[0]) + \
        ": dig and bank a little more."
    return [(title, [line.replace("{price}", cost) for line in lines], caption) for title, lines, caption in PAGES]


# =========================================================================================
# LAYOUT: where everything stands, per level. Ground points are (x, z); y is up. Each
# machine stands where its shop element stands.
# =========================================================================================
def grid(xs, zs):
    return [(x, z) for z in zs for x in xs]


LAYOUT = {
    "Level_1": {
        "title": "Crater base", "global_level": 0,
        "comment": "The first base: a crater in three zones along the valley, two gates.",
        "ground": [("ground_a", (0, 0), (34, 34), "Ground"), ("bridge_1", (0, 20), (6, 6), "Bridge"),
                   ("ground_b", (0, 40), (34, 34), "Ground"), ("bridge_2", (0, 60), (6, 6), "Bridge"),
                   ("ground_c", (0, 80), (34, 34), "Ground")],
        "spaceman": (0, -4), "station": (0, 2), "sign": (0, -9),
        "deposits": [("Crystal", 1, (-9, 8)), ("Meteorite", 1, (9, 8)), ("Gold", 1, (0, 12)),
                     ("Gold", 2, (-9, 45)), ("Crystal", 2, (9, 47)), ("Meteorite", 2, (-9, 88)), ("Gold", 3, (9, 85))],
        "ship": (11, -11.5),
        "camera": {"start": (0, 0), "bounds": (-14, 14, 76, -18),
                   "spots": [("Base", (0, 14, -13)), ("Field", (0, 14, 21)), ("Summit", (0, 14, 64))]},
        "oil_field": {"at": (-10, -13), "barrels": grid((-13, -11, -9, -7), (-7, -10))},
        "thieves": {
            "barrel": {"pad": (-15, -2), "route": [(-13, -7), (-7, -7), (-7, -10), (-13, -10)]},
            "asteroid": {"pad": (16, 40), "route": [(11, 35), (5, 35), (5, 32), (11, 32)]},
            "crystal": {"pad": (-16, 40), "route": [(-11, 35), (-5, 35), (-5, 32), (-11, 32)]},
            "gold": {"pad": (-16, 80), "route": [(-11, 75), (-5, 75), (-5, 72), (-11, 72)]},
        },
        "raider": {"pad": (0, 54), "base": (0, -1.5), "exit": (14, 52)},
        "machines": {
            "drill_crystal": {"at": (-14, 12)}, "drill_meteorite": {"at": (14, 12)}, "drill_gold": {"at": (-14, 50)},
            "oil_pump": {"at": (-4, -9)}, "power_1": {"at": (4, -9)}, "power_2": {"at": (13, 89)},
            "solar_1": {"at": (9, -3)}, "solar_2": {"at": (-13, 89)}, "training": {"at": (-15, -13)},
            "heavy_meteorite": {"at": (13, 27), "rocks": grid((5, 8, 11), (32, 35))},
            "heavy_crystal": {"at": (-13, 27), "rocks": grid((-11, -8, -5), (32, 35))},
            "heavy_gold": {"at": (-13, 67), "rocks": grid((-11, -8, -5), (72, 75))},
            "miner_crystal": {"at": (-5, 10), "rock": (-9, 11.2), "base": (-3.8, 5)},
            "miner_meteorite": {"at": (5, 10), "rock": (9, 11.2), "base": (3.8, 5)},
            "miner_gold": {"at": (4, 84), "rock": (9, 88.2), "base": (3, 80)},
            "loader": {"at": (-4, -4), "route": [(-13, -7), (-7, -7), (-7, -10), (-13, -10), (-4, -2)]},
            "drone_crystal": {"at": (3, 42), "spot": (9, 3, 47), "unload": (0, 3, 42)},
            "drone_gold": {"at": (-3, 80), "spot": (9, 3, 85), "unload": (0, 3, 80)},
            "route_meteorite": {"at": (3, 27), "route": [(5, 32), (11, 32), (11, 35), (5, 35), (2, 10)]},
            "route_crystal": {"at": (-3, 27), "route": [(-5, 32), (-11, 32), (-11, 35), (-5, 35), (-2, 10)]},
            "route_gold": {"at": (-3, 67), "route": [(-5, 72), (-11, 72), (-11, 75), (-5, 75), (-2, 52)]},
            "turret_1": {"at": (-10, -2)}, "turret_2": {"at": (12, 42)},
            "turret_paid": {"at": (5, 14), "slot": 2}, "money": {"at": (-6, 27)},
            "exchange": {"at": (7, -5), "slot": 1}, "beacon": {"at": (0, 90)},
        },
        "gates": {"gate_1": {"at": (0, 20), "width": 6, "yaw": 0, "view": (0, 14)},
                  "gate_2": {"at": (0, 60), "width": 6, "yaw": 0, "view": (0, 54)}},
        "arrows": [[(-9, 8), (9, 8), (0, 12)], [(0, 2)]],
    },
    "Level_2": {
        "title": "Ice fields", "global_level": 1,
        "comment": "The second base: ice fields in four zones around a frozen lake, three gates.",
        "ground": [("ground_a", (0, 0), (32, 32), "GroundIce"), ("bridge_1", (19, 0), (6, 6), "Bridge"),
                   ("ground_b", (38, 0), (32, 32), "GroundIce"), ("bridge_2", (38, 19), (6, 6), "Bridge"),
                   ("ground_c", (38, 38), (32, 32), "GroundIce"), ("bridge_3", (19, 38), (6, 6), "Bridge"),
                   ("ground_d", (0, 38), (32, 32), "GroundIce")],
        "spaceman": (0, -5), "station": (0, 0), "sign": (0, -14),
        "deposits": [("Crystal", 1, (-8, 9)), ("Gold", 1, (8, 9)), ("Meteorite", 1, (-10, -2)),
                     ("Meteorite", 2, (46, 8)), ("Crystal", 2, (46, -8)),
                     ("Crystal", 3, (46, 46)), ("Gold", 2, (30, 48)),
                     ("Gold", 3, (-8, 46)), ("Meteorite", 3, (8, 46))],
        "ship": (9.3, -11),
        "camera": {"start": (0, 0), "bounds": (-13, 51, 40, -26),
                   "spots": [("Base", (0, 14, -13)), ("East", (38, 14, -13)), ("Lake", (38, 14, 22)),
                             ("North", (0, 14, 22))]},
        "oil_field": {"at": (-10, -14), "barrels": grid((-13, -11, -9, -7), (-9, -12))},
        "thieves": {
            "barrel": {"pad": (-15, 2), "route": [(-13, -9), (-7, -9), (-7, -12), (-13, -12)]},
            "asteroid": {"pad": (40, -13), "route": [(34, -6), (28, -6), (28, -3), (34, -3)]},
            "crystal": {"pad": (52, 36), "route": [(44, 33), (38, 33), (38, 30), (44, 30)]},
            "gold": {"pad": (-15, 40), "route": [(-11, 33), (-5, 33), (-5, 30), (-11, 30)]},
        },
        "raider": {"pad": (50, 0), "base": (0, -3.5), "exit": (52, 12)},
        "machines": {
            "drill_crystal": {"at": (-14, 12)}, "drill_meteorite": {"at": (14, -8)}, "drill_gold": {"at": (50, 14)},
            "oil_pump": {"at": (-1, -9)}, "power_1": {"at": (4, -9)}, "power_2": {"at": (26, 26)},
            "power_3": {"at": (13, 50)}, "solar_1": {"at": (13, 12)}, "solar_2": {"at": (13, 26)},
            "training": {"at": (-15, -13)},
            "heavy_meteorite": {"at": (30, -12), "rocks": grid((28, 31, 34), (-6, -3))},
            "heavy_crystal": {"at": (48, 27), "rocks": grid((38, 41, 44), (30, 33))},
            "heavy_gold": {"at": (-13, 26), "rocks": grid((-11, -8, -5), (30, 33))},
            "miner_crystal": {"at": (-4, 12), "rock": (-8, 12.2), "base": (-3.8, 3)},
            "miner_meteorite": {"at": (40, 6), "rock": (46, 11.2), "base": (40, 1)},
            "miner_gold": {"at": (-4, 44), "rock": (-8, 49.2), "base": (0, 36)},
            "loader": {"at": (-4, -5), "route": [(-13, -9), (-7, -9), (-7, -12), (-13, -12), (-4, -3)]},
            "drone_crystal": {"at": (34, 44), "spot": (46, 3, 46), "unload": (38, 3, 40)},
            "drone_gold": {"at": (0, 40), "spot": (-8, 3, 46), "unload": (0, 3, 40)},
            "route_meteorite": {"at": (26, -10), "route": [(28, -6), (34, -6), (34, -3), (28, -3), (8, -3)]},
            "route_crystal": {"at": (36, 26), "route": [(38, 30), (44, 30), (44, 33), (38, 33), (38, 8)]},
            "route_gold": {"at": (-3, 26), "route": [(-5, 30), (-11, 30), (-11, 33), (-5, 33), (-3, 8)]},
            "turret_1": {"at": (-4, -9)}, "turret_2": {"at": (33, -14)}, "turret_3": {"at": (41, 37)},
            "turret_paid": {"at": (12, 4), "slot": 2}, "money": {"at": (26, 10)},
            "exchange": {"at": (4, -6), "slot": 1},
        },
        "gates": {"gate_1": {"at": (19, 0), "width": 6, "yaw": 90, "view": (14, 0)},
                  "gate_2": {"at": (38, 19), "width": 6, "yaw": 0, "view": (38, 13)},
                  "gate_3": {"at": (19, 38), "width": 6, "yaw": 90, "view": (24, 38)}},
        "arrows": [[(-8, 9), (8, 9), (-10, -2)], [(0, 0)]],
    },
}


# How each level's world looks: a rusty crater under a dusky planet, ice fields under a
# pale one. The terrain is drawn under the walkable ground; the sky behind everything.
ENVIRONMENTS = {
    "Level_1": {"sky": "space", "terrain": "rust", "planet": [0.85, 0.5, 0.32, 1], "nebula": [0.45, 0.18, 0.5, 1],
                "seed": 11},
    "Level_2": {"sky": "space", "terrain": "ice", "planet": [0.55, 0.75, 0.95, 1], "nebula": [0.15, 0.4, 0.55, 1],
                "seed": 23},
}


def build_level(name):
    t, lay = TUNING[name], LAYOUT[name]
    lv = Level(name, lay["global_level"], lay["comment"])
    lv.environment = ENVIRONMENTS[name]
    lv.hud()
    for id, center, size, material in lay["ground"]:
        lv.ground(id, center, size, material=material)
    a = t["astronaut"]
    visuals = lv.spaceman(lay["spaceman"], a["dig_seconds"], a["speed"])
    lv.ledger(visuals)
    lv.scene_buttons()
    lv.services()
    lv.money()
    lv.shop_common()
    sx, sz = lay["sign"]
    # The base's name greets the player and removes itself.
    lv.add("level_sign", position=(sx, 3, sz), components=[{"type": "Gate_1"}, {"type": "toCameraUpdate", "fields": {
        "Camera": ref("main_camera")}}])
    lv.world_label("level_sign_text", lay["title"], "level_sign", (0, 0, 0), size=26)

    station = lv.station(lay["station"])
    for kind, n, at in lay["deposits"]:
        lv.deposit(kind, n, at)
    lv.approach_points(station, *[(f"deposit_{k}_1_side_1", f"deposit_{k}_1_side_2")
                                  for k in ("crystal", "meteorite", "gold")])
    lv.ship_camera(lay["ship"])
    cam = lay["camera"]
    lv.camera_rig(cam["start"], cam["bounds"], cam["spots"])
    lv.settings()

    # Thieves and their spawners; each pickup thief walks its route and back to its pad.
    th, lt = t["thieves"], lay["thieves"]
    lv.dead_body()
    for kind, tag, material in (("barrel", "Thief", "Oil"), ("asteroid", "Thief_Asteroid", "Meteorite"),
                                ("crystal", "Thief_Crystal_S", "Crystal"), ("gold", "Thief_Gold", "Gold")):
        pad = lt[kind]["pad"]
        lv.spawner(f"spawner_{kind}", pad, f"thief_{kind}", th[kind]["min"], th[kind]["max"])
        lv.pickup_thief(f"thief_{kind}", tag, pad, lt[kind]["route"] + [pad], th[kind]["health"], material,
                        f"spawner_{kind}", th[kind]["speed"])
    r, lr = th["raider"], lay["raider"]
    lv.spawner("spawner_raider", lr["pad"], "raider", r["min"], r["max"])
    lv.raider("raider", lr["pad"], lr["base"], lr["exit"], r["health"], [r["steals"]], "spawner_raider", r["speed"])

    of, lo = t["oil_field"], lay["oil_field"]
    lv.oil_field("oil_field", lo["at"], of["Spawn_Time"], lo["barrels"][:of["barrels"]], of["start_active"],
                 "spawner_barrel")

    machines, canvases = {}, {}
    used = {row[0] for row in t["shop"].values()}
    for key, spot in lay["machines"].items():
        if key not in used:
            raise SceneError(f"{name}: machine \"{key}\" stands in the layout but is in no shop row")
        canvas = build_machine(lv, t, key, spot)
        machines[key] = (spot["at"], key)
        if canvas:
            canvases[key] = canvas
    shop(lv, t, machines, canvases, lay["ship"])
    prime = t["chains"][0][0]
    prime_key, prime_price = t["shop"][prime][0], t["shop"][prime][1]
    lv.tutorial(prime, tutorial_pages(prime_price), lay["arrows"] + [[machines[prime_key][0]]])
    lv.help_offer()
    for gate, g in lay["gates"].items():
        lv.point(gate + "_view", g["view"])
        lv.gate(gate, g["at"], g["width"], t["gates"][gate]["need"], gate + "_view", yaw=g["yaw"])
    gate_points(lv, t)
    lv.gates_info()
    lv.next_goal(["Dig 3 crystal, 3 meteorite and 3 gold", "Bank them: walk into the station",
                  "Buy the " + lv.by_id[lv.shop[prime]]["name"] + " at the yellow arrow"], list(lay["gates"]))
    lv.production_panel(overview_machines(t, lay), t["ship"]["Need_Total_Resurces"], t["ship"]["Need_Energy"])
    lv.add("run_watch", name="Run_Watch", components=[{"type": "Run_Watch", "fields": {"GameController": lv.L}}])
    lv.one_panel_at_a_time()
    lv.ground_plates(lay["ship"], lay["station"])
    lv.relief([(c, sz) for id, c, sz, m in lay["ground"] if m != "Bridge"],
              [(c, sz) for id, c, sz, m in lay["ground"] if m == "Bridge"], ENVIRONMENTS[name]["seed"],
              ice=ENVIRONMENTS[name]["terrain"] == "ice")
    lv.check_footprints()
    return lv


def overview_machines(t, lay):
    """What each machine brings in for the production overview: (id, kind, per minute, burns, amount);
    kinds 0-3 the resources, 4 energy; burns 0 nothing, 1 oil, 2 energy. Rock spawners and drones
    bring no fixed rate (their rocks are gathered), but they stand idle all the same."""
    kinds = {"barrel": 0, "crystal": 1, "meteorite": 2, "gold": 3}
    out = []
    for key in lay["machines"]:
        m = t["machines"].get(key, {})
        kind = kinds.get(key.split("_")[-1])
        if key.startswith("drill_"):
            out.append((key, kind, m["yield"] * 60 / m["cycle"], 1, 1))
        elif key == "oil_pump":
            out.append((key, 0, m["yield"] * 60 / m["cycle"], 0, 1))
        elif key.startswith("power_"):
            out.append((key, 4, 2 * 60 / m["cycle"], 1, 1))
        elif key.startswith("solar_"):
            out.append((key, 4, 60 / m["cycle"], 0, 1))
        elif key.startswith("heavy_"):
            out.append((key, kind, 0, 1, m.get("oil", 1)))
        elif key.startswith(("drone_", "route_")):
            out.append((key, kind, 0, 2, m.get("energy", 1)))
    return out


def build_machine(lv, t, key, spot):
    """Builds one machine at its spot; returns the id of its canvas when that is not the machine."""
    m = t["machines"].get(key, {})
    at = spot["at"]
    kind = {"crystal": "Crystal", "meteorite": "Meteorite", "gold": "Gold"}.get(key.split("_")[-1])
    if key.startswith("drill_"):
        lv.driller(key, at, kind, m["cycle"], m["yield"])
    elif key == "oil_pump":
        lv.oil_pump(key, at, m["cycle"], m["yield"])
    elif key.startswith("power_"):
        lv.power_station(key, at, m["cycle"])
    elif key.startswith("solar_"):
        lv.solar(key, at, m["cycle"])
    elif key == "training":
        lv.training_rig(key, at, "oil_field")
    elif key.startswith("heavy_"):
        thief = {"Meteorite": "spawner_asteroid", "Crystal": "spawner_crystal", "Gold": "spawner_gold"}[kind]
        first = 1 + sum(len(s.get("rocks", [])) for k, s in LAYOUT[lv.name]["machines"].items()
                        if k.startswith("heavy_") and k < key and k.split("_")[-1] == key.split("_")[-1])
        lv.heavy_machinery(key, at, kind, m["cycle"], m["oil"], spot["rocks"], first, thief)
    elif key.startswith("miner_"):
        lv.miner(key, at, spot["rock"], spot["base"], m["max_rock"], kind, m["dig_seconds"], m["speed"])
    elif key == "loader":
        lv.loader(key, at, spot["route"], m["speed"])
    elif key.startswith("drone_"):
        lv.collector_drone(key, at, kind, spot["spot"], spot["unload"], m["energy"])
    elif key.startswith("route_"):
        lv.route_drone(key, at, kind, spot["route"], m["energy"])
    elif key == "turret_paid":
        tu = t["turrets"]
        return lv.paid_turret(key, at, tu["paid_reach"], tu["Turret_Price"], tu["Lifetime"], spot["slot"])
    elif key.startswith("turret_"):
        lv.turret(key, at, t["turrets"]["reach"])
    elif key == "money":
        mo = t["money"]
        lv.money_generator(key, at, mo["Money"], mo["Enable_Thief_in"], "spawner_raider")
    elif key == "exchange":
        return lv.exchange(key, at, spot["slot"])
    elif key == "beacon":
        x, z = at
        lv.add("beacon", name="Star beacon", active=False, position=(x, 0, z),
               visual=vis("cylinder", (1.4, 3.0, 1.4), "Beacon", "beacon"), collider=box((1.4, 3.0, 1.4), (0, 1.5, 0)))
        lv.add("beacon_dish", parent="beacon", position=(0, 3.4, 0), visual=vis("box", (2.4, 0.2, 0.8), "Beacon", "beacon_dish"),
               components=[{"type": "Rotate", "fields": {"Y": 1.5}}])
        lv.world_label("beacon_text", "The second base is open in the menu", "beacon", (0, 4.4, 0),
                       color=(1, 1, 0.6, 1))
    else:
        raise SceneError(f"{lv.name}: no builder for machine \"{key}\"")
    return None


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


def shop(lv, t, machines, canvases, ship_at):
    """Shop elements for every machine of the table, their chains, and the ship."""
    lv.shop_panel("panel_defence", "Defence post", "Energy turret: shoots thieves of loose goods.",
                  call("panel_defence", "MultifunctionalBTN", "Buy"), is_shop=False, multifunctional=True)
    for index, (key, price, level) in sorted(t["shop"].items()):
        pos, machine = machines[key]
        title, desc = TITLES[key]
        produces, cycle = produce_info(t, key)
        shared = "panel_defence" if key.startswith("turret_") and key != "turret_paid" else None
        lv.shop_element(index, machine, pos, title, desc, price, level=level, produces=produces, cycle=int(cycle),
                        panel=shared, canvas=canvases.get(key))
    s = t["ship"]
    lv.ship(ship_at, s["Need_Total_Resurces"], s["Need_Energy"])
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
    sc.environment = {"sky": "space", "planet": [0.8, 0.55, 0.4, 1], "nebula": [0.35, 0.2, 0.55, 1], "seed": 5}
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
    sc.add("planet", position=(0, 0, 0), visual=vis("sphere", (4, 4, 4), "Planet", "planet"))
    sc.add("orbit_camera", name="Orbit camera", position=(0, 2, -8), components=[
        # Never so close that the planet reaches up into the title.
        {"type": "AngarCamera", "fields": {"target": ref("planet"), "distanceMin": 7, "distanceMax": 15}}])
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
        sc.button(f"btn_{n}", "Play", (x, 270, 280, 70), [call("menu", "Main_Menu", op)], parent=g)
        # The state under the button: "Passed" or "Not Available" when the menu says so.
        sc.label(f"text_{n}", "Open", (x, 345, 280, 34), parent=g, color=TEXT_DIM)
    # Under "Not Available": what opens the second base.
    sc.label("text_2_why", "Opens when the Star beacon of the Crater base is bought", (660, 380, 280, 48),
             parent="btn_2_group", size=16, color=TEXT_DIM, active=False)
    # Both wipe the whole save, so each asks first.
    sc.button("delete_all", "Delete all progress", (340, 600, 280, 44), [show("delete_confirm")], parent="box")
    sc.button("start_over", "Start over", (660, 600, 280, 44), [show("start_over_confirm")], parent="box")
    sc.add("reset", name="Reset_Game", components=[{"type": "Reset_Game"}])
    sc.panel("reload_panel", (340, 220, 600, 140), parent="box", blocks=False)
    sc.label("reload_text", "Both bases are done. Start again from nothing?", (360, 235, 560, 34),
             parent="reload_panel")
    sc.button("reload_button", "Start again", (540, 295, 200, 50), [show("delete_confirm")], parent="reload_panel")
    sc.confirm("delete_confirm", [call("menu", "Main_Menu", "Delete_All")], parent="ui")
    sc.confirm("start_over_confirm", [call("reset", "Reset_Game", "to_Reset_Game")], parent="ui")
    sc.panel("loading", (440, 300, 400, 100), parent="ui", blocks=False)
    sc.label("loading_text", "Loading...", (460, 330, 360, 40), parent="loading")
    sc.add("menu", name="Main_Menu", components=[{"type": "Main_Menu", "fields": {
        "Btn_1": ref("btn_1", "Button"), "Btn_2": ref("btn_2", "Button"), "Text_1": ref("text_1", "Label"),
        "Text_2": ref("text_2", "Label"), "Reload_Panel": ref("reload_panel"), "Box": ref("box"),
        "Loading": ref("loading"), "Btn_1_GUI": ref("btn_1_group"), "Btn_2_GUI": ref("btn_2_group"),
        "Text_2_Why": ref("text_2_why"), "Deleted_Text": "All progress was deleted. A fresh start!"}}])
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
    sc.add("ship", position=(0, 0, 0), visual=vis("capsule", (2.4, 2.4, 5.0), "Ship", "ship"))
    sc.add("cam_1", name="Camera 1", position=(0, 3, -9), rotation=(15, 0, 0),
           components=[{"type": "Camera", "fields": {"background": [0.02, 0.02, 0.06, 1]}}])
    sc.add("cam_2", name="Camera 2", active=False, position=(8, 2, 0), rotation=(10, -90, 0),
           components=[{"type": "Camera", "fields": {"background": [0.02, 0.02, 0.06, 1]}}])
    sc.add("ui", name="UI")
    sc.panel("message", (340, 80, 600, 360), parent="ui", active=True, blocks=False)
    sc.label("title", "The ship is on its way!", (360, 95, 560, 44), parent="message", size=34)
    sc.label("text", "This base is done. More bases wait in the menu.", (360, 150, 560, 34), parent="message",
             color=TEXT_DIM)
    # The run in figures.
    rows = ["Game time", "Machines bought", "Thefts", "Thieves stopped", "Cargo shipped"]
    for i, caption in enumerate(rows):
        y = 200 + 44 * i
        sc.label(f"summary_{i}_caption", caption, (380, y, 300, 34), parent="message", color=TEXT_DIM)
        sc.label(f"summary_{i}", "-", (700, y, 200, 34), parent="message")
    sc.button("switch_view", "Other view", (340, 600, 190, 50), [call("views", "Svitch_Scene", "Shitch")], parent="ui")
    sc.button("to_menu", "Main menu", (750, 600, 190, 50), [call("reset", "Reset_Game", "to_Main_Menu")], parent="ui")
    sc.button("next_base", "Next base", (545, 600, 190, 50), [call("summary", "Run_Summary", "Next_Base")], parent="ui",
              active=False, color=(0.3, 0.85, 0.45, 1))
    sc.add("summary", name="Run_Summary", components=[{"type": "Run_Summary", "fields": {
        "Value_S": [ref(f"summary_{i}", "Label") for i in range(len(rows))], "Next_Button": ref("next_base"),
        "Next_Key": "58", "Next_After_Level": 0, "Next_Scene": "Level_2"}}])
    sc.add("views", name="Svitch_Scene", components=[{"type": "Svitch_Scene", "fields": {
        "Index": 0, "Cam_1": ref("cam_1"), "Cam_2": ref("cam_2"), "OBJ": [ref("message")]}}])
    sc.add("reset", name="Reset_Game", components=[{"type": "Reset_Game"}])
    return sc


BUILDERS = {"Sign_In": sign_in, "Main Menu": main_menu, "Level_1": lambda: build_level("Level_1"),
            "Level_2": lambda: build_level("Level_2"), "No Internet Connection": no_internet,
            "Level_Error": level_error}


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
        # The catalogues take in the scenes' new texts, untranslated until a translator writes them.
        if not args.only and os.path.abspath(args.out) == os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "scenes")):
            import make_catalogue
            make_catalogue.update()
    except SceneError as e:
        print(f"make_levels: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
