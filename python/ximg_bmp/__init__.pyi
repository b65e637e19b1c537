# SPDX-License-Identifier: MIT
"""BMP images as numpy arrays, without a copy."""
import os
from typing import Any, BinaryIO, Dict, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Source = Union[Path, bytearray, memoryview, np.ndarray, BinaryIO]
Destination = Union[Path, BinaryIO]
UserWords = Tuple[int, int]
U8 = npt.NDArray[np.uint8]

codes: Dict[str, int]
BMP_E_WRITE: int
BMP_E_FORMAT: int
BMP_E_POSITION: int
BMP_E_READ: int
BMP_E_DEPTH: int
BMP_E_COMPRESSION: int
BMP_E_SIZE: int
BMP_E_TEXTMODE: int
XSYS_E_OUTOFMEMORY: int
XSYS_E_INVALIDARG: int
XSYS_E_NOTFOUND: int
XSYS_E_ACCESSDENIED: int
XSYS_E_READFAULT: int
XSYS_E_WRITEFAULT: int
XSYS_E_SEEK: int
XSYS_E_FILETOOLARGE: int
XSYS_E_EXISTS: int
XSYS_E_NAMEINVALID: int
XSYS_E_ISDIRECTORY: int
XSYS_E_FAIL: int
XSTD_E_POSITION: int
XIMG_E_NOTBOUND: int
XIMG_E_TOOLARGE: int

class BmpError(Exception):
    """A failure the library reported: its code, the code's name and message."""
    code: int
    name: str
    message: str
    filename: Union[str, bytes, None]

class BmpFileNotFoundError(BmpError, FileNotFoundError): ...
class BmpPermissionError(BmpError, PermissionError): ...
class BmpIsADirectoryError(BmpError, IsADirectoryError): ...
class BmpMemoryError(BmpError, MemoryError): ...

def probe(src: Source) -> Tuple[int, int, int]:
    """(width, height, bits per pixel) as the headers store them; height < 0 for a top-down file."""

@overload
def load_grey(src: Source, *, with_user_words: Literal[False] = ...) -> U8:
    """A (height, width) uint8 array of the mean grey, viewing the image's storage."""
@overload
def load_grey(src: Source, *, with_user_words: Literal[True]) -> Tuple[U8, UserWords]: ...
@overload
def load_planes(src: Source, *, with_user_words: Literal[False] = ...) -> Tuple[U8, U8, U8]:
    """Red, green and blue (height, width) uint8 arrays, each viewing its plane."""
@overload
def load_planes(src: Source, *, with_user_words: Literal[True]) -> Tuple[Tuple[U8, U8, U8], UserWords]: ...
@overload
def load_rgb(src: Source, *, with_user_words: Literal[False] = ...) -> U8:
    """A (height, width, 3) uint8 RGB array."""
@overload
def load_rgb(src: Source, *, with_user_words: Literal[True]) -> Tuple[U8, UserWords]: ...

@overload
def store_grey(array: npt.ArrayLike, dst: None = ..., *, user_words: Sequence[int] = ...) -> bytes:
    """An 8-bit grey BMP of a (height, width) uint8 array: to a path, a file object, or returned as bytes."""
@overload
def store_grey(array: npt.ArrayLike, dst: Destination, *, user_words: Sequence[int] = ...) -> None: ...
@overload
def store_planes(planes: Any, dst: None = ..., *, user_words: Sequence[int] = ...) -> bytes:
    """A 24-bit BMP of red, green and blue (height, width) uint8 planes."""
@overload
def store_planes(planes: Any, dst: Destination, *, user_words: Sequence[int] = ...) -> None: ...
@overload
def store_rgb(array: npt.ArrayLike, dst: None = ..., *, user_words: Sequence[int] = ...) -> bytes:
    """A 24-bit BMP of a (height, width, 3) uint8 RGB array."""
@overload
def store_rgb(array: npt.ArrayLike, dst: Destination, *, user_words: Sequence[int] = ...) -> None: ...
