#!/usr/bin/python3
"""Draws the editor's 20 images into resources/images/ and a preview into tools/art/work/.

Run with Debian's /usr/bin/python3 (python3-cairo, python3-numpy, python3-pil). Everything is
computed from the constants below; there is no randomness, so a second run writes the same bytes.
Knobs are lit height fields (numpy); switches, lamps, the VU face and the panel are drawn with
cairo and given depth with blurred shadows from the same light.
"""

import math
import os

import cairo
import numpy as np
from PIL import Image, ImageDraw

# ----------------------------------------------------------------------------------------------
# Design constants
# ----------------------------------------------------------------------------------------------

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT_DIR = os.path.join(ROOT, "resources", "images")
WORK_DIR = os.path.join(HERE, "work")

DESIGN_W, DESIGN_H = 1250, 1102

# One light for everything: upper left, in front of the panel (x right, y down, z towards viewer).
LIGHT = np.array([-0.42, -0.60, 0.68])
LIGHT = LIGHT / np.linalg.norm(LIGHT)
SHADOW_DX, SHADOW_DY = 0.55, 0.80      # shadow offset per unit of height, down and to the right

# Palette (sRGB, 0..1)
def _hex(h):
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (1, 3, 5))

PANEL = _hex("#202226")          # panel paint
PANEL_LIGHT = _hex("#2b2e33")    # raised section plates
PANEL_DARK = _hex("#141518")     # wells and slots
PRINT = _hex("#e4dfd2")          # printed legends
PRINT_DIM = _hex("#9c978b")      # minor legends and ticks
ACCENT = _hex("#ffa630")         # lit lamps, lit rings, pointers
ACCENT_HOT = _hex("#ffd9a0")     # the core of a lit lamp
POINTER = _hex("#f2a444")        # pointer paint on the knobs (the only coloured part of a knob)
KNOB_BLACK = _hex("#17181a")
KNOB_GREY = _hex("#3a3c40")
METAL = _hex("#b9bcc0")
VU_FACE = _hex("#efe4c6")
VU_INK = _hex("#2a2622")
VU_RED = _hex("#b8322a")
LED_GREEN = _hex("#4cd66c")
LED_AMBER = _hex("#ffb038")
LED_RED = _hex("#ff3b30")
CLIP_RED = _hex("#e8231b")

FONT = "DejaVu Sans Condensed"   # legends; bold for titles
FONT_MIN = 18.0                  # no legend smaller than this, in design pixels

# Knob sweeps in degrees clockwise from straight up.
SWEEP_POINTER = 135.0            # lower-left end stop to lower-right end stop
SWEEP_FILTER = 60.0              # about ten o'clock to about two o'clock
SWEEP_SELECTOR = 90.0            # pointing left to pointing right, seven positions
SWEEP_RING = 135.0

SUPERSAMPLE = 3                  # knob height fields are shaded at 3x and averaged down


# ----------------------------------------------------------------------------------------------
# Frame rules: which frame a value shows, and what angle each frame shows
# ----------------------------------------------------------------------------------------------

def angle_pointer(f):
    """Pointer knobs of 60 frames: frame 30 points straight up."""
    return -SWEEP_POINTER + SWEEP_POINTER * f / 30.0 if f <= 30 else SWEEP_POINTER * (f - 30) / 29.0


def angle_filter(f):
    return -SWEEP_FILTER + SWEEP_FILTER * f / 30.0 if f <= 30 else SWEEP_FILTER * (f - 30) / 29.0


def angle_selector(f):
    return -SWEEP_SELECTOR + 30.0 * f


def ring_extent(f):
    """Clockwise ring: lit from the lower-left end to this angle; full at frame 58 and after."""
    return -SWEEP_RING + 2 * SWEEP_RING * min(f, 58) / 58.0


def ring_reverse_start(f):
    """Reverse ring: lit from this angle to the lower-right end; unlit at frame 59."""
    return -SWEEP_RING + 2 * SWEEP_RING * f / 59.0


def bipolar_end(f):
    """Bipolar ring: the lit arc runs from the top to this angle (0 for frames 0 and 65)."""
    if f <= 64:
        return -SWEEP_RING * f / 64.0
    return SWEEP_RING * (f - 65) / 64.0


# class: (steps M, step -> frame, frame -> angle of what it shows)
LOOKS = {
    "A": (59, lambda s: s, angle_pointer),
    "B": (58, lambda s: s + 1, angle_pointer),
    "C": (59, lambda s: s, angle_pointer),
    "D": (59, lambda s: s, angle_filter),
    "E": (4, lambda s: s, None),
    "F": (6, lambda s: s, angle_selector),
    "Kn": (58, lambda s: s, ring_extent),
    "BI": (128, lambda s: s if s > 64 else 64 - s, bipolar_end),
}


def frame_for(look, value, lo, hi):
    steps, rule, _ = LOOKS[look]
    # the parameters hold single-precision values, so a mark at the minimum is exactly the minimum
    v, lo, hi = (float(np.float32(x)) for x in (value, lo, hi))
    p = (v - lo) / (hi - lo)
    s = int(math.ceil(p * steps))
    return rule(max(0, min(steps, s)))


def mark_angle(look, value, lo, hi):
    return LOOKS[look][2](frame_for(look, value, lo, hi))


# ----------------------------------------------------------------------------------------------
# Pixel helpers (premultiplied float RGBA, rows x columns x 4)
# ----------------------------------------------------------------------------------------------

def blank(w, h):
    return np.zeros((h, w, 4), dtype=np.float64)


def over(dst, src, x=0, y=0):
    """Composites src over dst in place, src's top-left at (x, y)."""
    h, w = src.shape[:2]
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(dst.shape[1], x + w), min(dst.shape[0], y + h)
    if x1 <= x0 or y1 <= y0:
        return dst
    s = src[y0 - y:y1 - y, x0 - x:x1 - x]
    d = dst[y0:y1, x0:x1]
    d[...] = s + d * (1.0 - s[..., 3:4])
    return dst


def gaussian_kernel(sigma):
    radius = max(1, int(math.ceil(sigma * 3)))
    xs = np.arange(-radius, radius + 1)
    k = np.exp(-(xs * xs) / (2 * sigma * sigma))
    return k / k.sum(), radius


def blur(a, sigma):
    """Separable Gaussian blur of a 2-D array (zero outside)."""
    if sigma <= 0:
        return a.copy()
    k, r = gaussian_kernel(sigma)
    p = np.pad(a, ((r, r), (r, r)))
    tmp = np.zeros((p.shape[0], a.shape[1]))
    for i, w in enumerate(k):
        tmp += w * p[:, i:i + a.shape[1]]
    out = np.zeros(a.shape)
    for i, w in enumerate(k):
        out += w * tmp[i:i + a.shape[0], :]
    return out


def shift(a, dx, dy):
    """Shifts a 2-D array by whole pixels, filling with zero."""
    out = np.zeros_like(a)
    h, w = a.shape
    dx, dy = int(round(dx)), int(round(dy))
    out[max(0, dy):min(h, h + dy), max(0, dx):min(w, w + dx)] = \
        a[max(0, -dy):min(h, h - dy), max(0, -dx):min(w, w - dx)]
    return out


def shadow_layer(alpha, height, sigma, strength):
    """A black shadow cast by a shape of the given alpha standing 'height' pixels off the panel."""
    s = blur(shift(alpha, SHADOW_DX * height, SHADOW_DY * height), sigma) * strength
    out = np.zeros(alpha.shape + (4,))
    out[..., 3] = np.clip(s, 0, 1)
    return out


def cairo_layer(w, h, draw):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_GOOD)
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_GRAY)
    fo.set_hint_style(cairo.HINT_STYLE_NONE)
    fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(fo)
    draw(ctx)
    surface.flush()
    data = np.ndarray((h, surface.get_stride() // 4, 4), dtype=np.uint8, buffer=surface.get_data())
    return data[:, :w, [2, 1, 0, 3]].astype(np.float64) / 255.0


def to_rgba8(img):
    """Premultiplied float -> straight 8-bit RGBA; fully transparent pixels become all zero."""
    a = np.clip(img[..., 3], 0, 1)
    a8 = np.round(a * 255).astype(np.uint8)
    safe = np.where(a > 0, a, 1)
    rgb = np.clip(img[..., :3] / safe[..., None], 0, 1)
    out = np.zeros(img.shape[:2] + (4,), dtype=np.uint8)
    out[..., :3] = np.round(rgb * 255).astype(np.uint8)
    out[..., 3] = a8
    out[a8 == 0] = 0
    return out


def save_png(rgba8, name):
    path = os.path.join(OUT_DIR, name)
    Image.fromarray(rgba8, "RGBA").save(path, format="PNG", compress_level=9, optimize=True)
    return path


def stack(frames):
    return np.concatenate(frames, axis=0)


# ----------------------------------------------------------------------------------------------
# Knobs as lit height fields
# ----------------------------------------------------------------------------------------------

def rounded_step(t):
    """Quarter-circle edge profile: 0 at the rim, 1 one edge-width inside."""
    t = np.clip(t, 0.0, 1.0)
    return np.sqrt(1.0 - (1.0 - t) ** 2)


def shade(height, albedo, gloss, ss):
    gy, gx = np.gradient(height, 1.0 / ss)
    n = np.stack([-gx, -gy, np.ones_like(height)], axis=-1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    diffuse = np.clip(n @ LIGHT, 0, 1)
    half = LIGHT + np.array([0, 0, 1.0])
    half /= np.linalg.norm(half)
    specular = np.clip(n @ half, 0, 1) ** 40
    rim = np.clip(n @ np.array([0.5, 0.7, 0.5]), 0, 1) ** 6   # faint bounce light from the panel
    light = 0.28 + 0.85 * diffuse + 0.10 * rim
    colour = albedo * light[..., None] + (gloss * specular)[..., None] * np.array([1.0, 0.98, 0.95])
    return colour


def knob_geometry(fw, fh, cx, cy, ss):
    ys, xs = np.mgrid[0:fh * ss, 0:fw * ss]
    x = (xs + 0.5) / ss - cx
    y = (ys + 0.5) / ss - cy
    return x, y, np.hypot(x, y), np.arctan2(x, -y)


def downsample(img, ss):
    h, w = img.shape[0] // ss, img.shape[1] // ss
    return img.reshape(h, ss, w, ss, img.shape[2]).mean(axis=(1, 3))


def render_round_knob(fw, fh, cx, cy, k, angle, ss=SUPERSAMPLE):
    """A skirted knob: knurled body, machined cap, pointer line, turned to 'angle' degrees."""
    x, y, r, phi = knob_geometry(fw, fh, cx, cy, ss)
    a = phi - math.radians(angle)
    R, Rc = k["R"], k["Rc"]
    u = r * np.cos(a)          # along the pointer
    v = r * np.sin(a)          # across it

    # a conical skirt: it falls away towards the rim, so one side catches the light
    slope = 1.0 - 0.3 * np.clip((r - Rc) / (R - Rc), 0, 1)
    body = k["body_h"] * rounded_step((R - r) / k["edge"]) * slope
    ridges = (0.5 - 0.5 * np.cos(k["knurls"] * a)) ** 0.6
    knurl_zone = np.clip((r - Rc - 2.0) / 2.0, 0, 1) * np.clip((R - 1.5 - r) / 2.0, 0, 1)
    body -= k["knurl_depth"] * ridges * knurl_zone
    cap = k["cap_h"] * rounded_step((Rc - r) / k["cap_edge"]) + k["dome"] * np.clip(1 - (r / Rc) ** 2, 0, 1)
    height = np.maximum(body, np.where(r < Rc, cap, 0))

    albedo = np.empty(r.shape + (3,))
    albedo[...] = k["body"]
    on_cap = r < Rc - k["cap_edge"] * 0.3
    cap_col = np.array(k["cap"])
    if k.get("spun", False):
        # machined top: a conic sheen that stays put while the knob turns
        sheen = 1.0 + 0.22 * np.cos(2 * (phi + math.radians(35)))
        cap_rgb = cap_col[None, None, :] * sheen[..., None]
    else:
        cap_rgb = np.broadcast_to(cap_col, albedo.shape)
    albedo = np.where(on_cap[..., None], cap_rgb, albedo)

    pw = k["pointer_w"] / 2.0
    pointer = (np.abs(v) < pw) & (u > k["pointer_from"]) & (u < k["pointer_to"])
    pointer_soft = np.clip((pw - np.abs(v)) * ss * 0.5 + 0.5, 0, 1) * pointer
    height = height - k["pointer_groove"] * pointer_soft
    albedo = albedo * (1 - pointer_soft[..., None]) + np.array(POINTER) * pointer_soft[..., None]

    gloss = np.where(r < Rc, k["cap_gloss"], k["body_gloss"]) * (1 - 0.8 * pointer_soft)
    rgb = shade(height, albedo, gloss, ss)
    alpha = (r < R).astype(np.float64)
    img = np.concatenate([np.clip(rgb, 0, 1) * alpha[..., None], alpha[..., None]], axis=-1)
    return downsample(img, ss)


def render_chicken_head(fw, fh, cx, cy, k, angle, ss=SUPERSAMPLE):
    """A selector knob: a round skirt with a tapered bar on top that points."""
    x, y, r, phi = knob_geometry(fw, fh, cx, cy, ss)
    a = phi - math.radians(angle)
    u = r * np.cos(a)
    v = r * np.sin(a)

    R = k["R"]
    skirt = k["skirt_h"] * rounded_step((R - r) / k["edge"])
    # bar: from u = -tail to u = tip, half-width tapering from 'w_tail' to 'w_tip', round ends
    tail, tip = k["tail"], k["tip"]
    t = np.clip((u + tail) / (tail + tip), 0, 1)
    half_w = k["w_tail"] + (k["w_tip"] - k["w_tail"]) * t
    d_side = half_w - np.abs(v)
    d_tip = np.hypot(np.maximum(u - (tip - k["w_tip"]), 0), v)
    d_tip = k["w_tip"] - d_tip
    d_tail = np.hypot(np.minimum(u + tail - k["w_tail"], 0), v)
    d_tail = k["w_tail"] - d_tail
    d = np.minimum(d_side, np.where(u > tip - k["w_tip"], d_tip, np.where(u < -tail + k["w_tail"], d_tail, 1e9)))
    bar = k["bar_h"] * rounded_step(d / k["bar_edge"]) + k["bar_crown"] * np.clip(1 - (v / np.maximum(half_w, 1)) ** 2, 0, 1) * (d > 0)
    height = np.maximum(skirt, np.where(d > 0, bar, 0))

    albedo = np.empty(r.shape + (3,))
    albedo[...] = k["skirt"]
    albedo = np.where((d > 0)[..., None], np.array(k["bar"]), albedo)
    pw = k["pointer_w"] / 2.0
    pointer = (np.abs(v) < pw) & (u > k["pointer_from"]) & (u < tip - 3.0)
    pointer_soft = np.clip((pw - np.abs(v)) * ss * 0.5 + 0.5, 0, 1) * pointer
    height = height - k["pointer_groove"] * pointer_soft
    albedo = albedo * (1 - pointer_soft[..., None]) + np.array(POINTER) * pointer_soft[..., None]

    gloss = np.where(d > 0, k["bar_gloss"], k["skirt_gloss"]) * (1 - 0.8 * pointer_soft)
    rgb = shade(height, albedo, gloss, ss)
    alpha = ((r < R) | (d > 0)).astype(np.float64)
    img = np.concatenate([np.clip(rgb, 0, 1) * alpha[..., None], alpha[..., None]], axis=-1)
    return downsample(img, ss)


def with_shadow(knob, height, sigma, strength=0.62):
    out = shadow_layer(knob[..., 3], height, sigma, strength)
    # a tight contact shadow where the knob meets the panel
    out = over(out, shadow_layer(knob[..., 3], height * 0.25, sigma * 0.35, 0.5))
    return over(out, knob)


# The knob designs. R: body radius; Rc: cap radius; heights in pixels.
BLACK_KNOB = dict(R=70, Rc=50, body_h=20, edge=7, knurls=48, knurl_depth=1.2, cap_h=24, cap_edge=3.5,
                  dome=1.5, body=KNOB_BLACK, cap=_hex("#24262a"), spun=True, body_gloss=0.35, cap_gloss=0.45,
                  pointer_w=5.0, pointer_from=16, pointer_to=66, pointer_groove=0.8)
GAIN_KNOB = dict(R=37, Rc=26, body_h=11, edge=4, knurls=30, knurl_depth=0.8, cap_h=13, cap_edge=2.5,
                 dome=1.0, body=KNOB_BLACK, cap=METAL, spun=True, body_gloss=0.35, cap_gloss=0.55,
                 pointer_w=3.4, pointer_from=6, pointer_to=35.5, pointer_groove=0.6)
WIDTH_KNOB = dict(R=40, Rc=28, body_h=12, edge=4, knurls=32, knurl_depth=0.8, cap_h=14, cap_edge=2.5,
                  dome=1.0, body=KNOB_GREY, cap=_hex("#1d1f22"), spun=True, body_gloss=0.3, cap_gloss=0.4,
                  pointer_w=3.6, pointer_from=8, pointer_to=38.5, pointer_groove=0.6)
FILTER_KNOB = dict(R=40, Rc=29, body_h=12, edge=4, knurls=36, knurl_depth=0.8, cap_h=14, cap_edge=2.5,
                   dome=1.0, body=KNOB_BLACK, cap=_hex("#26282c"), spun=True, body_gloss=0.35, cap_gloss=0.45,
                   pointer_w=3.6, pointer_from=8, pointer_to=38.5, pointer_groove=0.6)
SELECTOR_KNOB = dict(R=27, skirt_h=7, edge=4, skirt=_hex("#111214"), tail=21, tip=37, w_tail=12, w_tip=5.5,
                     bar_h=17, bar_edge=5, bar_crown=1.5, bar=_hex("#3a3d42"), bar_gloss=0.55, skirt_gloss=0.3,
                     pointer_w=3.2, pointer_from=4, pointer_groove=0.6)

# Frame geometry of each strip: (frame width, frame height, knob centre x, y)
GEOMETRY = {
    "A": (194, 214, 97.0, 100.0),
    "B": (105, 103, 51.0, 49.0),
    "C": (119, 129, 58.0, 61.0),
    "D": (127, 122, 62.0, 59.0),
    "F": (133, 115, 66.0, 64.0),
    "ring": (64, 64, 32.0, 32.0),
}


def knob_strip(look, design, frames, angle_of, height, sigma):
    fw, fh, cx, cy = GEOMETRY[look]
    out = []
    for f in range(frames):
        knob = render_round_knob(fw, fh, cx, cy, design, angle_of(f))
        out.append(with_shadow(knob, height, sigma))
    return stack(out)


def selector_strip():
    fw, fh, cx, cy = GEOMETRY["F"]
    out = []
    for f in range(7):
        knob = render_chicken_head(fw, fh, cx, cy, SELECTOR_KNOB, angle_selector(f))
        out.append(with_shadow(knob, 6, 4.0))
    return stack(out)


# ----------------------------------------------------------------------------------------------
# Ring knobs (the three small trims)
# ----------------------------------------------------------------------------------------------

RING_R = 26.5      # ring centre line
RING_W = 4.5
RING_CAP = 19.5


def ring_cap():
    fw, fh, cx, cy = GEOMETRY["ring"]
    design = dict(R=RING_CAP, Rc=RING_CAP - 3.5, body_h=7, edge=3, knurls=24, knurl_depth=0.5, cap_h=8,
                  cap_edge=2, dome=0.6, body=KNOB_BLACK, cap=_hex("#2a2c30"), spun=True, body_gloss=0.3,
                  cap_gloss=0.4, pointer_w=0, pointer_from=0, pointer_to=0, pointer_groove=0)
    return with_shadow(render_round_knob(fw, fh, cx, cy, design, 0.0), 3, 1.6, 0.55)


def ring_track():
    fw, fh, cx, cy = GEOMETRY["ring"]

    def draw(ctx):
        ctx.set_line_width(RING_W + 1.5)
        ctx.set_source_rgba(0.03, 0.03, 0.035, 0.95)
        arc_cw(ctx, cx, cy, RING_R, -SWEEP_RING, SWEEP_RING)
        ctx.stroke()
        ctx.set_line_width(RING_W - 1.0)
        ctx.set_source_rgba(0.16, 0.16, 0.17, 1.0)
        arc_cw(ctx, cx, cy, RING_R, -SWEEP_RING, SWEEP_RING)
        ctx.stroke()
    return cairo_layer(fw, fh, draw)


def arc_cw(ctx, cx, cy, r, a0, a1):
    """Arc clockwise from a0 to a1, angles in degrees clockwise from straight up."""
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, math.radians(a0 - 90), math.radians(a1 - 90))


def lit_arc(a0, a1):
    fw, fh, cx, cy = GEOMETRY["ring"]
    if a1 - a0 < 1e-6:
        return blank(fw, fh)

    def core(ctx):
        ctx.set_line_cap(cairo.LINE_CAP_BUTT)
        ctx.set_line_width(RING_W - 1.0)
        ctx.set_source_rgb(*ACCENT)
        arc_cw(ctx, cx, cy, RING_R, a0, a1)
        ctx.stroke()
        ctx.set_line_width(1.2)
        ctx.set_source_rgb(*ACCENT_HOT)
        arc_cw(ctx, cx, cy, RING_R - 0.3, a0, a1)
        ctx.stroke()
    lit = cairo_layer(fw, fh, core)
    glow = blur(lit[..., 3], 1.8) * 0.55
    halo = np.zeros_like(lit)
    halo[..., :3] = np.array(ACCENT) * glow[..., None]
    halo[..., 3] = glow
    return over(halo, lit)


def ring_strip(kind):
    cap, track = ring_cap(), ring_track()
    frames = []
    counts = {"BI": 130, "Kn": 60, "REV": 60}
    for f in range(counts[kind]):
        if kind == "BI":
            end = bipolar_end(f)
            a0, a1 = (end, 0.0) if end < 0 else (0.0, end)
        elif kind == "Kn":
            a0, a1 = -SWEEP_RING, ring_extent(f)
        else:
            a0, a1 = ring_reverse_start(f), SWEEP_RING
        img = track.copy()
        over(img, lit_arc(a0, a1))
        over(img, cap)
        frames.append(img)
    return stack(frames)


# ----------------------------------------------------------------------------------------------
# Switches, lamps and the slider thumb (cairo, with shadows from the same light)
# ----------------------------------------------------------------------------------------------

def rounded_rect(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for offset, colour in stops:
        g.add_color_stop_rgba(offset, *colour) if len(colour) == 4 else g.add_color_stop_rgb(offset, *colour)
    return g


def radial(cx, cy, r0, r1, stops, fx=None, fy=None):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r1)
    for offset, colour in stops:
        g.add_color_stop_rgba(offset, *colour) if len(colour) == 4 else g.add_color_stop_rgb(offset, *colour)
    return g


def lit_by(colour, k):
    return tuple(min(1.0, c * k) for c in colour)


def with_cast_shadow(layer, height, sigma, strength=0.6):
    return over(shadow_layer(layer[..., 3], height, sigma, strength), layer)


def glow_layer(alpha, colour, sigma, strength):
    g = np.clip(blur(alpha, sigma) * strength, 0, 1)
    out = np.zeros(alpha.shape + (4,))
    out[..., :3] = np.array(colour) * g[..., None]
    out[..., 3] = g
    return out


def lamp_button(w, h, cx, cy, radius, on, square=False):
    """A lens push button in a chrome bezel; lit it glows amber."""
    def bezel(ctx):
        if square:
            rounded_rect(ctx, cx - radius - 5, cy - radius - 5, 2 * radius + 10, 2 * radius + 10, 8)
        else:
            ctx.arc(cx, cy, radius + 4.5, 0, 2 * math.pi)
        ctx.set_source(linear(cx - radius, cy - radius, cx + radius, cy + radius,
                              [(0, lit_by(METAL, 1.1)), (0.5, lit_by(METAL, 0.6)), (1, lit_by(METAL, 0.35))]))
        ctx.fill()
        if square:
            rounded_rect(ctx, cx - radius - 1.5, cy - radius - 1.5, 2 * radius + 3, 2 * radius + 3, 6)
        else:
            ctx.arc(cx, cy, radius + 1.2, 0, 2 * math.pi)
        ctx.set_source_rgb(0.05, 0.05, 0.05)
        ctx.fill()
    base = with_cast_shadow(cairo_layer(w, h, bezel), 4, 2.5, 0.6)

    def lens(ctx):
        if square:
            rounded_rect(ctx, cx - radius, cy - radius, 2 * radius, 2 * radius, 5)
        else:
            ctx.arc(cx, cy, radius, 0, 2 * math.pi)
        if on:
            ctx.set_source(radial(cx, cy, 0, radius * 1.25,
                                  [(0, ACCENT_HOT), (0.45, ACCENT), (1, lit_by(ACCENT, 0.55))]))
        else:
            ctx.set_source(radial(cx, cy, 0, radius * 1.25,
                                  [(0, _hex("#4a3a28")), (0.6, _hex("#2c241b")), (1, _hex("#16130f"))]))
        ctx.fill_preserve()
        # glass: a soft highlight towards the light
        ctx.set_source(radial(cx - radius * 0.35, cy - radius * 0.45, 0, radius * 0.9,
                              [(0, (1, 1, 1, 0.55 if not on else 0.45)), (1, (1, 1, 1, 0))]))
        ctx.fill()
    top = cairo_layer(w, h, lens)
    img = base
    if on:
        over(img, glow_layer(top[..., 3], ACCENT, radius * 0.45, 0.7))
    return over(img, top)


def led_strip():
    w, h = 55, 46
    return stack([lamp_button(w, h, 27.0, 22.0, 12.5, on) for on in (False, True)])


def square_lamp_strip():
    w, h = 100, 87
    return stack([lamp_button(w, h, 50.0, 42.0, 27.0, on, square=True) for on in (False, True)])


def power_strip():
    w = h = 139
    cx, cy, R = 69.5, 67.5, 50.0

    def frame(on):
        def bezel(ctx):
            ctx.arc(cx, cy, R + 9, 0, 2 * math.pi)
            ctx.set_source(linear(cx - R, cy - R, cx + R, cy + R,
                                  [(0, lit_by(METAL, 1.15)), (0.5, lit_by(METAL, 0.55)), (1, lit_by(METAL, 0.3))]))
            ctx.fill()
            ctx.arc(cx, cy, R + 2.5, 0, 2 * math.pi)
            ctx.set_source_rgb(0.04, 0.04, 0.045)
            ctx.fill()
        img = with_cast_shadow(cairo_layer(w, h, bezel), 6, 4.0, 0.6)

        def ring(ctx):
            ctx.arc(cx, cy, R + 0.5, 0, 2 * math.pi)
            ctx.set_line_width(3.5)
            if on:
                ctx.set_source_rgb(*ACCENT)
            else:
                ctx.set_source_rgb(0.20, 0.16, 0.12)
            ctx.stroke()
        ring_img = cairo_layer(w, h, ring)
        if on:
            over(img, glow_layer(ring_img[..., 3], ACCENT, 3.0, 0.9))
        over(img, ring_img)

        def cap(ctx):
            ctx.arc(cx, cy, R - 3, 0, 2 * math.pi)
            ctx.set_source(linear(cx - R, cy - R, cx + R, cy + R,
                                  [(0, _hex("#3a3d42")), (0.55, _hex("#1d1f22")), (1, _hex("#111214"))]))
            ctx.fill()
            ctx.arc(cx, cy, R - 8, 0, 2 * math.pi)
            ctx.set_source(radial(cx, cy, 0, R, [(0, _hex("#2a2c30")), (1, _hex("#1a1b1e"))],
                                  fx=cx - 12, fy=cy - 16))
            ctx.fill()
        img = over(img, with_cast_shadow(cairo_layer(w, h, cap), 3, 2.0, 0.5))

        def symbol(ctx):
            ctx.set_line_width(6.5)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            ctx.new_sub_path()
            ctx.arc(cx, cy + 2, 20, math.radians(-90 + 38), math.radians(-90 - 38 + 360))
            ctx.move_to(cx, cy - 24)
            ctx.line_to(cx, cy - 2)
            ctx.set_source_rgb(*(ACCENT_HOT if on else _hex("#5a554c")))
            ctx.stroke()
        sym = cairo_layer(w, h, symbol)
        if on:
            over(img, glow_layer(sym[..., 3], ACCENT, 4.0, 0.8))
        return over(img, sym)
    return stack([frame(False), frame(True)])


def bat_toggle(w, h, cx, cy, direction, plate_w, plate_h, lever_len, size):
    """A chrome bat-handle toggle on a plate; direction is the lever's unit vector in the image."""
    dx, dy = direction
    nut = 15 * size

    def plate(ctx):
        rounded_rect(ctx, cx - plate_w / 2, cy - plate_h / 2, plate_w, plate_h, 7)
        ctx.set_source(linear(0, cy - plate_h / 2, 0, cy + plate_h / 2,
                              [(0, _hex("#3b3e43")), (1, _hex("#1b1c1f"))]))
        ctx.fill()
        rounded_rect(ctx, cx - plate_w / 2 + 2, cy - plate_h / 2 + 2, plate_w - 4, plate_h - 4, 5)
        ctx.set_source(linear(0, cy - plate_h / 2, 0, cy + plate_h / 2,
                              [(0, _hex("#2a2c30")), (1, _hex("#222427"))]))
        ctx.fill()
        # two countersunk screws hold a wide plate; a narrow one has no room beside the lever
        for sgn in ((-1, 1) if plate_w > plate_h else ()):
            sx, sy = cx + sgn * (plate_w / 2 - 9), cy
            ctx.arc(sx, sy, 3.6, 0, 2 * math.pi)
            ctx.set_source(linear(sx - 3, sy - 3, sx + 3, sy + 3, [(0, lit_by(METAL, 0.9)), (1, lit_by(METAL, 0.3))]))
            ctx.fill()
            ctx.move_to(sx - 2.6, sy + 2.6)
            ctx.line_to(sx + 2.6, sy - 2.6)
            ctx.set_line_width(1.0)
            ctx.set_source_rgba(0, 0, 0, 0.6)
            ctx.stroke()
        # hex nut
        ctx.new_path()
        for i in range(6):
            ang = math.radians(30 + 60 * i)
            ctx.line_to(cx + nut * math.cos(ang), cy + nut * math.sin(ang))
        ctx.close_path()
        ctx.set_source(linear(cx - nut, cy - nut, cx + nut, cy + nut,
                              [(0, lit_by(METAL, 1.15)), (1, lit_by(METAL, 0.4))]))
        ctx.fill()
        ctx.arc(cx, cy, nut * 0.57, 0, 2 * math.pi)
        ctx.set_source_rgb(0.06, 0.06, 0.06)
        ctx.fill()
    img = with_cast_shadow(cairo_layer(w, h, plate), 3, 2.5, 0.55)

    def lever(ctx):
        ex, ey = cx + dx * lever_len, cy + dy * lever_len
        nx, ny = -dy, dx
        root, tip, ball = 4.5 * size, 7.0 * size, 7.5 * size
        ctx.move_to(cx + nx * root, cy + ny * root)
        ctx.line_to(ex + nx * tip, ey + ny * tip)
        ctx.line_to(ex - nx * tip, ey - ny * tip)
        ctx.line_to(cx - nx * root, cy - ny * root)
        ctx.close_path()
        ctx.set_source(linear(cx + nx * tip, cy + ny * tip, cx - nx * tip, cy - ny * tip,
                              [(0, lit_by(METAL, 0.45)), (0.35, lit_by(METAL, 1.2)), (1, lit_by(METAL, 0.35))]))
        ctx.fill()
        ctx.arc(ex, ey, ball, 0, 2 * math.pi)
        ctx.set_source(radial(ex, ey, 0, ball * 1.2, [(0, lit_by(METAL, 1.25)), (0.6, lit_by(METAL, 0.75)),
                                                      (1, lit_by(METAL, 0.35))], fx=ex - ball * 0.4, fy=ey - ball * 0.4))
        ctx.fill()
    return over(img, with_cast_shadow(cairo_layer(w, h, lever), 7, 3.0, 0.6))


def lever_strip(w, h, cx, cy, off_dir, on_dir, plate_w, plate_h, lever_len, size):
    return stack([bat_toggle(w, h, cx, cy, d, plate_w, plate_h, lever_len, size) for d in (off_dir, on_dir)])


def _unit(deg):
    """Unit vector for degrees clockwise from straight up, in image coordinates."""
    return (math.sin(math.radians(deg)), -math.cos(math.radians(deg)))


def slide_strip():
    """The small pre/post slide: the thumb left (pre) or right (post)."""
    w, h = 100, 23

    def frame(on):
        def slot(ctx):
            rounded_rect(ctx, 1, 3, w - 2, h - 6, 8)
            ctx.set_source_rgb(0.05, 0.05, 0.055)
            ctx.fill()
            rounded_rect(ctx, 2, 4, w - 4, h - 8, 7)
            ctx.set_source(linear(0, 4, 0, h - 4, [(0, _hex("#0c0c0e")), (1, _hex("#2a2c30"))]))
            ctx.fill()
        img = cairo_layer(w, h, slot)
        tx = 54 if on else 2

        def thumb(ctx):
            rounded_rect(ctx, tx, 1, 44, h - 3, 5)
            ctx.set_source(linear(0, 1, 0, h - 2, [(0, lit_by(METAL, 1.1)), (0.5, lit_by(METAL, 0.7)),
                                                   (1, lit_by(METAL, 0.4))]))
            ctx.fill()
            for i in range(5):
                gx = tx + 13 + i * 4.5
                ctx.rectangle(gx, 5, 1.5, h - 11)
                ctx.set_source_rgba(0.1, 0.1, 0.1, 0.55)
                ctx.fill()
            if on:
                ctx.arc(tx + 6.5, h / 2 - 0.5, 2.6, 0, 2 * math.pi)
                ctx.set_source_rgb(*ACCENT)
                ctx.fill()
        return over(img, with_cast_shadow(cairo_layer(w, h, thumb), 2, 1.2, 0.6))
    return stack([frame(False), frame(True)])


SLIDER_X = [38.0 + i * 62.0 for i in range(5)]   # thumb centres of the five recovery positions
SLIDER_Y = 68.0


def slider_strip():
    w, h = 324, 109
    frames = []
    for i in range(5):
        tx = SLIDER_X[i]

        def thumb(ctx, tx=tx):
            rounded_rect(ctx, tx - 20, SLIDER_Y - 26, 40, 52, 6)
            ctx.set_source(linear(0, SLIDER_Y - 26, 0, SLIDER_Y + 26,
                                  [(0, _hex("#f4f2ec")), (0.45, _hex("#c9c6bf")), (0.55, _hex("#b3b0a8")),
                                   (1, _hex("#8d8a84"))]))
            ctx.fill()
            rounded_rect(ctx, tx - 17, SLIDER_Y - 23, 34, 46, 4)
            ctx.set_source(linear(0, SLIDER_Y - 23, 0, SLIDER_Y + 23,
                                  [(0, _hex("#e2dfd8")), (1, _hex("#b8b5ae"))]))
            ctx.fill()
            for gy in (-9, -4.5, 0, 4.5, 9):
                ctx.rectangle(tx - 12, SLIDER_Y + gy - 0.8, 24, 1.6)
                ctx.set_source_rgba(0.25, 0.24, 0.22, 0.6)
                ctx.fill()
            ctx.rectangle(tx - 1.5, SLIDER_Y - 22, 3, 44)
            ctx.set_source_rgb(*POINTER)
            ctx.fill()
        frames.append(with_cast_shadow(cairo_layer(w, h, thumb), 6, 3.0, 0.6))
    return stack(frames)


# ----------------------------------------------------------------------------------------------
# VU meter, LED bar, clip light, logo
# ----------------------------------------------------------------------------------------------

VU_W, VU_H = 241, 126
VU_PIVOT = (120.5, 150.0)
VU_SWEEP = 44.0                  # needle angle either side of vertical
VU_SCALE_R = 108.0
VU_GR_MARKS = [(-20, "20"), (-10, "10"), (-7, "7"), (-5, "5"), (-3, "3"), (-2, "2"), (-1, "1"), (0, "0")]


def vu_angle_for_position(p):
    return -VU_SWEEP + 2 * VU_SWEEP * p


def vu_face():
    px, py = VU_PIVOT

    def draw(ctx):
        rounded_rect(ctx, 0, 0, VU_W, VU_H, 9)
        ctx.set_source(linear(0, 0, 0, VU_H, [(0, _hex("#2f3237")), (1, _hex("#101113"))]))
        ctx.fill()
        rounded_rect(ctx, 6, 6, VU_W - 12, VU_H - 12, 5)
        ctx.set_source(radial(px, py - 60, 10, 190, [(0, lit_by(VU_FACE, 1.02)), (1, lit_by(VU_FACE, 0.82))]))
        ctx.fill()
        # arcs
        ctx.set_line_width(1.6)
        ctx.set_source_rgb(*VU_INK)
        a0, a1 = vu_angle_for_position(0.0), vu_angle_for_position(1.0)
        arc_cw(ctx, px, py, VU_SCALE_R, a0, a1)
        ctx.stroke()
        # the range beyond 10 dB of reduction is printed red
        ctx.set_line_width(4.0)
        ctx.set_source_rgb(*VU_RED)
        arc_cw(ctx, px, py, VU_SCALE_R + 2.8, a0, vu_angle_for_position(10 ** (-10 / 20)))
        ctx.stroke()
        ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        for db, text in VU_GR_MARKS:
            ang = vu_angle_for_position(10 ** (db / 20))
            ux, uy = _unit(ang)
            ctx.set_line_width(2.0)
            ctx.set_source_rgb(*VU_INK)
            ctx.move_to(px + ux * (VU_SCALE_R - 1), py + uy * (VU_SCALE_R - 1))
            ctx.line_to(px + ux * (VU_SCALE_R + 9), py + uy * (VU_SCALE_R + 9))
            ctx.stroke()
            ctx.set_font_size(18.0)
            ctx.set_source_rgb(*(VU_RED if db <= -10 else VU_INK))
            centred_text(ctx, text, px + ux * (VU_SCALE_R + 19), py + uy * (VU_SCALE_R + 19))
        for db in (-15, -4, -0.5, -1.5, -2.5, -6):
            ang = vu_angle_for_position(10 ** (db / 20))
            ux, uy = _unit(ang)
            ctx.set_line_width(1.2)
            ctx.set_source_rgb(*VU_INK)
            ctx.move_to(px + ux * VU_SCALE_R, py + uy * VU_SCALE_R)
            ctx.line_to(px + ux * (VU_SCALE_R + 5), py + uy * (VU_SCALE_R + 5))
            ctx.stroke()
        ctx.set_font_size(22.0)
        ctx.set_source_rgb(*VU_INK)
        centred_text(ctx, "VU", px, 66)
        ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        ctx.set_font_size(18.0)
        ctx.set_source_rgb(*lit_by(VU_INK, 1.8))
        centred_text(ctx, "GAIN REDUCTION", px, 86)
    return cairo_layer(VU_W, VU_H, draw)


def vu_housing():
    """The arched cover over the needle's pivot, in front of the needle."""
    def draw(ctx):
        rounded_rect(ctx, 6, 6, VU_W - 12, VU_H - 12, 5)
        ctx.clip()
        ctx.move_to(0, VU_H)
        ctx.line_to(0, VU_H - 17)
        ctx.curve_to(VU_W * 0.3, VU_H - 29, VU_W * 0.7, VU_H - 29, VU_W, VU_H - 17)
        ctx.line_to(VU_W, VU_H)
        ctx.close_path()
        ctx.set_source(linear(0, VU_H - 29, 0, VU_H - 6, [(0, _hex("#34373c")), (0.25, _hex("#222428")),
                                                           (1, _hex("#121315"))]))
        ctx.fill()
        ctx.move_to(0, VU_H - 17)
        ctx.curve_to(VU_W * 0.3, VU_H - 29, VU_W * 0.7, VU_H - 29, VU_W, VU_H - 17)
        ctx.set_line_width(1.2)
        ctx.set_source_rgba(1, 1, 1, 0.22)
        ctx.stroke()
        # zero-adjust screw
        ctx.arc(VU_W / 2, VU_H - 14, 4.5, 0, 2 * math.pi)
        ctx.set_source(linear(VU_W / 2 - 4, VU_H - 18, VU_W / 2 + 4, VU_H - 10,
                              [(0, lit_by(METAL, 0.9)), (1, lit_by(METAL, 0.3))]))
        ctx.fill()
        ctx.move_to(VU_W / 2 - 3.5, VU_H - 14)
        ctx.line_to(VU_W / 2 + 3.5, VU_H - 14)
        ctx.set_line_width(1.2)
        ctx.set_source_rgba(0, 0, 0, 0.7)
        ctx.stroke()
    return cairo_layer(VU_W, VU_H, draw)


def vu_needle(ang):
    px, py = VU_PIVOT
    ux, uy = _unit(ang)

    def draw(ctx):
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_width(1.8)
        ctx.set_source_rgb(0.08, 0.07, 0.07)
        ctx.move_to(px + ux * 40, py + uy * 40)
        ctx.line_to(px + ux * (VU_SCALE_R + 6), py + uy * (VU_SCALE_R + 6))
        ctx.stroke()
    return cairo_layer(VU_W, VU_H, draw)


def vu_glass():
    def draw(ctx):
        rounded_rect(ctx, 6, 6, VU_W - 12, VU_H - 12, 5)
        ctx.clip()
        ctx.move_to(6, 6)
        ctx.line_to(VU_W * 0.62, 6)
        ctx.curve_to(VU_W * 0.45, 40, VU_W * 0.25, 60, 6, 70)
        ctx.close_path()
        ctx.set_source(linear(0, 6, 0, 70, [(0, (1, 1, 1, 0.16)), (1, (1, 1, 1, 0.0))]))
        ctx.fill()
        # inner shadow under the bezel's top edge
        rounded_rect(ctx, 6, 6, VU_W - 12, VU_H - 12, 5)
        ctx.set_line_width(5)
        ctx.set_source(linear(0, 6, 0, 30, [(0, (0, 0, 0, 0.35)), (1, (0, 0, 0, 0))]))
        ctx.stroke()
    return cairo_layer(VU_W, VU_H, draw)


def vu_strip():
    face, glass, housing = vu_face(), vu_glass(), vu_housing()
    housing_shadow = shadow_layer(housing[..., 3], 3, 2.0, 0.45)
    housing_shadow[VU_H - 6:] = 0
    frames = []
    for f in range(60):
        needle = vu_needle(vu_angle_for_position(f / 59.0))
        img = face.copy()
        shadow = blur(shift(needle[..., 3], 3, 4), 1.6) * 0.35
        mask = np.zeros_like(shadow)
        mask[6:VU_H - 6, 6:VU_W - 6] = 1
        sh = np.zeros(img.shape)
        sh[..., 3] = shadow * mask
        over(img, sh)
        over(img, needle)
        # the pivot housing hides the needle's foot
        over(img, housing_shadow)
        over(img, housing)
        over(img, glass)
        frames.append(img)
    return stack(frames)


def meter_led_strip():
    w, rows = 4, 140
    frames = []
    colours = np.zeros((rows, 3))
    for i in range(rows):            # i counts from the bottom
        level = (i + 0.5) / 141.0    # the level at which this row lights
        db = 20 * math.log10(level)
        colour = LED_GREEN if db < -12 else (LED_AMBER if db < -8.5 else LED_RED)
        segment_gap = (i % 5) == 4
        colours[i] = np.array(colour) * (0.55 if segment_gap else 1.0)
    shading = np.array([0.72, 1.0, 0.95, 0.7])
    for k in range(141):
        img = np.zeros((rows, w, 4))
        for i in range(k):
            row = rows - 1 - i
            img[row, :, :3] = colours[i][None, :] * shading[:, None]
            img[row, :, 3] = 1.0
        frames.append(img)
    return stack(frames)


def clip_led():
    img = np.zeros((2, 4, 4))
    img[..., :3] = CLIP_RED
    img[..., 3] = 1.0
    return img


def logo():
    w, h = 92, 86
    cx, cy = 46.0, 43.0

    def draw(ctx):
        ctx.arc(cx, cy, 40, 0, 2 * math.pi)
        ctx.set_source(linear(0, 3, 0, 83, [(0, _hex("#34373c")), (1, _hex("#17181b"))]))
        ctx.fill()
        ctx.arc(cx, cy, 40, 0, 2 * math.pi)
        ctx.set_line_width(2.5)
        ctx.set_source_rgb(*PRINT)
        ctx.stroke()
        # the sun rising out of the valley
        ctx.save()
        ctx.arc(cx, cy, 37, 0, 2 * math.pi)
        ctx.clip()
        ctx.arc(cx, cy + 6, 15, math.pi, 2 * math.pi)
        ctx.close_path()
        ctx.set_source_rgb(*ACCENT)
        ctx.fill()
        ctx.set_line_width(3.0)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        for deg in (-60, -30, 0, 30, 60):
            ux, uy = _unit(deg)
            ctx.move_to(cx + ux * 20, cy + 6 + uy * 20)
            ctx.line_to(cx + ux * 28, cy + 6 + uy * 28)
        ctx.stroke()
        # valley: two hills meeting in a V
        ctx.move_to(cx - 42, cy + 4)
        ctx.line_to(cx - 16, cy + 10)
        ctx.line_to(cx, cy + 30)
        ctx.line_to(cx + 16, cy + 10)
        ctx.line_to(cx + 42, cy + 4)
        ctx.line_to(cx + 42, cy + 45)
        ctx.line_to(cx - 42, cy + 45)
        ctx.close_path()
        ctx.set_source_rgb(*PRINT)
        ctx.fill()
        ctx.move_to(cx - 16, cy + 10)
        ctx.line_to(cx, cy + 30)
        ctx.line_to(cx + 16, cy + 10)
        ctx.set_line_width(2.0)
        ctx.set_source_rgb(*lit_by(PRINT, 0.7))
        ctx.stroke()
        ctx.restore()
    return cairo_layer(w, h, draw)


# ----------------------------------------------------------------------------------------------
# Text helpers
# ----------------------------------------------------------------------------------------------

def centred_text(ctx, text, x, y):
    """Draws text centred on (x, y), measured on its ink box."""
    xb, yb, tw, th, _, _ = ctx.text_extents(text)
    ctx.move_to(x - tw / 2 - xb, y - th / 2 - yb)
    ctx.show_text(text)


def radial_text(ctx, text, cx, cy, radius, deg):
    """Text just outside 'radius' at angle 'deg', its nearest edge touching the circle."""
    xb, yb, tw, th, _, _ = ctx.text_extents(text)
    ux, uy = _unit(deg)
    # push the box centre out by the half extent of the box along the radial direction
    push = abs(ux) * tw / 2 + abs(uy) * th / 2
    centred_text(ctx, text, cx + ux * (radius + push), cy + uy * (radius + push))


def set_font(ctx, size, bold=False):
    assert size >= FONT_MIN - 1e-9, "legend below the minimum size"
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)


# ----------------------------------------------------------------------------------------------
# The panel
# ----------------------------------------------------------------------------------------------

def signed(v):
    """A printed number with a true minus sign and an explicit plus."""
    return ("+" if v > 0 else "\u2212" if v < 0 else "") + ("%g" % abs(v))


# Each control's design bounds and what it is. Strip geometry scales with the bounds.
KNOBS = {
    # name: (look, x, y, w, h, lo, hi, marks [(value, label or None)], caption)
    "driveKnob": ("A", 237, 215, 194, 214, 0.1496, 1.0,
                  [(0.1496, None)] + [(10 ** (d / 20), signed(d)) for d in (-12, -9, -6, -3, 0)]
                  + [(10 ** (d / 20), None) for d in (-15, -13.5, -10.5, -7.5, -4.5, -1.5)], None),
    "outPKnob": ("A", 824, 215, 194, 214, 0.0, 2.0,
                 [(0.0, "\u2212\u221e")] + [(10 ** (d / 20), lbl) for d, lbl in
                                           ((-12, "\u221212"), (-6, "\u22126"), (0, "0"), (3, "+3"), (6, "+6"))]
                 + [(10 ** (d / 20), None) for d in (-20, -9, -3, 1.5, 4.5)], None),
    "expHKnob": ("C", 1035, 718, 119, 129, 0.0, 1.0,
                 [(0.0, "MONO"), (0.5, "1\u00d7"), (1.0, "2\u00d7")] + [(v / 10, None) for v in range(1, 10)], "HIGH"),
    "expLKnob": ("C", 1035, 879, 119, 129, 0.0, 1.0,
                 [(0.0, "MONO"), (0.5, "1\u00d7"), (1.0, "2\u00d7")] + [(v / 10, None) for v in range(1, 10)], "LOW"),
    "LFKnob": ("B", 297, 895, 119, 118, -16.0, 16.0,
               [(v, signed(v)) for v in (-16, -8, 0, 8, 16)]
               + [(v, None) for v in (-12, -4, 4, 12)], "GAIN"),
    "HFKnob": ("B", 834, 895, 119, 118, -16.0, 16.0,
               [(v, signed(v)) for v in (-16, -8, 0, 8, 16)]
               + [(v, None) for v in (-12, -4, 4, 12)], "GAIN"),
    "LMKnob": ("B", 480, 895, 105, 103, -10.0, 10.0,
               [(v, signed(v)) for v in (-10, -5, 0, 5, 10)]
               + [(v, None) for v in (-7.5, -2.5, 2.5, 7.5)], "GAIN"),
    "HMKnob": ("B", 668, 895, 105, 103, -10.0, 10.0,
               [(v, signed(v)) for v in (-10, -5, 0, 5, 10)]
               + [(v, None) for v in (-7.5, -2.5, 2.5, 7.5)], "GAIN"),
    "LFFreqKnob": ("D", 290, 719, 127, 122, 0.0, 2.0, [(0, "50"), (1, "80"), (2, "160")], "FREQ"),
    "HFFreqKnob": ("D", 815, 719, 127, 122, 0.0, 2.0, [(0, "8k"), (1, "12k"), (2, "16k")], "FREQ"),
    "LMFreqKnob": ("F", 470, 716, 133, 115, 0.0, 6.0,
                   list(enumerate(["60", "110", "220", "330", "470", "560", "820"])), "FREQ Hz"),
    "HMFreqKnob": ("F", 654, 716, 133, 115, 0.0, 6.0,
                   list(enumerate(["1.2", "2.7", "3.3", "4.7", "5.6", "6.8", "8.2"])), "FREQ kHz"),
    "hpKnob": ("D", 82, 718, 127, 122, 20.0, 110.0,
               [(20, "20"), (50, "50"), (80, "80"), (110, "110")] + [(v, None) for v in range(30, 110, 10)], "HPF"),
    "lpKnob": ("D", 82, 888, 127, 122, 8000.0, 20000.0,
               [(8000, "8k"), (12000, "12k"), (16000, "16k"), (20000, "20k")]
               + [(v, None) for v in range(9000, 20000, 1000)], "LPF"),
    # the trims sit too close together for "-12" and "+12"; their ends print as signs
    "intrimKnob": ("BI", 911, 28, 50, 50, -12.0, 12.0,
                   [(-12, "\u2212"), (0, "0"), (12, "+"), (-6, None), (6, None)], "IN"),
    "outtrimKnob": ("BI", 983, 28, 50, 50, -12.0, 12.0,
                    [(-12, "\u2212"), (0, "0"), (12, "+"), (-6, None), (6, None)], "OUT"),
    "drymixKnob": ("Kn", 1055, 28, 50, 50, 0.0, 100.0,
                   [(0, "0"), (50, "50"), (100, "100"), (25, None), (75, None)], "MIX"),
}

SLIDER = ("driveTypeKnob", 470, 497, 324, 109)

SWITCHES = {
    "HFButton": ("Led_onOff.png", 859, 660, 55, 46),
    "LFButton": ("Led_onOff.png", 326, 660, 55, 46),
    "LMButton": ("Led_onOff.png", 508, 660, 55, 46),
    "HMButton": ("Led_onOff.png", 689, 660, 55, 46),
    "EXPButton": ("Led_onOff.png", 1018, 660, 55, 46),
    "LPHPButton": ("Led_onOff.png", 123, 660, 55, 46),
    "PREPOSTButton": ("prepostswitch.png", 577, 667, 100, 23),
    "DriveButton": ("SwitchOnOff.png", 77, 444, 100, 87),
    "AGButton": ("ultrX.png", 98, 343, 67, 58),
    "ultraButton": ("ultrX.png", 1081, 524, 67, 58),
    "ATKButton": ("Switch.png", 258, 502, 156, 93),
    "TYPEButton": ("Switch.png", 843, 502, 156, 93),
    "powerButton": ("Power_swf.png", 58, 180, 139, 139),
}

VU_BOUNDS = (509, 202, 241, 126)
METERS = [(1082, 114, 29, 300), (1115, 114, 29, 300)]
INFO_BOUNDS = (36, 17, 65, 65)
PRESET_BAR = (180, 24, 430, 60)
PRESET_BUTTONS = [(662, 32, 45, 45), (711, 32, 45, 45), (777, 32, 45, 45), (827, 32, 45, 45)]

STRIP_FILES = {"A": "BlackKnob.png", "B": "FGainKnob.png", "C": "ExpKnob.png", "D": "LPHP_Knob.png",
               "E": "SliderWhite.png", "F": "FKnob.png", "BI": "knob_bidirectional.png", "Kn": "knob.png"}

KNOB_RADII = {"A": BLACK_KNOB["R"], "B": GAIN_KNOB["R"], "C": WIDTH_KNOB["R"], "D": FILTER_KNOB["R"],
              "F": SELECTOR_KNOB["tip"], "BI": RING_R + RING_W / 2, "Kn": RING_R + RING_W / 2}


def knob_centre(name):
    look, x, y, w, h = KNOBS[name][:5]
    fw, fh, cx, cy = GEOMETRY["ring" if look in ("BI", "Kn") else look]
    sx, sy = w / fw, h / fh
    return x + cx * sx, y + cy * sy, (sx + sy) / 2


def rounded_polygon(ctx, points, r):
    """A closed polygon with every corner, convex or concave, rounded by about r."""
    n = len(points)
    ctx.new_sub_path()
    for i in range(n):
        (ax, ay), (px, py), (bx, by) = points[i - 1], points[i], points[(i + 1) % n]
        la, lb = math.hypot(ax - px, ay - py), math.hypot(bx - px, by - py)
        ka, kb = min(r, la / 2) / la, min(r, lb / 2) / lb
        sx, sy = px + (ax - px) * ka, py + (ay - py) * ka
        ex, ey = px + (bx - px) * kb, py + (by - py) * kb
        ctx.line_to(sx, sy)
        # a cubic through the corner's tangent points approximating a quarter circle
        c = 0.5523
        ctx.curve_to(sx + (px - sx) * c, sy + (py - sy) * c, ex + (px - ex) * c, ey + (py - ey) * c, ex, ey)
    ctx.close_path()


def inset_polygon(points, d):
    """Moves every edge of an axis-aligned, clockwise polygon d pixels inwards."""
    out = []
    n = len(points)
    for i in range(n):
        (ax, ay), (px, py), (bx, by) = points[i - 1], points[i], points[(i + 1) % n]
        # inward normals of the incoming and outgoing edges (clockwise in image coordinates)
        def normal(x0, y0, x1, y1):
            l = math.hypot(x1 - x0, y1 - y0)
            return (-(y1 - y0) / l, (x1 - x0) / l)
        n1, n2 = normal(ax, ay, px, py), normal(px, py, bx, by)
        out.append((px + (n1[0] + n2[0]) * d, py + (n1[1] + n2[1]) * d))
    return out


def section(ctx, points, title=None, title_cx=None):
    """A plate slightly proud of the panel: light top-left edge, dark bottom-right edge."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    x0, y0, x1, y1 = min(xs), min(ys), max(xs), max(ys)
    rounded_polygon(ctx, points, 12)
    ctx.set_source(linear(x0, y0, x0, y1, [(0, lit_by(PANEL_LIGHT, 1.06)), (1, lit_by(PANEL_LIGHT, 0.9))]))
    ctx.fill()
    ctx.set_line_width(1.5)
    rounded_polygon(ctx, inset_polygon(points, 0.75), 11.25)
    ctx.set_source(linear(x0, y0, x0 + (x1 - x0) * 0.3, y1, [(0, (1, 1, 1, 0.13)), (1, (0, 0, 0, 0.35))]))
    ctx.stroke()
    if title:
        set_font(ctx, 19, bold=True)
        ctx.set_source_rgb(*PRINT)
        xb, yb, tw, th, _, _ = ctx.text_extents(title)
        cx = (x0 + x1) / 2 if title_cx is None else title_cx
        ctx.move_to(cx - tw / 2 - xb, y0 + 8 - yb)
        ctx.show_text(title)


def box(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def well_circle(ctx, cx, cy, r):
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(radial(cx, cy, r * 0.6, r, [(0, lit_by(PANEL_DARK, 0.9)), (1, lit_by(PANEL_DARK, 1.3))]))
    ctx.fill()
    ctx.arc(cx, cy, r - 0.5, 0, 2 * math.pi)
    ctx.set_line_width(1.2)
    ctx.set_source(linear(cx - r, cy - r, cx + r, cy + r, [(0, (0, 0, 0, 0.6)), (1, (1, 1, 1, 0.12))]))
    ctx.stroke()


def well_rect(ctx, x, y, w, h, r=6, pad=0):
    rounded_rect(ctx, x - pad, y - pad, w + 2 * pad, h + 2 * pad, r)
    ctx.set_source_rgb(*PANEL_DARK)
    ctx.fill()
    rounded_rect(ctx, x - pad + 0.6, y - pad + 0.6, w + 2 * pad - 1.2, h + 2 * pad - 1.2, r)
    ctx.set_line_width(1.2)
    ctx.set_source(linear(x, y, x + w * 0.2, y + h, [(0, (0, 0, 0, 0.7)), (1, (1, 1, 1, 0.14))]))
    ctx.stroke()


def frame_rect(ctx, x, y, w, h, r=8):
    """A printed outline exactly at a control's bounds."""
    rounded_rect(ctx, x + 0.5, y + 0.5, w - 1, h - 1, r)
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(*PRINT_DIM, 0.35)
    ctx.stroke()


def knob_scale(ctx, name):
    look, x, y, w, h, lo, hi, marks, caption = KNOBS[name]
    cx, cy, s = knob_centre(name)
    body = KNOB_RADII[look] * s
    tick_in, tick_out = body + 4, body + {"BI": 8, "Kn": 8, "F": 9}.get(look, 11)
    labelled = [m for m in marks if m[1] is not None]
    minor = [m for m in marks if m[1] is None]
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for value, label in labelled + minor:
        ang = mark_angle(look, value, lo, hi)
        ux, uy = _unit(ang)
        major = label is not None
        if look in ("BI", "Kn"):
            ctx.arc(cx + ux * (body + 3.2), cy + uy * (body + 3.2), 1.6 if (value in (lo, hi) or abs(value - (lo + hi) / 2) < 1e-9) else 1.1,
                    0, 2 * math.pi)
            ctx.set_source_rgb(*PRINT)
            ctx.fill()
            if major:
                set_font(ctx, 18)
                if abs(ang) > 90:
                    # the end legends stand beside their dots, clear of the caption below
                    xb, yb, tw, th, _, _ = ctx.text_extents(label)
                    dx, dy = cx + ux * (body + 3.2), cy + uy * (body + 3.2)
                    left = dx + 4 if ux > 0 else dx - 4 - tw
                    ctx.move_to(left - xb, dy - th / 2 - yb)
                    ctx.show_text(label)
                else:
                    radial_text(ctx, label, cx, cy, body + 5, ang)
            continue
        ctx.set_line_width(2.2 if major else 1.4)
        ctx.set_source_rgb(*(PRINT if major else PRINT_DIM))
        ctx.move_to(cx + ux * tick_in, cy + uy * tick_in)
        ctx.line_to(cx + ux * (tick_out if major else tick_out - 3.5), cy + uy * (tick_out if major else tick_out - 3.5))
        ctx.stroke()
        if major:
            set_font(ctx, 18)
            ctx.set_source_rgb(*PRINT)
            # the selector's seven legends sit close together, so alternate ones stand further out
            stagger = 11 if (look == "F" and int(value) % 2 == 1) else 0
            radial_text(ctx, label, cx, cy, tick_out + 3 + stagger, ang)
    if caption and look == "C":
        # the width knobs' end labels fill the gap below, so their band is named beside them
        set_font(ctx, 18, bold=True)
        ctx.set_source_rgb(*PRINT)
        centred_text(ctx, caption, cx + body + 50, cy)
    elif caption and look not in ("BI", "Kn"):
        set_font(ctx, 18, bold=True)
        ctx.set_source_rgb(*PRINT_DIM)
        centred_text(ctx, caption, cx, cy + body + 14)
    elif caption:
        set_font(ctx, 18, bold=True)
        ctx.set_source_rgb(*PRINT)
        centred_text(ctx, caption, cx, y + h + 12)


BRUSH_SEED = 1102        # fixed, so the grain is the same on every run
BRUSH_DEPTH = 0.035      # brightness swing of the grain


def brushed(layer):
    """Horizontal brushed grain: streaks that vary from row to row and slowly along each row."""
    rng = np.random.RandomState(BRUSH_SEED)
    h, w = layer.shape[:2]
    rows = rng.standard_normal((h, 1))
    along = blur(rng.standard_normal((h, w // 16 + 2)), 1.5)
    along = np.repeat(along, 16, axis=1)[:, :w]
    grain = np.clip(0.6 * rows + 0.4 * along * 3.0, -2.5, 2.5) * BRUSH_DEPTH
    out = layer.copy()
    out[..., :3] = np.clip(layer[..., :3] * (1.0 + grain[..., None]), 0, 1)
    return out


def background():
    W, H = DESIGN_W, DESIGN_H

    def panel(ctx):
        ctx.rectangle(0, 0, W, H)
        ctx.set_source(linear(0, 0, 0, H, [(0, lit_by(PANEL, 1.08)), (1, lit_by(PANEL, 0.85))]))
        ctx.fill()
        # header band
        ctx.rectangle(0, 0, W, 100)
        ctx.set_source(linear(0, 0, 0, 100, [(0, _hex("#17181b")), (1, _hex("#111214"))]))
        ctx.fill()
        ctx.rectangle(0, 99, W, 2)
        ctx.set_source_rgba(1, 1, 1, 0.08)
        ctx.fill()

    def plates(ctx):
        # input and output wrap around the attack / recovery / ratio band between them
        section(ctx, [(24, 108), (464, 108), (464, 466), (232, 466), (232, 620), (24, 620)],
                "COMPRESSOR")
        section(ctx, box(472, 108, 330, 358))
        section(ctx, [(810, 108), (1226, 108), (1226, 620), (1060, 620), (1060, 466), (810, 466)],
                "OUTPUT", title_cx=921)
        section(ctx, box(240, 474, 812, 146))
        section(ctx, box(24, 628, 952, 448))
        section(ctx, box(986, 628, 240, 448), "STEREO WIDTH")

    def draw(ctx):
        # EQ band titles
        set_font(ctx, 19, bold=True)
        ctx.set_source_rgb(*PRINT)
        for title, cxx in (("FILTERS", 145.5), ("LOW", 353.5), ("LOW MID", 536.5), ("HIGH MID", 720.5),
                           ("HIGH", 878.5)):
            centred_text(ctx, title, cxx, 646)
        # product name over the VU
        set_font(ctx, 40, bold=True)
        ctx.set_source_rgb(*PRINT)
        centred_text(ctx, "QUILLON", 637, 140)
        set_font(ctx, 18)
        ctx.set_source_rgb(*PRINT_DIM)
        centred_text(ctx, "NEURAL CHANNEL STRIP", 637, 176)

        # header wells
        well_rect(ctx, *PRESET_BAR, r=8, pad=2)
        well_rect(ctx, 656, 26, 222, 57, r=10)
        # Info: a shallow ring behind the logo
        well_circle(ctx, INFO_BOUNDS[0] + 32.5, INFO_BOUNDS[1] + 32.5, 34)

        # knob wells and scales
        for name in KNOBS:
            look = KNOBS[name][0]
            cx, cy, s = knob_centre(name)
            well_circle(ctx, cx, cy, KNOB_RADII[look] * s + 3)
            knob_scale(ctx, name)
        # captions over the big knobs
        set_font(ctx, 20, bold=True)
        ctx.set_source_rgb(*PRINT)
        centred_text(ctx, "INPUT / COMPRESS", 334, 196)
        centred_text(ctx, "GAIN", 921, 196)

        # switches: a plate exactly at every bounds
        for name, (file, x, y, w, h) in SWITCHES.items():
            if file == "Led_onOff.png":
                well_circle(ctx, x + 27.0, y + 22.0, 19)
            elif file == "Power_swf.png":
                well_circle(ctx, x + 69.5, y + 67.5, 62)
            elif file == "prepostswitch.png":
                well_rect(ctx, x, y, w, h, r=9, pad=2)
            else:
                frame_rect(ctx, x, y, w, h)
        set_font(ctx, 18, bold=True)
        ctx.set_source_rgb(*PRINT)
        centred_text(ctx, "POWER", 127.5, 331)
        centred_text(ctx, "AUTO GAIN", 131.5, 413)
        centred_text(ctx, "COMPRESSOR", 127, 543)
        centred_text(ctx, "HQ MODE", 1114.5, 506)
        centred_text(ctx, "ATTACK", 336, 486)
        centred_text(ctx, "RATIO", 921, 486)
        centred_text(ctx, "RECOVERY", 632, 486)
        set_font(ctx, 18)
        ctx.set_source_rgb(*PRINT_DIM)
        centred_text(ctx, "ON", 204, 460)
        centred_text(ctx, "OFF", 204, 514)
        centred_text(ctx, "SLOW", 290, 606)
        centred_text(ctx, "FAST", 384, 606)
        centred_text(ctx, "COMP", 875, 606)
        centred_text(ctx, "LIMIT", 967, 606)
        centred_text(ctx, "PRE", 596, 703)
        centred_text(ctx, "POST", 658, 703)

        # recovery slider: slot and position numbers
        _, sx, sy, sw, sh = SLIDER
        frame_rect(ctx, sx, sy, sw, sh)
        well_rect(ctx, sx + SLIDER_X[0] - 6, sy + SLIDER_Y - 5, SLIDER_X[-1] - SLIDER_X[0] + 12, 10, r=5)
        set_font(ctx, 18, bold=True)
        for i, tx in enumerate(SLIDER_X):
            ctx.set_source_rgb(*PRINT)
            centred_text(ctx, str(i + 1), sx + tx, sy + 18)

        # VU bezel
        vx, vy, vw, vh = VU_BOUNDS
        well_rect(ctx, vx, vy, vw, vh, r=12, pad=6)
        # meters: slots, scale, clip legend
        for (mx, my, mw, mh) in METERS:
            well_rect(ctx, mx, my, mw, mh, r=3, pad=1)
        set_font(ctx, 18, bold=True)
        ctx.set_source_rgb(*PRINT)
        centred_text(ctx, "L", METERS[0][0] + 14.5, 428)
        centred_text(ctx, "R", METERS[1][0] + 14.5, 428)
        set_font(ctx, 18)
        for db in (-10, -15, -20):
            rows = min(60, int(10 ** (db / 20) * 141))
            yy = 114 + 300 - rows * 300 / 140
            ctx.set_source_rgb(*PRINT_DIM)
            ctx.rectangle(1070, yy - 0.75, 9, 1.5)
            ctx.fill()
            ctx.set_source_rgb(*PRINT)
            xb, yb, tw, th, _, _ = ctx.text_extents("\u2212" + str(-db))
            ctx.move_to(1066 - tw - xb, yy - th / 2 - yb)
            ctx.show_text("\u2212" + str(-db))
        set_font(ctx, 18, bold=True)
        ctx.set_source_rgb(*LED_RED)
        xb, yb, tw, th, _, _ = ctx.text_extents("CLIP")
        ctx.move_to(1078 - tw - xb, 278 - th / 2 - yb)
        ctx.show_text("CLIP")

        # rack screws
        for sx_, sy_ in ((12, 12), (W - 12, 12), (12, H - 12), (W - 12, H - 12)):
            ctx.arc(sx_, sy_, 6, 0, 2 * math.pi)
            ctx.set_source(linear(sx_ - 6, sy_ - 6, sx_ + 6, sy_ + 6, [(0, lit_by(METAL, 0.9)), (1, lit_by(METAL, 0.3))]))
            ctx.fill()
            ctx.move_to(sx_ - 4, sy_ + 4)
            ctx.line_to(sx_ + 4, sy_ - 4)
            ctx.set_line_width(1.5)
            ctx.set_source_rgba(0, 0, 0, 0.6)
            ctx.stroke()
        set_font(ctx, 18, bold=True)
        ctx.set_source_rgb(*PRINT_DIM)
        centred_text(ctx, "BRIGHTVALE", 637, 1088)

    img = cairo_layer(W, H, panel)
    plate_layer = cairo_layer(W, H, plates)
    # the plates stand a little proud of the panel and cast a soft shadow on it
    over(img, shadow_layer(plate_layer[..., 3], 4, 4.0, 0.55))
    over(img, brushed(plate_layer))
    return over(img, cairo_layer(W, H, draw))


# ----------------------------------------------------------------------------------------------
# Output and preview
# ----------------------------------------------------------------------------------------------

def build_all():
    images = {}
    images["knob_bidirectional.png"] = (ring_strip("BI"), 130)
    images["knob_reverse.png"] = (ring_strip("REV"), 60)
    images["knob.png"] = (ring_strip("Kn"), 60)
    images["BlackKnob.png"] = (knob_strip("A", BLACK_KNOB, 60, angle_pointer, 14, 7.0), 60)
    images["FGainKnob.png"] = (knob_strip("B", GAIN_KNOB, 60, angle_pointer, 7, 3.5), 60)
    images["ExpKnob.png"] = (knob_strip("C", WIDTH_KNOB, 60, angle_pointer, 8, 4.0), 60)
    images["LPHP_Knob.png"] = (knob_strip("D", FILTER_KNOB, 60, angle_filter, 8, 4.0), 60)
    images["SliderWhite.png"] = (slider_strip(), 5)
    images["FKnob.png"] = (selector_strip(), 7)
    images["Led_onOff.png"] = (led_strip(), 2)
    images["prepostswitch.png"] = (slide_strip(), 2)
    images["SwitchOnOff.png"] = (lever_strip(100, 87, 50.0, 43.5, _unit(180), _unit(0), 52, 82, 30, 1.15), 2)
    images["ultrX.png"] = (square_lamp_strip(), 2)
    images["Switch.png"] = (lever_strip(156, 93, 78.0, 44.0, _unit(-90), _unit(90), 144, 64, 48, 1.3), 2)
    images["Power_swf.png"] = (power_strip(), 2)
    images["VU_Meter.png"] = (vu_strip(), 60)
    images["meter_led.png"] = (meter_led_strip(), 141)
    images["clip_led.png"] = (clip_led(), 1)
    images["BV_W_Logo.png"] = (logo(), 1)
    images["QN_Back.png"] = (background(), 1)
    return images


EXPECTED = {
    "QN_Back.png": (1250, 1102, 1), "VU_Meter.png": (241, 7560, 60), "Led_onOff.png": (55, 92, 2),
    "prepostswitch.png": (100, 46, 2), "SwitchOnOff.png": (100, 174, 2), "ultrX.png": (100, 174, 2),
    "Switch.png": (156, 186, 2), "Power_swf.png": (139, 278, 2), "knob_bidirectional.png": (64, 8320, 130),
    "knob_reverse.png": (64, 3840, 60), "knob.png": (64, 3840, 60), "BlackKnob.png": (194, 12840, 60),
    "FGainKnob.png": (105, 6180, 60), "ExpKnob.png": (119, 7740, 60), "LPHP_Knob.png": (127, 7320, 60),
    "SliderWhite.png": (324, 545, 5), "FKnob.png": (133, 805, 7), "BV_W_Logo.png": (92, 86, 1),
    "meter_led.png": (4, 19740, 141), "clip_led.png": (4, 2, 1),
}


def frame_of(rgba8, frames, k):
    fh = rgba8.shape[0] // frames
    return rgba8[k * fh:(k + 1) * fh]


def preview(written):
    os.makedirs(WORK_DIR, exist_ok=True)
    # every strip's frames side by side, wrapped into rows of up to 20
    for name, (rgba8, frames) in written.items():
        if frames == 1:
            continue
        fw, fh = rgba8.shape[1], rgba8.shape[0] // frames
        scale = 8 if fw <= 8 else 1
        cols = min(frames, 20)
        rows = (frames + cols - 1) // cols
        sheet = Image.new("RGBA", (cols * (fw * scale + 4), rows * (fh + 4)), (40, 42, 46, 255))
        for k in range(frames):
            tile = Image.fromarray(frame_of(rgba8, frames, k), "RGBA")
            if scale != 1:
                tile = tile.resize((fw * scale, fh), Image.NEAREST)
            sheet.alpha_composite(tile, ((k % cols) * (fw * scale + 4), (k // cols) * (fh + 4)))
        sheet.save(os.path.join(WORK_DIR, "strip_" + name))

    back = Image.fromarray(written["QN_Back.png"][0], "RGBA")
    placements = []
    for name, entry in KNOBS.items():
        placements.append((STRIP_FILES[entry[0]], entry[1:5]))
    placements.append((STRIP_FILES["E"], SLIDER[1:]))
    for name, (file, x, y, w, h) in SWITCHES.items():
        placements.append((file, (x, y, w, h)))
    placements.append(("VU_Meter.png", VU_BOUNDS))
    placements.append(("BV_W_Logo.png", (INFO_BOUNDS[0], INFO_BOUNDS[1] + 2, 65, 61)))

    def usable_frames(file, frames, which):
        # the frames the editor can actually show
        lo, hi = {"knob_bidirectional.png": (64, 128), "knob.png": (0, 58), "FGainKnob.png": (1, 59),
                  "VU_Meter.png": (0, 59)}.get(file, (0, frames - 1))
        if file == "knob_bidirectional.png":
            return {"first": 64, "middle": 0, "last": 128}[which]
        return {"first": lo, "middle": (lo + hi + 1) // 2, "last": hi}[which]

    for which in ("first", "middle", "last"):
        img = back.copy()
        for file, (x, y, w, h) in placements:
            rgba8, frames = written[file]
            k = usable_frames(file, frames, which)
            tile = Image.fromarray(frame_of(rgba8, frames, k), "RGBA").resize((w, h), Image.LANCZOS)
            img.alpha_composite(tile, (x, y))
        # meters at about -10 dB, the clip light hidden
        led, _ = written["meter_led.png"]
        for (mx, my, mw, mh) in METERS:
            k = {"first": 0, "middle": 44, "last": 60}[which]
            tile = Image.fromarray(frame_of(led, 141, k), "RGBA").resize((mw, mh), Image.BILINEAR)
            img.alpha_composite(tile, (mx, my))
        # stand-ins for what the editor draws itself
        d = ImageDraw.Draw(img)
        d.rounded_rectangle([PRESET_BAR[0], PRESET_BAR[1], PRESET_BAR[0] + PRESET_BAR[2], PRESET_BAR[1] + PRESET_BAR[3]],
                            radius=8, fill=(30, 31, 34, 255), outline=(70, 72, 76, 255))
        for (bx, by, bw, bh) in PRESET_BUTTONS:
            d.rounded_rectangle([bx, by, bx + bw, by + bh], radius=8, fill=(42, 42, 42, 255))
        img.save(os.path.join(WORK_DIR, "panel_%s_1.0.png" % which))
        img.resize((687, 606), Image.LANCZOS).save(os.path.join(WORK_DIR, "panel_%s_0.55.png" % which))


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    written = {}
    for name, (img, frames) in build_all().items():
        rgba8 = to_rgba8(img)
        w, h, n = EXPECTED[name]
        assert rgba8.shape[1] == w and rgba8.shape[0] == h and frames == n, (name, rgba8.shape, frames)
        save_png(rgba8, name)
        written[name] = (rgba8, frames)
        print("%-24s %4d x %5d  %3d frames  %8d bytes" % (name, w, h, n, os.path.getsize(os.path.join(OUT_DIR, name))))
    preview(written)
    total = sum(os.path.getsize(os.path.join(OUT_DIR, n)) for n in EXPECTED)
    print("total %d bytes; preview in %s" % (total, WORK_DIR))


if __name__ == "__main__":
    main()
