# SPDX-License-Identifier: MIT
"""BMP images as numpy arrays, without a copy.

One call, one array::

    import ximg_bmp
    grey = ximg_bmp.load_grey("photo.bmp")        # (height, width) uint8
    red, green, blue = ximg_bmp.load_planes("photo.bmp")
    rgb = ximg_bmp.load_rgb("photo.bmp")          # (height, width, 3) uint8
    ximg_bmp.store_grey(grey, "grey.bmp")

Loaded arrays view the image's own storage; the array's base object owns the
image and frees it when the last view goes. Sources are paths (``str``,
``bytes``, ``os.PathLike``), bytes-like objects (read in place) and binary
file objects. Every failure raises :class:`BmpError`, which carries the
library's result code and its name. The GIL is released around every call
into the library.
"""
from __future__ import annotations

import errno
import io
import os
import secrets
import stat
from typing import Any, Sequence, Tuple, Union

import numpy as np

from . import _core
from ._errors import (
    BmpError,
    BmpFileNotFoundError,
    BmpIsADirectoryError,
    BmpMemoryError,
    BmpPermissionError,
    error_for,
    error_from_os,
    shown_name,
)

__all__ = [
    "BmpError",
    "BmpFileNotFoundError",
    "BmpIsADirectoryError",
    "BmpMemoryError",
    "BmpPermissionError",
    "codes",
    "load_grey",
    "load_planes",
    "load_rgb",
    "probe",
    "store_grey",
    "store_planes",
    "store_rgb",
]

#: Every result code the library returns, by name (``codes["BMP_E_DEPTH"]``).
codes: dict = dict(_core.codes)
globals().update(codes)

Source = Union[str, bytes, "os.PathLike[Any]", bytearray, memoryview, Any]
Destination = Union[str, bytes, "os.PathLike[Any]", Any, None]
UserWords = Tuple[int, int]

_PATH, _DESCRIPTOR, _MEMORY = 0, 1, 2
_GREY, _PLANES, _RGB = 0, 1, 2
_INT32_MAX = 2**31 - 1


# ---- sources and destinations ----


def _is_path(value: Any) -> bool:
    # bytes name a file as in the os module; bytes with a NUL byte cannot, and
    # every BMP header holds one, so those are the image itself.
    if isinstance(value, bytes):
        return b"\0" not in value
    return isinstance(value, (str, os.PathLike))


def _path_text(value: Any) -> str:
    # Undecodable bytes become U+DC80..U+DCFF, which the library turns back
    # into the same bytes, as the ximg-bmp program treats such names.
    path = os.fspath(value)
    return os.fsdecode(path) if isinstance(path, bytes) else path


def _is_bytes_like(value: Any) -> bool:
    try:
        memoryview(value).release()
    except TypeError:
        return False
    return True


class _Input:
    """A source sorted for the library: kind, object, position, file object."""

    __slots__ = ("kind", "value", "position", "file", "rewind")

    def __init__(self, src: Any) -> None:
        self.file = None
        self.rewind = None  # a file object read whole, and where it stood
        self.position = 0
        if _is_path(src):
            self.kind, self.value = _PATH, _path_text(src)
        elif _is_bytes_like(src):  # before file objects: an mmap is both
            self.kind, self.value = _MEMORY, src
        elif hasattr(src, "read"):
            self._from_file(src)
        else:
            raise TypeError("src must be a path, a bytes-like object or a binary file "
                            f"object, not {type(src).__name__}")

    def name(self) -> Any:
        """The path for messages, made only when one is needed."""
        return shown_name(self.value) if self.kind == _PATH else None

    def _from_file(self, src: Any) -> None:
        if isinstance(src, io.TextIOBase):
            raise TypeError("src must be a binary file object (open it with 'rb')")
        try:
            descriptor = src.fileno()
            position = src.tell() if src.seekable() else None
        except (AttributeError, OSError, ValueError):
            descriptor = position = None
        if descriptor is not None and position is not None:
            # Bytes the object still holds for writing reach the file first.
            if getattr(src, "writable", lambda: False)():
                src.flush()
            self.kind, self.value, self.position, self.file = _DESCRIPTOR, descriptor, position, src
            return
        try:
            self.rewind = (src, src.tell()) if src.seekable() else None
        except (AttributeError, OSError, ValueError):
            pass
        data = src.read()
        if isinstance(data, str):
            raise TypeError("src must be a binary file object (open it with 'rb')")
        self.kind, self.value = _MEMORY, data


for _class in (BmpError, BmpFileNotFoundError, BmpIsADirectoryError, BmpMemoryError,
               BmpPermissionError):
    _class.__module__ = __name__


def _raise(code: int, name: Any = None) -> None:
    raise error_for(code, name)


def _load(src: Source, form: int, with_user_words: bool) -> Any:
    source = _Input(src)
    code, result, words, end = _core.load(source.kind, source.value, source.position, form,
                                          with_user_words)
    if source.file is not None:
        source.file.seek(end if code >= 0 else source.position)
    if code < 0:
        _raise(code, source.name())
    return (result, words) if with_user_words else result


# ---- loading ----


def probe(src: Source) -> Tuple[int, int, int]:
    """Width, height and bits per pixel of a BMP, as its headers store them.

    The height is negative for a top-down file (``abs(height)`` rows). Any
    bit count that passes the header checks is reported, also one the
    loaders refuse. A file object is left where it stood.
    """
    source = _Input(src)
    code, width, height, bits = _core.probe(source.kind, source.value, source.position)
    if source.rewind is not None:
        source.rewind[0].seek(source.rewind[1])
    if code < 0:
        _raise(code, source.name())
    return width, height, bits


def load_grey(src: Source, *, with_user_words: bool = False) -> Any:
    """Loads a 1-, 4-, 8- or 24-bit BMP as a (height, width) uint8 grey array.

    A palette entry or a 24-bit pixel becomes (blue + green + red) // 3. The
    array views the image's storage; no copy is made. With
    ``with_user_words=True`` the result is ``(array, (word0, word1))``, the
    two user words of the image trailer ((0, 0) when the file has none); the
    trailer is read again after the load, so a path naming a FIFO or a
    device gives ``BMP_E_POSITION`` then, before anything is read.

    ``src`` is a path (``str``, ``bytes``, ``os.PathLike``), a bytes-like
    object holding the file (read in place; ``bytes`` with a NUL byte count
    as such, since no path holds one), or a binary file object, which is
    read from its position and left after the image (one without a file
    descriptor, such as ``io.BytesIO``, is read to its end).
    """
    return _load(src, _GREY, with_user_words)


def load_planes(src: Source, *, with_user_words: bool = False) -> Any:
    """Loads a 1-, 4-, 8- or 24-bit BMP as its red, green and blue planes.

    Returns a tuple of three (height, width) uint8 arrays, each viewing its
    own plane of the image. Sources and ``with_user_words`` as for
    :func:`load_grey`.
    """
    return _load(src, _PLANES, with_user_words)


def load_rgb(src: Source, *, with_user_words: bool = False) -> Any:
    """Loads a 1-, 4-, 8- or 24-bit BMP as one (height, width, 3) RGB array.

    The layout Pillow's ``numpy.asarray(image)`` gives (OpenCV's is BGR:
    ``rgb[..., ::-1]``). The planes are interleaved into storage that the
    array owns. Sources and ``with_user_words`` as for :func:`load_grey`.
    """
    return _load(src, _RGB, with_user_words)


# ---- storing ----


def _user_words(words: Sequence[int]) -> UserWords:
    try:
        word0, word1 = (int(word) for word in words)
    except (TypeError, ValueError):
        raise TypeError("user_words must be two integers") from None
    if not (0 <= word0 <= 0xFFFFFFFF and 0 <= word1 <= 0xFFFFFFFF):
        raise ValueError("user words are unsigned 32-bit values")
    return word0, word1


def _checked_size(width: int, height: int, bits: int) -> None:
    # Before any copy: an array whose file would not fit 32 bits is refused
    # with the library's code, however it is laid out.
    code, _ = _core.storage_size(width, height, bits)
    if code < 0:
        _raise(code)


def _rows(array: Any, ndim: int, bits: int) -> np.ndarray:
    """The array as rows the library can be lent: uint8, each row contiguous."""
    rows = np.asarray(array)
    if rows.dtype != np.uint8:
        raise TypeError(f"the array must be uint8, not {rows.dtype}")
    if rows.ndim != ndim or (ndim == 3 and rows.shape[2] != 3):
        want = "(height, width)" if ndim == 2 else "(height, width, 3)"
        raise ValueError(f"the array must have the shape {want}, not {rows.shape}")
    height, width = rows.shape[:2]
    _checked_size(width, height, bits)
    pixel = 1 if ndim == 2 else 3
    row_stride = rows.strides[0]
    lendable = (rows.strides[1] == pixel and rows.strides[-1] == 1
                and 0 <= row_stride <= _INT32_MAX and (height <= 1 or row_stride >= width * pixel))
    return rows if lendable else np.ascontiguousarray(rows)


def _write_all(file: Any, data: bytes) -> None:
    view = memoryview(data)
    while view:
        written = file.write(view)
        if written is None:  # a non-blocking raw file that took nothing
            raise BlockingIOError("the file object took no bytes")
        view = view[written:]


def _temporary_beside(target: str) -> Tuple[int, str]:
    folder = os.path.dirname(target)
    for _ in range(100):
        name = os.path.join(folder, f".ximg-bmp-{secrets.token_hex(4)}")
        try:
            # 0o666 less the umask, as a new file of the program's gets.
            return os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666), name
        except FileExistsError:
            continue
    raise FileExistsError(f"no free temporary name in {folder!r}")


_MAX_LINKS = 40  # as the kernel follows


def _refuses_link(link: str) -> bool:
    """The kernel's rule for links in shared folders (fs.protected_symlinks):
    in a sticky folder anyone may write, only a link of the caller's own or
    of the folder's owner is followed."""
    try:
        owner = os.lstat(link).st_uid
        folder = os.stat(os.path.dirname(link) or ".")
    except OSError:
        return False
    shared = stat.S_ISVTX | stat.S_IWOTH
    return (folder.st_mode & shared == shared and owner != os.geteuid()
            and owner != folder.st_uid)


def _follow_links(path: str, name: Any) -> str:
    """What the path finally names through its links, followed one by one
    where the kernel would follow them."""
    for _ in range(_MAX_LINKS + 1):
        try:
            if not stat.S_ISLNK(os.lstat(path).st_mode):
                return path
            if _refuses_link(path):
                error = error_for(codes["XSYS_E_ACCESSDENIED"], name)
                error.message = (f"not following the link {shown_name(path)!r}: it is in a sticky "
                                 "folder anyone may write, and neither you nor the folder's owner "
                                 f"owns it; {error.message}")
                raise error
            following = os.readlink(path)
        except FileNotFoundError:
            return path
        except BmpError:
            raise
        except OSError as failure:
            raise error_from_os(failure, name) from None
        path = os.path.join(os.path.dirname(path), following)
    raise error_from_os(OSError(errno.ELOOP, os.strerror(errno.ELOOP)), name)


def _store_path(form: int, arrays: list, path: str, words: UserWords) -> None:
    """Writes the file beside its target and renames it over the target, so
    the target is replaced only by a whole file; a link is followed (where
    the kernel would follow it) and a special file (a device, a FIFO) is
    written straight."""
    name = shown_name(path)
    target = _follow_links(path, name)
    try:
        existing = os.stat(target)
    except FileNotFoundError:
        existing = None
    except OSError as failure:
        raise error_from_os(failure, name) from None
    if existing is not None and not stat.S_ISREG(existing.st_mode):
        code, _ = _core.store(form, arrays, target, *words)
        if code < 0:
            _raise(code, name)
        return
    try:
        descriptor, temporary = _temporary_beside(target)
    except OSError as failure:
        raise error_from_os(failure, name) from None
    try:
        try:
            if existing is not None:
                try:
                    os.fchown(descriptor, existing.st_uid, existing.st_gid)
                except OSError:
                    pass  # another user's file: the mode still applies
                os.fchmod(descriptor, existing.st_mode & 0o777)
        finally:
            os.close(descriptor)
        code, _ = _core.store(form, arrays, temporary, *words)
        if code < 0:
            _raise(code, name)
        os.replace(temporary, target)
    except BaseException as failure:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(failure, OSError) and not isinstance(failure, BmpError):
            raise error_from_os(failure, name) from None
        raise


def _store(form: int, arrays: list, dst: Destination, user_words: Sequence[int]) -> Any:
    words = _user_words(user_words)
    if isinstance(dst, io.TextIOBase):
        raise TypeError("dst must be a binary file object (open it with 'wb')")
    if dst is None or hasattr(dst, "write"):
        code, block = _core.store(form, arrays, None, *words)
        if code < 0:
            _raise(code)
        if dst is None:
            return block
        _write_all(dst, block)
        return None
    if not _is_path(dst):
        raise TypeError("dst must be a path, a binary file object or None, "
                        f"not {type(dst).__name__}")
    _store_path(form, arrays, _path_text(dst), words)
    return None


def store_grey(array: Any, dst: Destination = None, *, user_words: Sequence[int] = (0, 0)) -> Any:
    """Writes a (height, width) uint8 array as an 8-bit grey BMP.

    ``dst`` is a path, a binary file object, or None for the file as a new
    ``bytes`` object (returned). The array is lent to the library as it is
    when its rows are contiguous (any C-contiguous or row-strided array);
    others are copied first. ``user_words`` go into the image trailer. A
    path's file is replaced only once the whole file was written: the BMP
    is written beside it and renamed over it, keeping its mode and owner.
    """
    rows = _rows(array, 2, 8)
    return _store(_GREY, [rows], dst, user_words)


def store_planes(planes: Any, dst: Destination = None, *,
                 user_words: Sequence[int] = (0, 0)) -> Any:
    """Writes red, green and blue planes as a 24-bit BMP.

    ``planes`` is a (3, height, width) uint8 array or a sequence of three
    (height, width) uint8 arrays of one size, each lent as for
    :func:`store_grey`. ``dst`` and ``user_words`` as there. A path gets the
    file the library writes to files (with a grey palette before the rows,
    which readers pass over); bytes and file objects get its memory form,
    without one.
    """
    if len(planes) != 3:
        raise ValueError(f"three planes are needed, not {len(planes)}")
    rows = [_rows(plane, 2, 24) for plane in planes]
    return _store(_PLANES, rows, dst, user_words)


def store_rgb(array: Any, dst: Destination = None, *, user_words: Sequence[int] = (0, 0)) -> Any:
    """Writes a (height, width, 3) uint8 RGB array as a 24-bit BMP.

    The array is split into planes for the library (one copy). ``dst``,
    ``user_words`` and the forms written as for :func:`store_planes`.
    """
    rows = _rows(array, 3, 24)
    return _store(_RGB, [rows], dst, user_words)
