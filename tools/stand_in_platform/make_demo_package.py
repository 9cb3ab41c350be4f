#!/usr/bin/env python3
"""Makes the demo game package: a 7z archive with Game.exe at its root beside a few
ordinary game files, the way the platform ships the client.

    make_demo_package.py --game-exe PATH --out FILE.7z [--extra-mib N] [--slow-mib N]
                         [--version-file [TEXT]]

--extra-mib N adds data/pack/extra.bin, N MiB of incompressible bytes stored without
compression (a large download for benchmarks that costs no time to pack).
--slow-mib N adds data/pack/slow.dat, N MiB of text, and compresses the whole package
with PPMd, whose decoder is slow: Game.exe, the archive's first item, is written and the
unpacking goes on for seconds (for tests that interrupt an unpacking).
--version-file adds version.txt at the root holding TEXT (default 1.0.0.1).
Needs the 7-Zip tool 7zz (Debian package 7zip).
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

MIB = 1 << 20

README = """Marvane demo client
===================

This folder is the demo game client unpacked by the launcher.
Start Game.exe through the launcher: it passes the channel address, the player's id,
the login token and the device id on the command line.
"""

NOTES_ZH = "演示资源说明\n这个文件夹存放游戏的演示资源。\n"


def level_bytes(count):
    """Some structured, compressible bytes, the same on every run."""
    return bytes(((i * 7) ^ (i >> 5)) & 0xFF for i in range(count))


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def write_random(path, mib):
    """N MiB from a seeded generator, one MiB at a time: reproducible, never all in
    memory, and beyond any compressor."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    generator = random.Random(0x7A)
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(generator.randbytes(MIB))


def write_text(path, mib):
    """N MiB of words from a seeded generator: compressible, the same on every run."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    generator = random.Random(0x5D)
    words = [bytes(generator.choice(b"abcdefghijklmnopqrstuvwxyz")
                   for _ in range(generator.randint(2, 9))) for _ in range(4096)]
    with open(path, "wb") as f:
        for _ in range(mib):
            chunk = bytearray()
            while len(chunk) < MIB:
                chunk += b" ".join(generator.choices(words, k=16)) + b"\n"
            f.write(chunk[:MIB])


def run_7zz(arguments, cwd):
    # 7-Zip reads file names in the locale's encoding: UTF-8 keeps the Chinese names.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    subprocess.run(["7zz"] + arguments, cwd=cwd, env=env, check=True,
                   stdout=subprocess.DEVNULL)


def make_package(game_exe, out, extra_mib=0, version_text=None, slow_mib=0):
    """Builds the archive at `out` (replacing any old one); returns its size."""
    if shutil.which("7zz") is None:
        raise SystemExit("make_demo_package: 7zz not found (Debian package 7zip)")
    out = os.path.abspath(out)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    if os.path.exists(out):
        os.remove(out)  # 7zz would otherwise update the old archive
    with tempfile.TemporaryDirectory(prefix="demo_package_") as staging:
        shutil.copyfile(game_exe, os.path.join(staging, "Game.exe"))
        write(os.path.join(staging, "data", "readme.txt"), README.encode("utf-8"))
        write(os.path.join(staging, "data", "levels", "level1.dat"), level_bytes(48 * 1024))
        write(os.path.join(staging, "data", "levels", "level2.dat"), level_bytes(5000)[::-1])
        write(os.path.join(staging, "资源", "说明.txt"), NOTES_ZH.encode("utf-8"))
        if version_text is not None:
            write(os.path.join(staging, "version.txt"), (version_text + "\n").encode("utf-8"))
        entries = sorted(os.listdir(staging))
        if slow_mib > 0:
            # One PPMd stream without the executable filter, which would move Game.exe
            # to a block of its own at the end: the items unpack in name order.
            write_text(os.path.join(staging, "data", "pack", "slow.dat"), slow_mib)
            run_7zz(["a", "-t7z", "-m0=PPMd", "-mf=off", "-bd", out, "--"] + entries, staging)
        else:
            run_7zz(["a", "-t7z", "-mx=5", "-bd", out, "--"] + entries, staging)
        if extra_mib > 0:
            # Added in a second step so that only this file is stored uncompressed.
            extra = os.path.join("data", "pack", "extra.bin")
            write_random(os.path.join(staging, extra), extra_mib)
            run_7zz(["a", "-t7z", "-mx=0", "-bd", out, "--", extra], staging)
    return os.path.getsize(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game-exe", required=True, help="the game executable to pack")
    parser.add_argument("--out", required=True, help="the archive to write (.7z)")
    parser.add_argument("--extra-mib", type=int, default=0,
                        help="add an N-MiB incompressible file")
    parser.add_argument("--slow-mib", type=int, default=0,
                        help="add an N-MiB file that is slow to unpack")
    parser.add_argument("--version-file", nargs="?", const="1.0.0.1", default=None,
                        metavar="TEXT", help="add version.txt holding TEXT")
    args = parser.parse_args(argv)
    if args.extra_mib < 0 or args.slow_mib < 0:
        parser.error("--extra-mib and --slow-mib must not be negative")
    if not os.path.isfile(args.game_exe):
        parser.error("--game-exe: no such file: %s" % args.game_exe)
    size = make_package(args.game_exe, args.out, args.extra_mib, args.version_file,
                        args.slow_mib)
    print("%s %d" % (os.path.abspath(args.out), size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
