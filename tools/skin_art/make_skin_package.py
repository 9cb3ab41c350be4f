#!/usr/bin/env python3
"""Packs the launcher's skin folder into the ZIP archive the executable embeds.

Usage: make_skin_package.py <skin-dir> <out.zip>

The archive holds exactly the entries the launcher's windows load, in a fixed order,
deflate-compressed, with fixed timestamps and attributes, so the same sources always give
the same bytes (and the executable that embeds them stays reproducible). Before writing
anything it checks that every entry exists, that each skin file is well-formed UTF-8 XML
within the size the markup reader accepts, and that each image is 8-bit RGBA PNG of the
size the skins lay it out at; any problem ends the run with a non-zero exit status.
"""

import os
import struct
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

# Markup files, in archive order.
SKINS = ('skin.xml', 'login.xml', 'pay.xml')

# Images, in archive order, with the size each must have.
IMAGES = (
    ('background.png', 800, 400),
    ('facebook.png', 207, 49),
    ('group.png', 206, 50),
    ('progress_bg.png', 521, 7),
    ('progress_fore.png', 315, 5),
    ('login_bg.png', 1280, 720),
    ('login_min.png', 50, 50),
    ('login_close.png', 60, 60),
    ('close.png', 180, 29),
)

# The launcher's markup reader refuses larger entries.
MAX_MARKUP_BYTES = 0x400000

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'
PNG_BIT_DEPTH = 8
PNG_COLOUR_TYPE_RGBA = 6


class PackageError(Exception):
  pass


def check_markup(name, data):
  if not data:
    raise PackageError('%s is empty' % name)
  if len(data) > MAX_MARKUP_BYTES:
    raise PackageError('%s is %d bytes, more than the %d the launcher reads' %
                       (name, len(data), MAX_MARKUP_BYTES))
  try:
    data.decode('utf-8')
  except UnicodeDecodeError as e:
    raise PackageError('%s is not UTF-8: %s' % (name, e)) from None
  try:
    root = ElementTree.fromstring(data)
  except ElementTree.ParseError as e:
    raise PackageError('%s is not well-formed XML: %s' % (name, e)) from None
  if root.tag.lower() != 'window':
    raise PackageError('%s: root element is <%s>, expected <Window>' % (name, root.tag))


def check_image(name, data, width, height):
  """Reads the PNG header (IHDR, which must come first) and checks size and pixel format."""
  if len(data) < 33 or data[:8] != PNG_SIGNATURE or data[12:16] != b'IHDR':
    raise PackageError('%s is not a PNG file' % name)
  w, h, depth, colour = struct.unpack('>IIBB', data[16:26])
  if (w, h) != (width, height):
    raise PackageError('%s is %dx%d, expected %dx%d' % (name, w, h, width, height))
  if depth != PNG_BIT_DEPTH or colour != PNG_COLOUR_TYPE_RGBA:
    raise PackageError('%s has bit depth %d and colour type %d, expected 8-bit RGBA '
                       '(colour type 6)' % (name, depth, colour))


def read_entry(skin_dir, name):
  path = os.path.join(skin_dir, name)
  try:
    with open(path, 'rb') as f:
      return f.read()
  except OSError as e:
    raise PackageError('cannot read %s: %s' % (path, e.strerror)) from None


def collect(skin_dir):
  """Returns (name, bytes) for every entry in archive order, after checking each one."""
  entries = []
  for name in SKINS:
    data = read_entry(skin_dir, name)
    check_markup(name, data)
    entries.append((name, data))
  for name, width, height in IMAGES:
    data = read_entry(skin_dir, name)
    check_image(name, data, width, height)
    entries.append((name, data))
  return entries


def write_zip(path, entries):
  """Writes the archive next to its destination first, so a failed run leaves no half file."""
  out_dir = os.path.dirname(os.path.abspath(path))
  os.makedirs(out_dir, exist_ok=True)
  fd, tmp = tempfile.mkstemp(prefix='.skin-', suffix='.zip', dir=out_dir)
  try:
    with os.fdopen(fd, 'wb') as f:
      with zipfile.ZipFile(f, 'w') as archive:
        for name, data in entries:
          info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
          info.compress_type = zipfile.ZIP_DEFLATED
          info.create_system = 3                 # the same on every host
          info.external_attr = 0o100644 << 16    # regular file, rw-r--r--
          archive.writestr(info, data, compresslevel=9)
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(tmp, 0o666 & ~umask)              # mkstemp's private mode is not wanted here
    os.replace(tmp, path)
  except BaseException:
    os.unlink(tmp)
    raise


def main(argv):
  if len(argv) != 3:
    sys.stderr.write('usage: %s <skin-dir> <out.zip>\n' % os.path.basename(argv[0]))
    return 2
  try:
    write_zip(argv[2], collect(argv[1]))
  except PackageError as e:
    sys.stderr.write('make_skin_package: %s\n' % e)
    return 1
  return 0


if __name__ == '__main__':
  sys.exit(main(sys.argv))
