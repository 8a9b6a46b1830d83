#!/usr/bin/env python3
"""Writes resources/files/images/ScanAnimation.gif: a magnifier over a disk with a sweeping arc,
12 frames of 150 x 150 at 0.05 s, drawn here so the resource has no outside source."""
import math
import os
import struct

SIZE = 150
FRAMES = 12
PALETTE = [(255, 255, 255), (238, 246, 255), (207, 228, 251), (8, 137, 250), (120, 185, 245), (60, 160, 250)]


def pixel(x, y, frame):
    cx = cy = SIZE / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    # The disk body and its light.
    if 42 <= x <= 108 and 50 <= y <= 100 and (x <= 46 or x >= 104 or y <= 54 or y >= 96):
        return 3
    if math.hypot(x - 95, y - 88) <= 4:
        return 3
    # The sweeping arc on the outer ring.
    if 60 <= r <= 66:
        angle = (math.degrees(math.atan2(dy, dx)) + 360) % 360
        head = frame * 360 / FRAMES
        behind = (head - angle) % 360
        if behind < 30:
            return 5
        if behind < 90:
            return 4
        return 2
    if r < 60:
        return 1
    return 0


def lzw(indices):
    # Codes of 9 bits without compression: a clear code before the table would widen.
    clear, end = 256, 257
    codes = []
    for n, value in enumerate(indices):
        if n % 250 == 0:
            codes.append(clear)
        codes.append(value)
    codes.append(end)
    out, bits, nbits = bytearray(), 0, 0
    for code in codes:
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    path = os.path.join(root, "resources", "files", "images", "ScanAnimation.gif")
    palette = PALETTE + [(0, 0, 0)] * (256 - len(PALETTE))
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF7, 0, 0))
    for colour in palette:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in range(FRAMES):
        data += b"\x21\xF9\x04\x04" + struct.pack("<H", 5) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        stream = lzw([pixel(x, y, frame) for y in range(SIZE) for x in range(SIZE)])
        data += b"\x08"
        for at in range(0, len(stream), 255):
            block = stream[at:at + 255]
            data += bytes([len(block)]) + block
        data += b"\x00"
    data += b"\x3B"
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
