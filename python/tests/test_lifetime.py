# SPDX-License-Identifier: MIT
"""Array lifetime: the image lives as long as any view of it, and is freed
when the last goes; thousands of loads and stores leave resident memory flat."""
import gc
import weakref

import numpy as np
import pytest

import ximg_bmp
from conftest import bmp_file


def test_the_image_lives_as_long_as_its_last_view():
    data, want = bmp_file(40, 30, 24, seed=5)
    rgb = ximg_bmp.load_rgb(data)
    owner = weakref.ref(rgb.base)
    corner = rgb[10:20, 5:9]
    del rgb
    gc.collect()
    assert owner() is not None, "the image went while a view held it"
    assert np.array_equal(corner, want[10:20, 5:9])
    del corner
    gc.collect()
    assert owner() is None, "the image outlived its last view"
    red, green, blue = ximg_bmp.load_planes(data)
    owners = [weakref.ref(plane.base) for plane in (red, green, blue)]
    del red, blue
    gc.collect()
    assert [o() is None for o in owners] == [True, False, True]
    assert np.array_equal(green, want[..., 1])


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def test_thousands_of_loads_leave_memory_flat():
    # Each image holds 192 KiB of storage and more of rows: a leak of one
    # image a load would add hundreds of MiB.
    data, _ = bmp_file(256, 256, 24, trailer=(1, 2))
    grey = np.zeros((256, 256), np.uint8)

    def work(count):
        for _ in range(count):
            ximg_bmp.load_grey(data)
            ximg_bmp.load_planes(data, with_user_words=True)
            ximg_bmp.load_rgb(memoryview(data))
            ximg_bmp.store_grey(grey)
            ximg_bmp.store_rgb(ximg_bmp.load_rgb(data))
            try:
                ximg_bmp.load_planes(data[:-100])
            except ximg_bmp.BmpError:
                pass

    work(200)  # the allocator's own pools settle first
    before = resident_kib()
    work(2000)
    grown = resident_kib() - before
    assert grown < 16 * 1024, f"resident memory grew by {grown} KiB over 2000 rounds"


# Storage of 128 KiB to 64 MiB is kept for the next load once its arrays go,
# and handed out as it was left: only a load that fills every pixel may give
# it to Python. Widths leave padding in every depth's rows.
REUSED = [(bits, top_down) for bits in (1, 4, 8, 24) for top_down in (False, True)]


@pytest.mark.parametrize("bits,top_down", REUSED)
def test_kept_storage_never_shows_an_earlier_image(tmp_path, bits, top_down):
    width, height = 613, 301  # 180 KiB a plane
    white = np.full((height, width, 3), 255, np.uint8)
    data, want = bmp_file(width, height, bits, top_down=top_down, seed=bits)
    cut = data[: len(data) - 3 * width]  # rows missing: refused
    path = tmp_path / "image.bmp"
    path.write_bytes(data)
    sources = {"path": lambda: path, "memory": lambda: data, "file": lambda: open(path, "rb")}
    mean = (want.astype(np.uint16).sum(axis=2) // 3).astype(np.uint8)
    for name, load, expected in (("grey", ximg_bmp.load_grey, mean),
                                 ("planes", lambda s: np.stack(ximg_bmp.load_planes(s), axis=2), want),
                                 ("rgb", ximg_bmp.load_rgb, want)):
        for where, source_of in sources.items():
            # An earlier picture of the same size, a load that failed, then the picture.
            ximg_bmp.load_rgb(ximg_bmp.store_rgb(white))
            ximg_bmp.load_grey(ximg_bmp.store_grey(white[..., 0]))
            with pytest.raises(ximg_bmp.BmpError):
                load(cut)
            assert np.array_equal(load(source_of()), expected), f"{name} from {where}"


def test_kept_storage_is_bounded():
    # Sixty 3 MiB pictures of different sizes, each loaded as RGB and as
    # planes and none kept by the caller (about 380 MiB of storage in all):
    # the package keeps at most 128 MiB of it for later loads.
    gc.collect()
    before = resident_kib()
    for index in range(60):
        data, _ = bmp_file(1024 + 16 * index, 1024, 24, seed=index)
        ximg_bmp.load_rgb(data)
        ximg_bmp.load_planes(data)
        del data
    gc.collect()
    grown = resident_kib() - before
    assert grown < 160 * 1024, f"resident memory grew by {grown} KiB"
