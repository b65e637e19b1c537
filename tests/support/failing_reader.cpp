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
#  define XIMG_BMP_HAVE_FOPENCOOKIE 1
#endif

namespace test {

#if defined(XIMG_BMP_HAVE_FOPENCOOKIE)
namespace {

struct FailingDevice {
    Bytes bytes;
    size_t failFrom;
    DeviceCalls* calls;
    off64_t position = 0;
};

ssize_t failingRead(void* cookie, char* data, size_t size) {
    auto* device = static_cast<FailingDevice*>(cookie);
    if (device->calls != nullptr) ++device->calls->reads;
    const auto at = static_cast<size_t>(device->position);
    if (at >= device->failFrom) {
        errno = EIO;
        return -1;
    }
    const size_t end = device->failFrom < device->bytes.size() ? device->failFrom : device->bytes.size();
    const size_t count = at < end ? (size < end - at ? size : end - at) : 0;
    if (count > 0) std::memcpy(data, device->bytes.data() + at, count);
    device->position += static_cast<off64_t>(count);
    return static_cast<ssize_t>(count);
}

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

int failingClose(void* cookie) {
    delete static_cast<FailingDevice*>(cookie);
    return 0;
}

}  // namespace

bool failingReaderSupported() { return true; }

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
#endif

FilePtr pipeWithBytes(const Bytes& content) {
    int ends[2] = {-1, -1};
#if defined(_WIN32)
    if (_pipe(ends, 4096, _O_BINARY) != 0) return nullptr;
    const auto written = _write(ends[1], content.data(), static_cast<unsigned>(content.size()));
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
    if (written != static_cast<ssize_t>(content.size())) {
        ::close(ends[0]);
        return nullptr;
    }
    return FilePtr(::fdopen(ends[0], "rb"));
#endif
}

#if defined(__linux__)
namespace {

// The number after `name` in the accounting text; -1 when it is missing.
int64_t field(const std::string& text, const std::string& name) {
    const size_t at = text.find(name + ": ");
    if (at == std::string::npos) return -1;
    return std::strtoll(text.c_str() + at + name.size() + 2, nullptr, 10);
}

// The totals the accounting file shows, and what the one read of it cost,
// which counts only after the totals were taken.
bool sample(ThreadReads* shown, int64_t* ownBytes) {
    const int descriptor = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    char text[1024];
    const ssize_t got = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    if (got <= 0) return false;
    const std::string contents(text, static_cast<size_t>(got));
    shown->calls = field(contents, "syscr");
    shown->bytes = field(contents, "rchar");
    *ownBytes = got;
    return shown->calls >= 0 && shown->bytes >= 0;
}

}  // namespace

bool ThreadReadMeter::start() {
    int64_t ownBytes = 0;
    if (!sample(&begun_, &ownBytes)) return false;
    begun_.calls += 1;
    begun_.bytes += ownBytes;
    return true;
}

ThreadReads ThreadReadMeter::stop() const {
    ThreadReads now;
    int64_t ownBytes = 0;
    if (!sample(&now, &ownBytes)) return {};
    return {now.calls - begun_.calls, now.bytes - begun_.bytes};
}
#else
bool ThreadReadMeter::start() { return false; }
ThreadReads ThreadReadMeter::stop() const { return {}; }
#endif

ThreadReads plainPassReads(const std::filesystem::path& path, size_t size) {
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) return {};
    std::vector<uint8_t> sink(size + 1);
    ThreadReadMeter meter;
    if (!meter.start()) {
        std::fclose(file);
        return {};
    }
    size_t got = std::fread(sink.data(), 1, size < 2 ? size : 2, file);
    got += std::fread(sink.data() + got, 1, size - got, file);
    got += std::fread(sink.data() + got, 1, 1, file);
    const ThreadReads reads = meter.stop();
    std::fclose(file);
    return reads;
}

}  // namespace test
