# SPDX-License-Identifier: MIT
"""The one exception class of the package and its conventional subclasses."""
from __future__ import annotations

import errno
import os

from . import _core


class BmpError(Exception):
    """A failure that the ximg_bmp library reported.

    ``code`` is the library's result code as it returns it (a negative
    32-bit integer; ``code & 0xFFFFFFFF`` is the familiar 0x8000062x form),
    ``name`` its name (``"BMP_E_COMPRESSION"``, ``"XSYS_E_NOTFOUND"`` ...)
    and ``message`` a one-line description. ``filename`` is the path that
    was read or written, when there was one.
    """

    code: int
    name: str
    message: str
    filename: str | bytes | None

    def __str__(self) -> str:
        text = f"{self.message} ({self.name})"
        return text if self.filename is None else f"{text}: {self.filename!r}"


class BmpFileNotFoundError(BmpError, FileNotFoundError):
    """The file, or the folder it should be written in, does not exist."""


class BmpPermissionError(BmpError, PermissionError):
    """The system refused access to the file."""


class BmpIsADirectoryError(BmpError, IsADirectoryError):
    """The path names a directory, not a file."""


class BmpMemoryError(BmpError, MemoryError):
    """The storage or a buffer could not be had."""


# Codes that Python users catch by a built-in class, with the errno it carries.
_CONVENTIONS = {
    _core.codes["XSYS_E_NOTFOUND"]: (BmpFileNotFoundError, errno.ENOENT),
    _core.codes["XSYS_E_ACCESSDENIED"]: (BmpPermissionError, errno.EACCES),
    _core.codes["XSYS_E_ISDIRECTORY"]: (BmpIsADirectoryError, errno.EISDIR),
    _core.codes["XSYS_E_OUTOFMEMORY"]: (BmpMemoryError, None),
}


def error_for(code: int, filename: str | bytes | None = None) -> BmpError:
    """The exception for a negative result code of the library."""
    name = _core.result_name(code) or f"0x{code & 0xFFFFFFFF:08X}"
    message = _core.result_message(code) or "unknown result code"
    kind, number = _CONVENTIONS.get(code, (BmpError, None))
    if number is not None:
        error = kind(number, message, filename)
    else:
        error = kind(message)
    error.code = code
    error.name = name
    error.message = message
    error.filename = filename
    return error


def error_from_os(failure: OSError, filename: str | bytes | None = None) -> BmpError:
    """A failure of the package's own file handling, as the library names it."""
    code = _core.error_from_errno(failure.errno or 0)
    return error_for(code, filename if filename is not None else failure.filename)


def shown_name(path: str) -> str | bytes:
    """A path as the caller gave it, for messages: bytes where it does not decode."""
    try:
        path.encode("utf-8")
        return path
    except UnicodeEncodeError:
        return os.fsencode(path)
