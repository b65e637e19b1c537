// SPDX-License-Identifier: MIT
#include "limited_file.h"

#if defined(__GLIBC__) || defined(__linux__)
#  include <stdio.h>
#  define XIMG_BMP_HAVE_FOPENCOOKIE 1
#endif

namespace test {

#if defined(XIMG_BMP_HAVE_FOPENCOOKIE)
namespace {

struct LimitedDevice {
    size_t limit;
    WriteLog* log;
};

ssize_t limitedWrite(void* cookie, const char* data, size_t size) {
    auto* device = static_cast<LimitedDevice*>(cookie);
    WriteLog& log = *device->log;
    if (log.refusedWrites > 0) ++log.writesAfterRefusal;
    const size_t room = device->limit - log.accepted.size();
    const size_t taken = size < room ? size : room;
    log.accepted.insert(log.accepted.end(), data, data + taken);
    if (taken < size) ++log.refusedWrites;
    // A short count, 0 included, makes glibc's fwrite return that count and set
    // the error flag. -1 must not be returned: fwrite then reports the whole
    // request as written and writes again past the caller's data.
    return static_cast<ssize_t>(taken);
}

int limitedClose(void* cookie) {
    delete static_cast<LimitedDevice*>(cookie);
    return 0;
}

}  // namespace

bool limitedWriterSupported() { return true; }

FilePtr limitedWriter(size_t limit, WriteLog* log) {
    cookie_io_functions_t functions{};
    functions.write = limitedWrite;
    functions.close = limitedClose;
    auto* device = new LimitedDevice{limit, log};
    FILE* file = fopencookie(device, "wb", functions);
    if (!file) {
        delete device;
        return nullptr;
    }
    setvbuf(file, nullptr, _IONBF, 0);
    return FilePtr(file);
}
#else
bool limitedWriterSupported() { return false; }
FilePtr limitedWriter(size_t, WriteLog*) { return nullptr; }
#endif

}  // namespace test
