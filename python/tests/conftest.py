# SPDX-License-Identifier: MIT
"""Fixture files: BMPs made here byte by byte, so every depth and row order
is at hand whatever a peer can write, and the picture they hold is known."""
import struct

import numpy as np
import pytest


def bmp_file(width, height, bits, *, top_down=False, seed=0, trailer=None,
             compression=0, planes=1, magic=b"BM"):
    """(file bytes, expected (height, width, 3) RGB) of a BMP with random pixels.

    Palette depths get a random palette of 2**bits entries; rows are padded
    with zeros to 4 bytes; trailer=(word0, word1) appends an image trailer."""
    rng = np.random.default_rng(seed)
    if bits == 24:
        rgb = rng.integers(0, 256, (height, width, 3), dtype=np.uint8)
        stored = rgb[..., ::-1].reshape(height, width * 3)
        palette = b""
    else:
        colours = rng.integers(0, 256, (2**bits, 3), dtype=np.uint8)
        index = rng.integers(0, 2**bits, (height, width), dtype=np.uint8)
        rgb = colours[index]
        palette = b"".join(bytes([b, g, r, 0]) for r, g, b in colours)
        per_byte = 8 // bits
        padded = np.zeros((height, -(-width // per_byte) * per_byte), np.uint8)
        padded[:, :width] = index
        stored = np.zeros((height, padded.shape[1] // per_byte), np.uint8)
        for k in range(per_byte):  # first pixel in the high bits
            stored |= padded[:, k::per_byte] << (8 - bits * (k + 1))
    stride = (width * bits + 31) // 32 * 4
    rows = np.zeros((height, stride), np.uint8)
    rows[:, : stored.shape[1]] = stored
    if not top_down:
        rows = rows[::-1]
    offset = 54 + len(palette)
    pixels = rows.tobytes()
    size = offset + len(pixels)
    header = magic + struct.pack("<IHHI", size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, planes,
                       bits, compression, len(pixels), 2835, 2835, 0, 0)
    data = header + info + palette + pixels
    if trailer is not None:
        data += struct.pack("<5I", 0x11AD73F2, 0, bits, *trailer)
    return data, rgb


@pytest.fixture
def write(tmp_path):
    """write(name, data) -> path of a file holding data in the test's folder."""
    def write_file(name, data):
        path = tmp_path / name
        path.write_bytes(data)
        return path
    return write_file
