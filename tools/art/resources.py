"""What is dug, carried and strewn about: deposits, pickups, carried units,
the rocks and ice on the slopes, the fallen thief and the menu's planet."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artlib import ball, box, build, crystal, cyl, lathe, mat  # noqa: E402


def deposit(kind):
    """2 x 2, 1.6 tall: a rock outcrop studded with its kind."""
    def make():
        ball("rock", 1.0, (0, 0, 0.55), mat("rock"), subdiv=1, scale=(1.0, 1.0, 0.6), jitter=0.15, seed=3)
        if kind == "crystal":
            for k, (x, y, h, r) in enumerate(((0, 0, 1.6, 0.3), (0.45, 0.2, 1.1, 0.22), (-0.4, -0.25, 1.2, 0.22),
                                               (0.1, -0.5, 0.9, 0.18), (-0.3, 0.45, 0.95, 0.18))):
                crystal(f"crystal_{k}", r, h, (x, y, 0.2), mat("crystal", glow=0.25), rot=(x * 25, y * 25, k * 20))
        elif kind == "gold":
            for k, (x, y) in enumerate(((0.3, -0.4), (-0.4, -0.3), (0.1, 0.3), (0.5, 0.2), (-0.2, -0.6), (0, 0))):
                ball(f"nugget_{k}", 0.22, (x, y, 0.75 + 0.2 * (k % 2)), mat("gold", glow=0.15), subdiv=1, jitter=0.2,
                     seed=k)
            ball("top", 0.3, (0, 0, 1.3), mat("gold", glow=0.15), subdiv=1, jitter=0.2, seed=9)
        else:
            for k, (x, y) in enumerate(((0.3, -0.3), (-0.35, 0.2), (0.1, 0.4), (0, 0))):
                ball(f"chunk_{k}", 0.35 if k < 3 else 0.5, (x, y, 0.9 + (0.35 if k == 3 else 0)), mat("meteorite"),
                     subdiv=1, jitter=0.25, seed=k + 4)
            ball("glow", 0.15, (0.3, -0.55, 0.8), mat("copper", glow=0.8), subdiv=1)
    return make


def pickup_barrel():
    """0.6 across, 0.8 tall."""
    cyl("drum", 0.3, 0.8, (0, 0, 0), mat("barrel"), verts=10)
    for z in (0.2, 0.6):
        cyl(f"hoop_{z}", 0.31, 0.05, (0, 0, z), mat("dark"), verts=10)
    box("label", (0.25, 0.02, 0.15), (0, -0.3, 0.42), mat("yellow"))


def pickup_crystal():
    crystal("shard", 0.2, 0.8, (0, 0, 0), mat("crystal", glow=0.3))
    crystal("shard_2", 0.12, 0.5, (0.15, 0.1, 0), mat("crystal", glow=0.3), rot=(15, -10, 0))


def pickup_gold():
    ball("nugget", 0.3, (0, 0, 0.3), mat("gold", glow=0.15), subdiv=1, scale=(1, 1, 1.2), jitter=0.25, seed=2)


def pickup_meteorite():
    ball("chunk", 0.3, (0, 0, 0.4), mat("meteorite"), subdiv=1, scale=(1, 1, 1.3), jitter=0.3, seed=5)
    ball("ember", 0.08, (0.1, -0.25, 0.5), mat("copper", glow=0.8), subdiv=1)


def unit(kind):
    """A carried unit about 1 x 1 x 1 (scenes give each stack's size)."""
    def make():
        if kind == "crystal":
            crystal("unit", 0.5, 1.0, (0, 0, 0), mat("crystal", glow=0.3))
        elif kind == "gold":
            box("unit", (1.0, 1.0, 0.6), (0, 0, 0.3), mat("gold", glow=0.2), bevel=0.15, taper=0.75)
        elif kind == "barrel":
            cyl("unit", 0.5, 1.0, (0, 0, 0), mat("barrel"), verts=8)
            cyl("hoop", 0.51, 0.12, (0, 0, 0.45), mat("dark"), verts=8)
        else:
            ball("unit", 0.5, (0, 0, 0.5), mat("meteorite"), subdiv=1, jitter=0.2, seed=3)
    return make


def asteroid():
    """A meteorite rock the heavy machine brings: 0.6 across, centred."""
    ball("rock", 0.3, (0, 0, 0), mat("meteorite"), subdiv=1, jitter=0.25, seed=8)
    ball("ember", 0.07, (0.12, -0.24, 0.05), mat("copper", glow=0.9), subdiv=1)


def rock(seed, scale):
    def make():
        ball("rock", 0.6, (0, 0, 0.25), mat("rock"), subdiv=1, scale=scale, jitter=0.3, seed=seed)
    return make


def ice_spike():
    for k, (x, y, h, r) in enumerate(((0, 0, 1.4, 0.25), (0.3, 0.1, 0.8, 0.16), (-0.25, -0.15, 0.9, 0.18))):
        crystal(f"ice_{k}", r, h, (x, y, 0), mat("ice", glow=0.1), sides=5, rot=(x * 30, y * 30, 0))


def thief_down():
    """1.3 x 0.8, 0.35 tall: a thief lying where it fell, its big head and
    feelers flat on the ground, its eyes gone dark and its sack spilled."""
    skin, dark = mat("thief"), mat("dark")
    ball("body", 0.24, (0, 0.15, 0.16), skin, subdiv=1, scale=(1.0, 1.3, 0.65))
    ball("head", 0.26, (0, -0.38, 0.18), skin, subdiv=2, scale=(1.2, 1.0, 0.7))
    cyl("snout", 0.09, 0.16, (0, -0.62, 0.12), dark, verts=8, rot=(90, 0, 0))
    for sx in (-1, 1):
        box(f"eye_{sx}", (0.09, 0.05, 0.05), (sx * 0.1, -0.6, 0.24), mat("red_glow", (0.35, 0.08, 0.08)))
        cyl(f"feeler_{sx}", 0.03, 0.5, (sx * 0.12, -0.5, 0.2), dark, verts=5, rot=(-80, sx * 40, 0))
        box(f"arm_{sx}", (0.08, 0.5, 0.08), (sx * 0.3, 0.05, 0.06), skin, rot=(0, 0, sx * 25))
    ball("sack", 0.2, (0.35, 0.45, 0.12), mat("thief_trim"), subdiv=1, scale=(1.0, 0.9, 0.6), jitter=0.15, seed=4)


def planet():
    """The menu's planet, 4 across, centred, with a pale polar cap."""
    ball("globe", 2.0, (0, 0, 0), mat("rock", (0.62, 0.42, 0.3)), subdiv=3)
    ball("cap", 1.0, (0, 0, 1.75), mat("ice", (0.85, 0.82, 0.78)), subdiv=2, scale=(1, 1, 0.35))


MODELS = {
    "deposit_crystal": deposit("crystal"), "deposit_meteorite": deposit("meteorite"), "deposit_gold": deposit("gold"),
    "pickup_barrel": pickup_barrel, "pickup_crystal": pickup_crystal, "pickup_gold": pickup_gold,
    "pickup_meteorite": pickup_meteorite, "unit_crystal": unit("crystal"), "unit_gold": unit("gold"),
    "unit_barrel": unit("barrel"), "unit_meteorite": unit("meteorite"), "asteroid": asteroid,
    "rock_a": rock(1, (1.0, 0.8, 0.6)), "rock_b": rock(2, (0.7, 1.0, 0.9)), "rock_c": rock(3, (1.3, 1.0, 0.45)),
    "ice_spike": ice_spike, "thief_down": thief_down, "planet": planet,
}

if __name__ == "__main__":
    build(MODELS)
