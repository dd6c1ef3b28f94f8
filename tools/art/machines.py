"""Buildings and machines: the station, the ship, drills, the pump, power,
solar, the heavy machines, the training rig, the exchange, turrets, gates,
shop markers and pads. Moving parts: bit (drills), head (pump), fan, coil,
gauge and lamp (power), arrows, chart and dish (exchange), press and wheel (money),
panels (solar), press (heavy machines), roller (training), dish (station),
door (gates), pulse* and bob* (markers the game pulses and bobs)."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artlib import ball, box, build, crystal, cyl, lathe, mat, panel, pivot, rig, tint  # noqa: E402


def plinth(w, d, h=0.25, m=None):
    return box("base", (w, d, h), (0, 0, h / 2), m or mat("iron"), bevel=0.05, taper=0.92)


def driller():
    """1.6 x 1.6, 2.2 tall: a derrick over a bit that turns into the ground."""
    s, y, d = mat("steel"), mat("yellow"), mat("dark")
    plinth(1.6, 1.6)
    for sx in (-1, 1):
        for sy in (-1, 1):
            box(f"leg_{sx}_{sy}", (0.12, 0.12, 1.9), (sx * 0.6, sy * 0.6, 1.15), y, rot=(sy * 8, -sx * 8, 0))
    box("motor", (0.7, 0.7, 0.45), (0, 0, 1.95), d, bevel=0.06)
    box("lamp", (0.2, 0.05, 0.1), (0, -0.36, 2.0), mat("green_glow", glow=1.0))
    bit = pivot("bit", (0, 0, 0.2))
    cyl("shaft", 0.1, 1.55, (0, 0, 0.0), s, verts=8, parent=bit)
    cyl("auger", 0.28, 0.5, (0, 0, 0.05), d, verts=6, parent=bit, radius_top=0.12)
    box("flute", (0.62, 0.06, 0.06), (0, 0, 0.3), s, parent=bit, rot=(0, 0, 30))


def rotor_blade():
    """The drill's top rotor, 1.8 across, centred on its axle."""
    cyl("hub", 0.14, 0.2, (0, 0, -0.1), mat("dark"), verts=8)
    for a in (0, 180):
        box(f"blade_{a}", (0.82, 0.26, 0.06), (0.45 if a == 0 else -0.45, 0, 0), mat("yellow"), rot=(10 if a else -10, 0, 0))


def oil_pump():
    """1.6 x 2.2 footprint, 1.8 tall: a nodding-donkey pump."""
    i, o, d = mat("iron"), mat("orange"), mat("dark")
    plinth(1.6, 2.2)
    for sx in (-1, 1):
        box(f"frame_{sx}", (0.1, 0.12, 1.35), (sx * 0.3, 0.1, 0.9), i, rot=(0, sx * -8, 0))
    head = pivot("head", (0, 0.1, 1.55))
    box("beam", (0.22, 1.9, 0.2), (0, -0.1, 0.0), o, bevel=0.03, parent=head)
    box("horse_head", (0.3, 0.3, 0.55), (0, -1.05, -0.15), o, bevel=0.04, parent=head)
    box("counterweight", (0.5, 0.35, 0.35), (0, 0.75, -0.15), d, parent=head)
    cyl("well", 0.18, 0.4, (0, -0.95, 0.25), d, verts=8)
    box("motor", (0.5, 0.45, 0.35), (0, 0.8, 0.42), i, bevel=0.04)


def power_station():
    """2 x 2, 2.3 tall: an oil-fired generator. A copper coil with arcing
    tips, a cooling stack whose fan turns, a charge gauge that rises and
    falls and a lamp that sweeps, all on the station's rig: a station out of
    oil stands still."""
    p, s, d, cu = mat("power"), mat("steel"), mat("dark"), mat("copper")
    glow = mat("power", (0.7, 0.5, 1.0), glow=1.0)
    plinth(2.0, 2.0, 0.3)
    box("hall", (1.9, 0.8, 0.75), (0, 0.5, 0.67), p, bevel=0.06)
    # On the side the game's camera sees.
    box("gauge_window", (0.5, 0.05, 0.55), (-0.4, 0.91, 0.67), d)
    gauge = pivot("gauge", (-0.4, 0.94, 0.45))
    box("gauge_bar", (0.36, 0.06, 0.12), (0, 0, 0), mat("green_glow", glow=1.0), parent=gauge)
    lamp = pivot("lamp", (0.55, 0.5, 1.05))
    cyl("lamp_base", 0.12, 0.08, (0, 0, 0), d, verts=8, parent=lamp)
    box("lamp_beam", (0.5, 0.12, 0.1), (0.18, 0, 0.12), glow, parent=lamp)
    # The cooling stack, its fan turning over the top.
    lathe("stack", [(0.5, 0.0), (0.42, 0.5), (0.36, 0.9), (0.4, 1.2), (0.36, 1.2)], (0.5, -0.45, 0.3), s, verts=10)
    fan = pivot("fan", (0.5, -0.45, 1.56))
    cyl("fan_hub", 0.08, 0.08, (0, 0, -0.04), glow, verts=6, parent=fan)
    for k in range(3):
        box(f"fan_blade_{k}", (0.62, 0.14, 0.03), (0, 0, 0), mat("iron"), parent=fan, rot=(12, 0, 120 * k))
    # The coil: copper windings on a dark core, and two arcing tips that turn.
    cyl("coil_core", 0.12, 1.45, (-0.5, -0.45, 0.3), d, verts=8)
    for k in range(5):
        cyl(f"winding_{k}", 0.3 - 0.03 * k, 0.14, (-0.5, -0.45, 0.42 + 0.22 * k), cu, verts=10, bevel=0.02)
    coil = pivot("coil", (-0.5, -0.45, 1.8))
    ball("coil_ball", 0.16, (0, 0, 0), glow, subdiv=1, parent=coil)
    for k, a in enumerate((0, 180)):
        box(f"arc_{k}", (0.5, 0.05, 0.05), (0.3 if a == 0 else -0.3, 0, 0.05), glow, parent=coil, rot=(0, 25 if a else -25, 0))
    for k, (x0, x1) in enumerate(((-0.5, -0.2), (0.5, 0.2))):
        box(f"cable_{k}", (0.08, 0.55, 0.08), ((x0 + x1) / 2, -0.05, 0.36), d)


def solar():
    """2.4 x 1.6, 0.4 tall at rest: a battery with tilting panels."""
    s = mat("steel")
    plinth(2.4, 1.6, 0.12)
    box("battery", (0.5, 0.4, 0.2), (0.8, 0.45, 0.22), mat("dark"), bevel=0.03)
    box("charge", (0.3, 0.05, 0.06), (0.8, 0.24, 0.25), mat("green_glow", glow=1.0))
    box("post", (0.1, 0.1, 0.15), (0, 0, 0.18), s)
    panels = pivot("panels", (0, 0, 0.3))
    for k, x in enumerate((-0.6, 0.6)):
        panel(f"panel_{k}", (1.1, 1.3, 0.05), (x, -0.05, 0), mat("solar"), s, parent=panels)


def heavy(accent):
    """2.4 x 2.4, 1.6 tall: a rock press whose ram pounds while it works."""
    def make():
        i, d = mat("iron"), mat("dark")
        plinth(2.4, 2.4, 0.3)
        box("hopper", (1.6, 1.6, 0.7), (0, 0.2, 0.6), i, bevel=0.06, taper=1.25)
        for sx in (-1, 1):
            box(f"column_{sx}", (0.22, 0.22, 1.3), (sx * 0.95, -0.7, 0.95), mat("yellow"))
        box("crossbar", (2.1, 0.3, 0.2), (0, -0.7, 1.5), mat("yellow"), bevel=0.03)
        press = pivot("press", (0, -0.7, 1.4))
        box("ram", (0.7, 0.5, 0.4), (0, 0, -0.3), d, parent=press, bevel=0.04)
        box("ram_light", (0.4, 0.05, 0.1), (0, -0.26, -0.3), mat(accent, glow=0.9), parent=press)
        for k in range(3):
            crystal(f"ore_{k}", 0.12, 0.35, (-0.4 + 0.4 * k, 0.3, 0.95), mat(accent), sides=5, rot=(0, 15 * k, 0))
    return make


def training():
    """1.8 x 1.8, 1.4 tall: a treadmill rig with rails and a roller."""
    s, d = mat("steel"), mat("dark")
    plinth(1.8, 1.8, 0.2)
    box("deck", (1.0, 1.6, 0.12), (0, 0, 0.26), d)
    for sx in (-1, 1):
        box(f"rail_{sx}", (0.06, 1.2, 0.06), (sx * 0.55, 0, 1.05), s)
        box(f"post_{sx}", (0.06, 0.06, 0.85), (sx * 0.55, -0.55, 0.65), s)
    box("console", (0.9, 0.2, 0.35), (0, -0.7, 1.2), mat("iron"), bevel=0.03)
    box("console_screen", (0.6, 0.05, 0.2), (0, -0.81, 1.22), mat("green_glow", glow=0.8))
    for k, y in enumerate((-0.7, 0.7)):
        r = pivot(f"roller_{k}", (0, y, 0.3), rot=(0, 90, 0))
        cyl(f"drum_{k}", 0.12, 1.0, (0, 0, -0.5), s, verts=8, parent=r)


def progress_bar():
    box("bar", (1.6, 0.15, 0.15), (0, 0, 0.075), mat("green_glow", glow=0.9))


def exchange():
    """1.6 x 1.0, 2.2 tall: a trading terminal. Its big screen leans back so
    that it shows from above, with two arrows that trade places across it;
    an uplink dish turns on its roof and the screen's chart bars rise and fall."""
    i, t, d = mat("iron"), mat("teal"), mat("dark")
    plinth(1.6, 1.0, 0.15)
    box("cabinet", (1.4, 0.8, 1.1), (0, 0.05, 0.7), t, bevel=0.06)
    box("desk", (1.3, 0.35, 0.08), (0, 0.55, 0.9), i, rot=(15, 0, 0))
    for k, x in enumerate((-0.4, 0, 0.4)):
        box(f"key_{k}", (0.28, 0.16, 0.05), (x, 0.58, 0.95), mat("yellow", glow=0.5), rot=(15, 0, 0))
    # The screen leans back over the cabinet, facing up and towards the game's camera.
    screen_frame = box("screen_frame", (1.4, 0.1, 0.95), (0, -0.1, 1.55), d, bevel=0.03, rot=(35, 0, 0))
    box("screen_face", (1.22, 0.05, 0.8), (0, 0.05, 0), mat("visor", glow=0.6), parent=screen_frame)
    arrows = pivot("arrows", (0, 0.09, 0.12), parent=screen_frame)
    for k, (x, dx, m) in enumerate(((-0.3, 1, "gold"), (0.3, -1, "crystal"))):
        box(f"arrow_{k}", (0.34, 0.03, 0.1), (x, 0, 0.12 - 0.24 * k), mat(m, glow=1.0), parent=arrows)
        cyl(f"arrow_{k}_head", 0.1, 0.14, (x + dx * 0.17, 0, 0.12 - 0.24 * k), mat(m, glow=1.0), verts=3,
            parent=arrows, radius_top=0.0, rot=(0, dx * 90, 0))
    chart = pivot("chart", (0, 0.09, -0.28), parent=screen_frame)
    for k, x in enumerate((-0.45, -0.3, 0.3, 0.45)):
        box(f"bar_{k}", (0.1, 0.03, 0.12 + 0.06 * k), (x, 0, 0), mat("green_glow", glow=1.0), parent=chart)
    box("sign", (1.4, 0.12, 0.22), (0, -0.42, 1.95), mat("gold", glow=0.7))
    cyl("mast", 0.05, 0.75, (-0.55, -0.3, 1.25), mat("steel"), verts=6)
    dish = pivot("dish", (-0.55, -0.3, 2.02))
    bowl = lathe("dish_bowl", [(0.0, 0.0), (0.2, 0.05), (0.38, 0.18)], material=mat("white"), verts=8, parent=dish,
                 rot=(55, 0, 0))
    box("dish_feed", (0.05, 0.05, 0.3), (0, 0, 0.15), mat("red_glow", glow=1.0), parent=bowl)


def money_generator():
    """1.8 x 1.8, 1.9 tall: a coin press. Its ram stamps once a second (as the
    money comes in) over a die between two yellow columns, a flywheel turns at
    its side and fresh coins lie stacked in the tray in front."""
    i, d, y, g = mat("iron"), mat("dark"), mat("yellow"), mat("gold", glow=0.3)
    plinth(1.8, 1.8, 0.2)
    box("bed", (1.3, 1.0, 0.45), (0, 0.1, 0.42), mat("steel"), bevel=0.05)
    cyl("die", 0.28, 0.1, (0, 0.1, 0.65), d, verts=10)
    cyl("blank", 0.2, 0.05, (0, 0.1, 0.75), g, verts=10)
    for sx in (-1, 1):
        box(f"column_{sx}", (0.18, 0.18, 1.25), (sx * 0.55, 0.1, 1.1), y)
    box("crossbar", (1.35, 0.35, 0.22), (0, 0.1, 1.8), y, bevel=0.03)
    press = pivot("press", (0, 0.1, 1.65))
    cyl("ram", 0.16, 0.45, (0, 0, -0.55), i, verts=8, parent=press)
    cyl("stamp", 0.26, 0.14, (0, 0, -0.65), d, verts=10, parent=press)
    box("stamp_light", (0.3, 0.05, 0.06), (0, 0.27, -0.6), mat("green_glow", glow=1.0), parent=press)
    # The flywheel, on the press's right, turns about its axle (x).
    wheel = pivot("wheel", (0.8, 0.35, 0.95))
    cyl("wheel_rim", 0.42, 0.1, (-0.05, 0, 0), d, verts=12, parent=wheel, rot=(0, 90, 0))
    for k in range(3):
        box(f"spoke_{k}", (0.14, 0.8, 0.06), (0.02, 0, 0), y, parent=wheel, rot=(60 * k, 0, 0))
    # The tray of minted coins, on the side the game's camera sees.
    box("tray", (1.1, 0.45, 0.1), (0, 0.62, 0.3), i)
    for k, (x, n) in enumerate(((-0.35, 3), (0, 5), (0.35, 2))):
        for j in range(n):
            cyl(f"coin_{k}_{j}", 0.14, 0.05, (x, 0.62, 0.36 + 0.055 * j), g, verts=10)


def coin():
    cyl("coin", 0.4, 0.1, (0, 0, -0.05), mat("gold", glow=0.3), verts=14)


def turret():
    """1.2 across, 1.8 tall: a gun tower (its barrel is a part of its own)."""
    d = mat("dark")
    cyl("base", 0.6, 0.35, (0, 0, 0), mat("iron"), verts=8)
    cyl("column", 0.32, 1.1, (0, 0, 0.35), mat("steel"), verts=8)
    box("head", (0.8, 0.9, 0.5), (0, 0, 1.6), mat("ship_red"), bevel=0.08)
    box("sensor", (0.3, 0.05, 0.12), (0.2, -0.46, 1.65), mat("red_glow", glow=1.0))
    box("armour", (0.9, 0.2, 0.3), (0, 0.4, 1.55), d)


def turret_barrel():
    """The barrel, 1.2 long, centred on its mount, pointing the turret's way."""
    cyl("barrel", 0.1, 1.2, (0, 0.6, 0), mat("dark"), verts=8, rot=(90, 0, 0))
    cyl("muzzle", 0.14, 0.2, (0, -0.5, 0), mat("steel"), verts=8, rot=(90, 0, 0))


def turret_paid():
    """1.4 across, 2 tall: the bought twin-gun turret."""
    cyl("base", 0.7, 0.4, (0, 0, 0), mat("iron"), verts=10)
    cyl("column", 0.35, 1.1, (0, 0, 0.4), mat("gold"), verts=10)
    head = box("head", (1.0, 1.0, 0.55), (0, 0, 1.7), mat("dark"), bevel=0.1)
    for sx in (-1, 1):
        cyl(f"gun_{sx}", 0.08, 0.9, (sx * 0.28, -0.4, 0), mat("steel"), verts=8, rot=(90, 0, 0), parent=head)
    box("sensor", (0.4, 0.05, 0.12), (0, -0.51, 0.1), mat("red_glow", glow=1.0), parent=head)


def gate_post():
    """0.8 x 0.8, 4 tall, with a warning light."""
    box("post", (0.8, 0.8, 3.8), (0, 0, 1.9), mat("iron"), bevel=0.08)
    for k in range(4):
        box(f"stripe_{k}", (0.82, 0.82, 0.2), (0, 0, 0.6 + 0.8 * k), mat("yellow"))
    box("light", (0.3, 0.3, 0.2), (0, 0, 3.9), mat("red_glow", glow=1.0))


def gate_door():
    """A door 1 wide (stretched to the gate's width), 3 tall, 0.6 thick, centred
    on its object; it slides into the ground when the gate opens."""
    door = pivot("door", (0, 0, 0))
    box("door_panel", (1.0, 0.5, 3.0), (0, 0, 0), mat("steel"), bevel=0.03, parent=door)
    for k in range(3):
        box(f"door_stripe_{k}", (1.0, 0.56, 0.25), (0, 0, -1.0 + 1.0 * k), mat("orange"), parent=door)


def station():
    """3 across, 3 tall: the base's dome with its hatch and lights."""
    lathe("dome", [(1.5, 0.0), (1.5, 0.4), (1.4, 1.2), (1.1, 2.1), (0.6, 2.7), (0.0, 2.9)], material=mat("white"), verts=12)
    box("hatch", (0.9, 0.3, 1.2), (0, -1.35, 0.6), mat("steel"), bevel=0.05)
    box("hatch_light", (0.6, 0.05, 0.08), (0, -1.51, 1.3), mat("green_glow", glow=1.0))
    cyl("ring", 1.55, 0.15, (0, 0, 0.4), mat("suit_orange"), verts=12)
    for k in range(4):
        a = k * math.pi / 2 + math.pi / 4
        box(f"window_{k}", (0.35, 0.1, 0.25), (1.3 * math.cos(a), 1.3 * math.sin(a), 1.45), mat("visor", glow=0.7),
            rot=(0, 0, math.degrees(a) + 90))


def station_dish():
    """The station's turning antenna: a wide dish on a mast, tipped up towards
    the sky so that its bowl, rim and feed read from the game camera."""
    cyl("mast", 0.09, 0.7, (0, 0, 0), mat("steel"), verts=6)
    dish = pivot("dish", (0, 0, 0.75))
    # A bowl with a wall: out along its back, in along its face, so its hollow shows.
    bowl = lathe("dish_bowl", [(0.0, 0.0), (0.5, 0.12), (0.95, 0.42), (0.9, 0.47), (0.45, 0.2), (0.0, 0.09)],
                 material=mat("white"), verts=12, parent=dish, rot=(35, 0, 0))
    lathe("dish_rim", [(0.9, 0.42), (1.04, 0.44), (1.04, 0.52), (0.9, 0.5), (0.9, 0.42)], material=mat("suit_orange"),
          verts=12, parent=bowl, caps=False)
    for k in range(3):
        a = 2 * math.pi * k / 3
        box(f"dish_strut_{k}", (0.04, 0.04, 0.75), (0.45 * math.cos(a), 0.45 * math.sin(a), 0.55), mat("steel"),
            parent=bowl, rot=(math.degrees(-0.5 * math.sin(a)), math.degrees(0.5 * math.cos(a)), 0))
    ball("dish_feed", 0.1, (0, 0, 0.9), mat("red_glow", glow=1.0), subdiv=1, parent=bowl)


def ship():
    """A VTOL freighter 9 long, 7 across its wings and 3 tall, by far the
    biggest thing on a base: its hull centred on the origin, its legs
    reaching 2 below."""
    w, r, i, d = mat("ship"), mat("ship_red"), mat("iron"), mat("dark")
    hull = ball("hull", 1.0, (0, 0, 0.2), w, subdiv=2, scale=(1.7, 4.3, 1.25))
    box("cockpit", (1.5, 1.0, 0.55), (0, -3.1, 0.7), mat("visor", glow=0.7), parent=hull, taper=0.7)
    box("stripe", (3.5, 5.2, 0.2), (0, 0.2, 0.05), r, parent=hull)
    box("cargo_door", (1.6, 2.2, 0.12), (0, 0.6, 1.2), i, parent=hull, bevel=0.04)
    for sx in (-1, 1):
        wing = box(f"wing_{sx}", (2.2, 2.6, 0.22), (sx * 2.4, 1.0, -0.3), w, parent=hull, taper=1.0,
                   rot=(0, sx * -6, 0))
        box(f"wing_tip_{sx}", (0.3, 1.6, 0.5), (sx * 1.1, 0.3, 0.15), r, parent=wing)
        box(f"wing_light_{sx}", (0.1, 0.4, 0.1), (sx * 1.27, -0.4, 0.15),
            mat("green_glow" if sx > 0 else "red_glow", glow=1.0), parent=wing)
        cyl(f"engine_{sx}", 0.5, 1.6, (sx * 1.2, 3.3, -0.3), i, verts=10, rot=(90, 0, 0), parent=hull)
        cyl(f"nozzle_{sx}", 0.38, 0.2, (sx * 1.2, 4.9, -0.3), mat("flame", glow=0.6), verts=10, rot=(90, 0, 0),
            parent=hull)
        for ly in (-1.6, 1.8):
            box(f"leg_{sx}_{ly}", (0.16, 0.16, 1.2), (sx * 1.2, ly, -1.35), d, parent=hull)
            box(f"foot_{sx}_{ly}", (0.5, 0.7, 0.1), (sx * 1.2, ly, -2.15), d, parent=hull)
    box("fin", (0.22, 1.8, 1.7), (0, 3.2, 1.5), r, parent=hull, taper=0.55)


def flame():
    """The ship's exhaust, 1.2 across, centred."""
    lathe("flame", [(0.0, 0.6), (0.45, 0.3), (0.55, 0.0), (0.3, -0.4), (0.0, -0.6)], material=mat("flame", glow=1.0),
          verts=8)


def launch_tower():
    """1 x 1, 5 tall: the gantry beside the launch pad."""
    for sx in (-1, 1):
        for sy in (-1, 1):
            box(f"strut_{sx}_{sy}", (0.1, 0.1, 5.0), (sx * 0.4, sy * 0.4, 2.5), mat("iron"))
    for k in range(5):
        box(f"brace_{k}", (0.9, 0.9, 0.06), (0, 0, 0.5 + 1.0 * k), mat("yellow"))
    box("beacon", (0.3, 0.3, 0.2), (0, 0, 5.1), mat("red_glow", glow=1.0))


def shop_marker():
    """1.6 x 1.6: a build pad; its ring takes the scene's colour (red while locked)."""
    box("pad", (1.6, 1.6, 0.12), (0, 0, 0.06), mat("iron"), bevel=0.04)
    for k, (x, y, sx, sy) in enumerate(((0, 0.7, 1.4, 0.12), (0, -0.7, 1.4, 0.12), (0.7, 0, 0.12, 1.4),
                                        (-0.7, 0, 0.12, 1.4))):
        box(f"ring_{k}", (sx, sy, 0.05), (x, y, 0.14), tint("Tint"))
    bob = rig(pivot("bob", (0, 0, 0.6)), "bob", (0, 0, 1), amount=0.12, speed=3.0)
    box("crate", (0.45, 0.45, 0.45), (0, 0, 0), tint("Tint"), bevel=0.05, parent=bob, rot=(0, 0, 45))


def pad(name, rgb):
    def make():
        cyl("pad", 0.5, 0.04, (0, 0, 0), mat("iron"), verts=16)
        p = rig(pivot("pulse", (0, 0, 0.04)), "pulse", (1, 1, 0), amount=0.18, speed=6.0)
        cyl("ring", 0.46, 0.03, (0, 0, 0), mat(name, rgb, glow=1.0), verts=16, parent=p)
        cyl("inner", 0.36, 0.035, (0, 0, 0), mat("dark"), verts=16, parent=p)
    return make


def walk_ring():
    p = rig(pivot("pulse", (0, 0, 0)), "pulse", (1, 1, 0), amount=0.18, speed=6.0)
    cyl("ring", 0.5, 0.05, (0, 0, 0), mat("visor", glow=1.0), verts=16, parent=p)
    cyl("hole", 0.36, 0.06, (0, 0, 0), mat("dark"), verts=16, parent=p)


def arrow():
    """A glowing arrow pointing down, 0.5 across and 1.2 tall, centred."""
    bob = rig(pivot("bob", (0, 0, 0)), "bob", (0, 0, 1), amount=0.12, speed=3.0)
    cyl("shaft", 0.12, 0.6, (0, 0, -0.0), mat("yellow", glow=0.9), verts=6, parent=bob)
    cyl("point", 0.25, 0.6, (0, 0, 0.0), mat("yellow", glow=0.9), verts=6, parent=bob, radius_top=0.0,
        rot=(180, 0, 0))


def beacon():
    """1.4 across, 3 tall: the star beacon's mast."""
    lathe("mast", [(0.7, 0.0), (0.6, 0.3), (0.25, 0.5), (0.18, 3.0), (0.0, 3.0)], material=mat("steel"), verts=10)
    box("light", (0.3, 0.3, 0.3), (0, 0, 2.4), mat("visor", glow=1.0))


def beacon_dish():
    d = pivot("dish", (0, 0, 0))
    box("dish_bar", (2.4, 0.8, 0.1), (0, 0, 0), mat("white"), bevel=0.03, parent=d, taper=0.7)
    box("dish_emitter", (0.3, 0.3, 0.3), (0, 0, 0.15), mat("visor", glow=1.0), parent=d)


def bridge():
    """6 x 6, its deck's top 0.5 above its origin (the walkable box's centre)."""
    box("deck", (6.0, 6.0, 0.3), (0, 0, 0.35), mat("iron"), bevel=0.05)
    for k in range(6):
        box(f"plank_{k}", (5.6, 0.8, 0.04), (0, -2.5 + k, 0.52), mat("steel"))
    for sx in (-1, 1):
        box(f"rail_{sx}", (0.08, 6.0, 0.08), (sx * 2.95, 0, 1.4), mat("yellow"))
        for k in range(4):
            box(f"post_{sx}_{k}", (0.08, 0.08, 0.9), (sx * 2.95, -2.6 + 1.75 * k, 0.95), mat("iron"))
        box(f"girder_{sx}", (0.3, 6.0, 0.6), (sx * 2.8, 0, -0.1), mat("iron"))


def oil_well():
    """1.2 across, 3 tall: the oil field's wellhead and tank; its valve wheel turns."""
    cyl("tank", 0.55, 2.2, (0, 0.0, 0), mat("barrel"), verts=10)
    cyl("tank_cap", 0.57, 0.12, (0, 0, 2.2), mat("dark"), verts=10)
    for z in (0.5, 1.5):
        cyl(f"band_{z}", 0.57, 0.08, (0, 0, z), mat("dark"), verts=10)
    box("pipe", (0.12, 0.12, 0.8), (0, 0, 2.7), mat("steel"))
    valve = pivot("valve", (0, 0, 2.95))
    box("valve_bar", (0.6, 0.06, 0.05), (0, 0, 0), mat("ship_red"), parent=valve)
    box("valve_bar_2", (0.06, 0.6, 0.05), (0, 0, 0), mat("ship_red"), parent=valve)
    box("gauge", (0.2, 0.05, 0.2), (0, -0.56, 1.0), mat("green_glow", glow=0.9))


def flash():
    """A muzzle flash 1 across, centred."""
    ball("flash", 0.5, (0, 0, 0), mat("flame", (1.0, 0.8, 0.35), glow=1.0), subdiv=1, scale=(1, 1.4, 1))


MODELS = {
    "oil_well": oil_well, "flash": flash,
    "driller": driller, "rotor_blade": rotor_blade, "oil_pump": oil_pump, "power_station": power_station,
    "solar": solar, "heavy_meteorite": heavy("meteorite"), "heavy_crystal": heavy("crystal"),
    "heavy_gold": heavy("gold"), "training": training, "progress_bar": progress_bar, "exchange": exchange,
    "money_generator": money_generator, "coin": coin, "turret": turret, "turret_barrel": turret_barrel,
    "turret_paid": turret_paid, "gate_post": gate_post, "gate_door": gate_door, "station": station,
    "station_dish": station_dish, "ship": ship, "flame": flame, "launch_tower": launch_tower,
    "shop_marker": shop_marker, "thief_pad": pad("thief_pad", (0.75, 0.2, 1.0)),
    "raid_beacon": pad("raid_beacon", (1.0, 0.25, 0.15)), "route_pad": pad("route_pad", (0.3, 1.0, 0.5)),
    "walk_ring": walk_ring, "arrow": arrow, "beacon": beacon, "beacon_dish": beacon_dish, "bridge": bridge,
}

if __name__ == "__main__":
    build(MODELS)
