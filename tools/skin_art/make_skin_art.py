#!/usr/bin/env python3
"""Draws the launcher skin's artwork: the nine PNG images of the skin package.

Usage: make_skin_art.py [output-dir [image-name ...]]

The output folder defaults to the repository's skin/ folder; naming images redraws only
those (useful while adjusting one of them, the two backgrounds take ~10 and ~25 s).

Everything is painted here in floating point (premultiplied RGBA) and written by our own
PNG encoder as 8-bit RGBA, so the result depends only on this script, Python's zlib and
the text masks. ImageMagick is used for nothing but rasterising text into grey coverage
masks (raw bytes, no PNG metadata involved), with the font files named by path, one
thread and fixed sizes, so two runs on the same machine give byte-identical images.

The generated images are committed; the build packs them and never runs this script.
"""

import math
import os
import random
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, '..', '..', 'skin'))

# /usr/local/bin may hold look-alike tools; only the distribution's ImageMagick will do.
MAGICK_CANDIDATES = ('/usr/bin/magick', '/usr/bin/convert')

FONT_DIR = '/usr/share/fonts/truetype'
SERIF_BOLD = FONT_DIR + '/dejavu/DejaVuSerif-Bold.ttf'
SERIF = FONT_DIR + '/dejavu/DejaVuSerif.ttf'
SANS_BOLD = FONT_DIR + '/dejavu/DejaVuSans-Bold.ttf'
SANS = FONT_DIR + '/dejavu/DejaVuSans.ttf'

# Palette shared by every image so the two windows and their controls belong together.
GOLD_LIGHT = (255, 240, 200)
GOLD = (226, 178, 92)
GOLD_DEEP = (150, 92, 36)
CREAM = (254, 243, 228)
EMBER = (255, 138, 56)
FACEBOOK_BLUE = (24, 119, 242)


# ----------------------------------------------------------------------------- helpers

def clamp(v, lo=0.0, hi=1.0):
  return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, v):
  t = clamp((v - e0) / (e1 - e0))
  return t * t * (3.0 - 2.0 * t)


def lerp(a, b, t):
  return a + (b - a) * t


def mix(c0, c1, t):
  return (c0[0] + (c1[0] - c0[0]) * t, c0[1] + (c1[1] - c0[1]) * t,
          c0[2] + (c1[2] - c0[2]) * t)


def rgb(c):
  """8-bit colour triple to floats."""
  return (c[0] / 255.0, c[1] / 255.0, c[2] / 255.0)


def ramp(stops, v):
  """Piecewise-linear colour ramp; stops are (position, 8-bit colour) in rising order."""
  if v <= stops[0][0]:
    return rgb(stops[0][1])
  for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
    if v <= p1:
      return mix(rgb(c0), rgb(c1), (v - p0) / (p1 - p0))
  return rgb(stops[-1][1])


def sd_round_rect(px, py, x0, y0, x1, y1, r):
  """Signed distance to a rounded rectangle (negative inside)."""
  cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
  qx = abs(px - cx) - ((x1 - x0) * 0.5 - r)
  qy = abs(py - cy) - ((y1 - y0) * 0.5 - r)
  ox, oy = max(qx, 0.0), max(qy, 0.0)
  return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r


def sd_segment(px, py, ax, ay, bx, by):
  dx, dy = bx - ax, by - ay
  t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
  return math.hypot(px - ax - dx * t, py - ay - dy * t)


def coverage(d):
  """Anti-aliased coverage of a pixel whose centre is at signed distance d."""
  return clamp(0.5 - d)


# ------------------------------------------------------------------------------ noise

def _hash(ix, iy, seed):
  h = (ix * 374761393 + iy * 668265263 + seed * 2246822519) & 0xFFFFFFFF
  h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def noise1(x, seed):
  i = math.floor(x)
  f = x - i
  f = f * f * (3.0 - 2.0 * f)
  return lerp(_hash(i, 0, seed), _hash(i + 1, 0, seed), f)


def noise2(x, y, seed):
  ix, iy = math.floor(x), math.floor(y)
  fx, fy = x - ix, y - iy
  fx = fx * fx * (3.0 - 2.0 * fx)
  fy = fy * fy * (3.0 - 2.0 * fy)
  a = lerp(_hash(ix, iy, seed), _hash(ix + 1, iy, seed), fx)
  b = lerp(_hash(ix, iy + 1, seed), _hash(ix + 1, iy + 1, seed), fx)
  return lerp(a, b, fy)


def fbm1(x, seed, octaves=6):
  total, amp, norm = 0.0, 1.0, 0.0
  for o in range(octaves):
    total += noise1(x, seed + o * 31) * amp
    norm += amp
    x *= 2.03
    amp *= 0.5
  return total / norm


def ridged1(x, seed, octaves=6):
  """Sharp-crested 1-D noise for mountain ridges (peaks point up)."""
  total, amp, norm = 0.0, 1.0, 0.0
  for o in range(octaves):
    n = 1.0 - abs(noise1(x, seed + o * 57) * 2.0 - 1.0)
    total += n * n * amp
    norm += amp
    x *= 2.11
    amp *= 0.48
  return total / norm


def fbm2(x, y, seed, octaves=5):
  total, amp, norm = 0.0, 1.0, 0.0
  for o in range(octaves):
    total += noise2(x, y, seed + o * 17) * amp
    norm += amp
    x, y = x * 2.02 + 5.3, y * 2.02 + 1.7
    amp *= 0.5
  return total / norm


class CoarseField:
  """A scalar field sampled on a coarse grid and interpolated bilinearly (cheap fbm)."""

  def __init__(self, w, h, step, fn):
    self.step = step
    self.cols = w // step + 2
    self.rows = h // step + 2
    self.v = [fn(c * step, r * step) for r in range(self.rows) for c in range(self.cols)]

  def __call__(self, x, y):
    gx, gy = x / self.step, y / self.step
    c, r = min(int(gx), self.cols - 2), min(int(gy), self.rows - 2)
    fx, fy = gx - c, gy - r
    i = r * self.cols + c
    v = self.v
    top = v[i] + (v[i + 1] - v[i]) * fx
    bottom = v[i + self.cols] + (v[i + self.cols + 1] - v[i + self.cols]) * fx
    return top + (bottom - top) * fy


# ----------------------------------------------------------------------------- canvas

class Canvas:
  """Premultiplied floating-point RGBA image."""

  def __init__(self, w, h):
    self.w, self.h = w, h
    self.px = [0.0] * (w * h * 4)

  def _box(self, box):
    if box is None:
      return 0, 0, self.w, self.h
    x0, y0, x1, y1 = box
    return (max(0, int(math.floor(x0))), max(0, int(math.floor(y0))),
            min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1))))

  def paint(self, fn, box=None):
    """Composites fn(x, y) -> ((r, g, b), alpha) or None over the image, pixel centres."""
    x0, y0, x1, y1 = self._box(box)
    px, w = self.px, self.w
    for y in range(y0, y1):
      cy = y + 0.5
      i = (y * w + x0) * 4
      for x in range(x0, x1):
        s = fn(x + 0.5, cy)
        if s is not None:
          (r, g, b), a = s
          if a > 0.0:
            k = 1.0 - a
            px[i] = r * a + px[i] * k
            px[i + 1] = g * a + px[i + 1] * k
            px[i + 2] = b * a + px[i + 2] * k
            px[i + 3] = a + px[i + 3] * k
        i += 4

  def add(self, fn, box=None):
    """Adds light fn(x, y) -> (r, g, b) or None to the colour, screen-style."""
    x0, y0, x1, y1 = self._box(box)
    px, w = self.px, self.w
    for y in range(y0, y1):
      cy = y + 0.5
      i = (y * w + x0) * 4
      for x in range(x0, x1):
        s = fn(x + 0.5, cy)
        if s is not None:
          a = px[i + 3]
          for k in range(3):
            v = px[i + k]
            px[i + k] = v + s[k] * (a - v)
        i += 4

  def shade(self, fn, box=None):
    """Multiplies the colour by fn(x, y) (alpha unchanged): darkening, vignettes."""
    x0, y0, x1, y1 = self._box(box)
    px, w = self.px, self.w
    for y in range(y0, y1):
      cy = y + 0.5
      i = (y * w + x0) * 4
      for x in range(x0, x1):
        f = fn(x + 0.5, cy)
        if f != 1.0:
          px[i] *= f
          px[i + 1] *= f
          px[i + 2] *= f
        i += 4

  def clip(self, fn):
    """Multiplies every channel by the coverage fn(x, y): cuts out the window shape."""
    px, w = self.px, self.w
    for y in range(self.h):
      i = y * w * 4
      for x in range(w):
        f = fn(x + 0.5, y + 0.5)
        if f != 1.0:
          px[i] *= f
          px[i + 1] *= f
          px[i + 2] *= f
          px[i + 3] *= f
        i += 4

  def rgba_bytes(self):
    """Straight (non-premultiplied) 8-bit RGBA, rows top to bottom."""
    out = bytearray(self.w * self.h * 4)
    px = self.px
    for i in range(0, len(px), 4):
      a = clamp(px[i + 3])
      if a <= 0.0:
        continue
      inv = 1.0 / a
      out[i] = int(clamp(px[i] * inv) * 255.0 + 0.5)
      out[i + 1] = int(clamp(px[i + 1] * inv) * 255.0 + 0.5)
      out[i + 2] = int(clamp(px[i + 2] * inv) * 255.0 + 0.5)
      out[i + 3] = int(a * 255.0 + 0.5)
    return bytes(out)


# ------------------------------------------------------------------------- PNG output

def _png_chunk(kind, data):
  return (struct.pack('>I', len(data)) + kind + data +
          struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))


def _paeth(a, b, c):
  p = a + b - c
  pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
  if pa <= pb and pa <= pc:
    return a
  return b if pb <= pc else c


def _filter_rows(w, h, data):
  """Per-row adaptive filtering (minimum sum of absolute differences), deterministic."""
  stride = w * 4
  prev = bytes(stride)
  out = bytearray()
  for y in range(h):
    row = data[y * stride:(y + 1) * stride]
    left = bytes(4) + row[:-4]
    upleft = bytes(4) + prev[:-4]
    candidates = [
        bytes(row),
        bytes((row[i] - left[i]) & 0xFF for i in range(stride)),
        bytes((row[i] - prev[i]) & 0xFF for i in range(stride)),
        bytes((row[i] - ((left[i] + prev[i]) >> 1)) & 0xFF for i in range(stride)),
        bytes((row[i] - _paeth(left[i], prev[i], upleft[i])) & 0xFF for i in range(stride)),
    ]
    costs = [sum(v if v < 128 else 256 - v for v in c) for c in candidates]
    best = costs.index(min(costs))
    out.append(best)
    out += candidates[best]
    prev = row
  return bytes(out)


def write_png(path, canvas):
  """8-bit RGBA (colour type 6), no ancillary chunks: no dates, no text, no gamma."""
  w, h = canvas.w, canvas.h
  raw = _filter_rows(w, h, canvas.rgba_bytes())
  png = (b'\x89PNG\r\n\x1a\n' +
         _png_chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
         _png_chunk(b'IDAT', zlib.compress(raw, 9)) +
         _png_chunk(b'IEND', b''))
  tmp = path + '.tmp'
  with open(tmp, 'wb') as f:
    f.write(png)
  os.replace(tmp, path)


# ---------------------------------------------------------------------------- text

def _find_magick():
  for path in MAGICK_CANDIDATES:
    if not os.path.exists(path):
      continue
    try:
      version = subprocess.run([path, '-version'], capture_output=True, text=True,
                               check=False).stdout
    except OSError:
      continue
    if 'ImageMagick' in version:
      return path
  sys.exit('make_skin_art: ImageMagick not found (looked for %s)' %
           ', '.join(MAGICK_CANDIDATES))


_MAGICK = None


class Mask:
  """Grey coverage (0..1) of rendered text; sampling outside gives 0."""

  def __init__(self, w, h, values):
    self.w, self.h, self.v = w, h, values
    xs = [i % w for i, c in enumerate(values) if c > 0.02]
    ys = [i // w for i, c in enumerate(values) if c > 0.02]
    self.bbox = (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else (0, 0, 0, 0)

  def at(self, x, y):
    ix, iy = int(x), int(y)
    if 0 <= ix < self.w and 0 <= iy < self.h:
      return self.v[iy * self.w + ix]
    return 0.0


def text_mask(w, h, text, font, size, cx, cy, kerning=0.0, stroke=0.0, blur=0.0):
  """Rasterises text centred on (cx, cy) of a w x h mask, optionally thickened/blurred."""
  global _MAGICK
  if _MAGICK is None:
    _MAGICK = _find_magick()
  dx, dy = int(round(cx - w / 2.0)), int(round(cy - h / 2.0))
  cmd = [_MAGICK, '-limit', 'thread', '1', '-size', '%dx%d' % (w, h), 'xc:black',
         '-density', '72', '-font', font, '-pointsize', '%g' % size,
         '-kerning', '%g' % kerning, '-fill', 'white', '-gravity', 'center']
  if stroke > 0:
    cmd += ['-stroke', 'white', '-strokewidth', '%g' % stroke]
  cmd += ['-annotate', '%+d%+d' % (dx, dy), text]
  if blur > 0:
    cmd += ['-blur', '0x%g' % blur]
  cmd += ['-depth', '8', 'gray:-']
  data = subprocess.run(cmd, capture_output=True, check=True).stdout
  if len(data) != w * h:
    sys.exit('make_skin_art: unexpected text mask size from ImageMagick')
  return Mask(w, h, [b / 255.0 for b in data])


# ------------------------------------------------------------------------ the scene

def paint_sky(c, s):
  """Twilight gradient, a warm glow low behind the mountains, clouds, stars, moon."""
  w, h, hz = c.w, c.h, s['horizon']
  stops = [(0.0, (6, 8, 24)), (0.30, (17, 19, 52)), (0.58, (46, 32, 78)),
           (0.80, (112, 52, 78)), (0.93, (196, 92, 64)), (1.0, (232, 132, 74))]
  gx, gy, grx, gry = s['glow']
  mx, my, mr = s['moon']
  clouds = CoarseField(w, h, 4, lambda x, y: fbm2(x / s['cloud_scale'] * 1.6,
                                                   y / s['cloud_scale'] * 5.0, 11))

  def sky(x, y):
    col = ramp(stops, y / hz)
    g = math.exp(-(((x - gx) / grx) ** 2 + ((y - gy) / gry) ** 2))
    col = mix(col, (1.0, 0.62, 0.34), 0.75 * g)
    # a cool halo around the moon
    d = math.hypot(x - mx, y - my) / mr
    halo = 0.35 * math.exp(-(d - 1.0) * 0.9) if d > 1.0 else 0.35
    col = mix(col, (0.62, 0.66, 0.92), halo * 0.55)
    # thin streaky clouds lit by the glow from below and the moon from above
    band = smoothstep(0.15, 0.45, y / hz) * (1.0 - smoothstep(0.78, 1.0, y / hz))
    cl = smoothstep(0.52, 0.78, clouds(x, y)) * band
    if cl > 0.0:
      lit = mix((0.20, 0.16, 0.32), (0.95, 0.55, 0.42), 0.35 + 0.65 * g)
      lit = mix(lit, (0.70, 0.72, 0.90), min(1.0, halo * 1.5))
      col = mix(col, lit, cl * 0.7)
    return col, 1.0

  c.paint(sky)

  rnd = random.Random(s['seed'])
  for _ in range(s['stars']):
    x0, y0 = rnd.uniform(0, w), rnd.uniform(0, hz * 0.7)
    bright = rnd.uniform(0.35, 1.0) * (1.0 - y0 / (hz * 0.75))   # fainter near the haze
    size = rnd.uniform(0.5, 1.1)
    if math.hypot(x0 - mx, y0 - my) < mr * 2.2:                 # drowned by the moon
      continue

    def star(x, y, x0=x0, y0=y0, b=bright, r=size):
      v = b * math.exp(-((x - x0) ** 2 + (y - y0) ** 2) / (r * r))
      return (v, v * 0.96, v * 0.88) if v > 0.004 else None

    c.add(star, (x0 - 4, y0 - 4, x0 + 5, y0 + 5))

  def moon(x, y):
    d = math.hypot(x - mx, y - my)
    a = coverage(d - mr)
    if a <= 0.0:
      return None
    n = fbm2((x - mx) * 0.09, (y - my) * 0.09, 5, 4)      # maria and craters
    limb = 1.0 - 0.25 * (d / mr) ** 3           # limb darkening gives it volume
    v = (0.80 + 0.25 * smoothstep(0.35, 0.75, n)) * limb
    col = (0.97 * v, 0.95 * v, 0.88 * v)
    return col, a

  c.paint(moon, (mx - mr - 2, my - mr - 2, mx + mr + 2, my + mr + 2))


def _castle_height(lx):
  """Top of a keep with towers and conical spires, in local units (ground 0, up negative)."""
  top = 1e9
  for cx, hw, body_top, roof in ((0.0, 9.0, -34.0, 18.0), (-17.0, 5.0, -24.0, 13.0),
                                 (16.0, 5.5, -27.0, 15.0), (-30.0, 3.8, -15.0, 9.0),
                                 (28.0, 3.5, -13.0, 8.0), (6.0, 2.0, -46.0, 12.0)):
    d = abs(lx - cx)
    if d <= hw:
      top = min(top, body_top)
    if d <= hw + 1.2:
      top = min(top, body_top - roof * (1.0 - d / (hw + 1.2)))
  if -34.0 <= lx <= 33.0:
    notch = int((lx + 40.0) / 2.5) % 2 == 0      # crenellations on the curtain wall
    top = min(top, -11.5 if notch else -9.0)
  return top


def castle_windows(castle):
  ox, oy, k = castle
  return [(ox + lx * k, oy + ly * k) for lx, ly in
          ((0.0, -26.0), (-2.5, -17.0), (2.5, -17.0), (-17.0, -17.0), (16.0, -19.0),
           (-30.0, -8.0), (6.0, -40.0), (-8.0, -4.0), (10.0, -5.0))]


def ridge_line(w, layer, sub=4):
  """Silhouette heights at `sub` samples per column: peaks, then castle and pines on top.

  Returns the heights and the castle's ground point (x, y, scale), or None without one.
  """
  base, amp, freq, seed = layer['base'], layer['amp'], layer['freq'], layer['seed']
  out = []
  for i in range(w * sub):
    x = (i + 0.5) / sub
    peaks = ridged1(x * freq, seed, 4)
    big = fbm1(x * freq * 0.31, seed + 7, 3)
    detail = fbm1(x * freq * 9.0, seed + 13, 3)
    out.append(base - amp * (0.62 * peaks + 0.55 * big + 0.07 * detail))
  castle = layer.get('castle')
  if castle:
    ox, k = castle
    foot = out[int((ox - 30 * k) * sub):int((ox + 30 * k) * sub)]
    oy = sum(foot) / len(foot) + 2 * k          # stands on the slope it covers
    castle = (ox, oy, k)
    for i in range(int((ox - 36 * k) * sub), int((ox + 36 * k) * sub) + 1):
      out[i] = min(out[i], oy + k * _castle_height(((i + 0.5) / sub - ox) / k))
  trees = layer.get('trees')
  if trees:
    rnd = random.Random(seed + 3)
    count, tallest = trees
    for _ in range(count):
      tx = rnd.uniform(0, w)
      th = rnd.uniform(0.45, 1.0) * tallest
      hw = th * rnd.uniform(0.22, 0.3)
      foot = out[min(int(tx * sub), len(out) - 1)] + th * 0.25
      for i in range(max(0, int((tx - hw) * sub)), min(len(out), int((tx + hw) * sub) + 1)):
        d = min(1.0, abs((i + 0.5) / sub - tx) / hw)
        tier = 0.12 * ((d * 3.0) % 1.0)          # the outline steps in on the way up
        out[i] = min(out[i], foot - th * (1.0 - d) ** 1.15 + th * tier * (1.0 - d))
  return out, castle


def paint_mountains(c, s):
  """Silhouette layers from far to near, rim-lit towards the glow, mist between them."""
  w, h = c.w, c.h
  gx = s['glow'][0]
  layers = s['layers']
  for n, layer in enumerate(layers):
    ridge, castle = ridge_line(w, layer)
    body = rgb(layer['color'])
    rim_col = rgb(layer['rim'])
    fog = rgb(layer['fog'])
    rim_w = layer['rim_width']
    rock = CoarseField(w, h, 3, lambda x, y, sd=layer['seed'] + 99:
                       fbm2(x * 0.018 + y * 0.012, y * 0.05, sd, 4))
    fog_lo, fog_hi = layer['base'] - 10, layer['base'] + layer['fog_depth']

    def mountain(x, y):
      i = int(x) * 4
      cov = 0.25 * (clamp(y + 0.5 - ridge[i]) + clamp(y + 0.5 - ridge[i + 1]) +
                    clamp(y + 0.5 - ridge[i + 2]) + clamp(y + 0.5 - ridge[i + 3]))
      if cov <= 0.0:
        return None
      depth = max(0.0, y - ridge[i + 2])
      texture = rock(x, y)
      light = math.exp(-abs(x - gx) / (w * 0.45))
      col = mix(body, rim_col, clamp(math.exp(-depth / rim_w) * (0.35 + 0.65 * light)))
      col = mix(col, rim_col, 0.12 * light * math.exp(-depth / (rim_w * 8.0)))
      col = mix(col, (0.0, 0.0, 0.0), 0.45 * smoothstep(0.35, 0.75, texture) *
                (1.0 - math.exp(-depth / 8.0)))
      col = mix(col, fog, 0.55 * smoothstep(fog_lo, fog_hi, y))   # valley haze
      return col, cov

    c.paint(mountain, (0, min(ridge) - 1, w, h))

    if castle:
      k = castle[2]
      for wx, wy in castle_windows(castle):
        def window(x, y, wx=wx, wy=wy):
          d2 = ((x - wx) ** 2 + (y - wy) ** 2) / (k * k)
          v = math.exp(-d2 / 0.6) + 0.45 * math.exp(-d2 / 12.0)
          return (v, v * 0.62, v * 0.25) if v > 0.003 else None
        c.add(window, (wx - 12 * k, wy - 12 * k, wx + 12 * k, wy + 12 * k))

    if n + 1 < len(layers):
      nxt = layers[n + 1]
      mist = CoarseField(w, h, 4, lambda x, y: fbm2(x * 0.008, y * 0.03, 31 + n, 4))
      lo, hi = nxt['base'] - nxt['amp'] * 1.2, nxt['base'] + 8

      def fog_band(x, y, lo=lo, hi=hi, mist=mist):
        a = math.sin(clamp((y - lo) / (hi - lo)) * math.pi) * 0.45 * (0.4 + 0.9 * mist(x, y))
        if a <= 0.004:
          return None
        light = math.exp(-abs(x - gx) / (w * 0.5))
        return mix(fog, (0.95, 0.55, 0.40), 0.35 * light), clamp(a)

      c.paint(fog_band, (0, lo, w, hi))


def paint_embers(c, s):
  rnd = random.Random(s['seed'] + 5)
  x0, y0, x1, y1 = s['ember_box']
  for _ in range(s['embers']):
    ex, ey = rnd.uniform(x0, x1), rnd.uniform(y0, y1)
    r = rnd.uniform(0.6, 1.5) * s['ember_size']
    b = rnd.uniform(0.35, 1.0)

    def ember(x, y, ex=ex, ey=ey, r=r, b=b):
      d2 = ((x - ex) ** 2 + (y - ey) ** 2) / (r * r)
      v = b * (math.exp(-d2) + 0.3 * math.exp(-d2 / 9.0))
      return (v, v * 0.55, v * 0.18) if v > 0.003 else None

    c.add(ember, (ex - r * 7, ey - r * 7, ex + r * 7, ey + r * 7))


def paint_vignette(c, strength):
  w, h = c.w, c.h

  def vignette(x, y):
    dx, dy = (x / w - 0.5) * 2.0, (y / h - 0.5) * 2.0
    return 1.0 - strength * smoothstep(0.55, 1.6, dx * dx * 0.8 + dy * dy)

  c.shade(vignette)


def paint_hairline(c, y, x0, x1, alpha, thickness=1.0):
  """A gold rule that fades out towards both ends."""
  mid, half = (x0 + x1) * 0.5, (x1 - x0) * 0.5

  def line(x, yy):
    a = coverage(abs(yy - y) - thickness * 0.5)
    a *= 1.0 - smoothstep(0.55, 1.0, abs(x - mid) / half)
    return (rgb(GOLD), a * alpha) if a > 0.0 else None

  c.paint(line, (x0, y - 2, x1, y + 3))


def paint_diamond(c, cx, cy, r, alpha=1.0):
  def diamond(x, y):
    d = (abs(x - cx) + abs(y - cy) - r) * 0.7071
    a = coverage(d)
    if a <= 0.0:
      return None
    t = clamp((y - cy + r) / (2 * r))
    return mix(rgb(GOLD_LIGHT), rgb(GOLD_DEEP), t), a * alpha

  c.paint(diamond, (cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2))


def paint_frame(c, radius, inset):
  """Dark outer edge plus a thin gold inner rule following the rounded window shape."""
  w, h = c.w, c.h

  def frame(x, y):
    d = sd_round_rect(x, y, 0, 0, w, h, radius)
    edge = coverage(abs(d + 0.8) - 0.9)
    gold = coverage(abs(d + inset) - 0.5) * 0.55
    if edge <= 0.0 and gold <= 0.0:
      return None
    if gold >= edge:
      return rgb(GOLD), gold
    return (0.02, 0.01, 0.03), edge * 0.85

  c.paint(frame)
  c.clip(lambda x, y: coverage(sd_round_rect(x, y, 0, 0, w, h, radius)))


def paint_title(c, text, cx, cy, size, kerning, glow_radius):
  """Gold serif lettering with dark outline, bevel, drop shadow and a warm glow."""
  w, h = c.w, c.h
  fill = text_mask(w, h, text, SERIF_BOLD, size, cx, cy, kerning)
  outline = text_mask(w, h, text, SERIF_BOLD, size, cx, cy, kerning,
                      stroke=max(2.0, size / 18.0))
  glow = text_mask(w, h, text, SERIF_BOLD, size, cx, cy, kerning,
                   stroke=size / 10.0, blur=glow_radius)
  soft = text_mask(w, h, text, SERIF_BOLD, size, cx, cy, kerning, blur=size / 40.0)
  bx0, by0, bx1, by1 = outline.bbox
  top, bottom = fill.bbox[1], fill.bbox[3]
  pad = glow_radius * 3
  box = (bx0 - pad, by0 - pad, bx1 + pad, by1 + pad)

  c.add(lambda x, y: tuple(v * 0.55 * glow.at(x, y) for v in (1.0, 0.50, 0.16)), box)
  sh = max(2, int(size / 22))
  c.paint(lambda x, y: ((0.0, 0.0, 0.0), 0.75 * soft.at(x - sh, y - sh)), box)
  c.paint(lambda x, y: ((0.13, 0.06, 0.02), outline.at(x, y)), box)
  stops = [(0.0, GOLD_LIGHT), (0.38, (247, 208, 120)), (0.55, (196, 124, 44)),
           (0.62, (150, 84, 28)), (0.78, (222, 160, 76)), (1.0, (255, 222, 150))]

  def letters(x, y):
    a = fill.at(x, y)
    if a <= 0.0:
      return None
    col = ramp(stops, (y - top) / (bottom - top))
    bevel = soft.at(x - 1, y - 1) - soft.at(x + 1, y + 1)
    if bevel > 0:
      col = mix(col, (1.0, 0.98, 0.9), clamp(bevel * 0.9))
    else:
      col = mix(col, (0.25, 0.12, 0.03), clamp(-bevel * 0.7))
    return col, a

  c.paint(letters, (bx0, by0, bx1, by1))
  return fill.bbox


def paint_caption(c, text, font, size, cx, cy, colour, alpha=1.0, kerning=0.0, shadow=True):
  mask = text_mask(c.w, c.h, text, font, size, cx, cy, kerning)
  x0, y0, x1, y1 = mask.bbox
  box = (x0 - 3, y0 - 3, x1 + 3, y1 + 3)
  if shadow:
    c.paint(lambda x, y: ((0.0, 0.0, 0.0), 0.7 * mask.at(x - 1, y - 1)), box)
  c.paint(lambda x, y: (rgb(colour), alpha * mask.at(x, y)), box)
  return mask.bbox


def paint_subtitle(c, text, cx, y, size, kerning, line_half, line_gap):
  """Small spaced capitals between two gold rules ending in diamonds."""
  x0, y0, x1, y1 = paint_caption(c, text, SERIF, size, cx, y, CREAM, 0.92, kerning)
  ly = (y0 + y1) * 0.5
  paint_hairline(c, ly, x0 - line_gap - line_half * 2, x0 - line_gap, 0.9)
  paint_hairline(c, ly, x1 + line_gap, x1 + line_gap + line_half * 2, 0.9)
  paint_diamond(c, x0 - line_gap * 0.5 - 1, ly, 3.0)
  paint_diamond(c, x1 + line_gap * 0.5 + 1, ly, 3.0)


# ------------------------------------------------------------------------ the images

MAIN_SCENE = {
    'seed': 7, 'horizon': 300, 'glow': (585, 265, 330, 120),
    'moon': (262, 58, 27), 'cloud_scale': 260.0, 'stars': 170,
    'embers': 34, 'ember_box': (380, 230, 790, 345), 'ember_size': 1.1,
    'layers': [
        {'base': 236, 'amp': 62, 'freq': 0.011, 'seed': 101, 'color': (78, 58, 104),
         'rim': (236, 150, 120), 'fog': (122, 78, 112), 'rim_width': 3.0, 'fog_depth': 40},
        {'base': 268, 'amp': 58, 'freq': 0.009, 'seed': 202, 'color': (42, 31, 64),
         'rim': (208, 118, 96), 'fog': (72, 46, 82), 'rim_width': 2.4, 'fog_depth': 44,
         'castle': (452, 0.95)},
        {'base': 306, 'amp': 44, 'freq': 0.013, 'seed': 303, 'color': (22, 16, 34),
         'rim': (150, 82, 70), 'fog': (40, 26, 48), 'rim_width': 2.0, 'fog_depth': 50,
         'trees': (70, 16)},
        {'base': 342, 'amp': 26, 'freq': 0.017, 'seed': 404, 'color': (9, 7, 14),
         'rim': (96, 52, 44), 'fog': (14, 10, 20), 'rim_width': 1.6, 'fog_depth': 60},
    ],
}


def make_background():
  """Main window, 800 x 400: scene, title on the right, calm band for the progress bar."""
  c = Canvas(800, 400)
  paint_sky(c, MAIN_SCENE)
  paint_mountains(c, MAIN_SCENE)
  paint_embers(c, MAIN_SCENE)

  # Bottom band behind the progress bar and its label: darker and quiet.
  c.shade(lambda x, y: 1.0 - 0.5 * smoothstep(322.0, 346.0, y), (0, 318, 800, 400))
  paint_hairline(c, 343.5, 60, 740, 0.55)
  paint_diamond(c, 400, 343.5, 3.5, 0.9)

  # A soft shadow behind the title keeps the letters readable against the glowing sky.
  c.shade(lambda x, y: 1.0 - 0.25 * math.exp(-(((x - 588) / 200.0) ** 2 +
                                                ((y - 145) / 50.0) ** 2)))
  paint_vignette(c, 0.55)
  _, _, _, bottom = paint_title(c, 'MARVANE', 588, 140, 60, 5, 9)
  paint_subtitle(c, 'ONLINE', 588, bottom + 20, 13, 9, 48, 16)
  paint_frame(c, 14, 4.5)
  return c


LOGIN_SCENE = {
    'seed': 17, 'horizon': 520, 'glow': (930, 470, 520, 190),
    'moon': (1150, 150, 34), 'cloud_scale': 420.0, 'stars': 420,
    'embers': 70, 'ember_box': (640, 400, 1270, 640), 'ember_size': 1.5,
    'layers': [
        {'base': 420, 'amp': 110, 'freq': 0.0068, 'seed': 111, 'color': (78, 58, 104),
         'rim': (236, 150, 120), 'fog': (122, 78, 112), 'rim_width': 4.0, 'fog_depth': 70},
        {'base': 478, 'amp': 100, 'freq': 0.0056, 'seed': 222, 'color': (42, 31, 64),
         'rim': (208, 118, 96), 'fog': (72, 46, 82), 'rim_width': 3.2, 'fog_depth': 80,
         'castle': (935, 1.5)},
        {'base': 552, 'amp': 76, 'freq': 0.0082, 'seed': 333, 'color': (22, 16, 34),
         'rim': (150, 82, 70), 'fog': (40, 26, 48), 'rim_width': 2.6, 'fog_depth': 90,
         'trees': (110, 28)},
        {'base': 640, 'amp': 52, 'freq': 0.011, 'seed': 444, 'color': (9, 7, 14),
         'rim': (96, 52, 44), 'fog': (14, 10, 20), 'rim_width': 2.0, 'fog_depth': 100},
    ],
}

# Where the login page lives inside the login window (client coordinates of "browser").
LOGIN_PAGE = (62, 120, 592, 668)


def paint_page_frame(c):
  """Framed dark panel whose inside the embedded login page covers."""
  px0, py0, px1, py1 = LOGIN_PAGE
  m = 14.0                                    # plate margin around the page

  def plate(x, y):
    d = sd_round_rect(x, y, px0 - m, py0 - m, px1 + m, py1 + m, 10.0)
    a = coverage(d)
    if a <= 0.0:
      return None
    # soft inner gradient so the plate reads as raised metal-dark glass
    t = clamp((y - py0) / (py1 - py0))
    col = mix((0.10, 0.08, 0.13), (0.05, 0.04, 0.07), t)
    rim = coverage(abs(d + 1.5) - 0.6)
    inner = coverage(abs(sd_round_rect(x, y, px0 - 5, py0 - 5, px1 + 5, py1 + 5, 3.0)) - 0.6)
    if rim > 0.0:
      col = mix(col, rgb(GOLD), rim * 0.85)
    if inner > 0.0:
      col = mix(col, rgb(GOLD_DEEP), inner * 0.9)
    return col, a * 0.92

  shadow_box = (px0 - m - 48, py0 - m - 48, px1 + m + 48, py1 + m + 54)

  def shadow(x, y):
    d = sd_round_rect(x, y, px0 - m, py0 - m + 6, px1 + m, py1 + m + 6, 10.0)
    return 1.0 - 0.65 * math.exp(-max(d, 0.0) / 7.0)

  c.shade(shadow, shadow_box)
  c.paint(plate, shadow_box)

  def page(x, y):
    t = clamp((y - py0) / (py1 - py0))
    return mix((0.09, 0.07, 0.12), (0.04, 0.03, 0.06), t), 1.0

  c.paint(page, LOGIN_PAGE)
  for cx, cy in ((px0 - m, py0 - m), (px1 + m, py0 - m), (px0 - m, py1 + m),
                 (px1 + m, py1 + m)):
    paint_diamond(c, cx, cy, 7.0)
  paint_diamond(c, (px0 + px1) * 0.5, py0 - m, 5.0)
  paint_diamond(c, (px0 + px1) * 0.5, py1 + m, 5.0)


def make_login_background():
  """Login window, 1280 x 720: caption band, framed page on the left, title on the right."""
  c = Canvas(1280, 720)
  paint_sky(c, LOGIN_SCENE)
  paint_mountains(c, LOGIN_SCENE)
  paint_embers(c, LOGIN_SCENE)
  c.shade(lambda x, y: 1.0 - 0.55 * smoothstep(600.0, 720.0, y), (0, 600, 1280, 720))
  c.shade(lambda x, y: 1.0 - 0.35 * math.exp(-(((x - 930) / 320.0) ** 2 +
                                                ((y - 280) / 90.0) ** 2)))
  paint_vignette(c, 0.5)

  # Caption band: the drag area along the top, with the small logo and the buttons.
  c.shade(lambda x, y: 0.6 + 0.4 * smoothstep(30.0, 104.0, y), (0, 0, 1280, 104))
  paint_hairline(c, 99.5, 20, 1260, 0.6)
  x0, _, x1, _ = paint_caption(c, 'MARVANE', SERIF_BOLD, 26, 134, 50, GOLD, 1.0, 4)
  paint_diamond(c, x0 - 12, 50, 4.0)
  paint_diamond(c, x1 + 12, 50, 4.0)

  paint_page_frame(c)
  _, _, _, bottom = paint_title(c, 'MARVANE', 930, 252, 88, 8, 14)
  paint_subtitle(c, 'ONLINE', 930, bottom + 30, 20, 14, 70, 24)
  paint_caption(c, 'Sign in to enter the realm', SERIF, 17, 930, bottom + 72, CREAM, 0.8, 1)
  paint_frame(c, 18, 5.5)
  return c


def make_facebook_button(w, h, label):
  """Facebook-blue rounded button: white "f", a divider and the label."""
  c = Canvas(w, h)
  r = 8.0
  blue = rgb(FACEBOOK_BLUE)

  bottom = h - 2.0                              # room for a soft shadow underneath

  def shadow(x, y):
    d = sd_round_rect(x, y, 1.0, 1.5, w - 1.0, h, r)
    a = coverage(d) * 0.45 * (1.0 - smoothstep(-3.0, 0.0, d) * 0.5)
    return ((0.0, 0.0, 0.05), a) if a > 0.0 else None

  def body(x, y):
    d = sd_round_rect(x, y, 0.5, 0.0, w - 0.5, bottom, r)
    a = coverage(d)
    if a <= 0.0:
      return None
    t = y / bottom
    col = mix((0.33, 0.60, 1.0), blue, smoothstep(0.0, 0.5, t))
    col = mix(col, (0.05, 0.33, 0.78), smoothstep(0.5, 1.0, t))
    if t < 0.48:                               # glassy upper half
      col = mix(col, (1.0, 1.0, 1.0), 0.10 * (1.0 - t / 0.48))
    top_light = coverage(abs(d + 1.6) - 0.5) * (1.0 - smoothstep(0.2, 0.6, t))
    bottom_dark = coverage(abs(d + 1.6) - 0.5) * smoothstep(0.5, 0.9, t)
    col = mix(col, (1.0, 1.0, 1.0), 0.45 * top_light)
    col = mix(col, (0.0, 0.12, 0.35), 0.45 * bottom_dark)
    border = coverage(abs(d + 0.5) - 0.6)
    col = mix(col, (0.02, 0.18, 0.45), 0.9 * border)
    return col, a

  c.paint(shadow)
  c.paint(body)
  split = 44.5

  def divider(x, y):
    fade = smoothstep(7.0, 13.0, y) * (1.0 - smoothstep(bottom - 13.0, bottom - 7.0, y))
    if fade <= 0.0:
      return None
    if split - 1.0 <= x < split:
      return (0.0, 0.15, 0.42), 0.55 * fade
    if split <= x < split + 1.0:
      return (1.0, 1.0, 1.0), 0.30 * fade
    return None

  c.paint(divider, (split - 1, 0, split + 1, h))
  f = text_mask(w, h, 'f', SANS_BOLD, 30, split / 2.0 + 1.0, bottom / 2.0 + 3.0)
  c.paint(lambda x, y: ((0.0, 0.1, 0.3), 0.45 * f.at(x - 1, y - 1)), (0, 0, split, h))
  c.paint(lambda x, y: ((1.0, 1.0, 1.0), f.at(x, y)), (0, 0, split, h))
  text = text_mask(w, h, label, SANS_BOLD, 14, (split + w) / 2.0, bottom / 2.0)
  box = (split, 0, w, h)
  c.paint(lambda x, y: ((0.0, 0.1, 0.3), 0.5 * text.at(x - 1, y - 1)), box)
  c.paint(lambda x, y: ((1.0, 1.0, 1.0), text.at(x, y)), box)
  return c


def make_progress_track():
  """521 x 7: dark recessed track with a light rim."""
  w, h = 521, 7
  c = Canvas(w, h)

  def track(x, y):
    d = sd_round_rect(x, y, 0, 0, w, h, 3.5)
    a = coverage(d)
    if a <= 0.0:
      return None
    col = mix((0.02, 0.015, 0.03), (0.09, 0.07, 0.10), y / h)
    rim = coverage(abs(d + 0.5) - 0.55)
    lit = 0.55 + 0.45 * (y / h)                # light catches the lower lip more
    col = mix(col, rgb((232, 214, 176)), rim * 0.75 * lit)
    return col, a * (0.88 + 0.12 * rim)

  c.paint(track)
  return c


def make_progress_fill():
  """315 x 5: molten gold fill, brighter towards its leading edge, soft top and bottom."""
  w, h = 315, 5
  c = Canvas(w, h)
  rows = [((255, 236, 170), 0.55), ((255, 214, 110), 1.0), ((246, 172, 54), 1.0),
          ((222, 122, 28), 1.0), ((170, 78, 18), 0.6)]

  def fill(x, y):
    colour, alpha = rows[int(y)]
    col = mix(rgb(colour), rgb((255, 248, 214)), 0.28 * smoothstep(0.55, 1.0, x / w))
    col = mix(col, (0.62, 0.25, 0.05), 0.25 * (1.0 - smoothstep(0.0, 0.3, x / w)))
    end = min(x, w - x)
    return col, alpha * (0.75 + 0.25 * clamp(end - 0.5))

  c.paint(fill)
  return c


def round_button(size, glyph):
  """Dark glassy disc with a gold ring; glyph(x, y) gives the symbol's signed distance."""
  c = Canvas(size, size)
  cx = cy = size / 2.0
  r = 19.0

  def disc(x, y):
    d = math.hypot(x - cx, y - cy) - r
    a = coverage(d)
    shadow = 0.35 * math.exp(-max(math.hypot(x - cx, y - cy - 1.5) - r, 0.0) / 2.0)
    if a <= 0.0:
      return ((0.0, 0.0, 0.0), shadow) if shadow > 0.01 else None
    t = (y - cy + r) / (2 * r)
    col = mix((0.16, 0.13, 0.20), (0.05, 0.04, 0.07), t)
    ring = coverage(abs(d + 1.2) - 0.75)
    col = mix(col, mix(rgb(GOLD_LIGHT), rgb(GOLD_DEEP), t), ring * 0.95)
    return col, max(a * (0.72 + 0.28 * ring), shadow)

  c.paint(disc)

  def symbol(x, y):
    a = coverage(glyph(x - cx, y - cy))
    return (rgb(CREAM), a) if a > 0.0 else None

  c.paint(symbol)
  return c


def make_login_min():
  """50 x 50 minimise button: a bar."""
  return round_button(50, lambda x, y: sd_segment(x, y, -7.0, 0.0, 7.0, 0.0) - 1.4)


def make_login_close():
  """60 x 60 close button: a cross."""
  k = 6.2
  return round_button(60, lambda x, y: min(sd_segment(x, y, -k, -k, k, k),
                                           sd_segment(x, y, -k, k, k, -k)) - 1.4)


def make_close_banner():
  """180 x 29: a dark pill with a gold rim reading "CLOSE"."""
  w, h = 180, 29
  c = Canvas(w, h)

  def pill(x, y):
    d = sd_round_rect(x, y, 0, 0, w, h, h / 2.0)
    a = coverage(d)
    if a <= 0.0:
      return None
    col = mix((0.14, 0.11, 0.18), (0.05, 0.04, 0.07), y / h)
    col = mix(col, rgb(GOLD), coverage(abs(d + 1.0) - 0.6) * 0.9)
    return col, a

  c.paint(pill)
  paint_caption(c, 'CLOSE', SERIF_BOLD, 13, w / 2.0, h / 2.0, CREAM, 1.0, 3, shadow=False)
  return c


IMAGES = (
    ('background.png', make_background),
    ('facebook.png', lambda: make_facebook_button(207, 49, 'Facebook Page')),
    ('group.png', lambda: make_facebook_button(206, 50, 'Facebook Group')),
    ('progress_bg.png', make_progress_track),
    ('progress_fore.png', make_progress_fill),
    ('login_bg.png', make_login_background),
    ('login_min.png', make_login_min),
    ('login_close.png', make_login_close),
    ('close.png', make_close_banner),
)


def main(argv):
  out = argv[1] if len(argv) > 1 else DEFAULT_OUT
  only = set(argv[2:])
  unknown = only - {name for name, _ in IMAGES}
  if unknown:
    sys.exit('make_skin_art: no such image: %s' % ', '.join(sorted(unknown)))
  os.makedirs(out, exist_ok=True)
  for name, make in IMAGES:
    if only and name not in only:
      continue
    canvas = make()
    write_png(os.path.join(out, name), canvas)
    print('wrote %s (%dx%d)' % (name, canvas.w, canvas.h))
  return 0


if __name__ == '__main__':
  sys.exit(main(sys.argv))
