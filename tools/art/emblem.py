"""The game's emblem, rendered to the desktop icons of the package.

A rusty asteroid with a crown of crystals and a gold ring around it, on a
round night-blue badge. Rendered with Cycles on the CPU (background mode has
no display for Eevee) at each icon size into packaging/icons/hicolor/, where
the install rules pick them up; building never runs this.

    blender -b --factory-startup --python tools/art/emblem.py
"""
import math
import os
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402
from artlib import ball, crystal, cyl, mat  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICONS = os.path.join(ROOT, "packaging", "icons", "hicolor")
SIZES = (32, 48, 64, 128, 256, 512)


def ring(name, radius, thickness, material, tilt):
    bpy.ops.mesh.primitive_torus_add(major_radius=radius, minor_radius=thickness, major_segments=48,
                                     minor_segments=8)
    t = bpy.context.active_object
    t.name = name
    t.data.materials.append(material)
    t.rotation_euler = [math.radians(a) for a in tilt]
    return t


def scene():
    artlib.reset()
    # The badge: a flat disc behind everything, facing the camera (-y).
    cyl("badge", 1.55, 0.05, (0, 0.9, 0), mat("badge", (0.04, 0.07, 0.18)), verts=64, rot=(90, 0, 0))
    cyl("badge_rim", 1.62, 0.04, (0, 0.95, 0), mat("badge_rim", (0.35, 0.85, 1.0), glow=0.6), verts=64,
        rot=(90, 0, 0))
    ball("asteroid", 0.8, (0, 0, -0.25), mat("meteorite", (0.62, 0.3, 0.16)), subdiv=2, jitter=0.12, seed=5,
         scale=(1.1, 1.0, 0.85))
    for k, (x, z, h, r, lean) in enumerate(((0.0, 0.3, 1.05, 0.2, 0), (-0.38, 0.22, 0.7, 0.14, -24),
                                            (0.4, 0.2, 0.8, 0.15, 22), (0.18, 0.3, 0.5, 0.1, 10))):
        crystal(f"crystal_{k}", r, h, (x, -0.15, z), mat("crystal", glow=0.35), sides=6, rot=(0, lean, 0))
    ring("orbit", 1.3, 0.07, mat("gold", glow=0.2), (74, -16, 0))
    ball("gold_nugget", 0.12, (1.2, -0.3, 0.35), mat("gold", glow=0.2), subdiv=1, jitter=0.2, seed=2)

    cam_data = bpy.data.cameras.new("camera")
    cam_data.type = "ORTHO"
    cam_data.ortho_scale = 3.4
    cam = bpy.data.objects.new("camera", cam_data)
    bpy.context.collection.objects.link(cam)
    cam.location = (0, -6, 0)
    cam.rotation_euler = (math.radians(90), 0, 0)
    bpy.context.scene.camera = cam

    key = bpy.data.lights.new("key", "SUN")
    key.energy = 4.0
    key_obj = bpy.data.objects.new("key", key)
    bpy.context.collection.objects.link(key_obj)
    key_obj.rotation_euler = (math.radians(55), math.radians(-25), math.radians(-35))

    world = bpy.data.worlds.new("world")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.05, 0.06, 0.1, 1)
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.6
    bpy.context.scene.world = world


def render(size):
    s = bpy.context.scene
    s.render.engine = "CYCLES"
    s.cycles.device = "CPU"
    s.cycles.samples = 128
    s.cycles.use_denoising = False
    s.render.film_transparent = True
    s.render.resolution_x = s.render.resolution_y = size
    s.render.resolution_percentage = 100
    s.render.image_settings.file_format = "PNG"
    s.render.image_settings.color_mode = "RGBA"
    s.view_settings.view_transform = "Standard"
    out = os.path.join(ICONS, f"{size}x{size}", "apps", "orebase.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    s.render.filepath = out
    bpy.ops.render.render(write_still=True)
    print("wrote", out)


if __name__ == "__main__":
    scene()
    for size in SIZES:
        render(size)
