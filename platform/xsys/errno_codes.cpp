// SPDX-License-Identifier: MIT
// errno values to the shared failure codes; both system halves set errno.
#include <cerrno>

#include "xsys.h"

extern "C" int32_t xsys_errorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case ENOMEM: return XSYS_E_OUTOFMEMORY;
    case EINVAL: return XSYS_E_INVALIDARG;
    case ENOENT:
    case ENOTDIR: return XSYS_E_NOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return XSYS_E_ACCESSDENIED;
    case EIO: return XSYS_E_READFAULT;
    case ESPIPE: return XSYS_E_SEEK;
    case EFBIG:
    case EOVERFLOW: return XSYS_E_FILETOOLARGE;
    case EEXIST: return XSYS_E_EXISTS;
    case EISDIR: return XSYS_E_ISDIRECTORY;
    case EILSEQ:
    case ENAMETOOLONG: return XSYS_E_NAMEINVALID;
    default: return XSYS_E_FAIL;
    }
}
