"""Builder library for Orebase scene files.

A Scene collects objects (plain dicts in the scene-file format), keeps ids
unique, lays out UI widgets on the 1280 x 720 canvas and, before it writes
the file, checks every component against the tables that `orebase types`
prints: unknown types, unknown fields, references to objects or components
that are not there, and button bindings to operations that do not exist all
stop the generator with a message naming the object.

Components whose type the current build does not know yet can be dropped
instead (Scene.finish(strict=False)): the objects stay, with their visuals,
and every reference to a dropped component goes with it. That lets a level
be written while some of its behaviours are still being built.
"""
import json
import os
import re
import subprocess
import sys

CANVAS = (1280, 720)
UI_TYPES = ("Label", "Button", "Image", "Slider", "InputField", "Joystick")


# What the sounds that carry meaning say, as captions for players who cannot hear them.
CAPTIONS = {"thief_alarm": "Alarm: thieves are raiding the base", "gates": "A gate opens", "error": "Refused"}


def ref(id, comp=None):
    """A reference: "#id" (an object) or "#id/Type" (a component on it)."""
    return f"#{id}/{comp}" if comp else f"#{id}"


def call(id, comp, op, arg=None):
    """A button binding that runs an operation of a component."""
    if arg is None:
        return f"#{id}/{comp}.{op}"
    if isinstance(arg, bool):
        arg = "true" if arg else "false"
    return f"#{id}/{comp}.{op}({arg})"


def show(id, on=True):
    """A button binding that shows or hides an object."""
    return f"#{id}.SetActive({'true' if on else 'false'})"


def state(name, length=1.0, loop=True, when=None, events=None, parts=None):
    """An AnimationRig state. events: [(time, message), ...]; parts: [(part, "spin" | "swing" |
    "move", (x, y, z)), ...] moves named parts of the object's model."""
    s = {"name": name, "length": length, "loop": loop}
    if parts:
        s["parts"] = [{"part": p, kind: list(v)} for p, kind, v in parts]
    if when:
        s["when"] = when
    if events:
        s["events"] = [{"time": t, "message": m} for t, m in events]
    return s


def rig(default="Idle", *states, speed=None):
    fields = {"default_state": default, "states": list(states) or [state(default)]}
    if speed is not None:
        fields["speed"] = speed
    return {"type": "AnimationRig", "fields": fields}


def box(size, center=(0, 0, 0), trigger=False):
    c = {"shape": "box", "size": list(size)}
    if any(center):
        c["center"] = list(center)
    if trigger:
        c["trigger"] = True
    return c


def sphere(radius, center=(0, 0, 0), trigger=False):
    c = {"shape": "sphere", "radius": radius}
    if any(center):
        c["center"] = list(center)
    if trigger:
        c["trigger"] = True
    return c


def vis(shape, size, material, model=None, stretch=False):
    """A visual: a shape of `size`, or a model drawn at its own size (`size` is then its
    footprint for the layout checks) or, with `stretch`, stretched to `size` (a 0 keeps the
    model's own extent on that axis)."""
    v = {"shape": shape, "size": list(size), "material": material}
    if model:
        v["model"] = model
        if not stretch:
            v["_native"] = True
    return v


def every(cycle, seconds):
    """A machine's rig plays at one state length per production cycle (its speed is 1 /
    cycle): the state length that repeats a motion about every `seconds`."""
    return 1.0 / max(1, round(cycle / seconds)) if cycle > 0 else 1.0


# The carried-unit model of each resource material.
UNIT_MODELS = {"Crystal": "unit_crystal", "Meteorite": "unit_meteorite", "Gold": "unit_gold", "Oil": "unit_barrel"}


def unit_vis(size, material):
    return vis("box", size, material, UNIT_MODELS[material], stretch=True)


class SceneError(Exception):
    pass


def load_types(binary=None):
    """The component tables of the build: {type: {"fields": {name: kind}, "ops": {name: arity}}}."""
    path = os.environ.get("OREBASE_TYPES")
    if path:
        with open(path) as f:
            raw = json.load(f)
    else:
        binary = binary or os.environ.get("OREBASE") or os.path.join(
            os.path.dirname(__file__), "..", "build", "release", "orebase")
        try:
            out = subprocess.run([binary, "types"], check=True, capture_output=True, text=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            raise SceneError(f"cannot run '{binary} types' ({e}); build the game first or set OREBASE")
        raw = json.loads(out)
    return {t: {"fields": {f["name"]: f["kind"] for f in v["fields"]},
                "ops": {o["name"]: o["arity"] for o in v["operations"]}} for t, v in raw.items()}


class Scene:
    def __init__(self, name, comment=""):
        self.name = name
        self.comment = comment
        self.materials = {}
        self.objects = []
        self.by_id = {}
        self.panels = {}          # panel id -> its frame rect
        self.overlays = set()     # widget ids allowed to sit on another widget (captions on buttons)
        self.dropped = set()
        self.environment = None   # sky and terrain: {"sky": ..., "terrain": ..., ...}

    # ---- objects -------------------------------------------------------------------------
    def material(self, name, rgb):
        self.materials[name] = list(rgb)
        return name

    def add(self, id, *, name=None, tag=None, active=True, parent=None, position=None, rotation=None,
            scale=None, collider=None, colliders=None, visual=None, nav=None, template=False,
            components=None, comment=None):
        if id in self.by_id:
            raise SceneError(f"{self.name}: duplicate id \"{id}\"")
        if not re.fullmatch(r"[A-Za-z0-9_\- ]+", id):
            raise SceneError(f"{self.name}: id \"{id}\" may hold letters, digits, '_', '-' and blanks only")
        o = {"id": id}
        if name is not None and name != id:
            o["name"] = name
        if tag:
            o["tag"] = tag
        if not active:
            o["active"] = False
        if template:
            o["template"] = True
        if parent:
            o["parent"] = parent
        if position is not None:
            o["position"] = [round(float(v), 3) for v in position]
        if rotation is not None:
            o["rotation"] = [round(float(v), 3) for v in rotation]
        if scale is not None:
            o["scale"] = list(scale)
        if collider is not None:
            o["collider"] = collider
        if colliders is not None:
            o["colliders"] = colliders
        if visual is not None:
            o["visual"] = visual
        if nav is not None:
            o["nav"] = nav
        if comment:
            o["comment"] = comment
        o["components"] = list(components or [])
        self.objects.append(o)
        self.by_id[id] = o
        return o

    def comp(self, id, type, enabled=True, **fields):
        c = {"type": type}
        if not enabled:
            c["enabled"] = False
        if fields:
            c["fields"] = fields
        self.by_id[id]["components"].append(c)
        return c

    def fields(self, id, type):
        for c in self.by_id[id]["components"]:
            if c["type"] == type:
                return c.setdefault("fields", {})
        raise SceneError(f"{self.name}: object \"{id}\" has no {type}")

    def has(self, id, type):
        o = self.by_id.get(id)
        return bool(o) and any(c["type"] == type for c in o["components"])

    # ---- UI ------------------------------------------------------------------------------
    def panel(self, id, rect, parent=None, active=False, color=(0.05, 0.07, 0.12, 0.97), blocks=True,
              ledger=None):
        """A panel: a frame image that its children lie within. `blocks` adds the overlay
        counter so that world taps are ignored while it is shown."""
        comps = [{"type": "Image", "fields": {"rect": list(rect), "color": list(color)}}]
        if blocks:
            comps.insert(0, {"type": "GUICheckController", "fields": {"GameController": ref(ledger, "GameController")}})
        self.add(id, parent=parent, active=active, components=comps)
        self.panels[id] = tuple(rect)
        return id

    def label(self, id, text, rect, parent=None, color=(1, 1, 1, 1), size=None, active=True, overlay=False,
              extra=(), centered=False):
        f = {"text": text, "rect": list(rect)}
        if centered:
            f["centered"] = True
        if color != (1, 1, 1, 1):
            f["color"] = list(color)
        if size:
            f["font_size"] = size
        self.add(id, parent=parent, active=active, components=[{"type": "Label", "fields": f}, *extra])
        if overlay:
            self.overlays.add(id)
        return ref(id, "Label")

    def world_label(self, id, text, parent, position, color=(1, 1, 1, 1), size=18, active=True):
        f = {"text": text, "world_space": True, "rect": [0, 0, 140, 24], "font_size": size}
        if color != (1, 1, 1, 1):
            f["color"] = list(color)
        self.add(id, parent=parent, position=position, active=active, components=[{"type": "Label", "fields": f}])
        return ref(id, "Label")

    def button(self, id, text, rect, on_click, parent=None, active=True, color=None, extra=(), pad=None):
        f = {"text": text, "rect": list(rect), "on_click": list(on_click)}
        if color:
            f["color"] = list(color)
        # A gamepad's B presses a button that only closes its own panel; `pad` marks others.
        if pad is None and parent and list(on_click) == [show(parent, False)]:
            pad = "b"
        if pad:
            f["pad_button"] = pad
        self.add(id, parent=parent, active=active, components=[*extra, {"type": "Button", "fields": f}])
        return ref(id, "Button")

    def image(self, id, rect, parent=None, sprite=None, color=None, active=True, fill=None):
        f = {"rect": list(rect)}
        if sprite:
            f["sprite"] = sprite
        if color:
            f["color"] = list(color)
        if fill is not None:
            f["fill_amount"] = fill
        self.add(id, parent=parent, active=active, components=[{"type": "Image", "fields": f}])
        return ref(id, "Image")

    def confirm(self, id, on_confirm, parent, ledger=None, text="Delete all progress? This cannot be undone",
                action="Delete", back=None):
        """A confirmation panel: the destructive action runs only from its confirm button. Cancel
        returns to the panel `back`, if given."""
        # The screen behind is dimmed and takes every press; the question itself is opaque.
        self.panel(id, (0, 0, CANVAS[0], CANVAS[1]), parent=parent, ledger=ledger, blocks=ledger is not None,
                   color=(0, 0, 0, 0.6))
        box_id = id + "_box"
        self.panel(box_id, (390, 250, 500, 180), parent=id, active=True, blocks=False, color=(0.16, 0.05, 0.05, 1))
        self.label(id + "_text", text, (410, 272, 460, 60), parent=box_id, size=22)
        self.button(id + "_cancel", "Cancel", (410, 366, 200, 44), [show(id, False)] + ([show(back)] if back else []),
                    parent=box_id)
        self.button(id + "_delete", action, (670, 366, 200, 44), [show(id, False), *on_confirm], parent=box_id,
                    color=DANGER)
        return id

    # ---- services ------------------------------------------------------------------------

    # ---- checks --------------------------------------------------------------------------
    def _parent_chain(self, id):
        chain = []
        p = self.by_id[id].get("parent")
        while p:
            chain.append(p)
            p = self.by_id[p].get("parent")
        return chain

    def check_layout(self):
        """Every widget lies on the canvas; widgets shown together (the HUD, or one panel) do
        not overlap; a panel's widgets lie within its frame."""
        problems = []
        layers = {}
        for o in self.objects:
            for c in o["components"]:
                if c["type"] not in UI_TYPES:
                    continue
                f = c.get("fields", {})
                if f.get("world_space") or "rect" not in f:
                    continue
                if o["id"] in self.panels and c["type"] == "Image":
                    continue  # the frame itself
                x, y, w, h = f["rect"]
                if x < 0 or y < 0 or x + w > CANVAS[0] or y + h > CANVAS[1]:
                    problems.append(f"{o['id']}: rect {f['rect']} leaves the {CANVAS[0]} x {CANVAS[1]} canvas")
                layer = next((p for p in self._parent_chain(o["id"]) if p in self.panels), None)
                if layer:
                    px, py, pw, ph = self.panels[layer]
                    if x < px or y < py or x + w > px + pw or y + h > py + ph:
                        problems.append(f"{o['id']}: rect {f['rect']} leaves its panel \"{layer}\"")
                if o["id"] not in self.overlays:
                    layers.setdefault(layer or "(hud)", []).append((o["id"], (x, y, w, h)))
        for layer, items in layers.items():
            for i in range(len(items)):
                for j in range(i + 1, len(items)):
                    (a, ra), (b, rb) = items[i], items[j]
                    if a == b:
                        continue
                    if (ra[0] < rb[0] + rb[2] and rb[0] < ra[0] + ra[2] and
                            ra[1] < rb[1] + rb[3] and rb[1] < ra[1] + ra[3]):
                        problems.append(f"{layer}: \"{a}\" {list(ra)} overlaps \"{b}\" {list(rb)}")
        return problems

    def _refs_in(self, value):
        if isinstance(value, str) and value.startswith("#"):
            yield value
        elif isinstance(value, list):
            for v in value:
                yield from self._refs_in(v)

    @staticmethod
    def _split(r):
        """"#id", "#id/Type", "#id/Type.Op(arg)", "#id.SetActive(b)" -> (id, type, op)."""
        body = r[1:]
        m = re.match(r"^([^/.]+)(?:/([A-Za-z0-9_]+))?(?:\.([A-Za-z0-9_]+)(?:\(.*\))?)?$", body)
        if not m:
            return body, None, None
        return m.group(1), m.group(2), m.group(3)

    def finish(self, types, strict=True):
        """Drops components unknown to the build (unless strict), then checks the wiring."""
        missing = set()
        for o in self.objects:
            for c in o["components"]:
                if c["type"] not in types:
                    missing.add(c["type"])
        if missing and strict:
            raise SceneError(f"{self.name}: component types unknown to the build: {', '.join(sorted(missing))}")
        if missing:
            self.dropped |= missing
            for o in self.objects:
                o["components"] = [c for c in o["components"] if c["type"] in types]
            # Drop every value that reaches a dropped component.
            def keep(v):
                if isinstance(v, str) and v.startswith("#"):
                    id, t, op = self._split(v)
                    return not (t and not self.has(id, t))
                return True
            for o in self.objects:
                for c in o["components"]:
                    f = c.get("fields", {})
                    for k in list(f):
                        v = f[k]
                        if isinstance(v, list):
                            f[k] = [e for e in v if keep(e)]
                        elif not keep(v):
                            del f[k]
        problems = []
        for o in self.objects:
            for c in o["components"]:
                t = types[c["type"]]
                for k, v in c.get("fields", {}).items():
                    if k not in t["fields"]:
                        problems.append(f"object \"{o['id']}\": {c['type']} has no field \"{k}\"")
                        continue
                    kind = t["fields"][k]
                    for r in self._refs_in(v):
                        id, ty, op = self._split(r)
                        if id not in self.by_id:
                            problems.append(f"object \"{o['id']}\": {c['type']}.{k}: \"{r}\" names no object")
                            continue
                        if ty and not self.has(id, ty):
                            problems.append(f"object \"{o['id']}\": {c['type']}.{k}: \"{id}\" has no {ty}")
                            continue
                        if "binding" in kind:
                            if ty and op and op not in types[ty]["ops"]:
                                problems.append(f"object \"{o['id']}\": {c['type']}.{k}: {ty} has no operation {op}")
                        elif kind not in ("object", "list of object", "component") and kind in types and ty != kind \
                                and not kind.startswith("list"):
                            problems.append(f"object \"{o['id']}\": {c['type']}.{k} wants a {kind}, got \"{r}\"")
        for o in self.objects:
            v = o.get("visual")
            if v and v.get("material") and v["material"] not in self.materials:
                problems.append(f"object \"{o['id']}\": material \"{v['material']}\" is not in the scene")
            p = o.get("parent")
            if p and p not in self.by_id:
                problems.append(f"object \"{o['id']}\": parent \"{p}\" names no object")
        problems += self.check_layout()
        if problems:
            raise SceneError(f"{self.name}:\n  " + "\n  ".join(problems))

    def drawing_order(self):
        """Objects in the order the window draws them: the menus and dialogs (everything under
        an object named in `on_top`) after the rest, so that they cover the HUD and guidance."""
        top = getattr(self, "on_top", ())
        def layer(o):
            # The outermost group of `on_top` the object lies in; later groups draw later.
            chain = [o["id"], *self._parent_chain(o["id"])]
            found = [top.index(p) for p in chain if p in top]
            return found[-1] + 1 if found else 0
        return sorted(self.objects, key=layer)

    def to_json(self):
        doc = {"scene": self.name}
        if self.comment:
            doc["comment"] = self.comment
        doc["materials"] = self.materials
        if self.environment:
            doc["environment"] = self.environment
        objs = []
        for o in self.drawing_order():
            o = dict(o)
            if o.get("visual", {}).get("_native"):
                o["visual"] = {k: v for k, v in o["visual"].items() if k not in ("_native", "size")}
            if not o["components"]:
                del o["components"]
            objs.append(o)
        doc["objects"] = objs
        return doc

    def write(self, folder):
        path = os.path.join(folder, self.name + ".json")
        with open(path, "w") as f:
            json.dump(self.to_json(), f, indent=1)
            f.write("\n")
        return path


def warn(msg):
    print(msg, file=sys.stderr)


# =========================================================================================
# The level kit: every piece of a level base, with the ids and names the game and its
# tools rely on (see the level conventions): "GameController", "Spaceman", "SpaceStation",
# deposit_<kind>_<n>, shop_<Index>, ship_cargo, pickup_<kind>_<n>.
# =========================================================================================

LEDGER = "GameController"
PALETTE = {
    "Ground": (0.42, 0.42, 0.44), "GroundIce": (0.52, 0.55, 0.60), "Bridge": (0.30, 0.30, 0.34), "Space": (0.02, 0.02, 0.06),
    "Crystal": (0.30, 0.85, 1.00), "Meteorite": (0.55, 0.36, 0.22), "Gold": (1.00, 0.82, 0.15),
    "Oil": (0.08, 0.08, 0.10), "OilField": (0.20, 0.17, 0.12), "Station": (0.65, 0.70, 0.85),
    "Suit": (0.95, 0.95, 0.95), "Marker": (0.20, 1.00, 0.30), "Black": (0.07, 0.07, 0.09),  # a shop marker ready to buy
    "Red": (0.80, 0.15, 0.12), "Driller": (0.95, 0.55, 0.10), "Spinner": (0.75, 0.75, 0.75),
    "Pump": (0.10, 0.45, 0.45), "Power": (0.55, 0.25, 0.80), "Solar": (0.15, 0.25, 0.75),
    "Heavy": (0.60, 0.60, 0.20), "Miner": (0.90, 0.90, 0.60), "Loader": (0.70, 0.50, 0.90),
    "Drone": (0.95, 0.40, 0.70), "Turret": (0.45, 0.05, 0.05), "Turret2": (0.90, 0.30, 0.30),
    "Money": (0.20, 0.60, 0.35), "Training": (1.00, 0.60, 0.75), "Exchange": (0.20, 0.80, 0.70),
    "Beacon": (1.00, 1.00, 1.00), "Ship": (0.85, 0.88, 0.95), "Pad": (0.25, 0.25, 0.30),
    "Gate": (0.35, 0.35, 0.40), "GateDoor": (0.85, 0.25, 0.10), "ThiefPad": (0.10, 0.40, 0.10),
    "Thief": (0.20, 0.85, 0.20), "Raider": (0.05, 0.55, 0.10), "Dead": (0.10, 0.30, 0.10),
    "Flash": (1.00, 1.00, 0.60), "Arrow": (1.00, 0.95, 0.20), "Sphere": (0.30, 0.30, 0.90),
    "Trigger": (0.50, 0.50, 0.55), "Flame": (1.00, 0.50, 0.10), "Glow": (1.00, 0.88, 0.35),
    "Relief": (0.46, 0.28, 0.19), "ReliefIce": (0.70, 0.79, 0.90),
}
KINDS = ("Barrel", "Crystal", "Meteorite", "Gold")
CARRY_LIMITS = {"Barrel": 10, "Crystal": 15, "Meteorite": 20, "Gold": 15}
TEXT_DIM = (0.75, 0.78, 0.85, 1)
HUD_PANEL = (0.04, 0.05, 0.09, 0.86)
DANGER = (0.85, 0.25, 0.2, 1)
LAUNCH = (0.3, 0.85, 0.45, 1)
ICONS = {"Barrel": "barrel_icon", "Crystal": "crystal_icon", "Meteorite": "meteorite_icon", "Gold": "gold_icon"}
# Bottom bar slots: the base's own buttons left of the middle, the game's right.
BAR_X = {0: 240, 1: 368, 2: 496, 3: 880, 4: 1008, 5: 1136}
TEXT_WARN = (1.0, 0.45, 0.35, 1)
TEXT_ON_BUTTON = (0.08, 0.08, 0.12, 1)
CENTER_PANEL = (340, 160, 600, 420)


class Level(Scene):
    """A level scene under construction. Methods add one piece each; positions are ground
    points (x, z) unless they say otherwise."""

    def __init__(self, name, global_level, comment=""):
        super().__init__(name, comment)
        self.global_level = global_level
        for k, v in PALETTE.items():
            self.material(k, v)
        self.shop = {}          # Index -> shop element id
        self.chains = []        # lists of Index, in chain order
        self.gate_levels = {}   # gate id -> local_Level after it opens
        self.gates = []         # gate ids, in the order they were added
        self.gate_points = []   # gate point ids
        self.sounds = {}
        # Drawn last, in this order: purchase panels, menus and dialogs, then the notices
        # (refusals and banners) so that they show over any open panel.
        self.on_top = ("hud_shop", "hud_menus", "hud_notices")

    # ---- shared pieces -------------------------------------------------------------------
    def sound(self, clip):
        """One audio source per clip, under "audio"."""
        if "audio" not in self.by_id:
            self.add("audio", name="Audio")
        id = "audio_" + clip
        if id not in self.by_id:
            f = {"clip": clip}
            if clip in CAPTIONS:
                f["caption"] = CAPTIONS[clip]
            self.add(id, parent="audio", components=[{"type": "AudioSource", "fields": f}])
        return ref(id, "AudioSource")

    def spot_sound(self, holder, clip, loop=False, run_with=None, on_show=False, spatial=True):
        """A sound of its own at an object (a child `holder`_sound_`clip`): heard quieter from
        afar; `run_with` loops it while that rig runs, `on_show` plays it when the holder shows."""
        f = {"clip": clip}
        if clip in CAPTIONS:
            f["caption"] = CAPTIONS[clip]
        if loop:
            f["loop"] = True
        if run_with:
            f["run_with"] = ref(run_with, "AnimationRig")
        if on_show:
            f["play_on_awake"] = True
        if spatial:
            f["spatial"] = True
        self.add(f"{holder}_sound_{clip}", parent=holder, components=[{"type": "AudioSource", "fields": f}])
        return ref(f"{holder}_sound_{clip}", "AudioSource")

    @property
    def L(self):
        return ref(LEDGER, "GameController")

    def ground(self, id, center, size, material="Ground", height=1.0):
        """Walkable ground: a box whose top is y = 0. On a level with terrain, ground has no
        visual (the terrain is its look); bridges draw as bridges."""
        x, z = center
        w, d = size
        if material == "Bridge":
            visual = vis("box", (w, height, d), material, "bridge", stretch=True)
        elif self.environment and self.environment.get("terrain", "none") != "none":
            visual = None
        else:
            visual = vis("box", (w, height, d), material)
        self.add(id, name=id, tag="Clickable", position=(x, -height / 2, z),
                 collider=box((w, height, d)), visual=visual, nav={"walkable": True})

    # ---- ledger and HUD ------------------------------------------------------------------
    def hud(self):
        self.add("hud", name="HUD")
        for group in ("hud_carried", "hud_deposits", "hud_ads", "hud_bar", "hud_menus", "hud_notices"):
            self.add(group, parent="hud")
        # The walking and view buttons with their captions, on a plate of their own so the
        # captions read on any ground; camera_rig() fits its height to the view buttons.
        self.panel("hud_nav", (1102, 272, 176, 370), parent="hud", active=True, blocks=False, color=HUD_PANEL)

    def ledger(self, visuals):
        """The ledger with its counters, warning rigs, banners and sounds. `visuals` holds the
        carried-unit visuals per kind (from spaceman())."""
        # What the astronaut carries, top left; the deposits, top right. Each counter has its icon.
        self.panel("carried_panel", (10, 10, 180, 160), parent="hud_carried", active=True, blocks=False,
                   color=HUD_PANEL)
        self.label("carried_title", "Carrying", (20, 14, 160, 22), parent="carried_panel", color=TEXT_DIM, size=16)
        for i, k in enumerate(KINDS):
            y = 40 + 32 * i
            self.image(f"carried_{k.lower()}_icon", (20, y, 28, 28), parent="carried_panel", sprite=ICONS[k])
            self.label(f"carried_{k.lower()}_text", f"0 / {CARRY_LIMITS[k]}", (56, y, 124, 28), parent="carried_panel",
                       size=22, extra=[rig("Idle", state("Idle"), state("Image_Red_Spark", 0.5, loop=False))])
        self.panel("deposits_panel", (1090, 10, 180, 256), parent="hud_deposits", active=True, blocks=False,
                   color=HUD_PANEL)
        self.label("deposits_title", "Deposits", (1100, 14, 160, 22), parent="deposits_panel", color=TEXT_DIM, size=16)
        for i, k in enumerate(KINDS):
            self.counter(f"deposit_{k.lower()}", ICONS[k], i)
        self.counter("energy", "energy_icon", 4)
        # The error banner and, for the gates message, a gate sign beside it.
        self.panel("banner", (390, 56, 500, 60), parent="hud_notices", blocks=False, color=(0.35, 0.05, 0.05, 0.95))
        self.label("banner_text", "", (400, 66, 380, 40), parent="banner", color=(1, 0.9, 0.85, 1))
        self.button("banner_close", "X", (840, 66, 40, 40), [show("banner", False)], parent="banner")
        self.image("banner_gate", (790, 66, 40, 40), parent="hud_notices", sprite="gate_closed", active=False)
        # Under the gates-closed banner (shown with its gate sign): the next gate's points.
        self.panel("banner_gate_info", (390, 118, 500, 32), parent="banner_gate", active=True, blocks=False,
                   color=(0.35, 0.05, 0.05, 0.95))
        self.label("banner_gate_info_text", "", (400, 121, 480, 26), parent="banner_gate_info", size=18,
                   color=(1, 0.9, 0.85, 1))
        f = {"Global_Level": self.global_level, "cursorNull": "cursor_null", "Energy_Text": ref("energy_text", "Label"),
             "Transfer_Audio": self.sound("transfer"), "Error_Audio": self.sound("error"),
             "Buying_Error_GUI": ref("banner"), "Buying_Error_Camera": ref("banner_gate"),
             "BuyingError_Text": ref("banner_text", "Label")}
        short = {"Barrel": "Barrel_S", "Crystal": "Crystal_S", "Meteorite": "Meteorite_S", "Gold": "Gold_S"}
        arrays = {"Barrel": "All_Spaceman_Barell_S", "Crystal": "All_Spaceman_Crystal_S",
                  "Meteorite": "All_Spaceman_Meteorite_S", "Gold": "All_Spaceman_Gold_S"}
        for k in KINDS:
            f[short[k] + "_Text"] = ref(f"carried_{k.lower()}_text", "Label")
            f[short[k] + "_Red_Anim"] = ref(f"carried_{k.lower()}_text", "AnimationRig")
            f["D_" + short[k] + "_Text"] = ref(f"deposit_{k.lower()}_text", "Label")
            f[arrays[k]] = [ref(v) for v in visuals[k]]
        self.add(LEDGER, name="GameController", components=[{"type": "GameController", "fields": f}])

    def counter(self, id, icon, row):
        """One row of the deposits panel: an icon and the label `id`_text."""
        y = 40 + 32 * row
        self.image(id + "_icon", (1100, y, 28, 28), parent="deposits_panel", sprite=icon)
        self.label(id + "_text", "0", (1136, y, 126, 28), parent="deposits_panel", size=22)
        return ref(id + "_text", "Label")

    def bar_button(self, slot, id, text, on_click, active=True, extra=(), pad=None):
        """A button of the bottom bar: slots 0 to 2 are the base's own (ship, exchange, turret),
        left; 3 to 5 the game's (rubies, settings, menu), right."""
        return self.button(id, text, (BAR_X[slot], 672, 120, 40), on_click, parent="hud_bar", active=active,
                           extra=extra, pad=pad)

    def scene_buttons(self):
        """The game menu: back to the main menu, the level again, or the whole save wiped
        (after a confirmation)."""
        self.bar_button(5, "btn_menu", "Menu", [show("game_menu")], pad="start")
        p = "game_menu"
        self.panel(p, (440, 180, 400, 340), parent="hud_menus", ledger=LEDGER)
        self.label(p + "_title", "Game menu", (460, 192, 360, 34), parent=p, size=28)
        self.button("btn_main_menu", "Main menu", (500, 240, 280, 44), [call(LEDGER, "GameController", "to_MainMenu")],
                    parent=p)
        self.button("btn_restart", "Restart this level", (500, 296, 280, 44),
                    [call(LEDGER, "GameController", "Restart")], parent=p)
        # Well apart from the rest: it wipes every level.
        self.button("btn_reset", "Reset all", (500, 384, 280, 44), [show(p, False), show("reset_confirm")], parent=p,
                    color=DANGER)
        self.button(p + "_close", "Close", (640, 460, 180, 44), [show(p, False)], parent=p)
        self.confirm("reset_confirm", [call(LEDGER, "GameController", "to_Reset_Game")], parent="hud_menus",
                     ledger=LEDGER, back=p)

    # ---- astronaut -----------------------------------------------------------------------

    def spaceman(self, position, dig_seconds, speed=3.5):
        """The astronaut with its dig rig, click and dig sounds, carried visuals and marker.
        Returns the carried visuals per kind. Approach points are wired by approach_points()."""
        x, z = position
        dig = state("Dig", dig_seconds, when={"Dig": True},
                    events=[(round(dig_seconds / 2, 3), "Play_Dig_Audio"), (dig_seconds, "Add_Deposit_S")])
        self.add("Spaceman", name="Spaceman", tag="Player", position=(x, 0, z),
                 collider=box((0.8, 1.8, 0.8), (0, 0.9, 0)), visual=vis("capsule", (0.8, 1.8, 0.8), "Suit", "astronaut"),
                 components=[{"type": "NavAgent", "fields": {"speed": speed}},
                             rig("Idle", state("Idle"), dig, state("Run", 0.6, when={"Run": True})),
                             {"type": "Spaceman", "fields": {
                                 "Anim": ref("Spaceman", "AnimationRig"), "Spaceman_NavAgent": ref("Spaceman", "NavAgent"),
                                 "destination_Point": ref("destination_marker"), "GameController": self.L,
                                 "Dig_Audio": self.sound("dig"), "Click_Audio": self.sound("click")}}])
        self.add("destination_marker", name="destination_Point", active=False,
                 visual=vis("cylinder", (1.0, 0.05, 1.0), "Marker", "walk_ring", stretch=True))
        visuals = {}
        mats = {"Barrel": "Oil", "Crystal": "Crystal", "Meteorite": "Meteorite", "Gold": "Gold"}
        for col, k in enumerate(KINDS):
            visuals[k] = []
            for n in range(CARRY_LIMITS[k]):
                vid = f"carry_{k.lower()}_{n}"
                self.add(vid, parent="Spaceman", active=False,
                         position=(-0.45 + 0.3 * col, 1.85 + 0.12 * n, -0.5),
                         visual=unit_vis((0.25, 0.1, 0.25), mats[k]))
                visuals[k].append(vid)
        return visuals

    def approach_points(self, station, crystal, meteorite, gold):
        """Each argument: two point ids, for the nearer-of-two buttons."""
        f = self.fields("Spaceman", "Spaceman")
        for key, pair in (("toDeposit_Position", station), ("toCrystal_Position", crystal),
                          ("toMeteorite_Position", meteorite), ("toGold_Position", gold)):
            f[key + "_1"], f[key + "_2"] = ref(pair[0]), ref(pair[1])
        ops = [("Station", "Go_to_Deposit"), ("Crystal", "toCrystal"), ("Meteorite", "toMeteorite"),
               ("Gold", "toGold")]
        self.label("walk_title", "Walk to", (1110, 276, 160, 22), parent="hud_nav", color=TEXT_DIM, size=16)
        for i, (text, op) in enumerate(ops):
            self.button(f"btn_to_{text.lower()}", text, (1110, 300 + 38 * i, 160, 34),
                        [call("Spaceman", "Spaceman", op)], parent="hud_nav")

    def point(self, id, position, y=0.0, parent=None):
        x, z = position
        self.add(id, position=(x, y, z), parent=parent)
        return id

    def deposit(self, kind, n, position, size=2.0):
        """A diggable deposit: a solid block the mesh walks around, a trigger volume around it,
        the tap's approach point in front and two side points for the buttons."""
        comp = {"Crystal": "CrystalDeposits", "Meteorite": "MeteoriteDeposits", "Gold": "GoldDeposits"}[kind]
        id = f"deposit_{kind.lower()}_{n}"
        x, z = position
        h = 1.6
        self.add(id, name=f"{kind} deposit {n}", tag=kind, position=(x, 0, z),
                 colliders=[box((size, h, size), (0, h / 2, 0)), box((size + 4, 3, size + 4), (0, 1.5, 0), trigger=True)],
                 visual=vis("box", (size, h, size), kind, f"deposit_{kind.lower()}", stretch=True), nav={"obstacle": True},
                 components=[{"type": comp, "fields": {"cursorNull": "cursor_null", "cursorPickaxe": "cursor_pickaxe",
                                                       "destination_Point": ref(id + "_point")}}])
        off = size / 2 + 1.2
        self.point(id + "_point", (x, z - off))
        self.point(id + "_side_1", (x - off, z))
        self.point(id + "_side_2", (x + off, z))
        return id

    def station(self, position):
        x, z = position
        self.add("SpaceStation", name="SpaceStation", position=(x, 0, z),
                 colliders=[box((3, 3, 3), (0, 1.5, 0)), box((8, 3, 8), (0, 1.5, 0), trigger=True)],
                 visual=vis("cylinder", (3, 3, 3), "Station", "station"), nav={"obstacle": True},
                 components=[{"type": "SpaceStation", "fields": {"cursorNull": "cursor_null", "cursorHand": "cursor_hand",
                                                                 "GameController": self.L}}])
        self.add("station_antenna", parent="SpaceStation", position=(0, 2.85, 0),
                 visual=vis("box", (0.2, 0.8, 1.6), "Station", "station_dish"), components=[{"type": "Rotate", "fields": {"Y": 2}}])
        self.point("station_side_1", (x - 3.2, z))
        self.point("station_side_2", (x + 3.2, z))
        return ("station_side_1", "station_side_2")

    # ---- camera and view controls --------------------------------------------------------
    def camera_rig(self, position, bounds, spots):
        """bounds: (Min_X, Max_X, Min_Z, Max_Z) of the rig; spots: [(caption, (x, y, z))]."""
        x, z = position
        self.add("camera_rig", name="Camera Rig", position=(x, 14, z - 12),
                 components=[{"type": "CameraController", "fields": {
                     "Min_X": bounds[0], "Max_X": bounds[1], "Min_Z": bounds[2], "Max_Z": bounds[3],
                     "Spaceman": ref("Spaceman"), "Click_Sound": self.sound("click")}}])
        self.add("main_camera", name="Main Camera", tag="MainCamera", parent="camera_rig", rotation=(55, 0, 0),
                 components=[{"type": "Camera", "fields": {"field_of_view": 60, "background": [*PALETTE["Space"], 1]}}])
        self.label("view_title", "View", (1110, 458, 160, 22), parent="hud_nav", color=TEXT_DIM, size=16)
        views = [("btn_cam_spaceman", "Me", [call("camera_rig", "CameraController", "Go_to_Spaceman")], [])]
        for i, (caption, p) in enumerate(spots):
            id = f"btn_cam_{i + 1}"
            views.append((id, caption, [call(id, "Cam_miniButton_S", "Move_Camera")], [{"type": "Cam_miniButton_S", "fields": {
                "Camera": ref("camera_rig"), "Click": self.sound("click"), "Space_Position_S": list(p)}}]))
        if len(views) > 5:
            raise SceneError(f"{self.name}: {len(views) - 1} camera spots; the view column holds four")
        # Two columns when there are more than three spots, so the column ends above the bar.
        for i, (id, caption, on_click, extra) in enumerate(views):
            col, row = (i % 2, i // 2) if len(views) > 4 else (0, i)
            w = 78 if len(views) > 4 else 160
            self.button(id, caption, (1110 + 82 * col, 482 + 38 * row, w, 34), on_click, parent="hud_nav", extra=extra)
        rows = (len(views) + 1) // 2 if len(views) > 4 else len(views)
        nav = (1102, 272, 176, 482 + 38 * rows + 4 - 272)
        self.panels["hud_nav"] = nav
        self.fields("hud_nav", "Image")["rect"] = list(nav)
        self.add("joystick", name="Joystick", parent="hud", components=[
            {"type": "JoystickBTN", "fields": {"GameController": self.L}},
            {"type": "Joystick", "fields": {"rect": [30, 470, 180, 180],
                                            "on_down": [call("joystick", "JoystickBTN", "OnPointerDown")],
                                            "on_up": [call("joystick", "JoystickBTN", "OnPointerUp")]}}])

    def settings(self):
        self.bar_button(4, "btn_settings", "Settings", [show("settings_panel")])
        p = "settings_panel"
        self.panel(p, (240, 90, 800, 560), parent="hud_menus", ledger=LEDGER)
        self.label("settings_title", "Settings", (260, 102, 760, 34), parent=p, size=28)
        # Left: the view, the sound and the display; right: the keys.
        self.label("settings_speed_caption", "Camera speed", (260, 152, 170, 30), parent=p)
        self.add("speed_slider", parent=p, components=[{"type": "Slider", "fields": {
            "min_value": 0.1, "max_value": 1, "value": 0.3, "rect": [440, 152, 200, 30],
            "on_value_changed": [call("menu", "Menu", "Set_Camera_Speed")]}}])
        self.label("settings_sound_caption", "Sound", (260, 204, 170, 30), parent=p)
        self.add("sound_button", parent=p, components=[
            {"type": "Button", "fields": {"rect": [440, 196, 46, 46], "color": [0.2, 0.24, 0.34, 1],
                                          "on_click": [call("menu", "Menu", "Change_Audio")]}},
            {"type": "Image", "fields": {"sprite": "sound_on", "rect": [446, 202, 34, 34]}}])
        self.overlays.add("sound_button")  # the icon is the button's own image
        self.label("audio_text", "ON", (500, 204, 80, 30), parent=p)
        # The music and effects volumes.
        for row, (kind, op) in enumerate([("Music", "Set_Music_Volume"), ("Effects", "Set_Effects_Volume")]):
            y = 258 + 48 * row
            self.label(f"settings_{kind.lower()}_caption", kind, (260, y, 170, 30), parent=p)
            self.add(f"{kind.lower()}_slider", parent=p, components=[{"type": "Slider", "fields": {
                "min_value": 0, "max_value": 1, "value": 0.7 if kind == "Music" else 1.0,
                "rect": [440, y, 200, 30], "on_value_changed": [call("menu", "Menu", op)]}}])
        options = call("player_options", "PlayerOptions", "{}")
        self.label("settings_scale_caption", "UI scale", (260, 354, 170, 30), parent=p)
        self.add("scale_slider", parent=p, components=[{"type": "Slider", "fields": {
            "min_value": 0.75, "max_value": 2.0, "value": 1.0, "rect": [440, 354, 200, 30],
            "on_value_changed": [options.format("Set_UI_Scale")]}}])
        self.label("settings_language_caption", "Language", (260, 406, 170, 30), parent=p)
        self.button("language_button", "", (440, 400, 200, 40), [options.format("Next_Language")], parent=p)
        self.label("settings_captions_caption", "Captions", (260, 458, 170, 30), parent=p)
        self.button("captions_button", "ON", (440, 452, 100, 40), [options.format("Change_Captions")], parent=p)
        # The keys: each row's button shows its keys; pressing it waits for the new one.
        self.label("settings_keys_title", "Keys", (680, 152, 340, 30), parent=p, color=TEXT_DIM, size=18)
        actions = [("pan_left", "View left"), ("pan_right", "View right"), ("pan_back", "View back"),
                   ("pan_forward", "View forward"), ("controls", "Controls list"), ("frame_times", "Frame times"),
                   ("full_screen", "Full screen")]
        for row, (action, caption) in enumerate(actions):
            y = 188 + 44 * row
            self.label(f"settings_key_{action}_caption", caption, (680, y + 4, 170, 30), parent=p, size=18)
            self.button(f"key_{action}", "-", (860, y, 160, 38),
                        [call("player_options", "PlayerOptions", "Rebind_Key", f'"{action}"')], parent=p)
        self.label("settings_keys_hint", "Press a key's button, then the new key (Esc cancels).",
                   (680, 500, 340, 48), parent=p, size=16)
        self.button("settings_close", "Close", (880, 594, 140, 44), [show(p, False)], parent=p)
        self.add("player_options", name="PlayerOptions", parent="hud", components=[{"type": "PlayerOptions", "fields": {
            "Scale_Slider": ref("scale_slider", "Slider"), "Language_Text": ref("language_button", "Button"),
            "Languages": ["en", "de", "es"], "Language_Names": ["English", "Deutsch", "Español"],
            "Captions_Text": ref("captions_button", "Button"), "Key_Actions": [a for a, _ in actions],
            "Key_Buttons": [ref(f"key_{a}", "Button") for a, _ in actions]}}])
        # The menu keeps running while its panel is closed, so the sound setting applies at once.
        self.add("menu", name="Menu", parent="hud", components=[{"type": "Menu", "fields": {
            "Slider": ref("speed_slider", "Slider"), "Sound_Image": ref("sound_button", "Image"),
            "Sound_ON": "sound_on", "Sound_OFF": "sound_off", "Audio_Text": ref("audio_text", "Label"),
            "CameraController": ref("camera_rig", "CameraController"),
            "Music_Slider": ref("music_slider", "Slider"), "Effects_Slider": ref("effects_slider", "Slider")}}])

    def services(self, ads=True):
        """Connectivity watcher, rubies account and its label, interstitials, rewarded ads with
        every button of the reward table, the boost indicator and the exchange request panel."""
        self.add("internet", name="InternetController", components=[{"type": "InternetController"}])
        self.counter("rubies", "ruby", 6)
        self.add("database", name="DATABASE", components=[{"type": "DATABASE", "fields": {
            "Point_S_Text": ref("rubies_text", "Label")}}])
        self.add("bonus", name="BonuS_Controller", components=[{"type": "BonuS_Controller", "fields": {
            "DATABASE": ref("database", "DATABASE")}}])
        self.add("ads", name="AdsController", components=[{"type": "AdsController", "fields": {
            "Success_Audio": self.sound("success"), "GameController": self.L,
            "DATABASE": ref("database", "DATABASE")}}])
        # Every reward of the table in one panel, opened from one button under the load.
        self.button("btn_rewards", "", (10, 180, 180, 44), [show("rewards_panel")], parent="hud_ads",
                    color=(1, 0.86, 0.35, 1))
        self.image("btn_rewards_icon", (18, 186, 32, 32), parent="btn_rewards", sprite="ad_icon")
        self.label("btn_rewards_text", "Free rewards", (56, 188, 130, 28), parent="btn_rewards", overlay=True, size=18,
                   color=TEXT_ON_BUTTON, centered=True)
        self.overlays.add("btn_rewards_icon")
        p = "rewards_panel"
        self.panel(p, (390, 110, 500, 470), parent="hud_menus", ledger=LEDGER)
        self.label(p + "_title", "Free rewards", (410, 120, 460, 34), parent=p, size=28)
        self.label(p + "_info", "Watch an advertisement to the end for each.", (410, 158, 460, 26), parent=p,
                   color=TEXT_DIM, size=18)
        rows = [("barrel", "barrel_icon", "100 oil", "More_Barrel_S", "WatchAdsButton", "Watch ads"),
                ("crystal", "crystal_icon", "100 crystal", "More_Crystal_S", "WatchAdsButton", "Watch ads"),
                ("meteorite", "meteorite_icon", "100 meteorite", "More_Asteroid_S", "WatchAdsButton", "Watch ads"),
                ("gold", "gold_icon", "100 gold", "More_Gold", "WatchAdsButton", "Watch ads"),
                ("energy", "energy_icon", "10 energy", "More_Energy", "WatchAdsButton", "Watch ads"),
                ("x2", "boost_icon", "Double yield", "Play_x2", "x2Button", "+3 Min"),
                ("rubies", "ruby", "2 rubies", "Free_Rubin_S", "Watch_Ads_BTN", "+2")]
        for i, (k, icon, caption, op, kind, idle) in enumerate(rows):
            y = 192 + 46 * i
            bid = f"ad_{k}"
            self.image(bid + "_icon", (410, y + 4, 32, 32), parent=p, sprite=icon)
            self.label(bid + "_caption", caption, (452, y + 6, 220, 30), parent=p)
            fields = {"local_Text": ref(bid + "_text", "Label"), "local_Button": ref(bid, "Button"),
                      "AdsController": ref("ads", "AdsController")}
            if kind == "Watch_Ads_BTN":
                fields["Image"] = ref(bid + "_icon")
            self.button(bid, "", (700, y, 170, 40), [call("ads", "AdsController", op)], parent=p,
                        extra=[{"type": kind, "fields": fields}])
            self.label(bid + "_text", idle, (704, y + 4, 162, 32), parent=bid, overlay=True, size=18,
                       color=TEXT_ON_BUTTON, centered=True)
        self.button(p + "_close", "Close", (730, 522, 140, 44), [show(p, False)], parent=p)
        # Boost indicator.
        # Boost indicator, in the left column under the game speed (the top middle is the base's).
        self.panel("x2_panel", (10, 276, 180, 60), parent="hud", active=True, blocks=False, color=HUD_PANEL)
        self.image("x2_icon", (18, 282, 24, 24), parent="x2_panel", sprite="boost_icon")
        self.label("x2_caption", "Boost", (48, 282, 64, 24), parent="x2_panel", color=TEXT_DIM, size=18)
        self.label("x2_timer", "0 : 0", (116, 282, 70, 24), parent="x2_panel", size=18)
        self.label("x2_state", "Not Active", (48, 308, 138, 24), parent="x2_panel", size=18)
        self.add("x2", name="x2Controller", parent="hud", components=[{"type": "x2Controller", "fields": {
            "Actively_Text": ref("x2_state", "Label"), "Timer_Text": ref("x2_timer", "Label"),
            "GameController": self.L}}])
        # The exchange request (rubies into another platform's currency).
        self.bar_button(3, "btn_rubies", "Rubies", [show("rubies_panel")])
        self.rubies_panel(parent="hud_menus", ledger=LEDGER)

    def rubies_panel(self, parent, ledger=None):
        blocks = ledger is not None
        self.panel("rubies_panel", CENTER_PANEL, parent=parent, blocks=blocks, ledger=ledger)
        self.label("rubies_title", "Exchange rubies", (360, 170, 560, 34), parent="rubies_panel", size=28)
        self.label("rubies_info", "Your nickname on the other platform:", (360, 215, 560, 30), parent="rubies_panel",
                   color=TEXT_DIM)
        self.add("rubies_input", parent="rubies_panel", components=[{"type": "InputField", "fields": {
            "placeholder": "Nickname", "character_limit": 40, "rect": [360, 255, 400, 40]}}])
        self.add("rubies_message", parent="rubies_panel")
        self.label("rubies_message_text", "Enter Nickname", (360, 310, 560, 60), parent="rubies_message")
        self.label("rubies_loading", "Sending...", (360, 380, 200, 30), parent="rubies_panel", active=False,
                   color=TEXT_DIM)
        self.button("rubies_send", "Send", (360, 520, 160, 44), [call("rubies_panel", "Exchange_Rubies", "Check_IF")],
                    parent="rubies_panel")
        self.button("rubies_close", "Close", (760, 520, 160, 44), [show("rubies_panel", False)], parent="rubies_panel")
        self.comp("rubies_panel", "Exchange_Rubies", DATABASE=ref("database", "DATABASE"),
                  Loading=ref("rubies_loading"), Text=ref("rubies_message"),
                  UI_Text=ref("rubies_message_text", "Label"), IF=ref("rubies_input", "InputField"),
                  BTN=ref("rubies_send"))

    # ---- money and speed -----------------------------------------------------------------
    def money(self):
        self.counter("money", "money_icon", 5)
        self.panel("attack_notice", (390, 120, 500, 36), parent="hud", blocks=False, color=(0.4, 0.1, 0.0, 0.92))
        self.label("attack_text", "Raiders are coming for the deposits!", (400, 122, 430, 32), parent="attack_notice",
                   color=(1, 0.85, 0.6, 1))
        self.button("attack_close", "X", (850, 122, 36, 32), [show("attack_notice", False)], parent="attack_notice")
        self.add("Money_Controller", name="Money_Controller", components=[{"type": "Money_Controller", "fields": {
            "Money_Text": ref("money_text", "Label"), "GameController": self.L,
            "Message_3_Attack": ref("attack_notice")}}])
        self.button("speed_button", "", (10, 232, 180, 36), [call("speed_button", "SpeedController", "Double_the_Time")],
                    parent="hud", extra=[{"type": "SpeedController", "fields": {
                        "Speed_Text": ref("speed_text", "Label")}}])
        self.label("speed_text", "SPEED x1", (14, 236, 172, 28), parent="speed_button", overlay=True, size=20,
                   color=TEXT_ON_BUTTON, centered=True)

    # ---- shop ----------------------------------------------------------------------------
    def shop_panel(self, id, title, description, buy, is_shop=True, multifunctional=False):
        """A purchase panel with its price display, buy, free-unlock and close buttons."""
        self.panel(id, CENTER_PANEL, parent="hud_shop", ledger=LEDGER)
        self.label(id + "_title", title, (360, 170, 560, 34), parent=id, size=28)
        self.label(id + "_desc", description, (360, 208, 560, 30), parent=id, color=TEXT_DIM, size=18)
        names = [("Barrel", "Oil"), ("Crystal", "Crystal"), ("Meteorite", "Meteorite"), ("Gold", "Gold")]
        for i, (k, caption) in enumerate(names):
            y = 255 + 38 * i
            self.label(f"{id}_{k.lower()}_caption", caption, (380, y, 120, 32), parent=id, color=TEXT_DIM)
            self.label(f"{id}_{k.lower()}_price", "0", (505, y, 58, 32), parent=id)
            # How many the deposits still miss, beside a red price.
            self.label(f"{id}_{k.lower()}_missing", "", (566, y + 4, 82, 26), parent=id, color=TEXT_WARN, size=16)
        if is_shop:
            self.label(id + "_produces_caption", "Yield", (650, 255, 120, 32), parent=id, color=TEXT_DIM)
            self.label(id + "_produces", "0", (775, 255, 140, 32), parent=id)
            self.label(id + "_cycle_caption", "Cycle", (650, 293, 120, 32), parent=id, color=TEXT_DIM)
            self.label(id + "_cycle", "/ 0 sec", (775, 293, 140, 32), parent=id)
        self.button(id + "_buy", "Buy", (360, 520, 170, 44), [buy], parent=id)
        self.button(id + "_free", "Free (ad)", (555, 520, 170, 44), [call(id, "PriceCorection", "needFree")], parent=id)
        self.button(id + "_close", "Close", (750, 520, 170, 44), [show(id, False)], parent=id)
        f = {"Barrel_S_Text": ref(id + "_barrel_price", "Label"), "Crystal_S_Text": ref(id + "_crystal_price", "Label"),
             "Meteorite_S_Text": ref(id + "_meteorite_price", "Label"), "Gold_S_Text": ref(id + "_gold_price", "Label"),
             "isShop": is_shop, "AdsController": ref("ads", "AdsController"), "BonuS_Controller": ref("bonus", "BonuS_Controller"),
             "GameController": self.L, "Missing_Before": "", "Missing_After": " more"}
        for k in ("Barrel", "Crystal", "Meteorite", "Gold"):
            f[f"{k}_S_Missing_Text"] = ref(f"{id}_{k.lower()}_missing", "Label")
        if is_shop:
            f["Produces_Text"] = ref(id + "_produces", "Label")
            f["Time_Spawn_Text"] = ref(id + "_cycle", "Label")
        self.comp(id, "PriceCorection", **f)
        if multifunctional:
            self.comp(id, "MultifunctionalBTN")
        return id

    def shop_common(self):
        self.add("hud_shop", parent="hud")
        self.locked_notice("locked_notice", "Buy the machine before this one first.")

    def locked_notice(self, id, text):
        """The notice a locked shop element shows when tapped."""
        self.panel(id, (440, 300, 400, 130), parent="hud", ledger=LEDGER, color=(0.2, 0.05, 0.05, 0.97))
        self.label(id + "_text", text, (455, 312, 370, 56), parent=id, size=20)
        self.button(id + "_close", "OK", (620, 375, 120, 44), [show(id, False)], parent=id)
        return id

    def shop_element(self, index, machine, position, title, description, price, level=0, produces=0, cycle=0,
                     panel=None, size=(1.6, 0.6, 1.6), canvas=None):
        """A shop element standing where `machine` (an inactive object) will appear. price:
        (barrels, crystals, meteorites, gold). `panel` names a shared panel; else the element
        gets a panel of its own. Chains are linked by chain()."""
        id = f"shop_{index}"
        if index in self.shop:
            raise SceneError(f"{self.name}: shop Index {index} used twice")
        x, z = position
        own = panel is None
        if own:
            panel = self.shop_panel(f"panel_{index}", title, description, call(id, "BuyedCheck", "Buy"),
                                    is_shop=produces > 0)
        w, h, d = size
        self.add(id, name=title, position=(x, 0, z), collider=box((w, h, d), (0, h / 2, 0)),
                 visual=vis("box", (w, 0.85, d), "Black", "shop_marker", stretch=True),
                 # Available markers turn their crate slowly; a locked one's rig is off, so it stands still.
                 components=[rig("Idle", state("Idle", 4.0, parts=[("crate", "spin", (0, 360, 0))]), speed=1),
                             {"type": "BuyedCheck", "fields": {
                                 "Index": index, "Shop_Element": ref(machine), "GUI_Element": ref(panel),
                                 "Canvas": ref(canvas or machine), "Needed_Barrel_S": price[0],
                                 "Needed_Crystal_S": price[1], "Needed_Meteorite_S": price[2],
                                 "Needed_Gold_S": price[3], "GameController": self.L,
                                 "Error_Sound": self.sound("error"), "Purchased_Sound": self.sound("purchased"),
                                 "cursorNull": "cursor_null", "cursorHand": "cursor_hand", "Need_level_for_Buy": level,
                                 "Black": "Black", "Red": "Red", "Message_2": ref("locked_notice"),
                                 "Produces": produces, "Time_Spawn": cycle, "Multifunctional": not own,
                                 "AdsController": ref("ads", "AdsController")}}])
        self.world_label(id + "_sign", title, id, (0, 1.4, 0), color=(0.9, 0.9, 0.9, 1), size=16)
        # A ring of light around the pad while it is available (the element switches it).
        self.add(id + "_light", parent=id, position=(0, 0.03, 0),
                 visual=vis("cylinder", (2.1, 0.04, 2.1), "Glow", "walk_ring", stretch=True))
        self.fields(id, "BuyedCheck")["Available_Light"] = ref(id + "_light")
        # What it becomes: a small copy of the machine's model on the pad's corner.
        mv = self.by_id[machine].get("visual")
        if mv and mv.get("model"):
            self.add(id + "_ghost", parent=id, position=(0.48, 0.12, -0.48), scale=(0.3, 0.3, 0.3),
                     visual=vis(mv["shape"], [v * 0.3 for v in mv["size"]], mv["material"], mv["model"]))
        self.shop[index] = id
        return id

    def chain(self, indices):
        """Links shop elements into a chain: each locks the next until it is bought."""
        for a, b in zip(indices, indices[1:]):  # the marker's ring and crate take the colour
            self.fields(self.shop[a], "BuyedCheck")["Next_Element"] = ref(self.shop[b])
            self.fields(self.shop[b], "BuyedCheck")["No_Purchase_Priority"] = True
            self.by_id[self.shop[b]]["visual"]["material"] = "Red"
            self.by_id[self.shop[b] + "_light"]["active"] = False
            # Its locked notice names the machine to buy first.
            self.fields(self.shop[b], "BuyedCheck")["Message_2"] = ref(self.locked_notice(
                f"locked_{b}", f"Buy the {self.by_id[self.shop[a]]['name']} first: it opens this one."))
        self.chains.append(list(indices))

    # ---- gates ---------------------------------------------------------------------------
    def gate(self, id, position, width, need, camera_point, yaw=0):
        """A gate across a way `width` wide: posts, a door that carves the mesh until the gate
        opens, and the opening rig and sound. Gate points are added with gate_point()."""
        x, z = position
        self.add(id, name="Gates", position=(x, 0, z), rotation=(0, yaw, 0),
                 components=[{"type": "Gates", "fields": {
                                 "Animator": ref(id + "_door", "AnimationRig"), "Gates_Audio": self.sound("gates"),
                                 "Need_Point_S": need, "Main_Camera": ref("camera_rig"),
                                 "Camera_Point": ref(camera_point), "GameController": self.L,
                                 "Nav_Obstacle": ref(id + "_door")}}])
        for side in (-1, 1):
            self.add(f"{id}_post_{'l' if side < 0 else 'r'}", parent=id, position=(side * (width / 2 + 0.4), 0, 0),
                     visual=vis("box", (0.8, 4, 0.8), "Gate", "gate_post"))
        # The door slides into the ground while the gate opens; it goes when the way is free.
        self.add(id + "_door", parent=id, position=(0, 1.5, 0),
                 visual=vis("box", (width + 0.4, 3, 0.6), "GateDoor", "gate_door", stretch=True),
                 collider=box((width + 0.4, 3, 0.6)), nav={"obstacle": True},
                 components=[rig("Closed", state("Closed"),
                                 state("Open_Gates", 2.0, loop=False, parts=[("door", "move", (0, -2.9, 0))]))])
        # Its points so far, over the closed gate (written by gates_info()).
        self.world_label(id + "_sign", "", id, (0, 4.6, 0), size=18)
        self.gates.append(id)
        return id

    def gate_point(self, gate, holder, timer):
        """A point for `gate`, given `timer` seconds after `holder` first becomes active."""
        pid = f"{holder}_gate_point"
        self.add(pid, parent=holder, components=[{"type": "Gate_Point", "fields": {
            "Gates": ref(gate, "Gates"), "Timer": timer}}])
        self.gate_points.append(pid)
        return pid

    def gates_info(self):
        """The gates' points: a sign over each closed gate, and under the gates-closed banner."""
        self.add("gates_info", name="Gates_Info", components=[{"type": "Gates_Info", "fields": {
            "Gate_S": [ref(g) for g in self.gates], "Sign_S": [ref(g + "_sign", "Label") for g in self.gates],
            "Point_S": [ref(p, "Gate_Point") for p in self.gate_points],
            "Banner_Text": ref("banner_gate_info_text", "Label"), "Points_Word": "points", "Gate_Word": "Next gate",
            "Next_Point_Text": "next point in", "No_Point_Text": "buy machines to bring points"}}])

    # ---- machines ------------------------------------------------------------------------
    def _machine(self, id, name, position, shape, size, material, comps=(), canvas_labels=(), model=None):
        x, z = position
        self.add(id, name=name, active=False, position=(x, 0, z),
                 collider=box(size, (0, size[1] / 2, 0)), visual=vis(shape, size, material, model),
                 components=list(comps))
        for i, (lid, text, color) in enumerate(canvas_labels):
            self.world_label(lid, text, id, (0, size[1] + 0.6 + 0.5 * i, 0), color=color)
        return id

    def driller(self, id, position, kind, spawn_time, amount):
        cls, field = {"Meteorite": ("Driller_Asteroid", "Add_Asteroid_S"), "Crystal": ("Driller_Crystal_S", "Add_Crystal_S"),
                      "Gold": ("Driller_Gold", "Add_Gold")}[kind]
        self._machine(id, f"{kind} drill", position, "cylinder", (1.6, 2.2, 1.6), "Driller",
                      [rig("Work", state("Work", parts=[("bit", "spin", (0, 360 * spawn_time, 0))])),
                       {"type": cls, "fields": {"Spawn_Time": spawn_time, "Animator": ref(id, "AnimationRig"),
                                                "Spawn_Time_Text": ref(id + "_rate", "Label"), field: amount,
                                                "GameController": self.L, "Rotate": ref(id + "_spinner", "Rotate")}}],
                      [(id + "_rate", f"{amount} / {spawn_time:g}", (1, 0.8, 0.5, 1))], model="driller")
        self.add(id + "_spinner", parent=id, position=(0, 2.45, 0), visual=vis("box", (1.8, 0.2, 0.3), "Spinner", "rotor_blade"),
                 components=[{"type": "Rotate", "fields": {"Z": 0}}])
        self.spot_sound(id, "machine_drill", loop=True, run_with=id)
        return id

    def oil_pump(self, id, position, spawn_time, amount):
        self._machine(id, "Oil pump", position, "box", (1.6, 1.8, 2.2), "Pump",
                             [rig("Work", state("Work", every(spawn_time, 2.0), parts=[("head", "swing", (18, 0, 0))])),
                              {"type": "Oil_Pump_Auto", "fields": {
                                  "Spawn_Time": spawn_time, "Animator": ref(id, "AnimationRig"),
                                  "Spawn_Time_Text": ref(id + "_rate", "Label"), "Add_Barrel_S": amount,
                                  "GameController": self.L}}],
                             [(id + "_rate", f"{amount} / {spawn_time:g}", (0.6, 1, 1, 1))], model="oil_pump")
        self.spot_sound(id, "machine_pump", loop=True, run_with=id)
        return id

    def power_station(self, id, position, spawn_time):
        self._machine(id, "Power station", position, "box", (2.0, 2.0, 2.0), "Power",
                             [rig("Work", state("Work", every(spawn_time, 1.2), parts=[
                                 ("fan", "spin", (0, 360 * spawn_time, 0)), ("coil", "spin", (0, -150 * spawn_time, 0)),
                                 ("lamp", "spin", (0, 240 * spawn_time, 0)), ("gauge", "move", (0, 0.35, 0))])),
                              {"type": "Power_Station", "fields": {"Animator": ref(id, "AnimationRig"),
                                                                   "Spawn_Time": spawn_time, "GameController": self.L}}],
                             [(id + "_rate", f"2 / {spawn_time:g}", (0.85, 0.7, 1, 1))], model="power_station")
        self.spot_sound(id, "machine_hum", loop=True, run_with=id)
        return id

    def solar(self, id, position, spawn_time):
        self._machine(id, "Solar battery", position, "box", (2.4, 0.4, 1.6), "Solar",
                             [rig("Work", state("Work", every(spawn_time, 4.0), parts=[("panels", "swing", (12, 0, 0))])),
                              {"type": "SolarBattery", "fields": {
                                  "Animator": ref(id, "AnimationRig"), "Spawn_Time": spawn_time,
                                  "Spawn_Time_Text": ref(id + "_rate", "Label"), "GameController": self.L}}],
                             [(id + "_rate", f"1 / {spawn_time:g}", (0.6, 0.7, 1, 1))], model="solar")
        self.spot_sound(id, "machine_hum", loop=True, run_with=id)
        return id

    def oil_field(self, id, position, spawn_time, barrels, start_active, thief_spawner):
        """The oil field and its barrels (pickup_barrel_<n>); the first `start_active` barrels
        lie in play, the others wait in the pool."""
        x, z = position
        self.add(id, name="Oil field", position=(x, 0, z), visual=vis("cylinder", (1.2, 3.0, 1.2), "Oil", "oil_well"),
                 components=[rig("Work", state("Work", parts=[("valve", "spin", (0, 90 * spawn_time, 0))])),
                             {"type": "OilSpawn", "fields": {
                                 "Spawn_Time": spawn_time, "Animator": ref(id, "AnimationRig"),
                                 "Spawn_Time_Text": ref(id + "_rate", "Label"),
                                 "Thief_Teleport": ref(thief_spawner, "Thief_Teleport")}}])
        self.world_label(id + "_rate", f"1 / {spawn_time:g}", id, (0, 3.6, 0), color=(0.9, 0.9, 0.9, 1))
        ids = []
        for n, p in enumerate(barrels, 1):
            ids.append(self.pickup("Barrel", n, p, "OilSpawn", id, active=n <= start_active))
        self.fields(id, "OilSpawn")["Barell_S"] = [ref(b) for b in ids[start_active:]]
        return ids

    def pickup(self, kind, n, position, spawner_type, spawner, active):
        comp, warn_field, mat, shape = {
            "Barrel": ("Barell", "Barrel_S_Red_Anim", "Oil", "cylinder"),  # class, warning, material, shape
            "Crystal": ("Crystal", "Crystal_S_Red_Anim", "Crystal", "box"),
            "Gold": ("Gold", "Gold_S_Red_Anim", "Gold", "box"),
            "Asteroid": ("Asteroid", "Asteroid_S_Red_Anim", "Meteorite", "sphere")}[kind]
        carried = {"Barrel": "barrel", "Crystal": "crystal", "Gold": "gold", "Asteroid": "meteorite"}[kind]
        id = f"pickup_{kind.lower()}_{n}"
        x, z = position
        # Tagged as ground: a tap on a pickup walks the astronaut to it.
        self.add(id, name=comp, tag="Clickable", active=active, position=(x, 0, z),
                 colliders=[box((0.6, 0.8, 0.6), (0, 0.4, 0)), sphere(0.9, (0, 0.4, 0), trigger=True)],
                 visual=vis(shape, (0.6, 0.8, 0.6), mat, f"pickup_{carried}"),
                 components=[{"type": comp, "fields": {
                     "cursorNull": "cursor_null", "cursorHand": "cursor_hand",
                     warn_field: ref(f"carried_{carried}_text", "AnimationRig"), "GameController": self.L,
                     spawner_type: ref(spawner, spawner_type), "Collect": self.sound("collect")}}])
        return id

    def heavy_machinery(self, id, position, kind, spawn_time, oil, rocks, first_n, thief_spawner):
        """A rock spawner and its pool of rocks (all out of play until the machine brings them);
        the object `id`_thief_wake brings the thief of its kind when the machine is bought."""
        cls, pk, prefix = {"Meteorite": ("HeavyMachinery", "Asteroid", "2 / "),
                           "Crystal": ("HeavyMachineryCry", "Crystal", "1 / "),
                           "Gold": ("HeavyMachineryGold", "Gold", "1 / ")}[kind]
        self._machine(id, f"{kind} spawner", position, "box", (2.4, 1.6, 2.4), "Heavy",
                      [rig("Work", state("Work", every(spawn_time, 0.8), parts=[("press", "move", (0, -0.45, 0))]))], [],
                      model=f"heavy_{kind.lower()}")
        self.add(id + "_working", parent=id, position=(0, 2.2, 0), components=[])
        self.world_label(id + "_rate", f"{prefix}{spawn_time:g}", id + "_working", (0, 0, 0), color=(1, 1, 0.6, 1))
        self.spot_sound(id, "machine_press", loop=True, run_with=id)
        self.add(id + "_need_oil", parent=id, active=False, position=(0, 2.2, 0))
        self.world_label(id + "_need_oil_text", f"{oil}", id + "_need_oil", (0, 0.5, 0), color=TEXT_WARN)
        self.world_label(id + "_need_oil_caption", "needs oil", id + "_need_oil", (0, 0, 0), color=TEXT_WARN)
        ids = [self.pickup(pk, first_n + i, p, cls, id, active=False) for i, p in enumerate(rocks)]
        self.comp(id, cls, **{"Spawn_Time_Text": ref(id + "_rate", "Label"), "Animator": ref(id, "AnimationRig"),
                              "Spawn_Time": spawn_time, "GameController": self.L, "Oil_Nedded": oil,
                              "Need_Oil_Text": ref(id + "_need_oil_text", "Label"), "Working_Box": ref(id + "_working"),
                              "Need_Oil": ref(id + "_need_oil"), "Rock_S": [ref(r) for r in ids]})
        if thief_spawner:
            self.add(id + "_thief_wake", parent=id, components=[{"type": "Enable_thisOnStart", "fields": {
                "Thief_Teleport": ref(thief_spawner, "Thief_Teleport")}}])
        return ids

    def training_rig(self, id, position, oil_field):
        rollers = [(f"roller_{k}", "spin", (0, 360, 0)) for k in range(2)]
        self._machine(id, "Training rig", position, "box", (1.8, 1.4, 1.8), "Training",
                      [rig("Idle", state("Idle"), state("Run", when={"Run": True}, parts=rollers))], [], model="training")
        self.add(id + "_bar", parent=id, position=(0, 1.55, 0), visual=vis("box", (1.6, 0.15, 0.15), "Marker", "progress_bar"),
                 components=[rig("Fill", state("Fill"))])
        self.add(id + "_working", parent=id, position=(0, 2.2, 0), active=False)
        self.world_label(id + "_working_text", "oil -1 s", id + "_working", (0, 0, 0), color=(0.6, 1, 0.6, 1))
        self.add(id + "_need_energy", parent=id, position=(0, 2.2, 0), active=False)
        self.world_label(id + "_need_energy_text", "needs energy", id + "_need_energy", (0, 0, 0), color=TEXT_WARN)
        self.comp(id, "Trainning", Animator=ref(id, "AnimationRig"), Bar=ref(id + "_bar", "AnimationRig"),
                  GameController=self.L, Canvas_Working=ref(id + "_working"),
                  Canvas_Need_Energy=ref(id + "_need_energy"), OilSpawn=ref(oil_field, "OilSpawn"))
        return id

    def miner(self, id, position, rock_point, base_point, max_rock, kind, dig_seconds, speed):
        """A miner robot with its pair of route triggers; it digs `kind` at rock_point and
        banks at base_point. The dig rig adds one rock per dig_seconds."""
        flag = {"Crystal": "dig_Crystal_S", "Meteorite": "dig_Asteroid_S", "Gold": "dig_Gold"}[kind]
        x, z = position
        dig = state("Dig", dig_seconds, when={"Run": False},
                    events=[(round(dig_seconds * 0.5, 3), "Play_Sound"), (round(dig_seconds * 0.9, 3), "Add_Resource_S")],
                    parts=[("drill", "spin", (0, 720, 0)), ("drill_arm", "swing", (15, 0, 0))])
        self.add(id, name=f"{kind} miner", tag="Miner", active=False, position=(x, 0, z),
                 collider=box((0.9, 1.4, 0.9), (0, 0.7, 0)), visual=vis("capsule", (0.9, 1.4, 0.9), "Miner", "miner_robot"),
                 components=[{"type": "NavAgent", "fields": {"speed": speed}},
                             rig("Walk", state("Walk", 0.6, when={"Run": True}), dig)])
        pieces = []
        for i in range(max_rock + 1):
            pid = f"{id}_load_{i}"
            self.add(pid, parent=id, active=False, position=(0, 1.2 + 0.15 * i, 0.45),
                     visual=unit_vis((0.3, 0.12, 0.3), kind))
            pieces.append(ref(pid))
        rx, rz = rock_point
        bx, bz = base_point
        self.add(id + "_to_rock", position=(rx, 0, rz))
        self.add(id + "_to_base", position=(bx, 0, bz))
        for end, active, other in (("rock", True, "base"), ("base", False, "rock")):
            px, pz = rock_point if end == "rock" else base_point
            self.add(f"{id}_trigger_{end}", active=active, position=(px, 0, pz),
                     collider=sphere(1.0, (0, 0.5, 0), trigger=True), visual=vis("cylinder", (1.2, 0, 1.2), "Trigger", "route_pad", stretch=True),
                     components=[{"type": "Miner_Trigger", "fields": {"Second_Trigger": ref(f"{id}_trigger_{other}")}}])
        self.comp(id, "Miner", Animator=ref(id, "AnimationRig"), Dig_Sound=self.sound("dig"),
                  Transfer_Sound=self.sound("transfer"), toRock=ref(id + "_to_rock"), toBase=ref(id + "_to_base"),
                  Rock_S_inBackpack=pieces, Max_Rock_S=max_rock, GameController=self.L, **{flag: True})
        return id

    def loader(self, id, position, waypoints, speed):
        x, z = position
        self.add(id, name="Loader", tag="Loader", active=False, position=(x, 0, z),
                 collider=box((1.2, 1.0, 1.6), (0, 0.5, 0)), visual=vis("box", (1.2, 1.0, 1.6), "Loader", "loader_robot"),
                 components=[{"type": "NavAgent", "fields": {"speed": speed}}])
        pieces = []
        for i in range(9):
            pid = f"{id}_barrel_{i}"
            self.add(pid, parent=id, active=False, position=(-0.3 + 0.3 * (i % 3), 0.55, 0.0 + 0.3 * (i // 3)),
                     visual=unit_vis((0.25, 0.35, 0.25), "Oil"))
            pieces.append(ref(pid))
        points = []
        for i, p in enumerate(waypoints):
            points.append(ref(self.point(f"{id}_point_{i}", p)))
        self.comp(id, "Loader", Barrel_S=pieces, Point_S=points, GameController=self.L)
        return id

    def _drone_body(self, id, name, tag, position, height, collider):
        x, z = position
        self.add(id, name=name, tag=tag, active=False, position=(x, height, z), collider=collider,
                 visual=vis("sphere", (0.9, 0.5, 0.9), "Drone", "drone"))
        self.add(id + "_working", parent=id, position=(0, 0.9, 0))
        self.world_label(id + "_count", "0", id + "_working", (0, 0, 0), color=(1, 0.7, 0.9, 1))
        self.add(id + "_need_energy", parent=id, position=(0, 0.9, 0), active=False)
        self.world_label(id + "_need_energy_text", "0", id + "_need_energy", (0, 0.4, 0), color=TEXT_WARN)
        self.world_label(id + "_need_energy_caption", "needs energy", id + "_need_energy", (0, 0, 0), color=TEXT_WARN)
        self.spot_sound(id, "drone_rotor", loop=True, on_show=True)

    def collector_drone(self, id, position, kind, spot, deposit, energy):
        """A collector drone: digs five at `spot` (x, y, z), banks them at `deposit` (x, y, z)."""
        cls, count, visuals, spot_field = {"Crystal": ("Crystal_Drone", "i_Crystal_S", "local_Crystal_S", "Crystal_S"),
                                           "Gold": ("GoldDrone", "i_Gold_S", "local_Gold_S", "Gold")}[kind]
        self._drone_body(id, f"{kind} drone", "Untagged", position, 3.0, sphere(0.5))
        self.comp(id, "ClipPlayer", clips=["Run", "Dig"], lengths=[1, 1], clip="Run")
        pieces = []
        for i in range(6):
            pid = f"{id}_load_{i}"
            self.add(pid, parent=id, active=False, position=(-0.5 + 0.2 * i, -0.45, 0), visual=unit_vis((0.15, 0.15, 0.15), kind))
            pieces.append(ref(pid))
        self.add(id + "_spot", position=spot)
        self.add(id + "_unload", position=deposit)
        self.comp(id, cls, **{visuals: pieces, spot_field: ref(id + "_spot"), "Deposit": ref(id + "_unload"),
                              "GameController": self.L, "Animation": ref(id, "ClipPlayer"), "Run": "Run", "Dig": "Dig",
                              "Digging_Audio": self.spot_sound(id, "drone_dig", loop=True), "Transfer_Audio": self.sound("transfer"),
                              "local_Text": ref(id + "_count", "Label"), "Needed_Energy": energy,
                              "Need_Energy_Text": ref(id + "_need_energy_text", "Label"),
                              "Working_Box": ref(id + "_working"), "Need_Energy": ref(id + "_need_energy")})
        return id

    def route_drone(self, id, position, kind, route, energy, height=0.9):
        """A route drone flying `route` [(x, z)] low over its rock field; the last point is the drop."""
        cls, tag, visuals = {"Meteorite": ("Asteroid_Drone_2", "Asteroid_Drone", "local_Asteroid_S"),
                             "Crystal": ("Crystal_Drone_2", "Crystal_Drone", "local_Crystal_S"),
                             "Gold": ("Gold_Drone_2", "Gold_Drone", "local_Gold_S")}[kind]
        self._drone_body(id, f"{kind} route drone", tag, position, height, sphere(0.45))
        pieces = []
        for i in range(8):
            pid = f"{id}_load_{i}"
            self.add(pid, parent=id, active=False, position=(-0.6 + 0.17 * i, -0.35, 0),
                     visual=unit_vis((0.14, 0.14, 0.14), kind))
            pieces.append(ref(pid))
        points = [ref(self.point(f"{id}_point_{i}", p, y=height)) for i, p in enumerate(route)]
        self.comp(id, cls, **{visuals: pieces, "Point_S": points, "GameController": self.L,
                              "Transfer_Audio": self.sound("transfer"), "local_Text": ref(id + "_count", "Label"),
                              "Needed_Energy": energy, "Need_Energy_Text": ref(id + "_need_energy_text", "Label"),
                              "Working_Box": ref(id + "_working"), "Need_Energy": ref(id + "_need_energy")})
        return id

    def turret(self, id, position, reach):
        x, z = position
        self._machine(id, "Turret", position, "cylinder", (1.2, 1.8, 1.2), "Turret",
                      [rig("Aim", state("Aim"))], [], model="turret")
        self.by_id[id]["colliders"] = [box((1.2, 1.8, 1.2), (0, 0.9, 0)), sphere(reach, (0, 0.9, 0), trigger=True)]
        del self.by_id[id]["collider"]
        self.add(id + "_barrel", parent=id, position=(0, 1.6, 0.7), visual=vis("box", (0.25, 0.25, 1.2), "Turret", "turret_barrel"))
        self.add(id + "_flash", parent=id, position=(0, 1.6, 1.4), active=False,
                 visual=vis("sphere", (0.5, 0.5, 0.5), "Flash", "flash", stretch=True))
        self.spot_sound(id + "_flash", "turret_fire", loop=True, on_show=True)
        self.add(id + "_working", parent=id, position=(0, 2.6, 0))
        self.world_label(id + "_working_text", "armed", id + "_working", (0, 0, 0), color=(0.6, 1, 0.6, 1))
        self.add(id + "_need_energy", parent=id, position=(0, 2.6, 0), active=False)
        self.world_label(id + "_need_energy_text", "needs energy", id + "_need_energy", (0, 0, 0), color=TEXT_WARN)
        self.comp(id, "Turret", Flash=ref(id + "_flash"), Working_Box=ref(id + "_working"),
                  Need_Energy=ref(id + "_need_energy"), Animator=ref(id, "AnimationRig"), GameController=self.L)
        return id

    def paid_turret(self, id, position, reach, price, lifetime, button_slot):
        """The paid turret and its HUD button (the button is the element's canvas: it shows when
        the turret is bought)."""
        self._machine(id, "Paid turret", position, "cylinder", (1.4, 2.0, 1.4), "Turret2", [], [], model="turret_paid")
        self.by_id[id]["colliders"] = [box((1.4, 2.0, 1.4), (0, 1.0, 0)), sphere(reach, (0, 1.0, 0), trigger=True)]
        del self.by_id[id]["collider"]
        self.add(id + "_flash", parent=id, position=(0, 1.7, 1.0), active=False,
                 visual=vis("sphere", (0.6, 0.6, 0.6), "Flash", "flash", stretch=True))
        self.spot_sound(id + "_flash", "turret_fire", loop=True, on_show=True)
        bid = id + "_button"
        x = BAR_X[button_slot]
        self.add(bid, parent="hud_bar", active=False)
        # Wider than the other bar buttons: the price and the seconds left stand side by side.
        self.button(bid + "_buy", "", (x, 672, 150, 40), [call(id, "Turret_2", "Buy_this_Turet")], parent=bid)
        self.label(bid + "_time", "0", (x + 110, 678, 36, 28), parent=bid + "_buy", overlay=True, size=18,
                   color=TEXT_ON_BUTTON)
        self.label(bid + "_caption", f"Turret ${price}", (x + 8, 680, 98, 26), parent=bid + "_buy", overlay=True,
                   size=16, color=TEXT_ON_BUTTON)
        self.image(bid + "_fill", (x, 714, 150, 5), parent=bid, color=(1, 0.3, 0.3, 1), fill=0)
        self.comp(id, "Turret_2", Flash=ref(id + "_flash"), _Time=0, Lifetime=lifetime,
                  _Time_Text=ref(bid + "_time", "Label"), Button=ref(bid + "_buy", "Button"),
                  Button_GUI=ref(bid + "_fill", "Image"), Turret_Price=price,
                  Money_Controller=ref("Money_Controller", "Money_Controller"),
                  Success_Sound=self.sound("success"), Error_Sound=self.sound("error"))
        return bid

    def money_generator(self, id, position, money, thief_in, raider_spawner):
        # The press stamps once a second, as the money comes in.
        self._machine(id, "Money generator", position, "box", (1.8, 1.9, 1.8), "Money",
                      [rig("Work", state("Work", 1.0, parts=[("press", "move", (0, -0.2, 0)), ("wheel", "spin", (360, 0, 0))])),
                       {"type": "AddMoney", "fields": {
                          "Money": money, "Money_Controller": ref("Money_Controller", "Money_Controller"),
                          "Enable_Thief_in": thief_in, "Thief_Teleport": ref(raider_spawner, "Thief_Teleport")}}],
                      [(id + "_rate", f"+{money} / s", (0.6, 1, 0.7, 1))], model="money_generator")
        self.add(id + "_coin", parent=id, position=(0, 2.5, 0), visual=vis("cylinder", (0.8, 0.1, 0.8), "Gold", "coin"),
                 components=[{"type": "Rotate_2", "fields": {"X": 2}}])
        return id

    def exchange(self, id, position, button_slot):
        """The exchange terminal; its canvas is the HUD button that opens the exchange panel."""
        # Open for trade whenever it stands: its screen and dish never rest.
        self._machine(id, "Exchange terminal", position, "box", (1.6, 2.2, 1.0), "Exchange",
                      [rig("Work", state("Work", 2.0, parts=[("arrows", "move", (0.3, 0, 0)), ("chart", "move", (0, 0.1, 0)),
                                                             ("dish", "spin", (0, 360, 0))]))], [], model="exchange")
        self.bar_button(button_slot, id + "_button", "Exchange", [show("exchange_panel")], active=False)
        p = "exchange_panel"
        self.panel(p, CENTER_PANEL, parent="hud_menus", ledger=LEDGER)
        self.label(p + "_title", "Exchange: 100 for 10", (360, 170, 560, 34), parent=p, size=28)
        kinds = [("Barrel", "Oil", "Barrel_S"), ("Crystal", "Crystal", "Crystal_S"),
                 ("Meteorite", "Meteor", "Meteorit_S"), ("Gold", "Gold", "Gold_S")]
        for row, (side, op) in enumerate((("Give", "Give_"), ("Get", "Send_"))):
            y = 230 + 90 * row
            self.label(f"{p}_{side.lower()}_caption", side, (360, y, 80, 40), parent=p, color=TEXT_DIM)
            for i, (k, caption, suffix) in enumerate(kinds):
                self.button(f"{p}_{side.lower()}_{k.lower()}", caption, (445 + 100 * i, y, 92, 40),
                            [call(p, "Exchange", op + suffix)], parent=p)
            self.image(f"{p}_{side.lower()}_icon", (860, y, 40, 40), parent=p, sprite="barrel_icon")
        self.button(p + "_trade", "Trade", (360, 520, 200, 44), [call(p, "Exchange", "Play_Exchange")], parent=p,
                    extra=[rig("Idle", state("Idle"), state("Exchange_Button_Error", 0.5, loop=False))])
        self.button(p + "_close", "Close", (740, 520, 180, 44), [show(p, False)], parent=p)
        self.comp(p, "Exchange", GameController=self.L, Icon_1=ref(p + "_give_icon", "Image"),
                  Icon_2=ref(p + "_get_icon", "Image"), Barrel_S_Image="barrel_icon", Crystal_S_Image="crystal_icon",
                  Asteroid_S_Image="meteorite_icon", Gold_Image="gold_icon", Error_Sound=self.sound("error"),
                  Transfer_Sound=self.sound("transfer"), Click_Sound=self.sound("click"),
                  Animator=ref(p + "_trade", "AnimationRig"))
        return id + "_button"

    def decoration(self, id, position, visual_args, rotate=None):
        x, z = position
        comps = [{"type": "Rotate", "fields": rotate}] if rotate else []
        self.add(id, position=(x, visual_args[1][1] / 2, z), visual=vis(*visual_args), components=comps)

    # ---- thieves -------------------------------------------------------------------------
    def dead_body(self):
        """The dead-thief template: copies remove themselves after a few seconds."""
        self.add("thief_dead", name="Thief body", template=True, active=False,
                 visual=vis("box", (1.2, 0.3, 0.6), "Dead", "thief_down"),
                 components=[{"type": "Destroy_sceneObject", "fields": {"Destroy_Time": 4}},
                             {"type": "AudioSource", "fields": {"clip": "thief_death", "play_on_awake": True,
                                                                "spatial": True}}])

    def spawner(self, id, position, thief, min_out, max_out, at_start=False):
        x, z = position
        self.add(id, name="Thief teleport", position=(x, 0.02, z), visual=vis("cylinder", (2.2, 0, 2.2), "ThiefPad", "thief_pad", stretch=True),
                 components=[{"type": "Thief_Teleport", "fields": {
                     "Min_Time_Out": min_out, "Max_Time_Out": max_out, "Thief": ref(thief),
                     "Enable_in_Start": at_start}}])
        return id

    def pickup_thief(self, id, tag, pad, route, health, carried_material, spawner, speed):
        """A pickup thief starting on its pad; `route` [(x, z)] ends back on the pad."""
        x, z = pad
        self.add(id, name="Thief", tag=tag, active=False, position=(x, 0, z),
                 collider=box((0.8, 1.6, 0.8), (0, 0.8, 0)), visual=vis("capsule", (0.8, 1.6, 0.8), "Thief", "thief"),
                 components=[{"type": "NavAgent", "fields": {"speed": speed}}])
        models = []
        for i in range(5):
            mid = f"{id}_carry_{i}"
            self.add(mid, parent=id, active=False, position=(0, 1.0 + 0.2 * i, 0.5),
                     visual=unit_vis((0.3, 0.18, 0.3), carried_material))
            models.append(ref(mid))
        points = [ref(self.point(f"{id}_point_{i}", p)) for i, p in enumerate(route)]
        self.point(id + "_home", pad)
        self.spot_sound(id, "thief_alarm", on_show=True)
        self.comp(id, "Thief", Point_S=points, Barrel_S=models, Thief_Teleport=ref(spawner, "Thief_Teleport"),
                  Thief_Dead_Template=ref("thief_dead"), toTeleport=ref(id + "_home"), Max_Health=health)
        return id

    def raider(self, id, pad, base, exit, health, flags, spawner, speed):
        """The deposit raider: walks from its pad to `base`, steals, leaves through `exit`.
        A sphere at each place delivers Step_2 and Step_3."""
        x, z = pad
        self.add(id, name="Thief", tag="Raider", active=False, position=(x, 0, z),
                 collider=box((1.0, 1.9, 1.0), (0, 0.95, 0)), visual=vis("capsule", (1.0, 1.9, 1.0), "Raider", "raider"),
                 components=[{"type": "NavAgent", "fields": {"speed": speed}}])
        self.add(id + "_loot", parent=id, active=False, position=(0, 2.5, 0), visual=unit_vis((0.6, 0.4, 0.6), "Gold"))
        self.spot_sound(id, "thief_alarm", on_show=True)
        self.point(id + "_home", pad)
        self.point(id + "_to_base", base)
        self.point(id + "_exit", exit)
        for sid, p, msg in ((id + "_base_sphere", base, "Step_2"), (id + "_exit_sphere", exit, "Step_3")):
            px, pz = p
            self.add(sid, name="Modul_Sphere", position=(px, 0, pz), collider=sphere(1.2, (0, 0.8, 0), trigger=True),
                     visual=vis("cylinder", (1.6, 0, 1.6), "Sphere", "raid_beacon", stretch=True),
                     components=[{"type": "Modul_Sphere", "fields": {"Message": msg}}])
        self.comp(id, "Thief_Arena", Drop=ref(id + "_loot"), Thief_Teleport=ref(spawner, "Thief_Teleport"),
                  Thief_Dead_Template=ref("thief_dead"), toBase=ref(id + "_to_base"), toTeleport=ref(id + "_home"),
                  Step_2_Pos=ref(id + "_exit"), Collect_Sound=self.sound("steal"), GameController=self.L,
                  Money_Controller=ref("Money_Controller", "Money_Controller"), Min_Max_Health=health[0],
                  Max_Max_Health=health[1], **{f: True for f in flags})
        return id

    # ---- ship ----------------------------------------------------------------------------
    def ship(self, position, need_total, need_energy):
        """The parked ship, its cargo view (ship_cargo + cargo_panel + ship_camera), the
        completion panel shown when the last line fills, and the launch that ends the level."""
        x, z = position
        # The biggest thing on the base: 7 across its wings, 10 long, standing on its legs.
        self.add("ship", name="Spaceship", position=(x, 2.2, z), visual=vis("capsule", (7.0, 4.6, 10.0), "Ship", "ship"),
                 collider=box((3.6, 3.2, 9.0), (0, -0.4, 0)))
        self.add("ship_fin", parent="ship", position=(0, 1.5, -1.8))  # the model has its fin
        # Flying copy for the launch: climbs and drifts away; the parked one goes.
        self.add("ship_launch", name="Launching ship", active=False, position=(x, 2.2, z),
                 visual=vis("capsule", (7.0, 4.6, 10.0), "Ship", "ship"),
                 components=[{"type": "SpaceShip"}, {"type": "Disable_inStart", "fields": {"Object_S": ref("ship")}}])
        self.add("ship_flame", parent="ship_launch", position=(0, -2.4, 0), visual=vis("sphere", (1.2, 1.2, 1.2), "Flame", "flame"),
                 components=[{"type": "Shake", "fields": {"camTransform": ref("ship_flame"), "shakeDuration": 6,
                                                          "shakeAmount": 0.15}}])
        self.spot_sound("ship_launch", "ship_launch", on_show=True, spatial=False)
        self.bar_button(0, "btn_ship", "Ship", [call("ship_cargo", "Transfer_Resources", "Enable_Transfer")])
        p = "cargo_panel"
        self.panel(p, CENTER_PANEL, parent="hud_menus", ledger=LEDGER)
        self.label(p + "_title", "Ship cargo", (360, 170, 560, 34), parent=p, size=28)
        lines = [("Barrel", "Oil", "Barrel_S", "Transfer_Barrel_S", need_total),
                 ("Crystal", "Crystal", "Crystal_S", "Transfer_Crystal_S", need_total),
                 ("Meteorite", "Meteorite", "Meteorit_S", "Transfer_Meteorit_S", need_total),
                 ("Gold", "Gold", "Gold_S", "Transfer_Gold_S", need_total),
                 ("Energy", "Energy", "Energy", "Transfer_Energy", need_energy)]
        f = {}
        for i, (k, caption, stem, op, need) in enumerate(lines):
            y = 215 + 52 * i
            low = k.lower()
            self.label(f"{p}_{low}_caption", caption, (360, y, 150, 40), parent=p, color=TEXT_DIM)
            self.label(f"{p}_{low}_text", f"0/{need}", (515, y, 170, 40), parent=p)
            self.button(f"{p}_{low}_load", "Load 100", (700, y, 150, 40), [call("ship_cargo", "Transfer_Resources", op)],
                        parent=p, extra=[rig("Idle", state("Idle"), state("Transfer_Button_Error", 0.5, loop=False))])
            text_field = ("Energy_inShip_Text" if k == "Energy" else f"{stem}_inShip_Text")
            f[text_field] = ref(f"{p}_{low}_text", "Label")
            f[("Energy_S_Button" if k == "Energy" else f"{stem}_Button")] = ref(f"{p}_{low}_load", "AnimationRig")
        # The launch: the HUD goes, the launch camera follows the ship up, the end scene follows.
        launch = [show("completion_panel", False), call("ship_cargo", "Transfer_Resources", "Disable_Transfer"),
                  show("hud", False), show("launch_camera"), show("ship_launch"),
                  call("ship_cargo", "Transfer_Resources", "toNext_Text")]
        self.button(p + "_launch", "Launch", (360, 520, 200, 44), launch, parent=p, active=False, color=LAUNCH)
        self.button(p + "_close", "Close", (740, 520, 180, 44),
                    [call("ship_cargo", "Transfer_Resources", "Disable_Transfer")], parent=p)
        c = "completion_panel"
        self.panel(c, (390, 200, 500, 250), parent="hud_menus", ledger=LEDGER, color=(0.04, 0.16, 0.1, 0.96))
        self.image(c + "_icon", (410, 216, 64, 64), parent=c, sprite="ship_icon")
        self.label(c + "_title", "Level passed!", (486, 226, 384, 44), parent=c, size=34)
        self.label(c + "_text", "The ship is loaded. Launch it to finish this base.", (410, 296, 460, 30), parent=c,
                   size=20)
        self.button(c + "_launch", "Launch", (410, 386, 220, 48), launch, parent=c, color=LAUNCH)
        self.button(c + "_later", "Later", (690, 386, 180, 48), [show(c, False)], parent=c)
        # A refused press says why, over the cargo panel (between its lines and its buttons).
        self.panel("cargo_refused", (400, 466, 480, 46), parent="hud_notices", blocks=False,
                   color=(0.35, 0.05, 0.05, 0.97))
        self.label("cargo_refused_text", "", (412, 474, 456, 30), parent="cargo_refused", color=(1, 0.9, 0.85, 1),
                   size=20, centered=True)
        self.add("ship_cargo", name="Transfer_Resources", components=[{"type": "Transfer_Resources", "fields": {
            "Refused_GUI": ref("cargo_refused"), "Refused_Text": ref("cargo_refused_text", "Label"),
            "Not_Enough_Text": "The deposit holds less than 100", "Line_Full_Text": "This line is full",
            "Error": self.sound("error"), "GameController": self.L, "Transfer_Audio": self.sound("transfer"),
            "Camera": ref("ship_camera"), "Need_Total_Resurces": need_total, "Need_Energy": need_energy,
            "Transfer_GUI": ref(p), "Completion_GUI": ref(c), "Launch_Button": ref(p + "_launch"), **f}}])

    def ship_camera(self, ship_position):
        """The cargo view's camera and the launch camera that follows the ship up. Must come
        before the camera rig: the first active camera is the one that shows."""
        x, z = ship_position
        self.add("launch_camera", name="Launch camera", active=False, position=(x + 12, 3, z + 7),
                 components=[{"type": "Camera", "fields": {"field_of_view": 55, "background": [*PALETTE["Space"], 1]}},
                             {"type": "toCameraUpdate", "fields": {"Camera": ref("ship_launch")}}])
        self.add("ship_camera", name="Ship camera", active=False, position=(x - 11, 7.5, z - 11), rotation=(25, 45, 0),
                 components=[{"type": "Camera", "fields": {"field_of_view": 50, "background": [*PALETTE["Space"], 1]}}])

    # ---- guidance ------------------------------------------------------------------------
    def tutorial(self, prime_index, pages, arrows):
        """pages: 7 (title, text, button caption); arrows: three lists of (x, z) the arrows point at."""
        self.add("tutorial", name="Tutorial", parent="hud")
        page_ids = []
        ops = ["Next_Page"] * 4 + ["Quest_2", "Quest_3", "Finish_Tutorial"]
        for i, ((title, text, caption), op) in enumerate(zip(pages, ops)):
            pid = f"tutorial_page_{i}"
            self.panel(pid, (340, 200, 600, 260), parent="tutorial", ledger=LEDGER)
            self.label(pid + "_title", title, (360, 215, 560, 34), parent=pid, size=28)
            for j, line in enumerate(text):
                self.label(f"{pid}_line_{j}", line, (360, 260 + 34 * j, 560, 30), parent=pid, size=20)
            self.button(pid + "_next", caption, (760, 400, 160, 44), [call("tutorial", "Tutorial", op)], parent=pid)
            page_ids.append(ref(pid))
        for q, points in enumerate(arrows, 1):
            aid = f"tutorial_arrow_{q}"
            self.add(aid, active=False)
            for j, (x, z) in enumerate(points):
                self.add(f"{aid}_{j}", parent=aid, position=(x, 3.2, z), visual=vis("box", (0.5, 1.2, 0.5), "Arrow", "arrow"),
                         components=[{"type": "Rotate", "fields": {"Y": 3}}])
        self.comp("tutorial", "Tutorial", Prim_Object_Index=prime_index, All_Page_S=page_ids, GameController=self.L,
                  Quest_1_Arrow_S=ref("tutorial_arrow_1"), Quest_2_Arrow_S=ref("tutorial_arrow_2"),
                  Quest_3_Arrow_S=ref("tutorial_arrow_3"))

    def next_goal(self, quest_texts, gates):
        """The next-goal card, top middle: the open tutorial quest, else the cheapest element
        the deposits can aim at, else the next gate; a bar per resource it needs. A tap points
        the camera at it; an arrow at the screen's edge points the way while it is off screen."""
        # In the left column, between the boost panel and the joystick.
        card = (10, 344, 180, 118)
        self.panel("goal_card", card, parent="hud", active=True, blocks=False, color=HUD_PANEL)
        self.button("goal_card_button", "", card, [call("next_goal", "Next_Goal", "Show_Target")], parent="goal_card",
                    color=(0, 0, 0, 0))
        self.label("goal_text", "", (18, 348, 166, 38), parent="goal_card_button", size=15, overlay=True)
        bars, captions = [], []
        for i in range(4):
            y = 387 + 19 * i
            self.label(f"goal_bar_{i}_text", "", (18, y, 104, 17), parent="goal_card_button", size=13,
                       color=TEXT_DIM, active=False, overlay=True)
            self.image(f"goal_bar_{i}", (124, y + 5, 58, 8), parent="goal_card_button", color=(1, 0.72, 0.2, 1),
                       fill=0, active=False)
            self.overlays.add(f"goal_bar_{i}")
            bars.append(ref(f"goal_bar_{i}", "Image"))
            captions.append(ref(f"goal_bar_{i}_text", "Label"))
        self.image("goal_pointer", (0, 0, 44, 44), parent="hud", sprite="pointer_up", active=False)
        self.overlays.add("goal_pointer")
        self.add("next_goal", name="Next_Goal", parent="hud", components=[{"type": "Next_Goal", "fields": {
            "GameController": self.L, "Tutorial": ref("tutorial", "Tutorial"),
            "Shop_S": [ref(id) for id in self.shop.values()], "Gate_S": [ref(g) for g in gates],
            "Quest_Text_S": list(quest_texts), "Resource_Name_S": ["oil", "crystal", "meteorite", "gold"],
            "Goal_Prefix": "Next: ", "Gate_Text": "Next: buy machines to open the gate",
            "Point_Name": "gate points", "Card": ref("goal_card"), "Goal_Text": ref("goal_text", "Label"), "Bar_S": bars,
            "Bar_Text_S": captions, "Camera": ref("camera_rig"), "Camera_Back": 11,
            "Pointer": ref("goal_pointer", "Image"), "View_Rect": [200, 20, 890, 640]}}])

    def help_offer(self):
        self.panel("help_offer", (440, 585, 400, 80), parent="hud", ledger=LEDGER, color=(0.05, 0.2, 0.1, 0.95))
        self.label("help_text", "A gift from the base:", (450, 592, 180, 30), parent="help_offer", size=18)
        self.button("help_barrels", "10 oil", (450, 625, 120, 34), [call("help", "Help", "Add_Barrel_S")], parent="help_offer")
        self.button("help_energy", "5 energy", (580, 625, 120, 34), [call("help", "Help", "Add_Energy")], parent="help_offer")
        self.button("help_close", "No thanks", (710, 625, 120, 34), [show("help_offer", False)], parent="help_offer")
        self.add("help", name="Help", components=[{"type": "Help", "fields": {
            "GameController": self.L, "GUI": ref("help_offer"), "BonuS_Controller": ref("bonus", "BonuS_Controller")}}])

    def production_panel(self, machines, need_total, need_energy):
        """The production overview from a bar button: per resource and energy, what the machines
        bring in per minute and which stand idle and why, and the time to fill the ship.
        machines: [(id, kind 0-4, per minute, burns 0/1/2, burn amount)]."""
        self.button("btn_production", "Production", (656, 672, 136, 40), [show("production_panel")], parent="hud_bar")
        p = "production_panel"
        self.panel(p, CENTER_PANEL, parent="hud_menus", ledger=LEDGER)
        self.label(p + "_title", "Production", (360, 170, 560, 34), parent=p, size=28)
        self.label(p + "_rate_caption", "Machines bring in", (540, 212, 130, 22), parent=p, color=TEXT_DIM, size=15)
        self.label(p + "_idle_caption", "Standing idle", (680, 212, 240, 22), parent=p, color=TEXT_DIM, size=15)
        rows = [("barrel", "barrel_icon", "Oil"), ("crystal", "crystal_icon", "Crystal"),
                ("meteorite", "meteorite_icon", "Meteorite"), ("gold", "gold_icon", "Gold"),
                ("energy", "energy_icon", "Energy")]
        rates, idles = [], []
        for k, (key, icon, caption) in enumerate(rows):
            y = 240 + 44 * k
            self.image(f"{p}_{key}_icon", (360, y + 1, 28, 28), parent=p, sprite=icon)
            self.label(f"{p}_{key}_caption", caption, (396, y, 140, 30), parent=p)
            self.label(f"{p}_{key}_rate", "", (540, y, 130, 30), parent=p)
            self.label(f"{p}_{key}_idle", "", (680, y + 3, 240, 26), parent=p, size=17, color=TEXT_WARN)
            rates.append(ref(f"{p}_{key}_rate", "Label"))
            idles.append(ref(f"{p}_{key}_idle", "Label"))
        self.label(p + "_ship", "", (360, 470, 560, 30), parent=p, size=20)
        self.button(p + "_close", "Close", (760, 520, 160, 44), [show(p, False)], parent=p)
        self.comp(p, "Production_Overview", GameController=self.L,
                  Machine_S=[ref(m[0]) for m in machines], Kind_S=[m[1] for m in machines],
                  Per_Minute_S=[round(float(m[2]), 3) for m in machines], Burns_S=[m[3] for m in machines],
                  Burn_Amount_S=[m[4] for m in machines], Rate_Text_S=rates, Idle_Text_S=idles,
                  Ship_Text=ref(p + "_ship", "Label"), Need_Total_Resurces=need_total, Need_Energy=need_energy,
                  Per_Minute_Word=" / min", Idle_Word=" idle: ", No_Oil_Text="no oil", No_Energy_Text="no energy",
                  None_Text="-", Ship_Full_Text="The ship is loaded: launch it!",
                  Ship_Time_Before="At this rate the ship is full in about ", Ship_Time_After=" min",
                  Ship_Never_Text="At this rate the ship never fills: buy machines")

    def one_panel_at_a_time(self):
        """Every button that opens a panel of the menus or the shop first closes the others, so
        that one such panel shows at a time (the cargo panel through its own close)."""
        groups = ("hud_shop", "hud_menus")
        exclusive = [p for p in self.panels if any(g in self._parent_chain(p) for g in groups)
                     and self.by_id[p].get("parent") in groups]
        enable = call("ship_cargo", "Transfer_Resources", "Enable_Transfer")
        def closer(p):
            return call("ship_cargo", "Transfer_Resources", "Disable_Transfer") if p == "cargo_panel" else show(p, False)
        for o in self.objects:
            for c in o["components"]:
                if c["type"] != "Button":
                    continue
                clicks = c.get("fields", {}).get("on_click", [])
                opened = {p for p in exclusive if show(p) in clicks}
                if enable in clicks:
                    opened.add("cargo_panel")
                if opened:
                    c["fields"]["on_click"] = [closer(p) for p in exclusive if p not in opened] + clicks

    # ---- level-wide checks ---------------------------------------------------------------
    # ---- relief ------------------------------------------------------------------------
    def _standing(self):
        """(x0, x1, z0, z1) of everything placed on the ground so far, flat marks included."""
        out = []
        for o in self.objects:
            v = o.get("visual")
            if not v or o.get("parent") or o.get("template") or o.get("nav", {}).get("walkable") or "size" not in v:
                continue
            x, y, z = o.get("position", [0, 0, 0])
            if y > 2.5:
                continue
            w, _, d = v["size"]
            if (o.get("rotation") or [0, 0, 0])[1] % 180 == 90:
                w, d = d, w
            out.append((x - w / 2, x + w / 2, z - d / 2, z + d / 2))
        for o in self.objects:  # the points walkers head for
            if not o.get("visual") and not o.get("components") and not o.get("parent") and o["id"].endswith(
                    ("_point", "_side_1", "_side_2", "_home", "_to_base", "_exit")) or "_point_" in o["id"]:
                x, _, z = o.get("position", [0, 0, 0])
                out.append((x - 0.8, x + 0.8, z - 0.8, z + 0.8))
        return out

    def relief(self, pads, bridges, seed, ice=False):
        """Breaks up the flat pads and their straight edges: craters and pebbles on each
        pad where nothing stands or is walked to, plates under the ship and round the
        station, scree where a pad's edge meets a bridge and boulders along its other
        edges. pads, bridges: [(center, size)]. Deterministic for a seed."""
        import random
        rnd = random.Random(seed)
        tint = "ReliefIce" if ice else "Relief"
        taken = self._standing()

        def clear(x0, x1, z0, z1, margin):
            return all(x1 + margin <= a or b + margin <= x0 or z1 + margin <= c or d + margin <= z0
                       for a, b, c, d in taken)

        n = 0
        for (cx, cz), (w, d) in pads:
            for model, size, count in (("crater_large", 5.6, 1), ("crater_small", 3.4, 2), ("pebbles_a", 1.8, 3),
                                       ("pebbles_b", 1.8, 3)):
                placed = 0
                for _ in range(60):
                    if placed == count:
                        break
                    x = round(rnd.uniform(cx - w / 2 + size / 2 + 0.5, cx + w / 2 - size / 2 - 0.5), 1)
                    z = round(rnd.uniform(cz - d / 2 + size / 2 + 0.5, cz + d / 2 - size / 2 - 0.5), 1)
                    box_ = (x - size / 2, x + size / 2, z - size / 2, z + size / 2)
                    if not clear(*box_, 0.4):
                        continue
                    taken.append(box_)
                    n += 1
                    placed += 1
                    self.add(f"relief_{n}", position=(x, 0, z), rotation=(0, rnd.choice((0, 60, 120, 200, 270)), 0),
                             visual=vis("cylinder", (size, 0.05, size), tint, model))
            # The edges: scree towards each bridge, boulders elsewhere, just outside the pad.
            for side in ("n", "s", "e", "w"):
                horizontal = side in ("n", "s")
                length = w if horizontal else d
                edge = (cz + d / 2 if side == "n" else cz - d / 2) if horizontal else (cx + w / 2 if side == "e" else cx - w / 2)
                yaw = {"n": 180, "s": 0, "e": 90, "w": 270}[side]
                out = 1 if side in ("n", "e") else -1
                k = -length / 2 + 2.5
                while k < length / 2 - 2.0:
                    along = (cx + k) if horizontal else (cz + k)
                    at = (along, edge) if horizontal else (edge, along)
                    # How far along the edge from the mouth of a bridge that meets it (None: none does).
                    off = [abs((bx if horizontal else bz) - along) - bw / 2
                           for (bx, bz), (bw, bd) in ((c, (sz[0], sz[1]) if horizontal else (sz[1], sz[0]))
                                                      for c, sz in bridges)
                           if abs((bz if horizontal else bx) - edge) < bd / 2 + 1.0]
                    if off and min(off) < 2.3:
                        k += 0.5  # the bridge's mouth stays open
                        continue
                    near_bridge = bool(off) and min(off) < 7.0
                    n += 1
                    if near_bridge:
                        # Scree on either side of the bridge's mouth.
                        x, z = (at[0], at[1] + out * 0.1) if horizontal else (at[0] + out * 0.1, at[1])
                        self.add(f"relief_{n}", position=(x, 0, z), rotation=(0, yaw, 0),
                                 visual=vis("box", (4, 0, 2.0), tint, "scree", stretch=True))
                        k += 4.5
                        continue
                    x, z = (at[0], at[1] + out * rnd.uniform(0.8, 1.6)) if horizontal else (
                        at[0] + out * rnd.uniform(0.8, 1.6), at[1])
                    model = ("ice_spike", "rock_b", "ice_spike") if ice else ("rock_a", "rock_b", "rock_c")
                    s = round(rnd.uniform(0.8, 1.6), 2)
                    self.add(f"relief_{n}", position=(round(x, 2), 0, round(z, 2)), rotation=(0, rnd.randrange(0, 360, 15), 0),
                             scale=(s, s, s), visual=vis("sphere", (1.2, 0.8, 1.2), "Relief", rnd.choice(model)))
                    k += rnd.uniform(3.0, 5.5)

    def ground_plates(self, ship, station):
        """The ship's landing pad and the plated ring round the station: flat, walked over."""
        sx, sz = ship
        self.add("landing_pad", position=(sx, 0, sz), visual=vis("box", (8.0, 0, 10.5), "Pad", "landing_pad", stretch=True))
        x, z = station
        self.add("station_plates", position=(x, 0, z), visual=vis("cylinder", (5.8, 0, 5.8), "Pad", "floor_ring", stretch=True))

    def check_footprints(self, margin=0.3):
        """Things standing on the ground keep clear of each other (a shop marker and the
        machine that replaces it share their spot)."""
        things = []
        for o in self.objects:
            v = o.get("visual")
            if not v or o.get("parent") or o.get("template") or o.get("nav", {}).get("walkable"):
                continue
            if o["id"] in ("destination_marker",) or o["id"].startswith("tutorial_arrow"):
                continue
            x, y, z = o.get("position", [0, 0, 0])
            if y > 2.5:
                continue  # flying things
            w, h, d = v["size"]
            if h < 0.1:
                continue  # marks on the ground: pads, spheres, trigger rings
            yaw = (o.get("rotation") or [0, 0, 0])[1] % 180
            if yaw == 90:
                w, d = d, w
            things.append((o["id"], x - w / 2, x + w / 2, z - d / 2, z + d / 2))
        pairs = {frozenset(("ship", "ship_launch"))}
        for id in self.shop.values():
            f = self.fields(id, "BuyedCheck")
            pairs.add(frozenset((id, f["Shop_Element"][1:])))
        problems = []
        for i in range(len(things)):
            for j in range(i + 1, len(things)):
                a, b = things[i], things[j]
                if frozenset((a[0], b[0])) in pairs:
                    continue
                if a[1] < b[2] + margin and b[1] < a[2] + margin and a[3] < b[4] + margin and b[3] < a[4] + margin:
                    problems.append(f"\"{a[0]}\" and \"{b[0]}\" stand on each other")
        if problems:
            raise SceneError(f"{self.name}:\n  " + "\n  ".join(problems))

    def check_economy(self):
        """Prices grow along every chain; the first element of a chain is available."""
        problems = []
        for chain in self.chains:
            last = None
            for index in chain:
                f = self.fields(self.shop[index], "BuyedCheck")
                total = f["Needed_Barrel_S"] + f["Needed_Crystal_S"] + f["Needed_Meteorite_S"] + f["Needed_Gold_S"]
                if last is not None and total <= last[1]:
                    problems.append(f"shop {index} costs {total} in all, not more than shop {last[0]} ({last[1]}) before it")
                last = (index, total)
        chained = {i for c in self.chains for i in c}
        for index in self.shop:
            if index not in chained:
                problems.append(f"shop {index} is in no chain")
        if problems:
            raise SceneError(f"{self.name}:\n  " + "\n  ".join(problems))
