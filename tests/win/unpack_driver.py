#!/usr/bin/env python3
"""Makes the unpacking tests' archives with Debian's 7-Zip, then runs the Windows test
executable on them under Wine, with the archives also served over HTTP on loopback (byte
ranges; below /whole/ a server that answers every range with the whole file).

    unpack_driver.py WINE_RUN UNPACK_TESTS_EXE [gtest arguments...]

The archives are made fresh for every run in a temporary folder, which the Windows side
finds through UNPACK_FIXTURES (as a Z: path), and at the address in UNPACK_SERVER. Besides the test executable's own verdict,
the driver checks that the extraction worker's failure texts also reached standard output,
each on a line of its own.
"""
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import zipfile

FIXED_TIME = 1627300800  # 2021-07-26 12:00:00 UTC, stamped on every fixture file


def seven_zip(*args, cwd):
    subprocess.run(["7zz", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def write(path, content, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content if isinstance(content, bytes) else content.encode())
    os.utime(path, (FIXED_TIME, FIXED_TIME))
    os.chmod(path, mode)


def item_names(archive):
    listing = subprocess.run(["7zz", "l", "-slt", archive], check=True, capture_output=True,
                             text=True).stdout
    paths = [line[7:] for line in listing.splitlines() if line.startswith("Path = ")]
    return paths[1:]  # the first is the archive itself


def make_fixtures(root):
    src = os.path.join(root, "src")

    tree = os.path.join(src, "nested")
    write(os.path.join(tree, "a", "b", "c.txt"), "c\n")
    write(os.path.join(tree, "a", "d.txt"), "d\n")
    write(os.path.join(tree, "top.txt"), "top\n")
    os.makedirs(os.path.join(tree, "empty"))
    seven_zip("a", "-bd", os.path.join(root, "nested.7z"), ".", cwd=tree)

    chinese = os.path.join(src, "chinese")
    write(os.path.join(chinese, "资源", "说明.txt"), "cn\n")
    # 7-Zip reads Linux file names through the locale: make sure it is a UTF-8 one.
    subprocess.run(["7zz", "a", "-bd", os.path.join(root, "chinese.7z"), "."], cwd=chinese,
                   check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert item_names(os.path.join(root, "chinese.7z"))[-1] == "资源/说明.txt"

    # -si stores one item without a path.
    subprocess.run(["7zz", "a", "-bd", "-si", os.path.join(root, "pkg.7z")], check=True,
                   input=b"from standard input\n", stdout=subprocess.DEVNULL)
    assert item_names(os.path.join(root, "pkg.7z")) == ["pkg"], "7-Zip lists an unnamed item"

    attributes = os.path.join(src, "attributes")
    write(os.path.join(attributes, "ro.txt"), "read-only in the archive\n", 0o444)
    write(os.path.join(attributes, "rw.txt"), "writable in the archive\n")
    seven_zip("a", "-bd", os.path.join(root, "attributes.7z"), "ro.txt", "rw.txt", cwd=attributes)

    locked = os.path.join(src, "locked")
    write(os.path.join(locked, "locked.txt"), "from the archive\n")
    seven_zip("a", "-bd", os.path.join(root, "locked.7z"), "locked.txt", cwd=locked)

    with zipfile.ZipFile(os.path.join(root, "package.zip"), "w") as z:
        z.writestr("top.txt", "top\n")
    write(os.path.join(root, "garbage.7z"), os.urandom(4096))
    write(os.path.join(root, "empty.7z"), b"")
    with open(os.path.join(root, "nested.7z"), "rb") as f:
        whole = f.read()
    write(os.path.join(root, "truncated.7z"), whole[: len(whole) // 2])

    # Plain items first, encrypted ones added afterwards in a folder of their own.
    encrypted = os.path.join(src, "encrypted")
    write(os.path.join(encrypted, "first.txt"), "plain\n")
    write(os.path.join(encrypted, "second.txt"), "secret\n")
    archive = os.path.join(root, "encrypted_data.7z")
    seven_zip("a", "-bd", archive, "first.txt", cwd=encrypted)
    seven_zip("a", "-bd", "-psecret", archive, "second.txt", cwd=encrypted)
    assert item_names(archive) == ["first.txt", "second.txt"]
    seven_zip("a", "-bd", "-psecret", "-mhe=on", os.path.join(root, "encrypted_headers.7z"),
              "first.txt", cwd=encrypted)

    # Stored without compression, one flipped byte in the data is a checksum mismatch.
    damaged = os.path.join(src, "damaged")
    write(os.path.join(damaged, "data.bin"), b"0123456789abcdef" * 256)
    archive = os.path.join(root, "crc_mismatch.7z")
    seven_zip("a", "-bd", "-mx0", archive, "data.bin", cwd=damaged)
    with open(archive, "r+b") as f:
        f.seek(32 + 1000)  # past the 32-byte signature header, inside the stored data
        byte = f.read(1)
        f.seek(32 + 1000)
        f.write(bytes([byte[0] ^ 0xFF]))

    make_traversal_fixtures(root, src)

    # An item whose path alone is 300 characters: with any output folder it passes the
    # system's classic 260-character limit.
    deep = os.path.join(src, "deep")
    parts = ["f" * 95, "g" * 95, "h" * 95]
    write(os.path.join(deep, *parts, "deep.txt"), "deep\n")
    seven_zip("a", "-bd", os.path.join(root, "long_path.7z"), ".", cwd=deep)

    progress = os.path.join(src, "progress")
    write(os.path.join(progress, "zeros.bin"), bytes(3 << 20))
    write(os.path.join(progress, "random.bin"), os.urandom(2 << 20))
    seven_zip("a", "-bd", os.path.join(root, "progress.7z"), ".", cwd=progress)


def make_traversal_fixtures(root, src):
    """Archives whose second item would land outside the output folder; the first item,
    safe.txt, belongs inside it."""
    def with_safe_item(name):
        folder = os.path.join(src, "traversal")
        write(os.path.join(folder, "safe.txt"), "safe\n")
        write(os.path.join(folder, "evil.txt"), "evil\n")
        archive = os.path.join(root, name)
        seven_zip("a", "-bd", archive, "safe.txt", cwd=folder)
        return archive, folder

    # 7-Zip's -spf keeps the path as given: relative with "..", or absolute.
    archive, folder = with_safe_item("dotdot.7z")
    os.makedirs(os.path.join(folder, "inner"), exist_ok=True)
    seven_zip("a", "-bd", "-spf", archive, "../evil.txt", cwd=os.path.join(folder, "inner"))
    assert item_names(archive) == ["safe.txt", "../evil.txt"], item_names(archive)

    spf = os.path.join(root, "spf")
    write(os.path.join(spf, "evil.txt"), "evil\n")
    archive, _ = with_safe_item("absolute.7z")
    seven_zip("a", "-bd", "-spf", archive, os.path.join(spf, "evil.txt"), cwd=root)
    os.remove(os.path.join(spf, "evil.txt"))  # the test checks nothing writes it back
    assert item_names(archive)[1].startswith("/"), item_names(archive)

    # Drive letters and UNC prefixes cannot come from a Linux file system: rename the item.
    # The 7z format separates folders with "/" (the handler gives "\\" on Windows); a
    # stored backslash is part of a name, so UNC paths are stored as "//server/share".
    renamed = {
        "dotdot_nested.7z": "a/../../evil.txt",
        "drive.7z": "C:/evil.txt",
        "drive_relative.7z": "C:evil.txt",
        "unc.7z": "//server/share/evil.txt",
    }
    for name, stored in renamed.items():
        archive, folder = with_safe_item(name)
        seven_zip("a", "-bd", archive, "evil.txt", cwd=folder)
        seven_zip("rn", "-bd", archive, "evil.txt", stored, cwd=folder)
        assert item_names(archive) == ["safe.txt", stored], item_names(archive)


class ArchiveServer(http.server.ThreadingHTTPServer):
    """Serves the files below `root`: HEAD, GET and single byte ranges; below /whole/ every
    range is answered with the whole file, as a server without ranges does."""

    daemon_threads = True

    def __init__(self, root):
        self.root = root
        super().__init__(("127.0.0.1", 0), ArchiveRequest)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.server_address[1]


class ArchiveRequest(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.serve(body=False)

    def do_GET(self):
        self.serve(body=True)

    def serve(self, body):
        path = self.path.split("?")[0]
        ranges = not path.startswith("/whole/")
        name = path[len("/whole/"):] if not ranges else path.lstrip("/")
        file = os.path.join(self.server.root, name)
        if "/" in name or not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as f:
            data = f.read()
        wanted = re.fullmatch(r"bytes=(\d+)-(\d+)", self.headers.get("Range", ""))
        if ranges and wanted and int(wanted.group(1)) < len(data):
            first, last = int(wanted.group(1)), min(int(wanted.group(2)), len(data) - 1)
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))
            data = data[first:last + 1]
        else:
            self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Accept-Ranges", "bytes" if ranges else "none")
        self.end_headers()
        if body:
            self.wfile.write(data)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    wine_run, exe, *gtest_args = sys.argv[1:]
    root = tempfile.mkdtemp(prefix="quav-unpack-")
    try:
        make_fixtures(root)
        server = ArchiveServer(root)
        env = dict(os.environ, UNPACK_FIXTURES=windows_path(root), UNPACK_SERVER=server.url)
        run = subprocess.run([wine_run, exe, *gtest_args], env=env, stdout=subprocess.PIPE)
        output = run.stdout.decode("utf-8", "replace")
        sys.stdout.write(output)
        sys.stdout.flush()
        if run.returncode != 0:
            return run.returncode
        lines = [line.rstrip("\r") for line in output.splitlines()]
        expected = ["Cannot load 7-zip library (error 126)", "Password is not defined",
                    "Out of memory"]
        missing = [text for text in expected if text not in lines]
        if "--gtest_filter" not in " ".join(gtest_args) and missing:
            print("failure texts missing from standard output: %s" % missing)
            return 1
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
