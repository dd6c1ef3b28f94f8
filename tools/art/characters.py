"""People and robots: the astronaut, the thieves, the deposit raider, the worker
robots and the drones. Limbs hang from pivots that swing with the walk (a left
leg with the right arm); the drones' rotors spin."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artlib import ball, box, build, cyl, mat, pivot, rig, swinging_limbs  # noqa: E402


def humanoid(suit, trim, visor, pack, helmet_r=0.22, width=1.0, height=1.0, spikes=False, hood=False):
    """A suited figure about 1.8 m tall (times `height`); front faces -y."""
    h = height
    torso = box("body", (0.5 * width, 0.34, 0.55 * h), (0, 0, 1.08 * h), suit, bevel=0.05)
    box("belt", (0.52 * width, 0.36, 0.08), (0, 0, -0.26 * h), trim, parent=torso)
    box("chest", (0.3 * width, 0.05, 0.18), (0, -0.18, 0.08 * h), trim, parent=torso)
    helmet = ball("helmet", helmet_r, (0, 0, 0.47 * h), suit if not hood else trim, subdiv=2, parent=torso)
    box("visor", (helmet_r * 1.5, 0.1, helmet_r * 0.8), (0, -helmet_r * 0.8, 0.0), visor, parent=helmet)
    if pack:
        box("backpack", (0.42 * width, 0.2, 0.5 * h), (0, 0.26, 0.03), pack, bevel=0.04, parent=torso)
    if spikes:
        for sx in (-1, 1):
            box(f"shoulder_{'l' if sx < 0 else 'r'}", (0.2, 0.3, 0.12), (sx * 0.3 * width, 0, 0.27 * h), trim,
                parent=torso, taper=0.5)
    for side, sx in (("l", -1), ("r", 1)):
        arm = pivot(f"arm_{side}", (sx * 0.32 * width, 0, 1.3 * h))
        box(f"arm_{side}_mesh", (0.14, 0.16, 0.55 * h), (0, 0, -0.27 * h), suit, bevel=0.03, parent=arm)
        box(f"glove_{side}", (0.15, 0.17, 0.12), (0, 0, -0.56 * h), trim, parent=arm)
        leg = pivot(f"leg_{side}", (sx * 0.13 * width, 0, 0.8 * h))
        swinging_limbs([(arm, sx), (leg, -sx)])
        box(f"leg_{side}_mesh", (0.18, 0.2, 0.66 * h), (0, 0, -0.39 * h), suit, bevel=0.03, parent=leg)
        box(f"boot_{side}", (0.2, 0.28, 0.14), (0, -0.03, -0.73 * h), trim, parent=leg)


def astronaut():
    humanoid(mat("suit"), mat("suit_orange"), mat("visor", glow=0.9), mat("steel"))


def thief():
    """The pickup thief: a hunched little alien, 1.35 m, a big head with two
    feelers and a gas-mask snout, long arms that reach for what lies about
    and a loot sack on its back. Nothing of the astronaut's upright build."""
    skin, dark, trim, eye = mat("thief"), mat("dark"), mat("thief_trim"), mat("red_glow", glow=1.0)
    # Leaning forward, as if sneaking.
    torso = ball("body", 0.26, (0, -0.02, 0.78), skin, subdiv=1, scale=(1.0, 0.85, 1.15), rot=(18, 0, 0))
    box("belt", (0.42, 0.36, 0.07), (0, 0, -0.18), trim, parent=torso)
    head = ball("head", 0.3, (0, -0.12, 0.4), skin, subdiv=2, parent=torso, scale=(1.2, 1.0, 0.9))
    # The mask: a snout with a filter can, and two glowing eyes above it.
    cyl("snout", 0.1, 0.18, (0, -0.22, -0.08), dark, verts=8, parent=head, rot=(90, 0, 0))
    cyl("filter", 0.075, 0.06, (0, -0.4, -0.08), mat("steel"), verts=8, parent=head, rot=(90, 0, 0))
    for sx in (-1, 1):
        side = "l" if sx < 0 else "r"
        box(f"eye_{side}", (0.1, 0.06, 0.06), (sx * 0.11, -0.24, 0.06), eye, parent=head, rot=(0, 0, sx * -15))
        feeler = pivot(f"feeler_{side}", (sx * 0.12, 0, 0.18), parent=head, rot=(-10, sx * 32, 0))
        cyl(f"feeler_{side}_stalk", 0.035, 0.55, (0, 0, 0), dark, verts=5, parent=feeler)
        ball(f"feeler_{side}_tip", 0.08, (0, 0, 0.58), eye, subdiv=1, parent=feeler)
    ball("sack", 0.24, (0, 0.26, 0.05), trim, subdiv=1, parent=torso, scale=(1.0, 0.8, 1.1), jitter=0.1, seed=4)
    box("sack_knot", (0.08, 0.08, 0.1), (0, 0.22, 0.3), dark, parent=torso)
    for side, sx in (("l", -1), ("r", 1)):
        arm = pivot(f"arm_{side}", (sx * 0.26, -0.08, 0.98))
        box(f"arm_{side}_mesh", (0.08, 0.09, 0.6), (0, 0, -0.3), skin, bevel=0.02, parent=arm)
        box(f"claw_{side}", (0.13, 0.14, 0.12), (0, -0.03, -0.63), dark, parent=arm, taper=0.6)
        leg = pivot(f"leg_{side}", (sx * 0.12, 0, 0.56))
        swinging_limbs([(arm, sx), (leg, -sx)])
        box(f"leg_{side}_mesh", (0.1, 0.12, 0.5), (0, 0, -0.26), skin, bevel=0.02, parent=leg)
        box(f"foot_{side}", (0.17, 0.28, 0.07), (0, -0.06, -0.52), dark, parent=leg, taper=0.7)


def raider():
    """The deposit raider: a brute 2.1 m tall, twice the astronaut's breadth
    at the shoulders, spiked pads, a small horned helmet sunk between them
    and heavy fists. Its back is bare: it carries off what it takes."""
    armour, trim, dark, eye = mat("raider"), mat("raider_trim"), mat("dark"), mat("red_glow", glow=1.0)
    torso = box("body", (0.8, 0.5, 0.75), (0, 0, 1.3), armour, bevel=0.06, taper=1.45)
    box("belly", (0.62, 0.46, 0.3), (0, 0.01, -0.45), trim, bevel=0.04, parent=torso)
    box("chest_plate", (0.7, 0.06, 0.35), (0, -0.28, 0.12), trim, parent=torso, taper=0.8)
    box("chest_light", (0.26, 0.04, 0.06), (0, -0.32, 0.16), eye, parent=torso)
    head = box("head", (0.3, 0.34, 0.3), (0, -0.04, 0.5), dark, bevel=0.05, parent=torso)
    box("visor", (0.24, 0.06, 0.06), (0, -0.18, 0.02), eye, parent=head)
    for sx in (-1, 1):
        side = "l" if sx < 0 else "r"
        cyl(f"horn_{side}", 0.07, 0.42, (sx * 0.14, 0, 0.1), mat("steel"), verts=5, parent=head, radius_top=0.0,
            rot=(0, sx * 40, 0))
        pad = box(f"shoulder_{side}", (0.42, 0.5, 0.22), (sx * 0.62, 0, 0.36), armour, bevel=0.05, parent=torso,
                  taper=0.75)
        for k, dy in enumerate((-0.13, 0.13)):
            cyl(f"spike_{side}_{k}", 0.06, 0.26, (sx * 0.06, dy, 0.1), mat("steel"), verts=5, parent=pad,
                radius_top=0.0, rot=(0, sx * 20, 0))
    for side, sx in (("l", -1), ("r", 1)):
        arm = pivot(f"arm_{side}", (sx * 0.62, 0, 1.55))
        box(f"arm_{side}_mesh", (0.22, 0.24, 0.7), (0, 0, -0.38), armour, bevel=0.04, parent=arm)
        box(f"fist_{side}", (0.28, 0.3, 0.26), (0, -0.02, -0.82), dark, bevel=0.05, parent=arm)
        leg = pivot(f"leg_{side}", (sx * 0.24, 0, 0.8))
        swinging_limbs([(arm, sx), (leg, -sx)])
        box(f"leg_{side}_mesh", (0.26, 0.3, 0.66), (0, 0, -0.36), trim, bevel=0.04, parent=leg)
        box(f"boot_{side}", (0.32, 0.42, 0.18), (0, -0.05, -0.71), dark, bevel=0.03, parent=leg)


def miner_robot():
    """A squat yellow walker, 1.4 m, with a drill arm in front."""
    y, d = mat("yellow"), mat("dark")
    body = box("body", (0.7, 0.6, 0.55), (0, 0, 0.85), y, bevel=0.06)
    head = box("head", (0.4, 0.35, 0.25), (0, -0.05, 0.4), y, bevel=0.04, parent=body)
    box("eye", (0.28, 0.05, 0.08), (0, -0.18, 0.02), mat("green_glow", glow=0.9), parent=head)
    arm = pivot("drill_arm", (0.3, -0.2, 0.0), parent=body)
    box("drill_arm_mesh", (0.14, 0.5, 0.14), (0, -0.2, 0), d, parent=arm)
    bit = pivot("drill", (0, -0.45, 0), parent=arm, rot=(90, 0, 0))
    cyl("drill_bit", 0.1, 0.3, (0, 0, 0), mat("steel"), verts=6, radius_top=0.01, parent=bit)
    for side, sx in (("l", -1), ("r", 1)):
        leg = pivot(f"leg_{side}", (sx * 0.22, 0, 0.58))
        swinging_limbs([(leg, -sx)])
        box(f"leg_{side}_mesh", (0.16, 0.2, 0.5), (0, 0, -0.27), d, parent=leg)
        box(f"foot_{side}", (0.24, 0.34, 0.1), (0, -0.04, -0.53), y, parent=leg)
    arm_l = pivot("arm_l", (-0.4, 0, 1.0))
    rig(arm_l, "swing", (1, 0, 0), amount=-0.6)
    box("arm_l_mesh", (0.12, 0.14, 0.4), (0, 0, -0.2), d, parent=arm_l)


def loader_robot():
    """A six-wheeled cart with a cargo bed, 1.2 x 1.6 x 1.0 m, front -y."""
    o, d, s = mat("orange"), mat("dark"), mat("steel")
    chassis = box("body", (1.0, 1.5, 0.25), (0, 0, 0.35), o, bevel=0.04)
    cab = box("cab", (0.9, 0.4, 0.45), (0, -0.5, 0.33), o, bevel=0.05, parent=chassis)
    box("windscreen", (0.7, 0.05, 0.2), (0, -0.2, 0.08), mat("visor", glow=0.6), parent=cab)
    bed = pivot("bed", (0, 0.7, 0.12), parent=chassis)
    box("bed_floor", (0.95, 0.95, 0.06), (0, -0.45, 0.0), s, parent=bed)
    for sx in (-1, 1):
        box(f"bed_side_{sx}", (0.05, 0.95, 0.3), (sx * 0.45, -0.45, 0.15), s, parent=bed)
    box("bed_back", (0.95, 0.05, 0.3), (0, 0.0, 0.15), s, parent=bed)
    for i, wy in enumerate((-0.55, 0.0, 0.55)):
        for sx in (-1, 1):
            w = pivot(f"wheel_{i}_{'l' if sx < 0 else 'r'}", (sx * 0.52, wy, 0.22))
            cyl(f"tyre_{i}_{sx}", 0.22, 0.16, (0, 0, -0.08), d, verts=10, parent=w, rot=(0, 90, 0))


def drone():
    """A saucer body 0.9 m across with four rotors on arms; centred on its origin."""
    t, d = mat("teal"), mat("dark")
    body = ball("body", 0.3, (0, 0, 0), t, subdiv=1, scale=(1, 1, 0.5))
    box("eye", (0.2, 0.05, 0.06), (0, -0.27, 0.0), mat("green_glow", glow=1.0), parent=body)
    box("hook", (0.08, 0.08, 0.18), (0, 0, -0.2), d, parent=body)
    for i, (x, y) in enumerate(((0.32, 0.32), (-0.32, 0.32), (0.32, -0.32), (-0.32, -0.32))):
        box(f"arm_{i}", (abs(x) * 1.2, 0.05, 0.04), (x / 2, y / 2, 0.06), d, parent=body, rot=(0, 0, 45 if x * y > 0 else -45))
        r = pivot(f"rotor_{i}", (x, y, 0.1), parent=body)
        rig(r, "spin", (0, 0, 1), speed=-40.0)
        cyl(f"hub_{i}", 0.03, 0.05, (0, 0, 0), d, verts=6, parent=r)
        box(f"blade_{i}", (0.3, 0.04, 0.01), (0, 0, 0.04), mat("steel"), parent=r)


MODELS = {
    "astronaut": astronaut, "thief": thief, "raider": raider, "miner_robot": miner_robot,
    "loader_robot": loader_robot, "drone": drone,
}

if __name__ == "__main__":
    build(MODELS)
