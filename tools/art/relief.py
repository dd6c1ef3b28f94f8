"""Relief for the asteroid's ground: craters, strewn pebbles, scree slopes
where a pad steps down into the rock, and the plated pads under the ship and
around the station. Rock parts take the scene's colour ("Tint"), so one model
serves the rust crater and the ice fields alike."""
import math
import os
import random
import sys

import bmesh
import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artlib import _finish, _from_bmesh, ball, box, build, cyl, lathe, mat, tint  # noqa: E402


def crater(radius, seed):
    """A shallow crater `radius` across its rim: a raised, broken lip round a
    darker floor, never more than 0.2 high, so walkers cross it."""
    def make():
        rnd = random.Random(seed)
        lathe("floor", [(0.0, 0.03), (radius * 0.75, 0.02)], material=mat("rock", (0.24, 0.22, 0.25)), verts=14)
        # The lip, raised and worn unevenly.
        bm = bmesh.new()
        n = 16
        rings = []
        for r, z in ((radius * 0.72, 0.0), (radius * 0.88, 0.16), (radius, 0.12), (radius * 1.18, 0.0)):
            ring = []
            for i in range(n):
                a = 2 * math.pi * i / n
                h = z * (0.6 + 0.8 * rnd.random()) if z else 0.0
                rr = r * (0.92 + 0.16 * rnd.random())
                ring.append(bm.verts.new((rr * math.cos(a), rr * math.sin(a), h)))
            rings.append(ring)
        for a, b in zip(rings, rings[1:]):
            for i in range(n):
                j = (i + 1) % n
                bm.faces.new((a[i], a[j], b[j], b[i]))
        bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
        _finish(_from_bmesh("lip", bm), tint("Tint"), None, (0, 0, 0), None)
        for k in range(3):
            a = rnd.uniform(0, 2 * math.pi)
            ball(f"ejecta_{k}", 0.12 + 0.08 * rnd.random(), (radius * 1.3 * math.cos(a), radius * 1.3 * math.sin(a), 0.03),
                 tint("Tint"), subdiv=1, scale=(1.2, 1.0, 0.5), jitter=0.3, seed=seed + k)
    return make


def pebbles(seed):
    """A handful of stones, 1.6 across and ankle low."""
    def make():
        rnd = random.Random(seed)
        for k in range(6):
            a, d = rnd.uniform(0, 2 * math.pi), rnd.uniform(0.1, 0.8)
            s = rnd.uniform(0.08, 0.2)
            ball(f"stone_{k}", s, (d * math.cos(a), d * math.sin(a), s * 0.35), tint("Tint"), subdiv=1,
                 scale=(1.3, 1.0, 0.6), jitter=0.35, seed=seed * 7 + k)
    return make


def scree():
    """Rubble banked against a pad's edge where it steps up to the rocky lip
    round it: a slope 4 wide along the edge (x), rising 0.6 over 1.6 away from
    the pad (+y in Blender, -z in the game), studded with broken stones."""
    rnd = random.Random(5)
    bm = bmesh.new()
    nx = 6
    rows = []
    for i in range(nx + 1):
        x = -2.0 + 4.0 * i / nx
        bulge = 0.25 * math.sin(math.pi * i / nx)
        rise = math.sqrt(math.sin(math.pi * i / nx))  # its ends run out into the ground
        rows.append((bm.verts.new((x, -0.1, 0.0)),
                     bm.verts.new((x * 0.96, 0.7 + 0.3 * rnd.random() + bulge, rise * (0.25 + 0.15 * rnd.random()))),
                     bm.verts.new((x * 0.9, 1.6 + bulge, rise * 0.6)),
                     bm.verts.new((x * 0.9, 1.9 + bulge, 0.0))))
    for i in range(nx):
        a, b = rows[i], rows[i + 1]
        for k in range(3):
            bm.faces.new((a[k], b[k], b[k + 1], a[k + 1]))
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    for f in bm.faces:
        if f.normal.z < 0:
            f.normal_flip()
    _finish(_from_bmesh("slope", bm), tint("Tint"), None, (0, 0, 0), None)
    for k in range(5):
        x, y = rnd.uniform(-1.7, 1.7), rnd.uniform(0.3, 1.4)
        x, y = rnd.uniform(-1.2, 1.2), rnd.uniform(0.3, 1.4)
        ball(f"rubble_{k}", rnd.uniform(0.15, 0.3), (x, y, 0.3 * y), tint("Tint"), subdiv=1, scale=(1.2, 1.0, 0.7),
             jitter=0.3, seed=20 + k)


def landing_pad():
    """10 x 12, 0.06 thick: the ship's pad, plated, striped and lit at its corners."""
    box("plate", (10.0, 12.0, 0.06), (0, 0, 0.03), mat("iron"), bevel=0.02)
    for k, y in enumerate((-5.6, 5.6)):
        box(f"edge_{k}", (9.6, 0.3, 0.02), (0, y, 0.07), mat("yellow"))
    for k, x in enumerate((-4.6, 4.6)):
        box(f"side_{k}", (0.3, 11.5, 0.02), (x, 0, 0.07), mat("yellow"))
    for k in range(5):
        box(f"chevron_{k}", (2.4, 0.35, 0.02), (0, -4 + 2 * k, 0.07), mat("dark"), rot=(0, 0, 20 if k % 2 else -20))
    for k, (x, y) in enumerate(((-4.6, -5.6), (4.6, -5.6), (-4.6, 5.6), (4.6, 5.6))):
        cyl(f"lamp_{k}", 0.16, 0.1, (x, y, 0.06), mat("red_glow", glow=1.0), verts=6)


def floor_ring():
    """Plates laid round the station, 5.8 across outside and a 3.2 hole for
    the dome, ankle-low with bolted seams."""
    lathe("ring", [(1.6, 0.0), (1.6, 0.05), (2.9, 0.05), (2.9, 0.0), (1.6, 0.0)], material=mat("steel"), verts=16,
          caps=False)
    for k in range(8):
        a = math.pi * k / 4 + math.pi / 8
        box(f"seam_{k}", (1.2, 0.08, 0.02), (2.25 * math.cos(a), 2.25 * math.sin(a), 0.06), mat("iron"),
            rot=(0, 0, math.degrees(a)))


def merged(make):
    """The model as one part per material: rocks are never moved apart, and
    each part costs the renderer a draw."""
    def run():
        make()
        by_material = {}
        for o in list(bpy.context.scene.objects):
            if o.type == "MESH" and o.data.materials:
                by_material.setdefault(o.data.materials[0].name, []).append(o)
        for objs in by_material.values():
            if len(objs) < 2:
                continue
            bpy.ops.object.select_all(action="DESELECT")
            for o in objs:
                o.select_set(True)
            bpy.context.view_layer.objects.active = objs[0]
            bpy.ops.object.join()
    return run


MODELS = {
    "crater_small": merged(crater(1.4, 3)), "crater_large": merged(crater(2.4, 8)), "pebbles_a": merged(pebbles(1)),
    "pebbles_b": merged(pebbles(2)), "scree": merged(scree), "landing_pad": merged(landing_pad),
    "floor_ring": merged(floor_ring),
}

if __name__ == "__main__":
    build(MODELS)
