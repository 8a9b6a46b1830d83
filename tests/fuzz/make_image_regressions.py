#!/usr/bin/env python3
"""Remakes the pictures of regressions/images/ that declare far more pixels than they hold: each
costs seconds and hundreds of MiB to decode unless its declared size is checked first.

Needs python3 and jpegtran (Debian package libjpeg-turbo-progs); reads tests/fixtures/carving/tiny.jpg.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "regressions", "images")
TINY_JPEG = os.path.join(HERE, "..", "fixtures", "carving", "tiny.jpg")


def jpeg_with_size(data, width, height):
    """The JPEG with the size in its frame header (SOF0 to SOF2) replaced."""
    data = bytearray(data)
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker, length = data[at + 1], data[at + 2] << 8 | data[at + 3]
        if marker in (0xC0, 0xC1, 0xC2):
            data[at + 5:at + 9] = height.to_bytes(2, "big") + width.to_bytes(2, "big")
            return bytes(data)
        at += 2 + length
    sys.exit("no frame header")


def lzw_runs_of_zeros(pixels, min_code_size=2):
    """LZW codes as giflib reads them for `pixels` pixels of colour 0: runs one longer each time
    until the table is full, then the longest run again and again (about 2,700 pixels a byte)."""
    eoi = (1 << min_code_size) + 1
    first_free = eoi + 1
    bits, limit, running = min_code_size + 1, 1 << (min_code_size + 1), first_free
    out, accumulator, filled = bytearray(), 0, 0

    def put(code):
        nonlocal accumulator, filled, bits, limit, running
        accumulator |= code << filled
        filled += bits
        while filled >= 8:
            out.append(accumulator & 0xFF)
            accumulator >>= 8
            filled -= 8
        # giflib widens the codes as it counts them, before any table entry is added.
        if running < 4097:
            running += 1
            if running > limit and bits < 12:
                limit <<= 1
                bits += 1

    put(0)
    done, code, length = 1, first_free, 2
    while done < pixels:
        put(code)
        done += length
        if code < 4095:
            code, length = code + 1, length + 1
    put(eoi)
    if filled:
        out.append(accumulator & 0xFF)
    return bytes(out)


def gif(screen, frame, pixels):
    """A GIF89a of a two-colour screen and one frame at 0,0 of the given size."""
    le = lambda value: value.to_bytes(2, "little")
    head = b"GIF89a" + le(screen[0]) + le(screen[1]) + bytes([0x80, 0, 0]) + bytes(6)
    image = b"," + le(0) + le(0) + le(frame[0]) + le(frame[1]) + b"\x00"
    codes = lzw_runs_of_zeros(pixels)
    blocks = b"".join(bytes([len(codes[k:k + 255])]) + codes[k:k + 255] for k in range(0, len(codes), 255))
    return head + image + b"\x02" + blocks + b"\x00;"


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(TINY_JPEG, "rb") as source:
        progressive = subprocess.run(["jpegtran", "-progressive"], stdin=source, stdout=subprocess.PIPE,
                                     check=True).stdout
    samples = {
        # A progressive picture keeps its coefficients at the declared size: 1.7 GB and 37 s.
        "jpeg-progressive-declaring-16000x16000": jpeg_with_size(progressive, 16000, 16000),
        # A small screen and a first frame of 65535 x 2048 whose codes fill it: 134 M pixels.
        "gif-frame-65535x2048-on-a-16x16-screen": gif((16, 16), (65535, 2048), 65535 * 2048),
    }
    for name, data in samples.items():
        with open(os.path.join(OUT, name), "wb") as target:
            target.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
