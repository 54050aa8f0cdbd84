#!/usr/bin/env python3
"""Writes the island's buildings and terrain: their art (PNG, pixel art drawn
here), their descriptions (buildings.ini, terrain.ini), the package manifests
and the image conversions (images.cmake) of data/buildings and data/terrain.

The output is kept in the tree, so the build needs no Python. Run it again
after a change: python3 data/buildings/make_buildings.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TERRAIN = os.path.join(os.path.dirname(HERE), "terrain")
SOUND_TICK = 700104  # the sound package's "tick": building work
SOUND_WHOOSH = 700106

# --- a tiny raster -------------------------------------------------------------------


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c if len(c) == 4 else (c[0], c[1], c[2], 255)

    def get(self, x, y):
        return self.px[y][x] if 0 <= x < self.w and 0 <= y < self.h else (0, 0, 0, 0)

    def rect(self, x, y, w, h, c):
        for j in range(y, y + h):
            for i in range(x, x + w):
                self.put(i, j, c)

    def frame(self, x, y, w, h, c):
        self.rect(x, y, w, 1, c)
        self.rect(x, y + h - 1, w, 1, c)
        self.rect(x, y, 1, h, c)
        self.rect(x + w - 1, y, 1, h, c)

    def tri(self, x0, x1, base, apex_x, apex_y, c):
        """A filled triangle from the base line [x0, x1] at row base up to the apex."""
        for y in range(apex_y, base + 1):
            t = (y - apex_y) / max(1, base - apex_y)
            l = round(apex_x + (x0 - apex_x) * t)
            r = round(apex_x + (x1 - apex_x) * t)
            self.rect(l, y, r - l + 1, 1, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for k in range(n + 1):
            self.put(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n), c)

    def disc(self, cx, cy, rx, ry, c):
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                if ((x - cx) / max(rx, 0.5)) ** 2 + ((y - cy) / max(ry, 0.5)) ** 2 <= 1.0:
                    self.put(x, y, c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                c = other.px[y][x]
                if c[3]:
                    self.put(ox + x, oy + y, c)

    def mirrored(self):
        m = Canvas(self.w, self.h)
        m.px = [list(reversed(row)) for row in self.px]
        return m

    def copy(self):
        m = Canvas(self.w, self.h)
        m.px = [list(row) for row in self.px]
        return m


def strip(frames):
    w, h = frames[0].w, frames[0].h
    s = Canvas(w * len(frames), h)
    for i, f in enumerate(frames):
        s.blit(f, i * w, 0)
    return s


def write_png(canvas, path):
    raw = b"".join(b"\0" + bytes(v for c in row for v in c) for row in canvas.px)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    old = open(path, "rb").read() if os.path.exists(path) else None
    if old != png:
        with open(path, "wb") as f:
            f.write(png)


def shade(c, k):
    return tuple(max(0, min(255, int(v * k))) for v in c[:3]) + (c[3] if len(c) == 4 else 255,)


OUTLINE = (40, 30, 25)
GLASS = (70, 90, 120)
LIT = (255, 220, 90)

def glaze(c, windows):
    for x, y, w, h in windows:
        c.rect(x, y, w, h, GLASS)
        c.frame(x, y, w, h, OUTLINE)


# --- the looks ----------------------------------------------------------------------


def house():
    c = Canvas(40, 44)
    c.rect(4, 22, 32, 22, (225, 200, 150))
    c.frame(4, 22, 32, 22, OUTLINE)
    c.tri(1, 38, 22, 20, 6, (170, 60, 45))
    c.line(1, 22, 20, 6, OUTLINE)
    c.line(38, 22, 20, 6, OUTLINE)
    for y in range(10, 22, 3):  # rows of tiles, on the roof only
        for x in range(c.w):
            if c.get(x, y) == (170, 60, 45, 255):
                c.put(x, y, shade((170, 60, 45), 0.8))
    c.rect(26, 8, 5, 8, (120, 110, 100))  # chimney
    c.frame(26, 8, 5, 8, OUTLINE)
    c.rect(17, 32, 7, 12, (120, 75, 40))  # door
    c.frame(17, 32, 7, 12, OUTLINE)
    windows = [(8, 27, 7, 7), (27, 27, 7, 7)]
    glaze(c, windows)
    for x, y, w, h in windows:
        c.rect(x + w // 2, y, 1, h, OUTLINE)
    return c, windows


def workshop():
    c = Canvas(50, 48)
    c.rect(3, 22, 44, 26, (150, 150, 160))
    for y in range(24, 48, 4):
        for x in range(3 + (y // 4 % 2) * 4, 47, 8):
            c.rect(x, y, 7, 1, (120, 120, 130))
    c.frame(3, 22, 44, 26, OUTLINE)
    c.tri(0, 49, 22, 25, 8, (90, 70, 60))
    c.line(0, 22, 25, 8, OUTLINE)
    c.line(49, 22, 25, 8, OUTLINE)
    c.rect(36, 0, 7, 16, (110, 100, 95))  # chimney
    c.frame(36, 0, 7, 16, OUTLINE)
    c.rect(8, 30, 14, 18, (60, 40, 30))  # open forge door with fire
    c.rect(10, 40, 10, 8, (240, 120, 30))
    c.rect(12, 42, 6, 4, (255, 220, 90))
    c.frame(8, 30, 14, 18, OUTLINE)
    c.rect(28, 40, 12, 3, (60, 60, 70))  # anvil
    c.rect(31, 43, 6, 5, (60, 60, 70))
    windows = [(28, 28, 10, 7)]
    glaze(c, windows)
    return c, windows


def smoke():
    frames = []
    for i in range(4):
        f = Canvas(12, 16)
        for k in range(3):
            y = 13 - ((i * 4 + k * 5) % 14)
            r = 2 + (13 - y) // 5
            f.disc(6 + ((i + k) % 3) - 1, y, r, r, (200, 200, 205, 200))
        frames.append(f)
    return frames


def bathhouse():
    c = Canvas(44, 46)
    c.rect(3, 20, 38, 26, (235, 235, 225))
    c.frame(3, 20, 38, 26, OUTLINE)
    c.disc(22, 20, 17, 14, (70, 130, 190))
    c.rect(3, 20, 38, 15, (235, 235, 225))
    c.rect(0, 19, 44, 3, (200, 200, 190))
    c.frame(0, 19, 44, 3, OUTLINE)
    c.rect(21, 2, 2, 5, OUTLINE)
    for x in (6, 34):
        c.rect(x, 22, 4, 24, (210, 210, 200))  # columns
        c.frame(x, 22, 4, 24, OUTLINE)
    c.rect(17, 32, 10, 14, (80, 60, 50))
    c.frame(17, 32, 10, 14, OUTLINE)
    windows = [(12, 26, 4, 8), (28, 26, 4, 8), (20, 24, 4, 5)]
    glaze(c, windows)
    return c, windows


def windmill_body():
    c = Canvas(40, 56)
    c.tri(6, 33, 55, 20, 14, (230, 215, 180))
    c.line(6, 55, 20, 14, OUTLINE)
    c.line(33, 55, 20, 14, OUTLINE)
    c.tri(11, 29, 18, 20, 6, (120, 70, 50))
    c.rect(16, 44, 8, 12, (110, 70, 40))
    c.frame(16, 44, 8, 12, OUTLINE)
    windows = [(18, 28, 4, 6)]
    glaze(c, windows)
    return c, windows


def sails():
    import math
    frames = []
    for i in range(4):
        f = Canvas(36, 36)
        for k in range(4):
            a = math.radians(k * 90 + i * 22.5)
            ex, ey = 18 + 16 * math.cos(a), 18 + 16 * math.sin(a)
            f.line(18, 18, round(ex), round(ey), (90, 60, 40))
            px, py = -math.sin(a), math.cos(a)
            for t in range(5, 16):
                bx, by = 18 + t * math.cos(a), 18 + t * math.sin(a)
                f.line(round(bx), round(by), round(bx + px * 4), round(by + py * 4), (240, 240, 230))
        f.disc(18, 18, 2, 2, OUTLINE)
        frames.append(f)
    return frames


def tower(level):
    h = 40 + level * 20
    c = Canvas(30, h)
    c.rect(9, 12, 12, h - 12, (150, 160, 190))
    for y in range(16, h, 10):
        c.rect(9, y, 12, 2, (110, 120, 160))
    c.frame(9, 12, 12, h - 12, OUTLINE)
    c.rect(5, h - 6, 20, 6, (120, 120, 140))
    c.frame(5, h - 6, 20, 6, OUTLINE)
    c.disc(15, 7, 6, 6, (150, 220, 255))
    c.disc(15, 7, 3, 3, (255, 255, 255))
    return c


def tree(frame):
    c = Canvas(20, 30)
    c.rect(9, 18, 3, 12, (110, 75, 40))
    sway = frame
    c.disc(10 + sway, 11, 8, 10, (60, 140, 60))
    c.disc(8 + sway, 8, 4, 4, (90, 170, 80))
    return c


def rock():
    c = Canvas(20, 14)
    c.disc(10, 8, 9, 6, (130, 130, 125))
    c.disc(8, 6, 4, 3, (165, 165, 160))
    return c


# --- looks made from a look ---------------------------------------------------------------


def damaged(look):
    d = look.copy()
    for y in range(d.h):
        for x in range(d.w):
            c = d.px[y][x]
            if c[3]:
                d.px[y][x] = shade(c, 0.72)
    d.line(d.w // 3, d.h // 2, d.w // 3 + 4, d.h - 4, OUTLINE)
    d.line(2 * d.w // 3, d.h // 3, 2 * d.w // 3 - 3, d.h // 2 + 4, OUTLINE)
    for x in range(d.w // 2, d.w // 2 + 6):
        for y in range(d.h // 4, d.h // 4 + 3):
            d.put(x, y, (0, 0, 0, 0))
    return d


def lights(look, windows):
    c = Canvas(look.w, look.h)
    for x, y, w, h in windows:
        c.rect(x + 1, y + 1, w - 2, h - 2, LIT)
    return c


def construction(look, n=4):
    frames = []
    for i in range(n):
        f = Canvas(look.w, look.h)
        top = look.h - (look.h * (i + 1)) // n
        for y in range(top, look.h):
            for x in range(look.w):
                c = look.px[y][x]
                if c[3]:
                    f.put(x, y, shade(c, 0.8 + 0.05 * i) if i < n - 1 else c)
        if i < n - 1:
            for x in (1, look.w - 2):
                f.rect(x, max(0, top - 4), 1, look.h - max(0, top - 4), (150, 110, 60))
            for y in range(max(0, top - 4), look.h, 6):
                f.rect(1, y, look.w - 2, 1, (170, 130, 70))
        frames.append(f)
    return frames


def collapse(look, n=4):
    frames = []
    for i in range(n):
        f = Canvas(look.w, look.h)
        drop = (look.h * i) // (n + 1)
        for y in range(look.h - drop):
            for x in range(look.w):
                c = look.px[y][x]
                if c[3]:
                    f.put(x, y + drop, shade(c, 1.0 - 0.15 * i))
        for k in range(i * 3):
            f.disc((k * 7) % look.w, look.h - 3 - (k % 3), 3, 2, (150, 140, 130, 220))
        frames.append(f)
    return frames


def scaffold(w, h):
    c = Canvas(w, h)
    for x in (1, w // 2, w - 2):
        c.rect(x, h // 3, 1, h - h // 3, (150, 110, 60))
    for y in range(h // 3, h, 7):
        c.rect(0, y, w, 2, (190, 150, 80))
    c.line(1, h - 1, w - 2, h // 3, (150, 110, 60))
    return c


def water_strip(w, h, n=4):
    frames = []
    for i in range(n):
        f = Canvas(w, h)
        for y in range(h):
            for x in range(w):
                v = ((x + y * 2 + i * 3) // 3) % 4
                f.put(x, y, (40 + v * 10, 110 + v * 12, 200 + v * 10))
        frames.append(f)
    return frames


def pool_mask(w, h):
    m = Canvas(w, h)
    m.rect(0, 0, w, h, (0, 0, 0))
    m.disc(w // 2, h // 2, w // 2 - 1, h // 2 - 1, (255, 255, 255))
    return m


def waves(n=4):
    frames, masks = [], []
    for i in range(n):
        f, m = Canvas(8, 4), Canvas(8, 4)
        m.rect(0, 0, 8, 4, (0, 0, 0))
        r = 1 + i
        f.rect(4 - r, 1, 2 * r, 2, (230, 240, 255))
        m.rect(4 - r, 1, 2 * r, 2, (255 - i * 50,) * 3)
        frames.append(f)
        masks.append(m)
    return frames, masks


def sky_strip():
    c = Canvas(48, 16)
    for y in range(16):
        c.rect(0, y, 48, 1, (120 + y * 4, 170 + y * 3, 230))
    c.disc(12, 6, 6, 2, (240, 245, 255))
    c.disc(34, 9, 7, 2, (235, 240, 250))
    return c


# --- what the building dialogs read --------------------------------------------------------
# The description of each type (its info page), a picture per orientation
# (`%d_build_wnd_img`, 100 x 100, the look doubled when it fits), and the
# progress the building status window shows: script variable A (percent) and
# B (the stage: base, walls, roof, painting, one frame of the construction
# each) while a building goes up or is repaired. The pictures take ids after
# all the looks, so that adding them moved no look's id.

INFO_TEXTS = {
    "house_1": "A cottage for four islanders.\\nTwo move in when it is built,\\nmore come when the island\\ncalls for them. Its windows\\nglow at night.",
    "smithy_1": "The smithy hammers out\\ngold: 12 pieces every few\\nseconds, more with a good\\neconomy. Two smiths work\\nhere; its chimney smokes\\nand the air gets dirtier.",
    "bathhouse_1": "A bathhouse with a pool that\\nmirrors the sky. Islanders\\nlove it: happiness rises a\\nlot. One keeper earns a\\nlittle gold.",
    "windmill_1": "The windmill grinds the\\nisland's grain while its\\nsails turn, and pays 8 gold\\nnow and then. Clean and\\ncheerful.",
    "tree_1": "A tree: shade and a little\\nhappiness. It never wears.",
    "rock_1": "A rock. It stays where it\\nis put, for ever.",
    "statue_1": "A golden statue from the\\nboss's shop. Islanders stop\\nto admire it: happiness\\nrises. It needs no keeper.",
    "fountain_1": "A fountain from the boss's\\nshop. Its water sparkles in\\nthe sun and freshens the\\nair: less pollution, more\\nhappiness.",
}
# Ticks a construction frame shows (four frames: the four stages).
STAGE_TICKS = 60
# The script ids of the progress.
A_CONSTRUCTING = 3


def window_picture(pkg, name, look):
    size = 100
    k = 2 if max(look.w, look.h) * 2 <= size - 4 else 1
    c = Canvas(size, size)
    ox, oy = (size - look.w * k) // 2, size - 6 - look.h * k
    for y in range(look.h):
        for x in range(look.w):
            px = look.px[y][x]
            if px[3]:
                c.rect(ox + x * k, oy + y * k, k, k, px)
    late = pkg.__dict__.setdefault("window_pictures", [])
    i = pkg.__dict__.setdefault("window_next_id", pkg.next_base + 800) + len(late)
    write_png(c, os.path.join(pkg.folder, "art", name + ".png"))
    late.append((i, "EBM", name, name + ".ebm"))
    pkg.gens.append("zeph_data_gen(%s %s.ebm zeph_ebm @SRC@/art/%s.png -o @OUT@)" % (pkg.store, name, name))
    return i


def window_items(pkg):
    return pkg.__dict__.get("window_pictures", [])


def window_keys(pkg, name, look, info, orientations=(1, 2)):
    pairs = [("info_text", info)]
    for o in orientations:
        pairs.append(("%d_build_wnd_img" % o, window_picture(pkg, "%s_wnd_%d" % (name, o), look if o == 1 else look.mirrored())))
    return pairs


def construction_progress(name):
    """The script that steps A and B through the four stages of the
    construction; its end (E_BUILT) ends the construction."""
    lines = []
    for stage in range(4):
        lines += [[1032, stage * 25], [1033, stage], [1038, STAGE_TICKS]]
    section(name + "_constructing", ("anim", A_CONSTRUCTING),
            *[(str(i + 1), " ".join(str(v) for v in (l + [0] * 8)[:8])) for i, l in enumerate(lines)])
    return name + "_constructing"


def repair_progress():
    """The repair's script (anim 2, 90 ticks) with its progress in A and B."""
    lines = [[1032, 0], [1033, 0]]
    for stage in range(1, 4):
        lines += [[1038, 30], [1032, stage * 33 + (1 if stage == 3 else 0)], [1033, stage]]
    return [("anim", 2)] + [(str(i + 1), " ".join(str(v) for v in (l + [0] * 8)[:8])) for i, l in enumerate(lines)]


# --- packages -----------------------------------------------------------------------------


class Package:
    def __init__(self, folder, first_id, store):
        self.folder, self.next_id, self.store = folder, first_id, store
        self.items = []  # (id, type, name, path)
        self.gens = []   # cmake lines

    def image(self, name, canvas, frames=1, grey=False):
        """Writes art/<name>.png and converts it into <name>.ebm (keyed, or grey)."""
        write_png(canvas, os.path.join(self.folder, "art", name + ".png"))
        i = self.next_id
        self.next_id += 1
        self.items.append((i, "EBM", name, name + ".ebm"))
        opts = (" --frames %d" % frames if frames > 1 else "") + (" --grey" if grey else "")
        self.gens.append("zeph_data_gen(%s %s.ebm zeph_ebm @SRC@/art/%s.png -o @OUT@%s)" % (self.store, name, name, opts))
        return i

    def write(self, header, desc_name):
        lines = [header, "# id     type name        path",
                 "%-8d INO  description main.ini" % (self.next_base - 100),
                 "%-8d INO  %-11s %s.ini" % (self.next_base - 99, desc_name, desc_name)]
        lines += ["%-8d %s  %-11s %s" % it for it in self.items + window_items(self)]
        open(os.path.join(self.folder, "package.txt"), "w").write("\n".join(lines) + "\n")
        gens = ["# Written by data/buildings/make_buildings.py: the images of the %s package." % self.store]
        open(os.path.join(self.folder, "images.cmake"), "w").write("\n".join(gens + self.gens) + "\n")


INI = []


def section(name, *pairs, comment=None):
    if comment:
        INI.append("# " + comment)
    INI.append("[%s]" % name)
    for k, v in pairs:
        INI.append("%s=%s" % (k, v))
    INI.append("")


def listing(name, count_key, names):
    section(name, (count_key, len(names)), *[(str(i + 1), n) for i, n in enumerate(names)])


def events(name, code, lines, **extra):
    pairs = [("event", code)] + list(extra.items()) + [(str(i + 1), " ".join(str(v) for v in (l + [0] * 8)[:8])) for i, l in enumerate(lines)]
    section(name, *pairs)


def state(name, sid, sprite, offset, stage=0, energy_down=None, select=1, illuminate=0, sound=0, cost=None):
    pairs = [("stateID", sid), ("stage_level", stage), ("offset", "%d %d %d %d" % offset), ("sprite", sprite)]
    if sound:
        pairs.append(("sound", sound))
    if energy_down is not None:
        pairs.append(("energy_down", energy_down))
    if cost is not None:
        pairs.append(("energy_cost_factor", cost))
    if select:
        pairs.append(("select", 1))
    if illuminate:
        pairs.append(("illuminate", 1))
    section(name, *pairs)


# State ids the events of every building use.
S_PLACE, S_BUILD, S_WORK, S_WORN, S_LIGHT, S_EXTRA, S_REPAIR, S_COLLAPSE = 1, 2, 10, 11, 12, 13, 20, 30
# Codes of the data's own events.
E_BUILT, E_COLLAPSE, E_GONE = 600, 700, 701


def building(pkg, name, title, look, windows, ground, costs, *, water=None, extra=None, earn=None,
             factors=(0, 0, 0), energy_down=-4, jobs=0, income=0, pollution_note="", people=None, mail=None):
    """One ordinary building in two orientations (the second mirrored). mail: the
    (subject, text) of the letter the island gets when the building is built."""
    w, h = look.w, look.h
    gw, gh = ground
    offset = (0, gh - h, w, h)
    ids = {}
    for o, flip in ((1, False), (2, True)):
        f = (lambda c: c.mirrored()) if flip else (lambda c: c)
        sfx = "_%d" % o
        ids[o] = {
            "work": pkg.image(name + "_work" + sfx, f(look)),
            "worn": pkg.image(name + "_worn" + sfx, f(damaged(look))),
            "build": pkg.image(name + "_build" + sfx, strip([f(x) for x in construction(look)]), 4),
            "collapse": pkg.image(name + "_collapse" + sfx, strip([f(x) for x in collapse(look)]), 4),
        }
        if windows:
            ids[o]["light"] = pkg.image(name + "_light" + sfx, f(lights(look, windows)))
    repair_id = pkg.image(name + "_repair", scaffold(w, h))
    extra_ids = {}
    if extra:
        frames, (ex, ey) = extra
        extra_ids[1] = pkg.image(name + "_extra_1", strip(frames), len(frames))
        extra_ids[2] = pkg.image(name + "_extra_2", strip([x.mirrored() for x in frames]), len(frames))
        ew = frames[0].w
    pairs = [("type", 100000), ("title", title), ("cost", sum(c for _, c in costs)), ("energy", 100),
             ("pollution", factors[0]), ("economy", factors[1]), ("happiness", factors[2]),
             ("ground_rect", "0 0 %d %d" % ground), ("rotate_types", "1 2 0 0"),
             ("all_jobs_income", income), ("jobs_count", jobs), ("res_count", len(costs))]
    for i, (res, amount) in enumerate(costs, 1):
        pairs += [("%d_res_type" % i, res), ("%d_res_build" % i, amount), ("%d_res_life" % i, 0),
                  ("%d_res_return" % i, 0.5)]
    for o in (1, 2):
        pairs += [("%d_place_state" % o, "%s_place_%d" % (name, o)), ("%d_ground_rect" % o, "0 0 %d %d" % ground),
                  ("%d_place_play" % o, "0 0 0 0"),
                  ("%d_build_states" % o, "%s_build_states_%d" % (name, o)), ("%d_build_events" % o, name + "_build_events"),
                  ("%d_life_states" % o, "%s_life_states_%d" % (name, o)), ("%d_life_events" % o, name + "_life_events"),
                  ("%d_destroy_states" % o, "%s_destroy_states_%d" % (name, o)),
                  ("%d_destroy_events" % o, name + "_destroy_events"), ("%d_anim" % o, name + "_anims"),
                  ("%d_human_enter_pnt" % o, "%d %d" % ((gw // 2, gh + 4) if o == 1 else (gw - gw // 2, gh + 4)))]
        if windows:
            pairs.append(("%d_night_light" % o, name + "_lights"))
        if water:
            pairs.append(("%d_water" % o, "%s_water_%d" % (name, o)))
    if people:
        pairs.append(("AI", name + "_people"))
    if mail:
        pairs.append(("mail_msg", name + "_mail"))
    pairs += window_keys(pkg, name, look, INFO_TEXTS[name])
    section(name, *pairs, comment="%s: %s" % (title, pollution_note) if pollution_note else title)

    for o in (1, 2):
        i = ids[o]
        # The mirrored look stands at the other end of its ground.
        left = 0 if o == 1 else max(0, gw - w)
        offset = (left, gh - h, w, h)
        state("%s_place_%d" % (name, o), S_PLACE, i["work"], offset)
        state("%s_construction_%d" % (name, o), S_BUILD, i["build"], offset, sound=SOUND_TICK, select=0)
        listing("%s_build_states_%d" % (name, o), "state_count", ["%s_construction_%d" % (name, o)])
        life = ["%s_working_%d" % (name, o), "%s_worn_%d" % (name, o), "%s_scaffold_%d" % (name, o)]
        state(life[0], S_WORK, i["work"], offset, energy_down=energy_down, cost=1.0)
        state(life[1], S_WORN, i["worn"], offset, energy_down=energy_down * 2, cost=1.5)
        state(life[2], S_REPAIR, repair_id, offset, stage=2, select=0, sound=SOUND_TICK)
        if windows:
            life.append("%s_lit_%d" % (name, o))
            state(life[-1], S_LIGHT, i["light"], offset, stage=3, select=0, illuminate=1)
        if extra:
            life.append("%s_extra_%d" % (name, o))
            x = left + (ex if o == 1 else w - ex - ew)
            state(life[-1], S_EXTRA, extra_ids[o], (x, gh - h + ey, ew, frames[0].h), stage=1, select=0)
        listing("%s_life_states_%d" % (name, o), "state_count", life)
        state("%s_collapse_%d" % (name, o), S_COLLAPSE, i["collapse"], offset, sound=SOUND_WHOOSH, select=0)
        listing("%s_destroy_states_%d" % (name, o), "state_count", ["%s_collapse_%d" % (name, o)])

    # Construction: the preview goes, the walls rise, and at the last frame
    # the working life begins (201 also ends the construction state 0).
    events(name + "_placed", 205, [[1000], [1003, S_BUILD], [1005, 0, 1, STAGE_TICKS], [1004, 0, 40, 4],
                                   [1011, A_CONSTRUCTING, 0, 0, E_BUILT]])
    # Built, or restored from a saved island: the life phase replaces it all.
    # Message 1 of the mail section goes to the inbox once, when the walls stand.
    events(name + "_built", E_BUILT, ([[1060, 1]] if mail else []) + [[1032, 100], [1033, 4], [1031], [1029], [1024, 201]])
    if mail:
        section(name + "_mail", ("msg_count", 1), ("1_subj", mail[0]), ("1_msg", '"%s"' % mail[1]))
    events(name + "_restored", 206, [[1031], [1029], [1024, 201]])
    listing(name + "_build_events", "event_count", [name + "_placed", name + "_built", name + "_restored"])
    good = [[1003, S_WORK], [1005, 0, 1, 10], [1050, 1]]
    if extra:
        good.append([1011, 1, 0, 0, 0])
    events(name + "_good", 201, good, energy_min=50, energy_max=100)
    events(name + "_worn", 201, [[1070, 0], [1003, S_WORN], [1005, 0, 1, 10]], energy_min=0, energy_max=49.99)
    events(name + "_repair", 202, [[1003, S_REPAIR], [1005, 0, 1, 10], [1004, 0, 40, 4], [1011, 2, 0, 0, 204]])
    events(name + "_repaired", 204, [[1007, S_REPAIR], [1024, 201]])
    events(name + "_destroy", 207, [[1031], [1030], [1024, E_COLLAPSE]])
    life_events = [name + "_good", name + "_worn", name + "_repair", name + "_repaired", name + "_destroy"]
    if earn:
        amount, (low, high) = earn
        events(name + "_earn", 203, [[1085, amount, 0, -h + ground[1] - 4, 45]], timer="%d %d" % (low, high))
        life_events.append(name + "_earn")
    if people:
        life_events += inhabitants(name, ground, people, -h + ground[1] - 4)
    listing(name + "_life_events", "event_count", life_events)
    events(name + "_collapse", E_COLLAPSE, [[1003, S_COLLAPSE], [1005, 0, 1, 8], [1004, 1, 50, 0], [1014, E_GONE]])
    events(name + "_gone", E_GONE, [[1024, 102]])
    listing(name + "_destroy_events", "event_count", [name + "_collapse", name + "_gone"])

    anims = [name + "_repairing", construction_progress(name)]
    section(name + "_repairing", *repair_progress())
    if extra:
        anims.insert(0, name + "_extra_play")
        section(name + "_extra_play", ("anim", 1), ("1", "1005 %d 0 1 5 0 0 0" % S_EXTRA), ("2", "1051 0 0 0 0 0 0 0"),
                ("3", "1038 120 0 0 0 0 0 0"), ("4", "1075 2 0 0 0 0 0 0"))
    listing(name + "_anims", "anim_count", anims)
    if windows:
        section(name + "_lights", ("light_count", 1), ("1", "%d 0 0 0 0 0 0 0" % S_LIGHT))
    if water:
        pool_w, pool_h, (px, py) = water
        wid = pkg.image(name + "_water", strip(water_strip(pool_w, pool_h)), 4)
        mid = pkg.image(name + "_water_a", pool_mask(pool_w, pool_h), grey=True)
        wf, wm = waves()
        wave_id = pkg.image(name + "_wave", strip(wf), 4)
        wave_mask = pkg.image(name + "_wave_a", strip(wm), 4, grey=True)
        sky_id = pkg.image(name + "_sky", sky_strip())
        for o in (1, 2):
            x = px if o == 1 else gw - px - pool_w
            section("%s_water_%d" % (name, o), ("offset", "%d %d %d %d" % (x, py, pool_w, pool_h)),
                    ("water_play", "0 1 8 0 0 0 0 0"), ("water", wid), ("crop_a", mid), ("water_sky", name + "_sky"),
                    ("water_wave_param", "2 1 3 0 1 4 0 0"), ("water_wave_img", wave_id),
                    ("water_wave_img_a", wave_mask))
        section(name + "_sky", ("image", sky_id), ("rect", "0 0 %d %d" % (pool_w, pool_h)), ("param", "-1 0 4 0"))


# --- people --------------------------------------------------------------------------
# Message types an inhabitants section answers (hexadecimal "%d_event"): the
# update request, the four day phases, a search for work, a person asking to
# enter, the island's call for free places.
PEOPLE_EVENTS = 0x1 | 0x10 | 0x20 | 0x40 | 0x80 | 0x200 | 0x400 | 0x800
# Codes the inhabitants queue on their building.
E_PERSON_IN, E_SENT_OUT, E_RELEASE, E_DELETE = 311, 315, 320, 322


def inhabitants(name, ground, people, text_y):
    """The inhabitants section of a building, its work places and the events
    that let persons in and out. people = {"max": n, "start": n, "in_out":
    (lo, hi), "home": bool, "work": [(event, price, (x, y), earn)]}.
    Returns the events for the life list."""
    gw, gh = ground
    places = []
    if people.get("home"):
        places.append(name + "_home")
        section(name + "_home", ("work_event", 0), comment="a place to live: the building's entry cell")
    for i, (code, price, (x, y), earn) in enumerate(people.get("work", []), 1):
        places.append("%s_work_place_%d" % (name, i))
        section(places[-1], ("work_event", code), ("work_price", price), ("enter_pnt", "%d %d" % (x, y)))
    lo, hi = people.get("in_out", (20, 90))
    pairs = [("event_count", 1), ("1_event", "%X" % PEOPLE_EVENTS), ("human_max_count", people["max"]),
             ("human_start_count", people["start"]), ("human_in_out_rand", "%d %d 0 0" % (lo, hi)),
             ("night_mode_on_off_rand", "3 30 50 0"), ("work_count", len(places))]
    pairs += [("%d_work" % (i + 1), n) for i, n in enumerate(places)]
    section(name + "_people", *pairs, comment="who lives and works here")
    out = []
    # A person sent out walks off at once; one who moves in goes inside for good.
    events(name + "_sent_out", E_SENT_OUT, [[1024, E_RELEASE]])
    out.append(name + "_sent_out")
    if people.get("home"):
        events(name + "_moved_in", E_PERSON_IN, [[1024, E_DELETE]])
        out.append(name + "_moved_in")
    for i, (code, price, _, earn) in enumerate(people.get("work", []), 1):
        # The worker's shift: it earns, then the stay ends (after 50 updates).
        events("%s_shift_%d" % (name, i), code, [[1085, earn, 0, text_y, 45]] if earn else [[1024, 0]])
        out.append("%s_shift_%d" % (name, i))
    return out


def artefacts(pkg):
    # The island itself: placed at the grid's corner at every load, drawn by
    # the backdrop; one state that keeps its energy.
    section("island_1", ("type", 100000), ("interaction_level", 1), ("energy", 100), ("ground_rect", "0 0 9 8"),
            ("1_build_states", "island_1_states"), ("1_build_events", "island_1_events"),
            comment="The island and the gravity tower: artefacts the world places itself.")
    section("island_1_ground", ("stateID", 1), ("energy_down", 0), ("select", 0))
    listing("island_1_states", "state_count", ["island_1_ground"])
    events("island_1_placed", 205, [[1003, 1], [1024, 201]])
    events("island_1_keep", 201, [[1003, 1]], energy_min=0, energy_max=100)
    events("island_1_restored", 206, [[1024, 201]])
    listing("island_1_events", "event_count", ["island_1_placed", "island_1_keep", "island_1_restored"])

    # The gravity tower grows with its repair steps; its picture stands in
    # the middle of the island, its two cells at the grid's corner.
    looks = [tower(level) for level in range(3)]
    ids = [pkg.image("tower_%d" % level, look) for level, look in enumerate(looks)]
    rid = pkg.image("tower_repair", scaffold(30, 80))
    section("gravity_tower", ("type", 100000), ("interaction_level", 1), ("energy", 5), ("pollution", -20),
            ("economy", 30), ("happiness", 40), ("ground_rect", "0 0 19 17"),
            ("fixed_repair_step", "6 10 25 45 70 90 100"), ("max_repair_pollution", "6 0 0 3000 2000 1000 500"),
            ("min_repair_economy", "6 0 0 100 300 600 1000"), ("min_repair_happiness", "6 0 0 100 300 600 1000"),
            ("res_count", 3), ("1_res_type", "gold"), ("1_res_build", 400), ("2_res_type", "brick"),
            ("2_res_build", 200), ("3_res_type", "water"), ("3_res_build", 100),
            ("1_build_states", "tower_states"), ("1_build_events", "tower_events"), ("1_anim", "tower_anims"))
    names = []
    for level, look in enumerate(looks):
        names.append("tower_look_%d" % level)
        state(names[-1], 10 + level, ids[level], (225, 17 - look.h - 100, 30, look.h), energy_down=0)
    names.append("tower_scaffold")
    state(names[-1], S_REPAIR, rid, (225, 17 - 180, 30, 80), stage=2, select=0, sound=SOUND_TICK)
    listing("tower_states", "state_count", names)
    events("tower_placed", 205, [[1024, 201]])
    events("tower_restored", 206, [[1024, 201]])
    bands = [(0, 24.99), (25, 69.99), (70, 100)]
    for level, (lo, hi) in enumerate(bands):
        events("tower_level_%d" % level, 201, [[1003, 10 + level], [1005, 0, 1, 10]], energy_min=lo, energy_max=hi)
    events("tower_repair", 202, [[1003, S_REPAIR], [1005, 0, 1, 10], [1011, 2, 0, 0, 204]])
    events("tower_repaired", 204, [[1007, S_REPAIR], [1024, 201]])
    listing("tower_events", "event_count", ["tower_placed", "tower_restored"] +
            ["tower_level_%d" % level for level in range(3)] + ["tower_repair", "tower_repaired"])
    section("tower_repairing", ("anim", 2), ("1", "1038 150 0 0 0 0 0 0"))
    listing("tower_anims", "anim_count", ["tower_repairing"])


# --- the shop's artefacts ------------------------------------------------------------
# Buildings the boss's shop offers (section "main_artefacts"): each is an
# ordinary building the building window places, with a bigger picture
# (`artefact_img`) for the shop's list.


def scaled(c, k):
    m = Canvas(c.w * k, c.h * k)
    for y in range(m.h):
        for x in range(m.w):
            m.px[y][x] = c.px[y // k][x // k]
    return m


def statue():
    c = Canvas(22, 42)
    c.rect(2, 34, 18, 8, (150, 145, 140))  # plinth
    c.frame(2, 34, 18, 8, OUTLINE)
    c.rect(5, 30, 12, 4, (170, 165, 160))
    c.frame(5, 30, 12, 4, OUTLINE)
    gold = (220, 180, 60)
    c.disc(11, 6, 4, 4, gold)  # head
    c.rect(8, 11, 6, 12, gold)  # body
    c.rect(8, 23, 2, 7, gold)  # legs
    c.rect(12, 23, 2, 7, gold)
    c.line(14, 12, 19, 3, gold)  # a raised arm with a torch
    c.disc(19, 2, 2, 2, (255, 120, 40))
    c.line(8, 12, 5, 20, gold)
    for x, y in ((9, 12), (9, 16), (10, 20)):
        c.put(x, y, shade(gold, 0.7))
    return c


def fountain():
    c = Canvas(40, 30)
    stone = (175, 170, 160)
    c.disc(20, 23, 19, 6, stone)  # basin
    c.disc(20, 22, 16, 4, (70, 140, 210))
    c.rect(18, 8, 4, 14, stone)  # column
    c.frame(18, 8, 4, 14, OUTLINE)
    c.disc(20, 8, 7, 2, stone)  # upper bowl
    jet = (190, 225, 250)
    for k in range(6):
        c.put(20, 1 + k, jet)
        c.put(13 - k // 2, 9 + k * 2, jet)
        c.put(27 + k // 2, 9 + k * 2, jet)
    return c


def shop_artefacts(pkg):
    names = []
    for name, title, look, ground, costs, factors in (
            ("statue_1", "Golden statue", statue(), (19, 8), [("gold", 150), ("brick", 40)], (0, 10, 60)),
            ("fountain_1", "Fountain", fountain(), (39, 17), [("gold", 100), ("brick", 30), ("water", 60)], (-5, 5, 50))):
        building(pkg, name, title, look, [], ground, costs, factors=factors, energy_down=-2,
                 pollution_note="an artefact from the boss's shop")
        picture = pkg.image(name + "_artefact", scaled(look, 3))
        # The shop's picture goes with the type's own keys.
        i = INI.index("[%s]" % name)
        INI.insert(i + 1, "artefact_img=%d" % picture)
        names.append(name)
    listing("main_artefacts", "count", names)


def terrain(pkg, name, kind, title, frames, ground):
    look_id = pkg.image(name, strip(frames), len(frames))
    w, h = frames[0].w, frames[0].h
    offset = (0, ground[1] - h, w, h)
    section(name, ("type", kind), ("title", title), ("energy", 100), ("happiness", 5), ("ground_rect", "0 0 %d %d" % ground),
            ("1_place_state", name + "_look"), ("1_ground_rect", "0 0 %d %d" % ground),
            ("1_build_states", name + "_states"), ("1_build_events", name + "_events"),
            *window_keys(pkg, name, frames[0], INFO_TEXTS[name], orientations=(1,)), comment=title)
    state(name + "_look", S_WORK, look_id, offset, energy_down=0, select=1)
    listing(name + "_states", "state_count", [name + "_look"])
    events(name + "_placed", 205, [[1000], [1024, 201]])
    events(name + "_keep", 201, [[1003, S_WORK], [1005, 0, 1, 20]], energy_min=0, energy_max=100)
    events(name + "_restored", 206, [[1024, 201]])
    listing(name + "_events", "event_count", [name + "_placed", name + "_keep", name + "_restored"])


# --- the island page's buttons ------------------------------------------------------

MENU_PLATE = ((61, 124, 201), (31, 78, 140))   # released: top and bottom colours
MENU_PLATE_PRESSED = ((31, 78, 140), (22, 58, 106))
MENU_EDGE = (15, 42, 77)


def menu_button(look, pressed):
    """A type's button in the island page's strip (68 x 72): a plate with the
    type's look standing on it (one pixel lower while held)."""
    w, h = 68, 72
    c = Canvas(w, h)
    top, bottom = MENU_PLATE_PRESSED if pressed else MENU_PLATE
    for y in range(2, h - 2):
        t = (y - 2) / (h - 5)
        col = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
        c.rect(3, y, w - 6, 1, col)
    c.frame(2, 2, w - 4, h - 4, MENU_EDGE)
    for x, y in ((2, 2), (w - 3, 2), (2, h - 3), (w - 3, h - 3)):
        c.put(x, y, (0, 0, 0, 0))
    c.disc(w // 2, h - 12, min(26, look.w // 2 + 4), 4, shade(bottom, 0.7))
    c.blit(look, (w - look.w) // 2, h - 10 - look.h + (1 if pressed else 0))
    return c


def menu_buttons(pkg, list_name, types):
    """The strip buttons of the types (name, look), their "menu_btn" and
    "menu_btn_pr" keys in the type sections, and the list the island page
    reads (list_name: "main_build" or "main_terrain")."""
    for name, look in types:
        released = pkg.image(name + "_menu", menu_button(look, False))
        pressed = pkg.image(name + "_menu_pr", menu_button(look, True))
        at = INI.index("[%s]" % name) + 1
        INI[at:at] = ["menu_btn=%d" % released, "menu_btn_pr=%d" % pressed]
    listing(list_name, "count", [name for name, _ in types])


def main():
    global INI
    pkg = Package(HERE, 300100, "buildings")
    pkg.next_base = 300100
    INI = ["# The island's building types. Written by make_buildings.py (kept in the tree);",
           "# see data/README.md for how a building lives by its events.", ""]
    artefacts(pkg)
    look, windows = house()
    building(pkg, "house_1", "Cottage", look, windows, (39, 17), [("gold", 60), ("wood", 30), ("brick", 20), ("water", 5)],
             factors=(2, 10, 40), energy_down=-4, pollution_note="a home, with lit windows at night",
             people={"max": 4, "start": 2, "home": True, "in_out": (20, 90)},
             mail=("A new cottage", "The new cottage is finished and its first two islanders have moved in. "
                   "More will come when the island calls for them.\\n\\nThe Builders"))
    look, windows = workshop()
    building(pkg, "smithy_1", "Smithy", look, windows, (49, 26), [("gold", 120), ("wood", 20), ("brick", 60), ("water", 20)],
             extra=(smoke(), (37, -14)), earn=(12, (4, 8)), factors=(30, 60, 5), energy_down=-5, jobs=2, income=12,
             pollution_note="a workshop that earns gold, smoke from its chimney",
             people={"max": 2, "start": 0, "work": [(5001, 1, (12, 30), 3)]})
    look, windows = bathhouse()
    building(pkg, "bathhouse_1", "Bathhouse", look, windows, (69, 26), [("gold", 150), ("wood", 10), ("brick", 50), ("water", 80)],
             water=(24, 16, (45, 8)), earn=(6, (6, 10)), factors=(5, 20, 80), energy_down=-3, jobs=1, income=6,
             pollution_note="a pool that reflects the sky, lit at night",
             people={"max": 2, "start": 1, "in_out": (30, 120), "work": [(5002, 0, (10, 30), 0)]})
    look, windows = windmill_body()
    building(pkg, "windmill_1", "Windmill", look, windows, (39, 17), [("gold", 90), ("wood", 70), ("brick", 10), ("water", 0)],
             extra=(sails(), (2, -6)), earn=(8, (5, 9)), factors=(1, 40, 20), energy_down=-3, jobs=1, income=8,
             pollution_note="sails that turn while it works",
             people={"max": 1, "start": 0, "work": [(5003, 1, (8, 21), 2)]})
    shop_artefacts(pkg)
    mill = Canvas(40, 62)
    mill.blit(windmill_body()[0], 0, 6)
    mill.blit(sails()[0], 2, 0)
    menu_buttons(pkg, "main_build", [("house_1", house()[0]), ("smithy_1", workshop()[0]),
                                     ("bathhouse_1", bathhouse()[0]), ("windmill_1", mill)])
    open(os.path.join(HERE, "buildings.ini"), "w").write("\n".join(INI))
    pkg.write("# Package zephyrholms_buildings.pak: the building types and their images.\n"
              "# Ids 300000..399999 (see data/README.md). Written by make_buildings.py.", "buildings")

    tpkg = Package(TERRAIN, 400100, "terrain")
    tpkg.next_base = 400100
    INI = ["# The island's terrain types. Written by data/buildings/make_buildings.py.", ""]
    terrain(tpkg, "tree_1", 100002, "Tree", [tree(0), tree(1)], (9, 8))
    terrain(tpkg, "rock_1", 100003, "Rock", [rock()], (19, 8))
    menu_buttons(tpkg, "main_terrain", [("tree_1", tree(0)), ("rock_1", rock())])
    open(os.path.join(TERRAIN, "terrain.ini"), "w").write("\n".join(INI))
    tpkg.write("# Package zephyrholms_terrain.pak: the terrain types and their images.\n"
               "# Ids 400000..499999 (see data/README.md). Written by data/buildings/make_buildings.py.", "terrain")


if __name__ == "__main__":
    main()
