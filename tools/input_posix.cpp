// SPDX-License-Identifier: MIT
// POSIX half of the inputs: a FILE over bytes in memory through fmemopen.
#include <cerrno>
#include <cstdio>

#include "input.h"
#include "xsys.h"

namespace tool {

int32_t openFileOverBytes(const Bytes& bytes, std::FILE** file) {
    // fmemopen refuses a buffer of no bytes; an empty input is an empty file.
    static unsigned char none = 0;
    void* data = bytes.empty() ? &none : const_cast<uint8_t*>(bytes.data());
    *file = ::fmemopen(data, bytes.size(), "rb");
    return *file != nullptr ? 0 : xsys_errorFromErrno(errno);
}

void setStandardInputBinary() {}

}  // namespace tool
