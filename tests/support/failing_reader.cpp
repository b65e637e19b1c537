// SPDX-License-Identifier: MIT
#include "failing_reader.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

#if defined(__GLIBC__) || defined(__linux__)
#  include <stdio.h>
#  include <sys/types.h>

#  include <cerrno>
#  include <cstring>
// The C library's own headers define __GLIBC__, so this check has to come after the includes
// above.
#  define XIMG_BMP_HAVE_FOPENCOOKIE 1
#endif

namespace test {

#if defined(XIMG_BMP_HAVE_FOPENCOOKIE)
namespace {

// The device holds its own copy of the bytes, so the FILE does not depend on the caller's vector.
// The counters are only borrowed.
struct FailingDevice {
    Bytes bytes;
    size_t failFrom;
    DeviceCalls* calls;
    off64_t position = 0;
};

// A read that crosses failFrom is cut short there, and the next one fails. With 100 bytes and
// failFrom 60, a request for 4096 returns 60 bytes and the following one EIO. With failFrom 100
// the end of the data itself becomes an error; with a larger value it is an ordinary end.
ssize_t failingRead(void* cookie, char* data, size_t size) {
    auto* device = static_cast<FailingDevice*>(cookie);
    if (device->calls != nullptr) ++device->calls->reads;
    const auto at = static_cast<size_t>(device->position);
    if (at >= device->failFrom) {
        errno = EIO;
        return -1;
    }
    const size_t end = device->failFrom < device->bytes.size() ? device->failFrom : device->bytes.size();
    // A seek may have gone past the end, and end - at would then wrap around; the comparison gives
    // 0 bytes instead.
    const size_t count = at < end ? (size < end - at ? size : end - at) : 0;
    if (count > 0) std::memcpy(data, device->bytes.data() + at, count);
    device->position += static_cast<off64_t>(count);
    return static_cast<ssize_t>(count);
}

// SEEK_SET keeps the base at 0. The new position goes back through offset, as fopencookie
// requires. A target past the end is accepted, while a negative one is refused before anything
// changes.
int failingSeek(void* cookie, off64_t* offset, int whence) {
    auto* device = static_cast<FailingDevice*>(cookie);
    if (device->calls != nullptr) ++device->calls->seeks;
    off64_t base = 0;
    if (whence == SEEK_CUR) base = device->position;
    if (whence == SEEK_END) base = static_cast<off64_t>(device->bytes.size());
    if (base + *offset < 0) return -1;
    device->position = base + *offset;
    *offset = device->position;
    return 0;
}

// Runs when the FILE is closed, and is what frees the device once fopencookie has succeeded.
int failingClose(void* cookie) {
    delete static_cast<FailingDevice*>(cookie);
    return 0;
}

// The device of readerFailingRequest and readerThatCannotSeek.
struct RequestDevice {
    Bytes bytes;
    ReadRequests* control;
    size_t position = 0;
};

ssize_t requestRead(void* cookie, char* data, size_t size) {
    auto* device = static_cast<RequestDevice*>(cookie);
    // Counting comes first, so the first request is number 1 and a failRequest of 0 matches none.
    // The test is for equality, so requests after the failed one are served again.
    if (device->control != nullptr && ++device->control->requests == device->control->failRequest) {
        // The lost bytes are skipped, which can carry the position past the end: from 8 of 10
        // bytes, a failed request for 4 leaves it at 12. The next read therefore clamps it to the
        // size and reports the end.
        device->position += size;
        errno = EIO;
        return -1;
    }
    const size_t at = device->position < device->bytes.size() ? device->position : device->bytes.size();
    const size_t count = size < device->bytes.size() - at ? size : device->bytes.size() - at;
    if (count > 0) std::memcpy(data, device->bytes.data() + at, count);
    device->position += count;
    return static_cast<ssize_t>(count);
}

int tellOnlySeek(void* cookie, off64_t* offset, int whence) {
    auto* device = static_cast<RequestDevice*>(cookie);
    // Even a SEEK_SET to the current position is refused.
    if (whence != SEEK_CUR || *offset != 0) {
        errno = EIO;
        return -1;
    }
    *offset = static_cast<off64_t>(device->position);
    return 0;
}

int requestClose(void* cookie) {
    delete static_cast<RequestDevice*>(cookie);
    return 0;
}

// Takes over the device: deleted here if no FILE can be made, otherwise by requestClose. A null
// seek leaves the FILE unable to seek.
FilePtr requestFile(RequestDevice* device, cookie_seek_function_t* seek) {
    cookie_io_functions_t functions{};
    functions.read = requestRead;
    functions.seek = seek;
    functions.close = requestClose;
    FILE* file = fopencookie(device, "rb", functions);
    if (!file) {
        delete device;
        return nullptr;
    }
    return FilePtr(file);
}

}  // namespace

bool failingReaderSupported() { return true; }

FilePtr readerFailingRequest(const Bytes& bytes, ReadRequests* control) {
    FilePtr file = requestFile(new RequestDevice{bytes, control}, nullptr);
    // Has to come before the first read, since setvbuf may only be called on a FILE not yet used.
    if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

FilePtr readerThatCannotSeek(const Bytes& bytes) {
    return requestFile(new RequestDevice{bytes, nullptr}, tellOnlySeek);
}

FilePtr readerFailingFrom(const Bytes& bytes, size_t failFrom, DeviceCalls* calls) {
    cookie_io_functions_t functions{};
    functions.read = failingRead;
    functions.seek = failingSeek;
    functions.close = failingClose;
    auto* device = new FailingDevice{bytes, failFrom, calls};
    FILE* file = fopencookie(device, "rb", functions);
    if (!file) {
        delete device;
        return nullptr;
    }
    return FilePtr(file);
}
#else
bool failingReaderSupported() { return false; }
FilePtr readerFailingFrom(const Bytes&, size_t, DeviceCalls*) { return nullptr; }
FilePtr readerFailingRequest(const Bytes&, ReadRequests*) { return nullptr; }
FilePtr readerThatCannotSeek(const Bytes&) { return nullptr; }
#endif

// All content is written before anyone reads, so it must fit the pipe's buffer or the write would
// block forever.
FilePtr pipeWithBytes(const Bytes& content) {
    int ends[2] = {-1, -1};
#if defined(_WIN32)
    // Binary mode keeps line ends and 0x1A bytes as they are.
    if (_pipe(ends, 4096, _O_BINARY) != 0) return nullptr;
    const auto written = _write(ends[1], content.data(), static_cast<unsigned>(content.size()));
    // With the writing end closed, the reader meets the end of the data instead of waiting for
    // more.
    _close(ends[1]);
    if (written != static_cast<int>(content.size())) {
        _close(ends[0]);
        return nullptr;
    }
    return FilePtr(_fdopen(ends[0], "rb"));
#else
    if (::pipe(ends) != 0) return nullptr;
    const auto written = ::write(ends[1], content.data(), content.size());
    ::close(ends[1]);
    // A partial write counts as failure, so a test never gets a shortened file.
    if (written != static_cast<ssize_t>(content.size())) {
        ::close(ends[0]);
        return nullptr;
    }
    return FilePtr(::fdopen(ends[0], "rb"));
#endif
}

}  // namespace test
