# SPDX-License-Identifier: MIT
"""Storing: every destination and array layout round-trips; a path's file is
replaced only by a whole file, keeping its mode; refusals touch nothing."""
import io
import os
import stat
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import ximg_bmp


def picture(height, width, seed=0):
    return np.random.default_rng(seed).integers(0, 256, (height, width, 3), dtype=np.uint8)


def layouts(array):
    """The array as callers hold it: contiguous, row-strided, and neither."""
    wide = np.zeros((array.shape[0], array.shape[1] + 5) + array.shape[2:], np.uint8)
    wide[:, 2:2 + array.shape[1]] = array
    flipped = np.ascontiguousarray(array[::-1])[::-1]
    return {"contiguous": array, "row-strided": wide[:, 2:2 + array.shape[1]],
            "rows reversed": flipped, "Fortran order": np.asfortranarray(array)}


@pytest.mark.parametrize("width", [1, 2, 3, 4, 7, 37])  # 37: two 16-pixel steps and a tail
def test_round_trips(tmp_path, width):
    rgb = picture(5, width, seed=width)
    grey = np.ascontiguousarray(rgb[..., 1])
    planes = [np.ascontiguousarray(rgb[..., c]) for c in range(3)]
    stores = {
        "grey": (lambda a, dst, **k: ximg_bmp.store_grey(a, dst, **k), layouts(grey), ximg_bmp.load_grey),
        "planes": (lambda a, dst, **k: ximg_bmp.store_planes([a, planes[1], planes[2]], dst, **k),
                   layouts(planes[0]), lambda src, **k: ximg_bmp.load_planes(src, **k)),
        "rgb": (lambda a, dst, **k: ximg_bmp.store_rgb(a, dst, **k), layouts(rgb), ximg_bmp.load_rgb),
    }
    path = tmp_path / "out.bmp"
    for form, (store, arrays, load) in stores.items():
        for layout, array in arrays.items():
            block = store(array, None, user_words=(1, 2))
            assert isinstance(block, bytes)
            store(array, path, user_words=(3, 4))
            buffer = io.BytesIO()
            store(array, buffer, user_words=(5, 6))
            for where, src, words in (("bytes", block, (1, 2)), ("path", path, (3, 4)),
                                      ("file object", buffer.getvalue(), (5, 6))):
                loaded, had = load(src, with_user_words=True)
                want = array if form != "planes" else (array, planes[1], planes[2])
                assert np.array_equal(np.asarray(loaded), np.asarray(want)), f"{form}, {layout}, {where}"
                assert had == words, f"{form}, {layout}, {where}: words {had}"
            with Image.open(path) as image:  # a peer reads what we wrote
                assert np.array_equal(np.asarray(image.convert("RGB" if form != "grey" else "L")),
                                      np.asarray(array if form != "planes" else rgb))


def test_bytes_are_the_size_the_library_gives():
    assert len(ximg_bmp.store_grey(np.zeros((3, 5), np.uint8))) == 3 * 8 + 1098
    assert len(ximg_bmp.store_rgb(np.zeros((3, 5, 3), np.uint8))) == 3 * 16 + 74


def test_replacing_keeps_mode_follows_links_and_leaves_nothing(tmp_path):
    target = tmp_path / "target.bmp"
    target.write_bytes(b"old")
    target.chmod(0o640)
    link = tmp_path / "link.bmp"
    link.symlink_to(target.name)
    ximg_bmp.store_grey(np.full((2, 2), 9, np.uint8), link)
    assert link.is_symlink(), "the link was replaced instead of its target"
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert np.array_equal(ximg_bmp.load_grey(target), np.full((2, 2), 9, np.uint8))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.bmp", "target.bmp"]


NOBODY = 65534

# (what, folder mode, folder owner, link owner, followed?): the kernel's rule
# for links in sticky folders anyone may write.
SHARED_FOLDER_LINKS = [
    ("another's link in a sticky folder anyone may write", 0o1777, 0, NOBODY, False),
    ("own link there", 0o1777, 0, 0, True),
    ("the folder owner's link there", 0o1777, NOBODY, NOBODY, True),
    ("another's link in a folder anyone may write, not sticky", 0o777, 0, NOBODY, True),
    ("another's link in a sticky folder only its owner may write", 0o1755, 0, NOBODY, True),
]


@pytest.mark.skipif(os.geteuid() != 0, reason="planting another user's link takes root")
@pytest.mark.parametrize("what,mode,folder_owner,link_owner,followed", SHARED_FOLDER_LINKS,
                         ids=[case[0] for case in SHARED_FOLDER_LINKS])
def test_links_in_shared_folders_are_followed_as_the_kernel_would(tmp_path, what, mode,
                                                                   folder_owner, link_owner,
                                                                   followed):
    target = tmp_path / "target.bmp"
    target.write_bytes(b"old")
    shared = tmp_path / "shared"
    shared.mkdir()
    link = shared / "link.bmp"
    link.symlink_to(target)
    os.lchown(link, link_owner, link_owner)
    os.chown(shared, folder_owner, folder_owner)
    shared.chmod(mode)
    grey = np.full((2, 2), 9, np.uint8)
    if followed:
        ximg_bmp.store_grey(grey, link)
        assert np.array_equal(ximg_bmp.load_grey(target), grey), f"{what}: target not replaced"
    else:
        with pytest.raises(PermissionError) as caught:
            ximg_bmp.store_grey(grey, link)
        error = caught.value
        assert isinstance(error, ximg_bmp.BmpError) and error.name == "XSYS_E_ACCESSDENIED", \
            f"{what}: had {error!r}"
        assert "sticky folder" in str(error) and str(link) in str(error), str(error)
        assert target.read_bytes() == b"old"
    assert link.is_symlink()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["shared", "target.bmp"]
    assert [p.name for p in shared.iterdir()] == ["link.bmp"]


def test_non_utf8_name(tmp_path):
    name = os.fsencode(tmp_path) + b"/\xe9t\xe9.bmp"
    ximg_bmp.store_rgb(picture(2, 3), name)
    assert os.path.exists(name)
    assert np.array_equal(ximg_bmp.load_rgb(name), picture(2, 3))


def test_a_refused_image_leaves_the_destination_alone(tmp_path):
    # 70000 x 70000 pixels lent from one byte: refused by the size rule
    # before anything is copied or written.
    huge = np.lib.stride_tricks.as_strided(np.zeros(1, np.uint8), (70000, 70000), (0, 0))
    target = tmp_path / "kept.bmp"
    target.write_bytes(b"old")
    huge_rgb = np.lib.stride_tricks.as_strided(np.zeros(1, np.uint8), (70000, 70000, 3), (0, 0, 0))
    for store, array in ((ximg_bmp.store_grey, huge), (ximg_bmp.store_rgb, huge_rgb),
                         (ximg_bmp.store_planes, [huge, huge, huge])):
        for dst in (target, io.BytesIO(), None):
            with pytest.raises(ximg_bmp.BmpError) as caught:
                store(array, dst)
            assert caught.value.name == "BMP_E_SIZE"
    assert target.read_bytes() == b"old"
    assert [p.name for p in tmp_path.iterdir()] == ["kept.bmp"]


def test_a_failed_write_leaves_the_destination_alone(tmp_path):
    # The file size limit makes the write fail part way, as a full disk would.
    target = tmp_path / "kept.bmp"
    target.write_bytes(b"old")
    script = ("import resource, signal, sys, numpy, ximg_bmp\n"
              "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
              "resource.setrlimit(resource.RLIMIT_FSIZE, (4096, resource.RLIM_INFINITY))\n"
              "try:\n"
              f"    ximg_bmp.store_grey(numpy.zeros((100, 100), numpy.uint8), {str(target)!r})\n"
              "except ximg_bmp.BmpError as e:\n"
              "    sys.exit(0 if e.name == 'BMP_E_WRITE' else 3)\n"
              "sys.exit(4)\n")
    done = subprocess.run([sys.executable, "-c", script])
    assert done.returncode == 0, f"had exit status {done.returncode}"
    assert target.read_bytes() == b"old"
    assert [p.name for p in tmp_path.iterdir()] == ["kept.bmp"], "a temporary was left behind"
