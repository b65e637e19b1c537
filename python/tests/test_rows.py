# SPDX-License-Identifier: MIT
"""The row interleave (load_rgb) and split (store_rgb): every form this CPU
runs gives numpy's own answer, for widths around each form's step of 16 or
64 pixels, so that the vector bodies and the tails both run."""
import numpy as np
import pytest

from ximg_bmp import _core

FORMS = _core.row_forms()
WIDTHS = [0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 130, 191, 200]


def test_the_plain_and_vector_forms_are_there():
    assert "plain" in FORMS and (len(FORMS) > 1 or not _x86()), FORMS


def _x86():
    import platform
    return platform.machine() in ("x86_64", "AMD64")


@pytest.mark.parametrize("form", FORMS)
def test_interleave_and_split_match_numpy(form):
    rng = np.random.default_rng(7)
    for width in WIDTHS:
        planes = rng.integers(0, 256, (3, width), dtype=np.uint8)
        want = np.ascontiguousarray(planes.T).tobytes()
        assert _core.interleave_with(form, *planes) == want, f"{form} interleave, width {width}"
        split = _core.split_with(form, np.frombuffer(want, np.uint8))
        assert split == tuple(plane.tobytes() for plane in planes), f"{form} split, width {width}"
