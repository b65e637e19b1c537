# SPDX-License-Identifier: MIT
"""Errors: each refused kind of file from every loader and source gives the
library's code and name, no array and no crash; files the system refuses
give the conventional built-in classes."""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading

import numpy as np
import pytest

import ximg_bmp
from conftest import bmp_file

GOOD, _ = bmp_file(8, 4, 24)


def with_field(data, offset, value, size):
    return data[:offset] + value.to_bytes(size, "little") + data[offset + size:]


# (what, bytes, code name from the loaders, code name from the probe or None
# where the probe accepts the headers)
REFUSED = [
    ("not BM", b"XY" + GOOD[2:], "BMP_E_FORMAT", "BMP_E_FORMAT"),
    ("two planes", with_field(GOOD, 26, 2, 2), "BMP_E_FORMAT", "BMP_E_FORMAT"),
    ("run-length compressed", with_field(GOOD, 30, 1, 4), "BMP_E_COMPRESSION", "BMP_E_COMPRESSION"),
    ("16 bits per pixel", with_field(GOOD, 28, 16, 2), "BMP_E_DEPTH", None),
    ("header cut short", GOOD[:30], "BMP_E_READ", "BMP_E_READ"),
    ("rows cut short", GOOD[:-10], "BMP_E_READ", None),
    ("negative width", with_field(GOOD, 18, 0xFFFFFFF0, 4), "BMP_E_SIZE", None),
]

LOADERS = [ximg_bmp.load_grey, ximg_bmp.load_planes, ximg_bmp.load_rgb]


@pytest.mark.parametrize("what,data,name,probe_name", REFUSED, ids=[case[0] for case in REFUSED])
def test_refused_files(tmp_path, what, data, name, probe_name):
    path = tmp_path / "refused.bmp"
    path.write_bytes(data)
    sources = {"path": lambda: path, "memory": lambda: memoryview(data),
               "file": lambda: open(path, "rb"), "BytesIO": lambda: io.BytesIO(data)}
    for where, source_of in sources.items():
        for load in LOADERS:
            with pytest.raises(ximg_bmp.BmpError) as caught:
                load(source_of())
            error = caught.value
            assert error.name == name, f"{load.__name__} from {where}: had {error.name}, want {name}"
            assert error.code == ximg_bmp.codes[name] and name in str(error)
        if probe_name is None:
            ximg_bmp.probe(source_of())
        else:
            with pytest.raises(ximg_bmp.BmpError) as caught:
                ximg_bmp.probe(source_of())
            assert caught.value.name == probe_name, f"probe from {where}: had {caught.value.name}"


BIG, _ = bmp_file(1500, 1500, 24)  # over every size from which a path's file is mapped
TRAILER_CUT = GOOD + (0x11AD73F2).to_bytes(4, "little")

# (what, bytes, code name or "ok"): refused kinds, cut files, and files whose
# rows or trailer are sought at or past their end.
SAME_EITHER_WAY = [(what, data, name) for what, data, name, _ in REFUSED] + [
    ("rows past the end", with_field(GOOD, 10, 5000, 4), "BMP_E_READ"),
    ("trailer cut short", TRAILER_CUT, "ok"),
    ("large file", BIG, "ok"),
    ("large file cut short", BIG[:-10], "BMP_E_READ"),
    ("large file's rows past the end", with_field(BIG, 10, len(BIG), 4), "BMP_E_READ"),
]


def outcome(load, source):
    try:
        return load(source, with_user_words=True)
    except ximg_bmp.BmpError as error:
        return error.name


@pytest.mark.parametrize("what,data,name", SAME_EITHER_WAY, ids=[case[0] for case in SAME_EITHER_WAY])
def test_a_path_and_memory_give_the_same_answer(tmp_path, what, data, name):
    path = tmp_path / "either.bmp"
    path.write_bytes(data)
    for load in LOADERS:
        by_path, by_memory = outcome(load, path), outcome(load, memoryview(data))
        if name != "ok":
            assert (by_path, by_memory) == (name, name), \
                f"{load.__name__}: path gave {by_path}, memory {by_memory}, want {name}"
            continue
        assert not isinstance(by_path, str) and not isinstance(by_memory, str), \
            f"{load.__name__}: path gave {by_path}, memory {by_memory}, want a load"
        (path_pixels, path_words), (memory_pixels, memory_words) = by_path, by_memory
        assert path_words == memory_words
        assert np.array_equal(np.asarray(path_pixels), np.asarray(memory_pixels))


@pytest.mark.parametrize("data", [b"", b"B"], ids=["empty", "one byte"])
def test_tiny_input_in_memory_fails_as_the_file_does(tmp_path, data):
    path = tmp_path / "tiny.bmp"
    path.write_bytes(data)
    for load in LOADERS + [ximg_bmp.probe]:
        names = []
        for source in (path, memoryview(data), io.BytesIO(data)):
            with pytest.raises(ximg_bmp.BmpError) as caught:
                load(source)
            names.append(caught.value.name)
        assert len(set(names)) == 1, f"{load.__name__}: path, memory, BytesIO gave {names}"


def test_a_file_object_is_left_where_it_stood_after_a_failure(tmp_path):
    path = tmp_path / "short.bmp"
    path.write_bytes(b"abc" + GOOD[:-10])
    with open(path, "rb") as file:
        file.read(3)
        with pytest.raises(ximg_bmp.BmpError):
            ximg_bmp.load_planes(file)
        assert file.tell() == 3 and file.read(2) == b"BM"


def load_in_a_thread(load, source, **options):
    """The load's result or error, and whether it was still waiting after 10 s."""
    outcome = []

    def run():
        try:
            outcome.append(load(source, **options))
        except Exception as error:  # the test looks at it
            outcome.append(error)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(10)
    return outcome[0] if outcome else None, thread.is_alive()


def unblock(fifo):
    """Lets a reader still waiting to open the FIFO go on."""
    try:
        os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
    except OSError:
        pass  # no reader waits


@pytest.mark.parametrize("load", [ximg_bmp.load_planes, ximg_bmp.load_rgb], ids=["planes", "rgb"])
def test_colour_from_a_fifo_is_the_three_plane_loaders_answer(tmp_path, load):
    # The three-plane loader needs a position; RGB opens the FIFO once, as
    # the planes do, so the writer's bytes go to that one reader and both
    # give its answer instead of waiting on a second open for good.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    thread = threading.Thread(target=lambda: fifo.write_bytes(GOOD), daemon=True)
    thread.start()
    error, waiting = load_in_a_thread(load, fifo)
    unblock(fifo)
    assert not waiting, f"{load.__name__} still waits on the FIFO"
    assert isinstance(error, ximg_bmp.BmpError) and error.name == "BMP_E_POSITION", repr(error)


def test_user_words_need_a_source_that_can_be_read_again(tmp_path):
    # The trailer is read again after the load; a FIFO path has no bytes
    # left by then, so asking for the words is refused before the load, and
    # the FIFO is not opened to wait for a writer. A pipe's file object is
    # read whole first, so its words come back.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    error, waiting = load_in_a_thread(ximg_bmp.load_grey, fifo, with_user_words=True)
    unblock(fifo)
    assert not waiting, "load_grey(FIFO, with_user_words=True) waits for a writer"
    assert isinstance(error, ximg_bmp.BmpError) and error.name == "BMP_E_POSITION", repr(error)
    data, _ = bmp_file(5, 3, 24, trailer=(0xDEADBEEF, 7))
    reader, writer = os.pipe()
    os.write(writer, data)
    os.close(writer)
    with open(reader, "rb") as pipe:  # read whole first, so the words are there
        assert ximg_bmp.load_grey(pipe, with_user_words=True)[1] == (0xDEADBEEF, 7)


def test_missing_file_and_directory(tmp_path):
    for load in LOADERS + [ximg_bmp.probe]:
        with pytest.raises(FileNotFoundError) as caught:
            load(tmp_path / "missing.bmp")
        assert isinstance(caught.value, ximg_bmp.BmpError)
        assert caught.value.name == "XSYS_E_NOTFOUND" and caught.value.errno == 2
        assert caught.value.filename == str(tmp_path / "missing.bmp")
        with pytest.raises(IsADirectoryError) as caught:
            load(tmp_path)
        assert caught.value.name == "XSYS_E_ISDIRECTORY"
    with pytest.raises(FileNotFoundError) as caught:
        ximg_bmp.store_grey(ximg_bmp.load_grey(GOOD), tmp_path / "no" / "folder.bmp")
    assert isinstance(caught.value, ximg_bmp.BmpError)


def test_permission_denied():
    # Root passes every permission check, so the load runs as nobody, with a
    # copy of the package in a folder nobody can enter, beside a folder it
    # cannot.
    shared = tempfile.mkdtemp(prefix="ximg-bmp-access-")
    try:
        os.chmod(shared, 0o755)
        package = os.path.dirname(ximg_bmp.__file__)
        shutil.copytree(package, os.path.join(shared, "ximg_bmp"))
        closed = os.path.join(shared, "closed")
        os.mkdir(closed)
        with open(os.path.join(closed, "picture.bmp"), "wb") as file:
            file.write(GOOD)
        os.chmod(closed, 0o700 if os.geteuid() == 0 else 0o000)
        script = ("import sys\n"
                  f"sys.path.insert(0, {shared!r})\n"
                  "import ximg_bmp\n"
                  "try:\n"
                  f"    ximg_bmp.load_grey({os.path.join(closed, 'picture.bmp')!r})\n"
                  "except PermissionError as e:\n"
                  "    ok = isinstance(e, ximg_bmp.BmpError) and e.name == 'XSYS_E_ACCESSDENIED'\n"
                  "    sys.exit(0 if ok else 3)\n"
                  "sys.exit(4)\n")
        user = {"user": 65534, "group": 65534, "extra_groups": []} if os.geteuid() == 0 else {}
        done = subprocess.run([os.path.realpath(sys.executable), "-I", "-c", script], cwd=shared, **user)
        assert done.returncode == 0, f"had exit status {done.returncode}"
    finally:
        os.chmod(os.path.join(shared, "closed"), 0o700)
        shutil.rmtree(shared)


def test_wrong_arguments_are_type_and_value_errors():
    grey = ximg_bmp.load_grey(GOOD)
    with pytest.raises(TypeError):
        ximg_bmp.load_grey(12)
    with pytest.raises(TypeError):
        ximg_bmp.load_grey(io.StringIO("BM"))
    with pytest.raises(TypeError):
        ximg_bmp.store_grey(grey.astype("uint16"))
    with pytest.raises(ValueError):
        ximg_bmp.store_grey(grey[None])
    with pytest.raises(ValueError):
        ximg_bmp.store_rgb(grey)
    with pytest.raises(ValueError):
        ximg_bmp.store_planes([grey, grey])
    with pytest.raises(ValueError):
        ximg_bmp.store_grey(grey, user_words=(2**32, 0))
    with pytest.raises(ValueError):
        ximg_bmp.load_grey("a\0b")
