// SPDX-License-Identifier: MIT
#include "thread_reads.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__linux__)
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace test {

#if defined(__linux__)
namespace {

// The number after `name` in the accounting text; -1 when it is missing.
int64_t field(const std::string& text, const std::string& name) {
    const size_t at = text.find(name + ": ");
    if (at == std::string::npos) return -1;
    // The 2 skips the colon and space: in "syscr: 42" the number starts at 0 + 5 + 2 = 7.
    return std::strtoll(text.c_str() + at + name.size() + 2, nullptr, 10);
}

// The totals the accounting file shows, and what the one read of it cost,
// which counts only after the totals were taken.
bool sample(ThreadReads* shown, int64_t* ownBytes) {
    const int descriptor = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    char text[1024];
    // One byte less than the buffer is asked for; the text is not terminated, so its length comes
    // from got.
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
    // The counts shown lack the read that fetched them, but stop() will see it. If 10 calls are
    // shown here, 11 is stored, and 13 shown at stop() gives 2. The read in stop() is not in its
    // own counts, so nothing is taken off there.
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
    // The extra byte gives the end-finding read room and keeps the buffer non-empty for size 0.
    std::vector<uint8_t> sink(size + 1);
    ThreadReadMeter meter;
    if (!meter.start()) {
        std::fclose(file);
        return {};
    }
    // For size 10 the three requests are 2, 8 and 1 bytes.
    size_t got = std::fread(sink.data(), 1, size < 2 ? size : 2, file);
    got += std::fread(sink.data() + got, 1, size - got, file);
    got += std::fread(sink.data() + got, 1, 1, file);
    const ThreadReads reads = meter.stop();
    std::fclose(file);
    return reads;
}

}  // namespace test
