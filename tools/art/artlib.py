"""Shared helpers for the model scripts (Blender's Python API, background mode).

Conventions: metres, Blender's z up, the model's front faces -y (Blender's
front view), feet at z = 0. Every object is a part; parts that move (a drill
bit, a rotor, a door) get their pivot at the object's origin and a name the
scenes' rigs use. A part that moves by itself (a limb swinging with the walk,
a spinning rotor, a bobbing or pulsing marker) says so with `rig()`: the game
reads that from the file and knows no part by name. Materials carry a base colour and, for screens, visors and
beams, an emission; a material whose name starts with "Tint" takes the scene
material's colour in the game (shop markers turn red when locked).
"""
import math
import os
import sys

import bmesh
import bpy

OUT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "assets", "models")

PALETTE = {
    "suit": (0.92, 0.92, 0.88), "suit_orange": (0.95, 0.45, 0.12), "visor": (0.25, 0.65, 1.0),
    "dark": (0.12, 0.12, 0.14), "steel": (0.55, 0.57, 0.6), "iron": (0.35, 0.36, 0.38),
    "yellow": (0.95, 0.75, 0.15), "orange": (0.92, 0.42, 0.1), "teal": (0.15, 0.6, 0.62),
    "thief": (0.28, 0.12, 0.38), "thief_trim": (0.55, 0.15, 0.6), "red_glow": (1.0, 0.12, 0.08),
    "raider": (0.45, 0.06, 0.06), "raider_trim": (0.15, 0.1, 0.1),
    "crystal": (0.35, 0.85, 1.0), "gold": (1.0, 0.78, 0.2), "meteorite": (0.45, 0.33, 0.27),
    "rock": (0.42, 0.36, 0.32), "oil": (0.15, 0.15, 0.18), "barrel": (0.2, 0.45, 0.75),
    "solar": (0.1, 0.18, 0.45), "green_glow": (0.3, 1.0, 0.45), "white": (0.95, 0.95, 0.95),
    "ship": (0.85, 0.86, 0.9), "ship_red": (0.8, 0.15, 0.12), "flame": (1.0, 0.6, 0.15),
    "power": (0.5, 0.35, 0.75), "ice": (0.75, 0.9, 1.0), "copper": (0.72, 0.42, 0.22),
}

_materials = {}


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    _materials.clear()


def mat(name, rgb=None, glow=0.0):
    """A material by palette name (or an explicit colour); glow in [0, 1] makes it emissive."""
    key = (name, glow)
    if key in _materials:
        return _materials[key]
    rgb = rgb or PALETTE[name]
    m = bpy.data.materials.new(name + ("_glow" if glow else ""))
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*rgb, 1.0)
    bsdf.inputs["Roughness"].default_value = 0.8
    if glow:
        bsdf.inputs["Emission"].default_value = (*rgb, 1.0)
        bsdf.inputs["Emission Strength"].default_value = glow
    _materials[key] = m
    return m


def tint(name="Tint"):
    """The part of a model that takes the scene material's colour."""
    m = bpy.data.materials.get(name) or bpy.data.materials.new(name)
    m.use_nodes = True
    m.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (1, 1, 1, 1)
    return m


def _finish(obj, material, parent, at, rot):
    obj.data.materials.append(material)
    for p in obj.data.polygons:
        p.use_smooth = False
    if parent is not None:
        obj.parent = parent
    obj.location = at
    if rot:
        obj.rotation_euler = [math.radians(a) for a in rot]
    return obj


def _from_bmesh(name, bm):
    me = bpy.data.meshes.new(name)
    bm.to_mesh(me)
    bm.free()
    obj = bpy.data.objects.new(name, me)
    bpy.context.collection.objects.link(obj)
    return obj


def box(name, size, at=(0, 0, 0), material=None, bevel=0.0, parent=None, rot=None, taper=1.0):
    """A box of full `size`, centred on `at`; `bevel` cuts its edges (one segment);
    `taper` scales the top face (a wedge or a plinth)."""
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    for v in bm.verts:
        if v.co.z > 0 and taper != 1.0:
            v.co.x *= taper
            v.co.y *= taper
        v.co.x *= size[0]
        v.co.y *= size[1]
        v.co.z *= size[2]
    if bevel > 0:
        bmesh.ops.bevel(bm, geom=bm.edges[:] + bm.verts[:], offset=bevel, segments=1, affect="EDGES")
    return _finish(_from_bmesh(name, bm), material, parent, at, rot)


def cyl(name, radius, depth, at=(0, 0, 0), material=None, verts=10, parent=None, rot=None, radius_top=None,
        bevel=0.0):
    """A cylinder (or a cone when radius_top differs) standing on `at` along z."""
    bm = bmesh.new()
    top = radius if radius_top is None else radius_top
    bmesh.ops.create_cone(bm, cap_ends=True, cap_tris=False, segments=verts, radius1=radius, radius2=max(top, 1e-4),
                          depth=depth)
    for v in bm.verts:
        v.co.z += depth / 2
    if bevel > 0:
        bmesh.ops.bevel(bm, geom=bm.edges[:], offset=bevel, segments=1, affect="EDGES")
    return _finish(_from_bmesh(name, bm), material, parent, at, rot)


def ball(name, radius, at=(0, 0, 0), material=None, subdiv=1, parent=None, scale=(1, 1, 1), rot=None, jitter=0.0,
         seed=1):
    """An icosphere, squashed by `scale`; `jitter` roughens it (rocks)."""
    import random
    rnd = random.Random(seed)
    bm = bmesh.new()
    bmesh.ops.create_icosphere(bm, subdivisions=subdiv, radius=radius)
    for v in bm.verts:
        f = 1 + rnd.uniform(-jitter, jitter)
        v.co.x *= scale[0] * f
        v.co.y *= scale[1] * f
        v.co.z *= scale[2] * f
    return _finish(_from_bmesh(name, bm), material, parent, at, rot)


def lathe(name, profile, at=(0, 0, 0), material=None, verts=12, parent=None, rot=None, caps=True):
    """A shape turned about z from a profile of (radius, height) points, bottom to top;
    without `caps` its ends stay open (a profile that ends where it began makes a ring)."""
    bm = bmesh.new()
    rings = []
    for r, z in profile:
        ring = []
        for i in range(verts):
            a = 2 * math.pi * i / verts
            ring.append(bm.verts.new((r * math.cos(a), r * math.sin(a), z)))
        rings.append(ring)
    for a, b in zip(rings, rings[1:]):
        for i in range(verts):
            j = (i + 1) % verts
            bm.faces.new((a[i], a[j], b[j], b[i]))
    if caps and profile[0][0] > 0:
        bm.faces.new(list(reversed(rings[0])))
    if caps and profile[-1][0] > 0:
        bm.faces.new(rings[-1])
    bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=1e-5)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    return _finish(_from_bmesh(name, bm), material, parent, at, rot)


def crystal(name, radius, height, at=(0, 0, 0), material=None, sides=6, parent=None, rot=None):
    """A pointed crystal prism."""
    return lathe(name, [(0.0, 0.0), (radius * 0.7, 0.02), (radius, height * 0.25), (radius * 0.8, height * 0.75),
                        (0.0, height)], at, material, sides, parent, rot)


def pivot(name, at=(0, 0, 0), parent=None, rot=None):
    """An empty part: the hinge or axle that moving pieces hang from."""
    e = bpy.data.objects.new(name, None)
    bpy.context.collection.objects.link(e)
    if parent is not None:
        e.parent = parent
    e.location = at
    if rot:
        e.rotation_euler = [math.radians(a) for a in rot]
    return e


# Blender's frame (z up) to glTF's (y up), as the exporter turns every node.
def _gltf_axis(axis):
    x, y, z = axis
    return [float(x), float(z), float(-y)]


def rig(part, role, axis, amount=0.0, speed=0.0, phase=0.0):
    """Marks `part` as moving by itself in the game, written to its node's
    extras as {"rig": {"role", "axis", "amount", "speed", "phase"}}:
    - "swing": turns about `axis` (its own) by `amount` radians at full
      stride, with the walk of whatever carries it;
    - "spin": turns about `axis` at `speed` radians a second;
    - "bob": moves along `axis` (its parent's) by `amount` metres, `speed`
      radians of phase a second;
    - "pulse": scales along the axes `axis` names (1 or 0 each) by 1 plus
      `amount` of itself, `speed` radians of phase a second.
    Axes are given in Blender's frame and written in glTF's."""
    assert role in ("swing", "spin", "bob", "pulse"), role
    a = [abs(c) for c in _gltf_axis(axis)] if role == "pulse" else _gltf_axis(axis)
    part["rig"] = {"role": role, "axis": a, "amount": float(amount), "speed": float(speed), "phase": float(phase)}
    return part


def swinging_limbs(parts, stride_swing=0.6):
    """Limbs that swing with the walk: `parts` maps each pivot to +1 or -1
    (a left leg swings with the right arm, against the other two)."""
    for part, sign in parts:
        rig(part, "swing", (1, 0, 0), amount=sign * stride_swing)


def panel(name, size, at, material, frame_material, parent=None, rot=None):
    """A flat screen or solar panel in a frame."""
    f = box(name, (size[0], size[1], size[2]), at, frame_material, parent=parent, rot=rot)
    box(name + "_face", (size[0] * 0.86, size[1] * 0.86, size[2] * 0.5), (0, 0, size[2] * 0.5), material, parent=f)
    return f


def export(name):
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name + ".glb")
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_apply=True, export_yup=True,
                              export_animations=False, export_cameras=False, export_lights=False,
                              export_extras=True, export_texcoords=False, export_normals=True,
                              export_materials="EXPORT", export_colors=False)
    print("wrote", path)


def build(models):
    """Runs each builder in `models` (name -> function) and exports it; names
    on the command line after "--" pick a few."""
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    for name, fn in models.items():
        if argv and name not in argv:
            continue
        reset()
        fn()
        export(name)
