#!/usr/bin/env python3
"""Writes a Windows icon file (.ico) holding the given PNG images as they are.

usage: resources_icon.py <out.ico> <image.png>...

Since Windows Vista an icon directory entry may point at PNG data instead of a
bitmap, so the images are copied unchanged. Each must be a square PNG of at
most 256 pixels a side; anything else stops the build.
"""
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"resources_icon: {name} is not a PNG image")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"resources_icon: {name} is {width}x{height}; an icon image is square, at most 256 pixels")
    return width


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: resources_icon.py <out.ico> <image.png>...")
    images = []
    for name in argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        images.append((png_size(data, name), data))
    images.sort(key=lambda image: image[0])
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = 0 if size == 256 else size  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
