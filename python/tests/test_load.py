# SPDX-License-Identifier: MIT
"""Loading: pixels against Pillow, the exact mean grey, every kind of source,
the trailer's user words and the probe."""
import io
import mmap
import os

import numpy as np
import pytest
from PIL import Image

import ximg_bmp
from conftest import bmp_file

# Depth, width (covering each width modulo 4 and the packing of 1 and 4 bits)
# and row order.
CASES = [(bits, width, top_down) for bits in (1, 4, 8, 24) for width in (1, 6, 13, 35)
         for top_down in (False, True)]


def pillow_rgb(path):
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"))


def check_all_forms(source_of, want, where):
    """Every loader gives want's pixels: RGB, planes, and the integer mean grey."""
    rgb = ximg_bmp.load_rgb(source_of())
    assert rgb.shape == want.shape and np.array_equal(rgb, want), f"{where}: RGB differs"
    planes = ximg_bmp.load_planes(source_of())
    for channel, plane in enumerate(planes):
        assert np.array_equal(plane, want[..., channel]), f"{where}: plane {channel} differs"
    grey = ximg_bmp.load_grey(source_of())
    mean = (want.astype(np.uint16).sum(axis=2) // 3).astype(np.uint8)
    assert grey.dtype == np.uint8 and np.array_equal(grey, mean), f"{where}: grey is not the mean"


@pytest.mark.parametrize("bits,width,top_down", CASES)
def test_pixels_match_pillow(write, bits, width, top_down):
    data, made = bmp_file(width, 7, bits, top_down=top_down, seed=width)
    path = write("case.bmp", data)
    want = pillow_rgb(path)
    assert np.array_equal(want, made), "the fixture and Pillow disagree"
    check_all_forms(lambda: str(path), want, f"{bits}-bit, width {width}, top-down {top_down}")


@pytest.mark.parametrize("mode", ["1", "L", "P", "RGB"])
def test_files_written_by_pillow(tmp_path, mode):
    rng = np.random.default_rng(7)
    image = Image.fromarray(rng.integers(0, 256, (9, 29, 3), dtype=np.uint8)).convert(mode)
    path = tmp_path / f"pillow-{mode}.bmp"
    image.save(path)
    check_all_forms(lambda: path, pillow_rgb(path), f"Pillow's mode {mode}")


def mapped(path):
    with open(path, "rb") as file:
        return mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)


def test_every_source_gives_the_same_pixels(tmp_path):
    data, want = bmp_file(21, 5, 24, seed=3)
    name = tmp_path / "picture.bmp"
    name.write_bytes(data)
    odd = os.fsencode(tmp_path) + b"/\xff\xfename.bmp"  # not UTF-8
    with open(odd, "wb") as file:
        file.write(data)
    embedded = tmp_path / "embedded.bin"
    embedded.write_bytes(b"HEAD" + data + b"TAIL")
    sources = {
        "str": lambda: str(name),
        "pathlib": lambda: name,
        "bytes path": lambda: os.fsencode(name),
        "non-UTF-8 bytes path": lambda: odd,
        "non-UTF-8 str path": lambda: os.fsdecode(odd),
        "bytes holding the file": lambda: data,
        "bytearray": lambda: bytearray(data),
        "memoryview": lambda: memoryview(data),
        "numpy buffer": lambda: np.frombuffer(data, np.uint8),
        "mmap": lambda: mapped(name),
        "BytesIO": lambda: io.BytesIO(data),
        "open file": lambda: open(name, "rb"),
        "unbuffered file": lambda: open(name, "rb", buffering=0),
    }
    for where, source_of in sources.items():
        check_all_forms(source_of, want, where)
    for load in (ximg_bmp.load_grey, ximg_bmp.load_planes, ximg_bmp.load_rgb):
        with open(embedded, "rb") as file:
            assert file.read(4) == b"HEAD"
            load(file)
            assert file.read() == b"TAIL", f"{load.__name__}: file not left after the image"


def test_memory_is_read_in_place():
    data, _ = bmp_file(8, 8, 8)
    block = bytearray(data)
    view = memoryview(block)
    ximg_bmp.load_grey(view)
    ximg_bmp.load_planes(view)
    # Held only during the call: the bytearray can be resized again.
    view.release()
    block.extend(b"more")


def test_user_words_come_back_with_the_pixels(tmp_path):
    data, want = bmp_file(5, 3, 24, trailer=(0xDEADBEEF, 7))
    bare, _ = bmp_file(5, 3, 24)
    path = tmp_path / "words.bmp"
    path.write_bytes(data)
    sources = {"path": lambda: path, "memory": lambda: data, "file": lambda: open(path, "rb"),
               "BytesIO": lambda: io.BytesIO(data)}
    for where, source_of in sources.items():
        for load in (ximg_bmp.load_grey, ximg_bmp.load_planes, ximg_bmp.load_rgb):
            result, words = load(source_of(), with_user_words=True)
            assert words == (0xDEADBEEF, 7), f"{load.__name__} from {where}: had {words}"
    rgb, words = ximg_bmp.load_rgb(bare, with_user_words=True)
    assert words == (0, 0) and np.array_equal(rgb, want)


@pytest.mark.parametrize("bits,top_down", [(1, False), (24, True), (32, False)])
def test_probe(write, bits, top_down):
    data, _ = bmp_file(6, 4, bits if bits != 32 else 24, top_down=top_down)
    if bits == 32:  # a depth the loaders refuse is still reported
        data = data[:28] + (32).to_bytes(2, "little") + data[30:]
    path = write("probe.bmp", data)
    want = (6, -4 if top_down else 4, bits)
    assert ximg_bmp.probe(path) == want
    assert ximg_bmp.probe(data) == want
    for file in (open(path, "rb"), io.BytesIO(b"xx" + data)):
        file.read(0 if isinstance(file, io.BufferedReader) else 2)
        start = file.tell()
        assert ximg_bmp.probe(file) == want
        assert file.tell() == start, "the probe moved the file object"


def test_arrays_are_views_of_the_image():
    data, _ = bmp_file(33, 9, 24)
    grey = ximg_bmp.load_grey(data)
    rgb = ximg_bmp.load_rgb(data)
    planes = ximg_bmp.load_planes(data)
    for array in (grey, rgb, *planes):
        assert array.base is not None and not array.flags.owndata
        assert array.flags.writeable
        assert memoryview(array.base).nbytes >= array.size
    assert len({id(plane.base) for plane in planes}) == 3, "each plane owns its own storage"
    assert rgb.strides[1:] == (3, 1)
