#!/usr/bin/python3
"""Draws every bitmap of the editor from the numbers the editor itself uses.

Control positions come from editor/layout.h, bitmap numbers from
resources/resource_ids.h and option captions from shell/parameters.h, so the
panel cannot drift away from the controls laid over it. The output is
deterministic: fixed font options, a private noise function and fixed file
headers, so two runs (and the committed files) agree byte for byte.

    /usr/bin/python3 resources/generate_artwork.py [--out DIR] [--preview DIR]

Writes Windows .bmp files (24-bit, or 32-bit with straight alpha) named after
the IDB_ macros, e.g. IDB_KNOB_BODY -> knob_body.bmp, into DIR (default
resources/bitmaps). --preview also writes PNG copies for looking at.
"""

import argparse
import math
import os
import re
import struct
import subprocess
import sys

import cairo

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SANS = "DejaVu Sans"
CONDENSED = "DejaVu Sans Condensed"

# The font file behind each face the artwork uses, by family and boldness.
# fontconfig quietly stands another face in for a missing one, which would
# otherwise show up only as bitmaps that differ from the committed ones.
FACE_FILES = {
    (SANS, False): "DejaVuSans.ttf",
    (SANS, True): "DejaVuSans-Bold.ttf",
    (CONDENSED, False): "DejaVuSansCondensed.ttf",
    (CONDENSED, True): "DejaVuSansCondensed-Bold.ttf",
}
FACE_PACKAGES = "fonts-dejavu-core and fonts-dejavu-extra"

# The displays' own colours (X-Y point and PRE curve, POST curve).
ORANGE = (1.0, 183 / 255, 69 / 255)
ORANGE_DEEP = (1.0, 150 / 255, 40 / 255)
CREAM = (0.93, 0.91, 0.86)


# --------------------------------------------------------------------------
# The numbers, read from the sources.

def read_source(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def table_rows(text, name):
    """Entries of `constexpr T name[] = { {a, b, ...}, ... };`, one per line."""
    block = re.search(r"\b" + name + r"\[\w*\]\s*=\s*\{\n(.*?)\n\};", text, re.S)
    if not block:
        sys.exit("layout table %s not found" % name)
    rows = []
    for line in block.group(1).splitlines():
        entry = re.match(r"\s*\{(.*)\},", line)
        if entry:
            rows.append([field.strip().strip('"') for field in entry.group(1).split(",")])
    return rows


# Every `constexpr int kName = N;` of editor/layout.h.
LAYOUT_INTS = {name: int(num) for name, num in
               re.findall(r"constexpr int (k\w+) = (-?\d+);", read_source("editor/layout.h"))}


class Layout:
    def __init__(self):
        ids_text = read_source("resources/resource_ids.h")
        self.bitmap_ids = {name: int(num) for name, num in
                           re.findall(r"#define (IDB_\w+) (\d+)", ids_text)}

        text = read_source("editor/layout.h")
        ints = LAYOUT_INTS
        self.width = ints["kEditorWidth"]
        self.height = ints["kEditorHeight"]
        self.dial_top = ints["kDialTop"]
        self.dial_size = ints["kDialSize"]
        self.led_size = ints["kLedSize"]
        self.toggle_top = ints["kToggleTop"]
        self.toggle_width = ints["kToggleWidth"]
        self.toggle_height = ints["kToggleHeight"]
        self.about = [int(v) for v in re.search(
            r"kAboutHotRect = \{(\d+), (\d+), (\d+), (\d+)\}", text).groups()]
        self.option_rows = [int(v) for v in re.search(
            r"kOptionRows\[3\] = \{([^}]*)\}", text).group(1).split(",")]

        params_text = read_source("shell/parameters.h")
        labels = {name: re.findall(r'"([^"]*)"', body) for name, body in
                  re.findall(r"constexpr const char\* (k\w+)Labels\[3\] = \{([^}]*)\}",
                             params_text)}

        self.dials = [{"x": int(r[1]), "caption": r[3]} for r in table_rows(text, "kDialPlaces")]
        self.selectors = [{"x": int(r[1]), "caption": r[3], "options": labels[r[0]]}
                          for r in table_rows(text, "kSelectorPlaces")]
        self.toggles = [{"x": int(r[1]), "bitmap": r[2]} for r in table_rows(text, "kTogglePlaces")]
        self.displays = [{"x": int(r[0]), "y": int(r[1]), "bitmap": r[2],
                          "w": int(r[3]), "h": int(r[4]), "pw": int(r[5]), "ph": int(r[6])}
                         for r in table_rows(text, "kDisplayPlaces")]
        self.grid = [(int(r[0]), r[1]) for r in table_rows(text, "kAnalyzerGrid")]
        # The project's one version number, as the build and the archives carry it.
        self.version = re.search(r"project\(Ambrix VERSION ([0-9.]+)",
                                 read_source("CMakeLists.txt")).group(1)

    def display(self, bitmap):
        return next(d for d in self.displays if d["bitmap"] == bitmap)


# --------------------------------------------------------------------------
# Deterministic helpers.

def noise(seed, index):
    """A hash of (seed, index) as a float in [0, 1): the same on every run."""
    h = (index * 0x9E3779B1 + seed * 0x85EBCA77) & 0xFFFFFFFF
    h ^= h >> 15
    h = (h * 0x2C1B3C6D) & 0xFFFFFFFF
    h ^= h >> 12
    h = (h * 0x297A2D39) & 0xFFFFFFFF
    h ^= h >> 15
    return h / 4294967296.0


def smoothstep(edge0, edge1, x):
    t = min(1.0, max(0.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3.0 - 2.0 * t)


def new_surface(width, height, alpha):
    fmt = cairo.FORMAT_ARGB32 if alpha else cairo.FORMAT_RGB24
    surface = cairo.ImageSurface(fmt, width, height)
    ctx = cairo.Context(surface)
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(options)
    ctx.set_antialias(cairo.ANTIALIAS_GRAY)
    return surface, ctx


def rounded_rect(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def check_faces():
    """Stops unless fontconfig resolves every face to its own font file."""
    for (family, bold), wanted in sorted(FACE_FILES.items()):
        # The pattern cairo's toy faces ask fontconfig for.
        pattern = family + (":bold" if bold else ":medium") + ":roman"
        try:
            found = subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True,
                                   capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError) as error:
            sys.exit("cannot ask fontconfig for the face %r (%s); install fontconfig" %
                     (pattern, error))
        if os.path.basename(found) != wanted:
            sys.exit("the face %r is missing: fontconfig offers %s instead of %s; install %s" %
                     (pattern, found or "nothing", wanted, FACE_PACKAGES))


def set_font(ctx, size, bold=True, family=CONDENSED):
    if (family, bold) not in FACE_FILES:
        sys.exit("no font file is known for the face %s%s" % (family, " Bold" if bold else ""))
    ctx.select_font_face(family, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)


def text_width(ctx, text, spacing=0.0):
    return sum(ctx.text_extents(ch).x_advance for ch in text) + spacing * (len(text) - 1)


def draw_text(ctx, text, x, baseline, align="center", spacing=0.0, shadow=None):
    """Text at a baseline, aligned on x; spacing adds letter spacing in pixels.
    shadow = (dx, dy, r, g, b, a) draws an embossing offset copy first."""
    width = text_width(ctx, text, spacing)
    if align == "center":
        x -= width / 2
    elif align == "right":
        x -= width

    def run():
        pen = x
        for ch in text:
            ctx.move_to(pen, baseline)
            ctx.text_path(ch)
            pen += ctx.text_extents(ch).x_advance + spacing

    source = ctx.get_source()
    if shadow:
        dx, dy, r, g, b, a = shadow
        ctx.save()
        ctx.translate(dx, dy)
        ctx.set_source_rgba(r, g, b, a)
        run()
        ctx.fill()
        ctx.restore()
    ctx.set_source(source)
    run()
    ctx.fill()
    return width


def conic(ctx, cx, cy, radius, colour_at, patches=180):
    """Fills a disc with colour_at(angle) -> (r, g, b, a) around its centre."""
    mesh = cairo.MeshPattern()
    for k in range(patches):
        a0 = 2 * math.pi * k / patches
        a1 = 2 * math.pi * (k + 1) / patches
        # The chord undercuts the circle; push the rim out so the disc stays round.
        rim = radius / math.cos(math.pi / patches)
        c0 = colour_at(a0)
        c1 = colour_at(a1)
        mesh.begin_patch()
        mesh.move_to(cx, cy)
        mesh.line_to(cx + rim * math.cos(a0), cy + rim * math.sin(a0))
        mesh.line_to(cx + rim * math.cos(a1), cy + rim * math.sin(a1))
        mesh.line_to(cx, cy)
        mesh.set_corner_color_rgba(0, *c0)
        mesh.set_corner_color_rgba(1, *c0)
        mesh.set_corner_color_rgba(2, *c1)
        mesh.set_corner_color_rgba(3, *c1)
        mesh.end_patch()
    ctx.save()
    ctx.arc(cx, cy, radius, 0, 2 * math.pi)
    ctx.clip()
    ctx.set_source(mesh)
    ctx.paint()
    ctx.restore()


def modulate_pixels(surface, x0, y0, x1, y1, delta_at):
    """Adds delta_at(x, y) (in 0..255 steps) to red, green and blue of an
    opaque surface inside the rectangle, clamped."""
    surface.flush()
    stride = surface.get_stride()
    data = surface.get_data()
    buf = bytearray(data)
    for y in range(y0, y1):
        row = y * stride
        for x in range(x0, x1):
            d = delta_at(x, y)
            if d == 0:
                continue
            p = row + 4 * x
            for c in range(3):
                v = buf[p + c] + d
                buf[p + c] = 0 if v < 0 else (255 if v > 255 else v)
    data[:] = bytes(buf)
    surface.mark_dirty()


def mask_alpha(surface, weight_at):
    """Multiplies every premultiplied pixel of an ARGB32 surface by
    weight_at(column, row) in 0..1."""
    surface.flush()
    stride = surface.get_stride()
    data = surface.get_data()
    buf = bytearray(data)
    for y in range(surface.get_height()):
        for x in range(surface.get_width()):
            p = y * stride + 4 * x
            if buf[p + 3] == 0:
                continue
            w = int(round(255 * min(1.0, max(0.0, weight_at(x, y)))))
            if w == 255:
                continue
            for c in range(4):
                buf[p + c] = (buf[p + c] * w + 127) // 255
    data[:] = bytes(buf)
    surface.mark_dirty()


def screw(ctx, cx, cy, r=4.5, slot_angle=0.6):
    ctx.save()
    ctx.arc(cx, cy + 0.8, r + 0.6, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.fill()
    grad = cairo.LinearGradient(cx - r, cy - r, cx + r, cy + r)
    grad.add_color_stop_rgb(0, 0.78, 0.78, 0.80)
    grad.add_color_stop_rgb(0.5, 0.50, 0.50, 0.53)
    grad.add_color_stop_rgb(1, 0.25, 0.25, 0.27)
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(grad)
    ctx.fill()
    ctx.arc(cx, cy, r - 0.5, 0, 2 * math.pi)
    ctx.set_line_width(1)
    ctx.set_source_rgba(1, 1, 1, 0.15)
    ctx.stroke()
    dx, dy = math.cos(slot_angle) * (r - 1), math.sin(slot_angle) * (r - 1)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.move_to(cx - dx + 0.4, cy - dy + 0.5)
    ctx.line_to(cx + dx + 0.4, cy + dy + 0.5)
    ctx.set_source_rgba(1, 1, 1, 0.25)
    ctx.set_line_width(1.3)
    ctx.stroke()
    ctx.move_to(cx - dx, cy - dy)
    ctx.line_to(cx + dx, cy + dy)
    ctx.set_source_rgba(0.08, 0.08, 0.09, 0.95)
    ctx.set_line_width(1.3)
    ctx.stroke()
    ctx.restore()


# --------------------------------------------------------------------------
# The panel background.

def panel_split(layout):
    """The dark display panel: symmetric about the display block."""
    left = min(d["x"] for d in layout.displays)
    right = max(d["x"] + d["w"] for d in layout.displays)
    return left - 20, right + 20


def draw_faceplate(surface, ctx, layout):
    w, h = layout.width, layout.height
    grad = cairo.LinearGradient(0, 0, 0, h)
    grad.add_color_stop_rgb(0.0, 0.255, 0.259, 0.275)
    grad.add_color_stop_rgb(0.5, 0.205, 0.208, 0.222)
    grad.add_color_stop_rgb(1.0, 0.165, 0.167, 0.180)
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(grad)
    ctx.fill()

    # Brushed grain: horizontal streaks of smoothed noise plus a faint row tone.
    span = 24
    streaks = {}
    for y in range(h):
        raw = [noise(1, y * (w + span) + x) for x in range(w + span)]
        acc = sum(raw[:span])
        row = []
        for x in range(w):
            row.append(acc / span)
            acc += raw[x + span] - raw[x]
        tone = (noise(2, y) - 0.5) * 5.0
        streaks[y] = [int(round((v - 0.5) * 26.0 + tone + (noise(3, y * w + x) - 0.5) * 3.0))
                      for x, v in enumerate(row)]
    modulate_pixels(surface, 0, 0, w, h, lambda x, y: streaks[y][x])

    # A soft top light.
    light = cairo.RadialGradient(w * 0.33, -60, 20, w * 0.33, -60, 330)
    light.add_color_stop_rgba(0, 1, 1, 1, 0.07)
    light.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(light)
    ctx.fill()

    # Chamfered outer edge of the plate.
    ctx.set_line_width(1)
    ctx.rectangle(0.5, 0.5, w - 1, h - 1)
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.stroke()
    ctx.move_to(1, 1.5)
    ctx.line_to(w - 1, 1.5)
    ctx.set_source_rgba(1, 1, 1, 0.10)
    ctx.stroke()


def draw_dark_panel(surface, ctx, layout):
    left, right = panel_split(layout)
    h = layout.height
    grad = cairo.LinearGradient(0, 0, 0, h)
    grad.add_color_stop_rgb(0.0, 0.085, 0.086, 0.092)
    grad.add_color_stop_rgb(0.4, 0.060, 0.061, 0.066)
    grad.add_color_stop_rgb(1.0, 0.040, 0.040, 0.044)
    ctx.rectangle(left, 0, right - left, h)
    ctx.set_source(grad)
    ctx.fill()
    # Fine vertical texture, like a textured powder coat.
    modulate_pixels(surface, left, 0, right, h,
                    lambda x, y: int(round((noise(7, y * 1024 + x) - 0.5) * 4.0)))
    glow = cairo.RadialGradient((left + right) / 2, 40, 5, (left + right) / 2, 40, 150)
    glow.add_color_stop_rgba(0, 1, 1, 1, 0.045)
    glow.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.rectangle(left, 0, right - left, h)
    ctx.set_source(glow)
    ctx.fill()
    # Recessed edges: the plate casts a shadow inward, its edge catches light.
    ctx.set_line_width(1)
    for x, alpha in ((left + 0.5, 0.85), (left + 1.5, 0.45), (left + 2.5, 0.2),
                     (right - 0.5, 0.7), (right - 1.5, 0.3)):
        ctx.move_to(x, 0)
        ctx.line_to(x, h)
        ctx.set_source_rgba(0, 0, 0, alpha)
        ctx.stroke()
    for x, alpha in ((left - 0.5, 0.10), (right + 0.5, 0.14)):
        ctx.move_to(x, 0)
        ctx.line_to(x, h)
        ctx.set_source_rgba(1, 1, 1, alpha)
        ctx.stroke()


def draw_logo(ctx, centre_x, top, bottom, scale=1.0):
    """The wordmark with its tagline, centred on centre_x between top and bottom."""
    ctx.save()
    set_font(ctx, 31 * scale, bold=True, family=SANS)
    word = "Ambrix"
    spacing = -0.6 * scale
    extents = ctx.text_extents("A")
    cap = extents.height
    baseline = top + (bottom - top) * 0.62
    width = text_width(ctx, word, spacing)
    x = centre_x - width / 2
    grad = cairo.LinearGradient(0, baseline - cap, 0, baseline)
    grad.add_color_stop_rgb(0.0, 1.0, 0.86, 0.56)
    grad.add_color_stop_rgb(0.55, 1.0, 0.66, 0.22)
    grad.add_color_stop_rgb(1.0, 0.86, 0.44, 0.08)
    # Dark engraving below, faint glow around.
    ctx.set_source_rgba(0, 0, 0, 0.8)
    draw_text(ctx, word, x + 1 * scale, baseline + 1.2 * scale, align="left", spacing=spacing)
    ctx.set_source(grad)
    draw_text(ctx, word, x, baseline, align="left", spacing=spacing)
    # A thin rule, then the tagline.
    rule_y = baseline + 5.5 * scale
    rule = cairo.LinearGradient(x, 0, x + width, 0)
    rule.add_color_stop_rgba(0, 1.0, 0.65, 0.25, 0.0)
    rule.add_color_stop_rgba(0.5, 1.0, 0.65, 0.25, 0.85)
    rule.add_color_stop_rgba(1, 1.0, 0.65, 0.25, 0.0)
    ctx.rectangle(x - 4 * scale, rule_y, width + 8 * scale, 1 * scale)
    ctx.set_source(rule)
    ctx.fill()
    set_font(ctx, 7.5 * scale, bold=True, family=SANS)
    ctx.set_source_rgb(0.62, 0.61, 0.58)
    draw_text(ctx, "TUBE AMP SIMULATOR", centre_x, rule_y + 9.5 * scale, spacing=1.6 * scale)
    ctx.restore()


def draw_background(layout):
    surface, ctx = new_surface(layout.width, layout.height, alpha=False)
    draw_faceplate(surface, ctx, layout)
    draw_dark_panel(surface, ctx, layout)
    left, right = panel_split(layout)

    for cx, cy in ((9.5, 9.5), (9.5, layout.height - 9.5),
                   ((right + layout.width) / 2, 9.5),
                   ((right + layout.width) / 2, layout.height - 9.5)):
        screw(ctx, cx, cy, slot_angle=0.4 + cx * 0.01 + cy * 0.003)

    # Dial captions, centred over each dial.
    set_font(ctx, 11.5)
    for dial in layout.dials:
        ctx.set_source_rgb(*CREAM)
        draw_text(ctx, dial["caption"], dial["x"] + layout.dial_size / 2, layout.dial_top - 7,
                  spacing=1.6, shadow=(0, 1, 0, 0, 0, 0.7))

    # Selector boxes: a rounded frame per LED column, the header set into its top line.
    led = layout.led_size
    first_row, last_row = layout.option_rows[0], layout.option_rows[-1]
    for sel in layout.selectors:
        bx, by = sel["x"] - 11.5, first_row - 23.5
        bw, bh = 90.0, last_row + led - first_row + 28.0
        ctx.save()
        rounded_rect(ctx, bx, by, bw, bh, 5)
        ctx.set_source_rgba(0, 0, 0, 0.16)
        ctx.fill()
        set_font(ctx, 10.5)
        header_w = text_width(ctx, sel["caption"], 1.4)
        cx = bx + bw / 2
        ctx.rectangle(cx - header_w / 2 - 5, by - 6, header_w + 10, 12)
        ctx.rectangle(0, 0, layout.width, layout.height)
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        ctx.clip()
        ctx.set_line_width(1)
        rounded_rect(ctx, bx + 0.0, by + 1.0, bw, bh, 5)
        ctx.set_source_rgba(1, 1, 1, 0.09)
        ctx.stroke()
        rounded_rect(ctx, bx, by, bw, bh, 5)
        ctx.set_source_rgba(0.05, 0.05, 0.06, 0.85)
        ctx.stroke()
        ctx.restore()
        set_font(ctx, 10.5)
        ctx.set_source_rgb(*CREAM)
        draw_text(ctx, sel["caption"], cx, by + 4, spacing=1.4, shadow=(0, 1, 0, 0, 0, 0.7))

        set_font(ctx, 10.5, bold=False)
        for row, option in zip(layout.option_rows, sel["options"]):
            ctx.set_source_rgb(0.80, 0.78, 0.73)
            draw_text(ctx, option, sel["x"] + led + 7, row + led / 2 + 3.8, align="left",
                      spacing=0.3, shadow=(0, 1, 0, 0, 0, 0.6))

    # The logo, centred over the displays inside the about hot spot.
    _, hot_top, _, hot_bottom = layout.about
    draw_logo(ctx, (left + right) / 2, hot_top, hot_bottom)

    # A recessed bezel around the display block.
    xs = [d["x"] for d in layout.displays] + [d["x"] + d["w"] for d in layout.displays]
    ys = [d["y"] for d in layout.displays] + [d["y"] + d["h"] for d in layout.displays]
    x0, x1, y0, y1 = min(xs) - 4, max(xs) + 4, min(ys) - 4, max(ys) + 4
    rounded_rect(ctx, x0, y0, x1 - x0, y1 - y0, 4)
    ctx.set_source_rgb(0.015, 0.015, 0.018)
    ctx.fill()
    ctx.set_line_width(1)
    rounded_rect(ctx, x0 - 0.5, y0 - 0.5, x1 - x0 + 1, y1 - y0 + 1, 4.5)
    ctx.set_source_rgba(0, 0, 0, 0.9)
    ctx.stroke()
    ctx.move_to(x0 + 3, y1 + 1.5)
    ctx.line_to(x1 - 3, y1 + 1.5)
    ctx.set_source_rgba(1, 1, 1, 0.08)
    ctx.stroke()

    # Which clipping stage each scope shows.
    scopes = [d for d in layout.displays if d["bitmap"] == "IDB_SCOPE_BACKGROUND"]
    set_font(ctx, 7.5, bold=True, family=SANS)
    for number, d in enumerate(scopes, start=1):
        ctx.set_source_rgb(0.55, 0.54, 0.52)
        draw_text(ctx, "STAGE %d" % number, d["x"] + d["w"] / 2, y0 - 5, spacing=1.2)
    return surface


# --------------------------------------------------------------------------
# Knob and LED ring. The dial shows the body image and, for the pixels of the
# annulus between squared radii 42^2 and 51^2 that lie within the lit angle,
# copies the lit image instead. So each LED, lit or not, keeps to its own
# 10-degree segment of that annulus, and the body leaves the annulus bare
# elsewhere; otherwise lighting an LED would cut into its neighbours.
#
# Geometry in the dial's own convention: the pixel in column j, row i sits at
# dx = j - 50.5, dy = i - 50.5 from the centre, which in cairo coordinates
# (pixel centres at j + 0.5) puts the centre at 51, 51. Angles in window
# coordinates (y down), clockwise from +x.

LED_COUNT = LAYOUT_INTS["kDialLeds"]
ARC_START_DEG = float(LAYOUT_INTS["kDialArcStartDegrees"])
SEGMENT_DEG = float(LAYOUT_INTS["kDialLedDegrees"])
ARC_END_DEG = ARC_START_DEG + LED_COUNT * SEGMENT_DEG  # 55
LED_RADIUS = 46.5             # centre line of the LEDs, pixels
RING_MARGIN = 0.35            # nothing of an LED this close to the lit test's ring edges
RING_LIMITS = (LAYOUT_INTS["kDialRingInner"] + RING_MARGIN, LAYOUT_INTS["kDialRingOuter"] - RING_MARGIN)
SEGMENT_MARGIN_DEG = 0.5      # nor within this angle of a segment boundary, so
                              # the dial's float tangents never flip a lit pixel
KNOB_LIMIT = 41.6             # the knob and its shadow stay inside the ring


def dial_offset(size, j, i):
    return j - size / 2, i - size / 2


def segment_of(dx, dy):
    """Index of the 10-degree segment holding this offset, and the angle from
    its centre line in degrees; None outside the arc."""
    angle = math.degrees(math.atan2(dy, dx))  # window coordinates: clockwise
    if angle > ARC_END_DEG:
        angle -= 360.0
    k = math.floor((angle - ARC_START_DEG) / SEGMENT_DEG)
    if k < 0 or k >= LED_COUNT:
        return None, 0.0
    centre = ARC_START_DEG + SEGMENT_DEG * (k + 0.5)
    return k, angle - centre


def led_weight(size, j, i):
    """How much of an LED pixel survives: zero outside its segment and the ring."""
    dx, dy = dial_offset(size, j, i)
    r = math.hypot(dx, dy)
    k, off = segment_of(dx, dy)
    if k is None:
        return 0.0
    limit = SEGMENT_DEG / 2 - SEGMENT_MARGIN_DEG
    radial = min(smoothstep(RING_LIMITS[0], RING_LIMITS[0] + 0.6, r),
                 1.0 - smoothstep(RING_LIMITS[1] - 0.6, RING_LIMITS[1], r))
    angular = 1.0 - smoothstep(limit - 0.5, limit, abs(off))
    return min(radial, angular)


def led_centres(size):
    centre = size / 2 + 0.5
    for k in range(LED_COUNT):
        a = math.radians(ARC_START_DEG + SEGMENT_DEG * (k + 0.5))
        yield k, centre + LED_RADIUS * math.cos(a), centre + LED_RADIUS * math.sin(a)


def draw_led_dot(ctx, x, y, lit):
    """One ring LED at (x, y). lit: None (dark), or its (core, rim, halo) colours."""
    bezel, lens = 3.2, 2.45
    ctx.arc(x, y + 0.5, bezel, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 1, 1, 0.10)
    ctx.fill()
    ctx.arc(x, y, bezel, 0, 2 * math.pi)
    ctx.set_source_rgba(0.02, 0.02, 0.025, 0.95)
    ctx.fill()
    if lit is None:
        grad = cairo.RadialGradient(x - 0.8, y - 0.9, 0.2, x, y, lens)
        grad.add_color_stop_rgb(0, 0.33, 0.30, 0.28)
        grad.add_color_stop_rgb(0.6, 0.17, 0.155, 0.15)
        grad.add_color_stop_rgb(1, 0.10, 0.095, 0.095)
        ctx.arc(x, y, lens, 0, 2 * math.pi)
        ctx.set_source(grad)
        ctx.fill()
    else:
        core, rim, halo = lit
        glow = cairo.RadialGradient(x, y, lens * 0.8, x, y, bezel + 0.7)
        glow.add_color_stop_rgba(0, *halo, 0.75)
        glow.add_color_stop_rgba(1, *halo, 0.0)
        ctx.arc(x, y, bezel + 0.7, 0, 2 * math.pi)
        ctx.set_source(glow)
        ctx.fill()
        grad = cairo.RadialGradient(x - 0.5, y - 0.6, 0.2, x, y, lens)
        grad.add_color_stop_rgb(0, *core)
        grad.add_color_stop_rgb(0.55, *rim)
        grad.add_color_stop_rgb(1, *[c * 0.82 for c in rim])
        ctx.arc(x, y, lens, 0, 2 * math.pi)
        ctx.set_source(grad)
        ctx.fill()
    highlight = cairo.RadialGradient(x - 0.9, y - 1.1, 0, x - 0.9, y - 1.1, 1.3)
    highlight.add_color_stop_rgba(0, 1, 1, 1, 0.55 if lit else 0.35)
    highlight.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.arc(x, y, lens, 0, 2 * math.pi)
    ctx.set_source(highlight)
    ctx.fill()


def draw_ring(size, lit):
    surface, ctx = new_surface(size, size, alpha=True)
    for _, x, y in led_centres(size):
        draw_led_dot(ctx, x, y, lit)
    mask_alpha(surface, lambda j, i: led_weight(size, j, i))
    return surface


def draw_knob(size):
    surface, ctx = new_surface(size, size, alpha=True)
    c = size / 2 + 0.5
    skirt, cap = 35.5, 25.5

    # Shadow on the panel, light from above.
    shadow = cairo.RadialGradient(c, c + 2.5, skirt - 4, c, c + 2.5, KNOB_LIMIT)
    shadow.add_color_stop_rgba(0, 0, 0, 0, 0.75)
    shadow.add_color_stop_rgba(0.55, 0, 0, 0, 0.3)
    shadow.add_color_stop_rgba(1, 0, 0, 0, 0)
    ctx.arc(c, c + 2.5, KNOB_LIMIT, 0, 2 * math.pi)
    ctx.set_source(shadow)
    ctx.fill()

    # Knurled black skirt: fine ridges lit from the top.
    ridges = 60

    def skirt_colour(a):
        light = 0.5 + 0.5 * math.cos(a + math.pi / 2)  # 1 at the top (angle -90 deg)
        ridge = 0.5 + 0.5 * math.cos(a * ridges)
        v = 0.07 + 0.10 * light + 0.05 * ridge * (0.4 + light)
        return (v, v, v * 1.04, 1.0)

    conic(ctx, c, c, skirt, skirt_colour, patches=ridges * 8)
    # Rounded shoulder: darker toward the rim and a sheen on top.
    shoulder = cairo.RadialGradient(c, c, cap + 2, c, c, skirt)
    shoulder.add_color_stop_rgba(0, 0, 0, 0, 0.0)
    shoulder.add_color_stop_rgba(0.7, 0, 0, 0, 0.15)
    shoulder.add_color_stop_rgba(1, 0, 0, 0, 0.55)
    ctx.arc(c, c, skirt, 0, 2 * math.pi)
    ctx.set_source(shoulder)
    ctx.fill()
    sheen = cairo.LinearGradient(0, c - skirt, 0, c + skirt)
    sheen.add_color_stop_rgba(0, 1, 1, 1, 0.16)
    sheen.add_color_stop_rgba(0.45, 1, 1, 1, 0.0)
    ctx.arc(c, c, skirt, 0, 2 * math.pi)
    ctx.set_source(sheen)
    ctx.fill()
    ctx.set_line_width(1)
    ctx.arc(c, c, skirt - 0.5, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.8)
    ctx.stroke()

    # The cap: a bevelled rim, then spun aluminium.
    ctx.arc(c, c + 1, cap + 1.5, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.fill()
    bevel = cairo.LinearGradient(0, c - cap, 0, c + cap)
    bevel.add_color_stop_rgb(0, 0.86, 0.87, 0.89)
    bevel.add_color_stop_rgb(0.5, 0.45, 0.46, 0.48)
    bevel.add_color_stop_rgb(1, 0.20, 0.20, 0.22)
    ctx.arc(c, c, cap + 0.8, 0, 2 * math.pi)
    ctx.set_source(bevel)
    ctx.fill()

    def cap_colour(a):
        # Spun metal reflects in two opposite lobes; a little extra from the top.
        lobes = math.cos(2 * (a + math.radians(60)))
        top = math.cos(a + math.pi / 2)
        v = 0.50 + 0.17 * lobes * abs(lobes) + 0.07 * top
        return (v, v * 1.005, v * 1.02, 1.0)

    conic(ctx, c, c, cap - 0.6, cap_colour, patches=240)
    # Concentric machining rings.
    ctx.set_line_width(0.5)
    r = 1.0
    index = 0
    while r < cap - 0.8:
        n = noise(11, index)
        ctx.arc(c, c, r, 0, 2 * math.pi)
        if n < 0.5:
            ctx.set_source_rgba(1, 1, 1, 0.05 + 0.08 * n)
        else:
            ctx.set_source_rgba(0, 0, 0, 0.03 + 0.08 * (n - 0.5))
        ctx.stroke()
        r += 0.55 + 0.3 * noise(12, index)
        index += 1
    dome = cairo.RadialGradient(c - 6, c - 9, 1, c, c, cap)
    dome.add_color_stop_rgba(0, 1, 1, 1, 0.18)
    dome.add_color_stop_rgba(0.6, 1, 1, 1, 0.0)
    dome.add_color_stop_rgba(1, 0, 0, 0, 0.18)
    ctx.arc(c, c, cap - 0.6, 0, 2 * math.pi)
    ctx.set_source(dome)
    ctx.fill()
    # A shallow centre dimple, where the spinning left its mark: lit from
    # above, so its upper wall is in shadow and the lower one catches light.
    dimple = cairo.LinearGradient(0, c - 3.5, 0, c + 3.5)
    dimple.add_color_stop_rgba(0, 0, 0, 0, 0.30)
    dimple.add_color_stop_rgba(1, 1, 1, 1, 0.22)
    ctx.arc(c, c, 3.5, 0, 2 * math.pi)
    ctx.set_source(dimple)
    ctx.fill()
    ctx.arc(c, c, 2.4, 0, 2 * math.pi)
    ctx.set_source_rgba(*cap_colour(math.radians(-90))[:3], 0.85)
    ctx.fill()

    def knob_weight(j, i):
        dx, dy = dial_offset(size, j, i)
        return 1.0 - smoothstep(KNOB_LIMIT - 0.8, KNOB_LIMIT, math.hypot(dx, dy))

    mask_alpha(surface, knob_weight)
    ring = draw_ring(size, None)
    ctx.set_source_surface(ring)
    ctx.paint()
    return surface


# --------------------------------------------------------------------------
# Selector LED and toggles.

LIT_ORANGE = ((1.0, 0.97, 0.85), (1.0, 0.62, 0.16), (1.0, 0.55, 0.10))
LIT_WHITE = ((1.0, 1.0, 1.0), (0.90, 0.93, 1.0), (0.80, 0.86, 1.0))


def draw_round_led(size):
    """Four frames stacked: off, off pressed, on, on pressed."""
    surface, ctx = new_surface(size, size * 4, alpha=True)
    for frame in range(4):
        lit = frame >= 2
        pressed = frame % 2 == 1
        cx, cy = size / 2, frame * size + size / 2 + (0.5 if pressed else 0.0)
        ctx.save()
        ctx.rectangle(0, frame * size, size, size)
        ctx.clip()
        if lit:
            glow = cairo.RadialGradient(cx, cy, 4, cx, cy, size / 2)
            glow.add_color_stop_rgba(0, 1.0, 0.60, 0.15, 0.55 if not pressed else 0.45)
            glow.add_color_stop_rgba(1, 1.0, 0.60, 0.15, 0.0)
            ctx.arc(cx, cy, size / 2, 0, 2 * math.pi)
            ctx.set_source(glow)
            ctx.fill()
        # Drop shadow and chrome bezel.
        ctx.arc(cx, cy + (0.6 if pressed else 1.2), 7.6, 0, 2 * math.pi)
        ctx.set_source_rgba(0, 0, 0, 0.6)
        ctx.fill()
        bezel = cairo.LinearGradient(0, cy - 7.5, 0, cy + 7.5)
        bezel.add_color_stop_rgb(0, 0.82, 0.82, 0.84)
        bezel.add_color_stop_rgb(0.5, 0.42, 0.42, 0.44)
        bezel.add_color_stop_rgb(1, 0.22, 0.22, 0.24)
        ctx.arc(cx, cy, 7.4, 0, 2 * math.pi)
        ctx.set_source(bezel)
        ctx.fill()
        ctx.arc(cx, cy, 6.2, 0, 2 * math.pi)
        ctx.set_source_rgb(0.03, 0.03, 0.035)
        ctx.fill()
        lens = 5.4
        dim = 0.82 if pressed else 1.0
        if lit:
            grad = cairo.RadialGradient(cx - 1.2, cy - 1.4, 0.3, cx, cy, lens)
            grad.add_color_stop_rgb(0, 1.0 * dim, 0.96 * dim, 0.82 * dim)
            grad.add_color_stop_rgb(0.45, 1.0 * dim, 0.66 * dim, 0.20 * dim)
            grad.add_color_stop_rgb(1, 0.80 * dim, 0.40 * dim, 0.06 * dim)
        else:
            grad = cairo.RadialGradient(cx - 1.2, cy - 1.4, 0.3, cx, cy, lens)
            grad.add_color_stop_rgb(0, 0.40 * dim, 0.29 * dim, 0.19 * dim)
            grad.add_color_stop_rgb(0.5, 0.22 * dim, 0.15 * dim, 0.10 * dim)
            grad.add_color_stop_rgb(1, 0.11 * dim, 0.08 * dim, 0.06 * dim)
        ctx.arc(cx, cy, lens, 0, 2 * math.pi)
        ctx.set_source(grad)
        ctx.fill()
        highlight = cairo.RadialGradient(cx - 1.8, cy - 2.2, 0, cx - 1.8, cy - 2.2, 2.6)
        highlight.add_color_stop_rgba(0, 1, 1, 1, 0.65 * dim)
        highlight.add_color_stop_rgba(1, 1, 1, 1, 0)
        ctx.arc(cx, cy, lens, 0, 2 * math.pi)
        ctx.set_source(highlight)
        ctx.fill()
        ctx.restore()
    return surface


def symbol_power(ctx, cx, cy):
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.arc(cx, cy + 0.5, 5.6, math.radians(-55), math.radians(235))
    ctx.new_sub_path()
    ctx.move_to(cx, cy - 6.2)
    ctx.line_to(cx, cy - 0.5)


def symbol_speaker(ctx, cx, cy):
    cx -= 1.5
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.rectangle(cx - 6.0, cy - 2.5, 3.0, 5)
    ctx.move_to(cx - 3, cy - 2.5)
    ctx.line_to(cx + 2.0, cy - 6.5)
    ctx.line_to(cx + 2.0, cy + 6.5)
    ctx.line_to(cx - 3, cy + 2.5)
    ctx.close_path()
    ctx.new_sub_path()
    ctx.arc(cx + 1.5, cy, 5.5, math.radians(-42), math.radians(42))


def symbol_waves(ctx, cx, cy):
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for r in (4.0, 7.2):
        ctx.new_sub_path()
        ctx.arc(cx, cy, r, math.radians(-40), math.radians(40))
        ctx.new_sub_path()
        ctx.arc(cx, cy, r, math.radians(140), math.radians(220))
    ctx.new_sub_path()
    ctx.arc(cx, cy, 1.0, 0, 2 * math.pi)


def symbol_caption(text):
    def draw(ctx, cx, cy):
        set_font(ctx, 12.5)
        ext = ctx.text_extents(text)
        ctx.move_to(cx - ext.x_advance / 2, cy + ext.height / 2 - 0.2)
        ctx.text_path(text)
    return draw


def draw_toggle(width, height, symbol, filled_symbol=False):
    surface, ctx = new_surface(width, height * 4, alpha=True)
    for frame in range(4):
        on = frame >= 2
        pressed = frame % 2 == 1
        top = frame * height
        drop = 1.0 if pressed else 0.0
        bx, by, bw, bh = 3.0, top + 2.0 + drop, width - 6.0, height - 5.0
        ctx.save()
        ctx.rectangle(0, top, width, height)
        ctx.clip()
        rounded_rect(ctx, bx - 0.5, by + (0.5 if pressed else 1.5), bw + 1, bh + 1, 4.5)
        ctx.set_source_rgba(0, 0, 0, 0.65)
        ctx.fill()
        face = cairo.LinearGradient(0, by, 0, by + bh)
        if pressed:
            face.add_color_stop_rgb(0, 0.12, 0.12, 0.13)
            face.add_color_stop_rgb(1, 0.17, 0.17, 0.18)
        else:
            face.add_color_stop_rgb(0, 0.25, 0.25, 0.27)
            face.add_color_stop_rgb(1, 0.14, 0.14, 0.15)
        rounded_rect(ctx, bx, by, bw, bh, 4)
        ctx.set_source(face)
        ctx.fill()
        ctx.set_line_width(1)
        rounded_rect(ctx, bx + 0.5, by + 0.5, bw - 1, bh - 1, 3.5)
        ctx.set_source_rgba(0, 0, 0, 0.9)
        ctx.stroke()
        ctx.move_to(bx + 3.5, by + 1.5)
        ctx.line_to(bx + bw - 3.5, by + 1.5)
        ctx.set_source_rgba(1, 1, 1, 0.05 if pressed else 0.16)
        ctx.stroke()
        cx, cy = width / 2, by + bh / 2
        if on:
            halo = cairo.RadialGradient(cx, cy, 2, cx, cy, 14)
            halo.add_color_stop_rgba(0, 1.0, 0.62, 0.18, 0.30)
            halo.add_color_stop_rgba(1, 1.0, 0.62, 0.18, 0.0)
            rounded_rect(ctx, bx + 1, by + 1, bw - 2, bh - 2, 3)
            ctx.set_source(halo)
            ctx.fill()
            widths = ((2.2, 0.12), (1.2, 0.22)) if filled_symbol else ((4.2, 0.10), (3.0, 0.18))
            for lw, alpha in widths:
                ctx.new_path()
                symbol(ctx, cx, cy)
                ctx.set_line_width(lw)
                ctx.set_source_rgba(*ORANGE_DEEP, alpha)
                ctx.stroke()
            colour = ORANGE if not pressed else tuple(c * 0.9 for c in ORANGE)
        else:
            ctx.new_path()
            symbol(ctx, cx, cy + 1)
            ctx.set_line_width(1.6)
            ctx.set_source_rgba(0, 0, 0, 0.6)
            if filled_symbol:
                ctx.fill()
            else:
                ctx.stroke()
            colour = (0.50, 0.50, 0.50) if not pressed else (0.42, 0.42, 0.42)
        ctx.new_path()
        symbol(ctx, cx, cy)
        ctx.set_source_rgb(*colour)
        if filled_symbol:
            ctx.fill()
        else:
            ctx.set_line_width(1.6)
            ctx.stroke()
        ctx.restore()
    return surface


# --------------------------------------------------------------------------
# Display backgrounds.

FIELD = (0.045, 0.047, 0.050)


def display_field(w, h):
    surface, ctx = new_surface(w, h, alpha=False)
    grad = cairo.RadialGradient(w / 2, h * 0.35, 4, w / 2, h / 2, max(w, h) * 0.75)
    grad.add_color_stop_rgb(0, 0.070, 0.072, 0.076)
    grad.add_color_stop_rgb(1, *FIELD)
    ctx.set_source(grad)
    ctx.paint()
    ctx.set_line_width(1)
    ctx.rectangle(0.5, 0.5, w - 1, h - 1)
    ctx.set_source_rgb(0.20, 0.20, 0.215)
    ctx.stroke()
    ctx.rectangle(1.5, 1.5, w - 3, h - 3)
    ctx.set_source_rgb(0.02, 0.02, 0.022)
    ctx.stroke()
    return surface, ctx


def plot_box(d):
    left = (d["w"] - d["pw"]) // 2
    top = (d["h"] - d["ph"]) // 2
    return left, top, left + d["pw"] - 1, top + d["ph"] - 1


def hline(ctx, x0, x1, y, rgba):
    ctx.rectangle(x0, y, x1 - x0 + 1, 1)
    ctx.set_source_rgba(*rgba)
    ctx.fill()


def vline(ctx, x, y0, y1, rgba):
    ctx.rectangle(x, y0, 1, y1 - y0 + 1)
    ctx.set_source_rgba(*rgba)
    ctx.fill()


def draw_scope(d):
    surface, ctx = display_field(d["w"], d["h"])
    left, top, right, bottom = plot_box(d)
    cx, cy = d["w"] // 2, d["h"] // 2  # where plotPoint(0, 0) lands
    # Quarter graticule dots, then the centre cross with small ticks.
    for q in (1, 3):
        gx = left + round((right - left) * q / 4)
        gy = top + round((bottom - top) * q / 4)
        for t in range(top, bottom + 1, 2):
            for x, y in ((gx, t), (t, gy)):
                ctx.rectangle(x, y, 1, 1)
        ctx.set_source_rgba(1, 1, 1, 0.06)
        ctx.fill()
    hline(ctx, left, right, cy, (0.55, 0.55, 0.6, 0.28))
    vline(ctx, cx, top, bottom, (0.55, 0.55, 0.6, 0.28))
    for q in range(1, 8):
        if q == 4:
            continue
        t = left + round((right - left) * q / 8)
        hline(ctx, t, t, cy - 1, (0.55, 0.55, 0.6, 0.22))
        hline(ctx, t, t, cy + 1, (0.55, 0.55, 0.6, 0.22))
        t = top + round((bottom - top) * q / 8)
        vline(ctx, cx - 1, t, t, (0.55, 0.55, 0.6, 0.22))
        vline(ctx, cx + 1, t, t, (0.55, 0.55, 0.6, 0.22))
    return surface


def draw_analyzer(d, grid):
    surface, ctx = display_field(d["w"], d["h"])
    left, top, right, bottom = plot_box(d)
    # Faint level lines every eighth of the height, then the frequency lines.
    for q in range(1, 8):
        y = top + round((bottom - top) * q / 8)
        for x in range(left, right + 1, 2):
            ctx.rectangle(x, y, 1, 1)
    ctx.set_source_rgba(1, 1, 1, 0.05)
    ctx.fill()
    set_font(ctx, 7.5, bold=False, family=SANS)
    for column, label in grid:
        vline(ctx, column, top, bottom, (0.55, 0.55, 0.6, 0.32))
        ctx.set_source_rgba(0.62, 0.62, 0.66, 0.9)
        draw_text(ctx, label, column + 2.5, bottom - 1.5, align="left")
    set_font(ctx, 7.5, bold=True, family=SANS)
    ctx.set_source_rgb(*ORANGE)
    width = draw_text(ctx, "PRE", left + 3, top + 8.5, align="left", spacing=0.6)
    ctx.set_source_rgb(1, 1, 1)
    draw_text(ctx, "POST", left + 3 + width + 6, top + 8.5, align="left", spacing=0.6)
    return surface


# --------------------------------------------------------------------------
# About panel.

def draw_about(layout):
    w, h = layout.width, layout.height
    surface, ctx = new_surface(w, h, alpha=False)
    grad = cairo.RadialGradient(w / 2, h * 0.30, 10, w / 2, h / 2, w * 0.65)
    grad.add_color_stop_rgb(0, 0.105, 0.105, 0.115)
    grad.add_color_stop_rgb(1, 0.030, 0.030, 0.034)
    ctx.set_source(grad)
    ctx.paint()
    modulate_pixels(surface, 0, 0, w, h,
                    lambda x, y: int(round((noise(21, y * 1024 + x) - 0.5) * 3.0)))

    # Warm light behind the wordmark.
    glow = cairo.RadialGradient(w / 2, 62, 5, w / 2, 62, 190)
    glow.add_color_stop_rgba(0, *ORANGE, 0.10)
    glow.add_color_stop_rgba(1, *ORANGE, 0.0)
    ctx.set_source(glow)
    ctx.paint()

    ctx.set_line_width(1)
    rounded_rect(ctx, 8.5, 8.5, w - 17, h - 17, 6)
    ctx.set_source_rgba(1, 1, 1, 0.09)
    ctx.stroke()

    draw_logo(ctx, w / 2, 18, 108, scale=1.9)

    set_font(ctx, 13, bold=False, family=SANS)
    ctx.set_source_rgb(*CREAM)
    draw_text(ctx, "A guitar amplifier simulator plug-in", w / 2, 150)
    set_font(ctx, 11, bold=False, family=SANS)
    ctx.set_source_rgb(0.66, 0.65, 0.62)
    draw_text(ctx, f"Version {layout.version}  \u00b7  VST 2.4  \u00b7  by Zarn", w / 2, 172, spacing=0.2)
    draw_text(ctx, "\u00a9 Zarn. All rights reserved.", w / 2, 189, spacing=0.2)

    set_font(ctx, 9.5, bold=True)
    ctx.set_source_rgba(*ORANGE, 0.85)
    draw_text(ctx, "CLICK ANYWHERE TO CLOSE", w / 2, h - 24, spacing=1.8)
    return surface


# --------------------------------------------------------------------------
# .bmp output.

BMP_PIXELS_PER_METRE = 2835  # 72 dpi


def bmp_bytes(surface, with_alpha):
    """A Windows bitmap file: 14-byte file header, 40-byte info header,
    uncompressed bottom-up rows. 24-bit rows are padded to four bytes; 32-bit
    pixels carry straight alpha in the top byte."""
    surface.flush()
    w, h = surface.get_width(), surface.get_height()
    stride = surface.get_stride()
    data = bytes(surface.get_data())
    bits = 32 if with_alpha else 24
    row_bytes = ((w * bits + 31) // 32) * 4
    rows = []
    for y in range(h - 1, -1, -1):
        src = data[y * stride:y * stride + 4 * w]
        row = bytearray()
        for x in range(w):
            b, g, r, a = src[4 * x:4 * x + 4]  # cairo: native-endian 0xAARRGGBB
            if with_alpha:
                if a == 0:
                    row += b"\0\0\0\0"
                else:
                    # Undo cairo's premultiplication, rounding to nearest.
                    row += bytes((min(255, (b * 255 + a // 2) // a),
                                  min(255, (g * 255 + a // 2) // a),
                                  min(255, (r * 255 + a // 2) // a), a))
            else:
                row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(pixels),
                       BMP_PIXELS_PER_METRE, BMP_PIXELS_PER_METRE, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def file_name(macro):
    return macro[len("IDB_"):].lower() + ".bmp"


def build_all(layout):
    """Every bitmap: macro name -> (surface, has alpha)."""
    d = layout.dial_size
    scope = layout.display("IDB_SCOPE_BACKGROUND")
    analyzer = layout.display("IDB_ANALYZER_BACKGROUND")
    tw, th = layout.toggle_width, layout.toggle_height
    return {
        "IDB_BACKGROUND": (draw_background(layout), False),
        "IDB_KNOB_BODY": (draw_knob(d), True),
        "IDB_RING_ORANGE": (draw_ring(d, LIT_ORANGE), True),
        "IDB_RING_WHITE": (draw_ring(d, LIT_WHITE), True),
        "IDB_ROUND_LED": (draw_round_led(layout.led_size), True),
        "IDB_SCOPE_BACKGROUND": (draw_scope(scope), False),
        "IDB_ANALYZER_BACKGROUND": (draw_analyzer(analyzer, layout.grid), False),
        "IDB_TOGGLE_POWER": (draw_toggle(tw, th, symbol_power), True),
        "IDB_TOGGLE_OVERSAMPLE": (draw_toggle(tw, th, symbol_caption("16x"), True), True),
        "IDB_TOGGLE_SPEAKER": (draw_toggle(tw, th, symbol_speaker), True),
        "IDB_TOGGLE_CHANNELS": (draw_toggle(tw, th, symbol_waves), True),
        "IDB_ABOUT": (draw_about(layout), False),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "bitmaps"))
    parser.add_argument("--preview", help="also write PNG copies here")
    args = parser.parse_args()

    check_faces()
    layout = Layout()
    images = build_all(layout)
    missing = set(layout.bitmap_ids) - set(images)
    if missing:
        sys.exit("no artwork for " + ", ".join(sorted(missing)))
    os.makedirs(args.out, exist_ok=True)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
    for macro, (surface, alpha) in sorted(images.items()):
        with open(os.path.join(args.out, file_name(macro)), "wb") as f:
            f.write(bmp_bytes(surface, alpha))
        if args.preview:
            surface.write_to_png(os.path.join(args.preview, file_name(macro)[:-4] + ".png"))


if __name__ == "__main__":
    main()
