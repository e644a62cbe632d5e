#!/usr/bin/python3
"""Writes the ZIP fixtures of the unzip tests with Python's zipfile. Run once; the archives are committed."""

import os
import stat
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def entry(name, mode=None):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
    info.create_system = 3  # Unix, so the mode in the external attributes counts
    if mode is not None:
        info.external_attr = mode << 16
    return info


def write(name, entries):
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in entries:
            archive.writestr(info, data)


# An archive made on macOS: resource forks in "__MACOSX/" and "._" companions beside the real files.
write("macos.zip", [
    (entry("a.txt"), "alpha"),
    (entry("__MACOSX/"), ""),
    (entry("__MACOSX/._a.txt"), "fork"),
    (entry("dir/"), ""),
    (entry("dir/b.txt"), "beta"),
    (entry("dir/._b.txt"), "fork"),
    (entry("._c"), "fork"),
    (entry("c"), "gamma"),
])

# Names that climb out of the destination, an absolute name, and a harmless "." component.
write("traversal.zip", [
    (entry("../x"), "escaped"),
    (entry("a/../../x"), "escaped"),
    (entry("a/./b"), "inside"),
    (entry("/abs/y"), "absolute"),
    (entry("../out2/evil"), "sibling"),
    (entry("ok.txt"), "ok"),
])

# A symbolic link entry (its data is the link's target), after an ordinary file.
write("symlink.zip", [
    (entry("first.txt"), "first"),
    (entry("link", stat.S_IFLNK | 0o777), "/etc/passwd"),
    (entry("after.txt"), "after"),
])

write("empty.zip", [])

# A stored entry whose bytes no longer match its CRC-32, after a good one.
with zipfile.ZipFile(os.path.join(HERE, "corrupt.zip"), "w", zipfile.ZIP_STORED) as archive:
    archive.writestr(entry("good.txt"), "good")
    archive.writestr(entry("bad.txt"), "original contents")
with open(os.path.join(HERE, "corrupt.zip"), "r+b") as file:
    data = file.read()
    offset = data.index(b"original contents")
    file.seek(offset)
    file.write(b"tampered contents")
