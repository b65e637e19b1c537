// SPDX-License-Identifier: MIT
// The three-plane loader on the same bytes through two FILEs that differ only
// in having a descriptor: a disk file (a memfd), which the loader reads ahead
// of the load, and a FILE over callbacks with a disk file's moves, which it
// reads as the bytes come. The result code, the planes, the position, the end
// and error marks and every byte after the position must agree, and an error
// mark the FILE had before the load must still be there after it.
//
// The input starts with a set-up header (kSetUpBytes), then the bytes that
// follow the container's first bytes:
//   0     buffering: bits 0-1 the mode (0 the C library's own, 1 none,
//         2 full, 3 line), bits 2-3 what the caller did before the load (1: a
//         byte read and put back with ungetc; 2: a write to the read-only
//         FILE, which fails and sets its error mark; 0, 3: nothing), bits 4-7
//         the size's shift
//   1     the buffer's size, (byte + 1) << shift
//   2-3   how many bytes of the container come before the file (the FILE
//         stands there when the load starts)
//   4-5   filler: 4 x this many bytes, all of byte 8, put in at ...
//   6-7   ... this offset into what follows the header, so that a short input
//         makes a file longer than the read-ahead
//   8     the filler's byte
//   9-10  0: an image without storage; else storage of (byte 9 - 1) x byte 10
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "ximg_bmp_results.h"

namespace {

constexpr size_t kSetUpBytes = 11;

struct SetUp {
    int mode = -1;  // -1: the C library's own buffering
    size_t bufferSize = 0;
    bool peek = false;
    bool errorMark = false;
    size_t offset = 0;
    bool bind = false;
    int32_t width = 0;
    int32_t height = 0;
};

// The container: `offset` bytes, then the file with its filler.
std::vector<uint8_t> container(const uint8_t* data, size_t size, SetUp* setUp) {
    const uint8_t buffering = data[0];
    const int modes[] = {-1, _IONBF, _IOFBF, _IOLBF};
    setUp->mode = modes[buffering & 3u];
    setUp->peek = ((buffering >> 2) & 3u) == 1;
    setUp->errorMark = ((buffering >> 2) & 3u) == 2;
    setUp->bufferSize = static_cast<size_t>(data[1] + 1) << (buffering >> 4);
    setUp->offset = fuzz::peekU16(data, size, 2);
    const size_t filler = size_t{4} * fuzz::peekU16(data, size, 4);
    const size_t rest = size - kSetUpBytes;
    const size_t at = std::min<size_t>(fuzz::peekU16(data, size, 6), rest);
    setUp->bind = data[9] != 0;
    setUp->width = data[9] - 1;
    setUp->height = data[10];

    std::vector<uint8_t> bytes(setUp->offset, 0x5A);
    const uint8_t* file = data + kSetUpBytes;
    bytes.insert(bytes.end(), file, file + at);
    bytes.insert(bytes.end(), filler, data[8]);
    bytes.insert(bytes.end(), file + at, file + rest);
    return bytes;
}

// A read-only FILE over callbacks that moves as a disk file does: anywhere
// from 0 on, past the end too, where reads give nothing.
struct Cookie {
    const std::vector<uint8_t>* bytes;
    off64_t position;
};

ssize_t cookieRead(void* cookie, char* buffer, size_t count) {
    auto* c = static_cast<Cookie*>(cookie);
    const auto size = static_cast<off64_t>(c->bytes->size());
    if (c->position >= size) return 0;
    const size_t n = std::min(count, static_cast<size_t>(size - c->position));
    std::memcpy(buffer, c->bytes->data() + c->position, n);
    c->position += static_cast<off64_t>(n);
    return static_cast<ssize_t>(n);
}

int cookieSeek(void* cookie, off64_t* offset, int whence) {
    auto* c = static_cast<Cookie*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) base = c->position;
    if (whence == SEEK_END) base = static_cast<off64_t>(c->bytes->size());
    if (*offset < -base) {
        errno = EINVAL;
        return -1;
    }
    c->position = base + *offset;
    *offset = c->position;
    return 0;
}

std::FILE* diskFile(const std::vector<uint8_t>& bytes) {
    const int descriptor = memfd_create("plane_read_ahead", MFD_CLOEXEC);
    if (descriptor < 0) return nullptr;
    const auto written = write(descriptor, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size()) || lseek(descriptor, 0, SEEK_SET) != 0) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) close(descriptor);
    return file;
}

std::FILE* cookieFile(Cookie* cookie) {
    const cookie_io_functions_t functions{cookieRead, nullptr, cookieSeek, nullptr};
    return fopencookie(cookie, "rb", functions);
}

// What a caller sees after the load.
struct Outcome {
    int32_t result = 0;
    int64_t position = -1;
    bool end = false;
    bool error = false;
    std::vector<uint8_t> following;
};

// Sets the FILE up, loads, and reads every byte that follows.
Outcome load(std::FILE* file, const SetUp& setUp, std::vector<char>& buffer, fuzz::Colour& colour) {
    if (setUp.mode >= 0) {
        buffer.resize(setUp.bufferSize);
        fuzz::check(setvbuf(file, setUp.mode == _IONBF ? nullptr : buffer.data(), setUp.mode,
                            buffer.size()) == 0,
                    "setvbuf");
    }
    fuzz::check(fseeko(file, static_cast<off_t>(setUp.offset), SEEK_SET) == 0, "move to the file");
    if (setUp.peek) {
        const int first = std::fgetc(file);
        if (first != EOF) fuzz::check(std::ungetc(first, file) == first, "ungetc");
    }
    if (setUp.errorMark) {
        fuzz::check(std::fputc(0, file) == EOF, "a write to a read-only FILE");
        fuzz::check(std::ferror(file) != 0, "error mark set");
    }
    if (setUp.bind) {
        xstd_rect32 rect{};
        fuzz::check(xstd_rect32_init(&rect, 0, 0, setUp.width, setUp.height) >= 0, "rect init");
        fuzz::check(ximg_image3Plane8_assignNewRect(&colour.image, &rect) >= 0, "assign storage");
    }
    Outcome outcome;
    outcome.result = ximg_bmpLoad3Plane8(file, &colour.image);
    outcome.position = static_cast<int64_t>(ftello(file));
    outcome.end = std::feof(file) != 0;
    outcome.error = std::ferror(file) != 0;
    fuzz::check(!setUp.errorMark || outcome.error, "the caller's error mark was cleared");
    std::clearerr(file);
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        outcome.following.insert(outcome.following.end(), chunk, chunk + got);
    return outcome;
}

// The planes' storage is one block each, rows `stride` apart. A load writes
// no more pixels than 8 for each byte of its input, from the first row or
// from the last, so beyond that both planes hold the zeros they were given:
// a plane larger than 16 MiB is compared at its two ends only, as a header
// may claim gigabytes that no byte of the input fills.
bool sameStorage(const ximg_image8& a, const ximg_image8& b, size_t inputBytes) {
    if (a.width != b.width || a.height != b.height || a.stride != b.stride) return false;
    const size_t bytes = static_cast<size_t>(a.stride) * static_cast<size_t>(a.height);
    const size_t reach = 8 * inputBytes + static_cast<size_t>(a.stride);
    if (bytes <= (size_t{16} << 20) || bytes <= 2 * reach)
        return bytes == 0 || std::memcmp(a.storage, b.storage, bytes) == 0;
    return std::memcmp(a.storage, b.storage, reach) == 0 &&
           std::memcmp(a.storage + bytes - reach, b.storage + bytes - reach, reach) == 0;
}

bool samePlanes(const ximg_image3Plane8& a, const ximg_image3Plane8& b, size_t inputBytes) {
    for (int plane = 0; plane < 3; ++plane) {
        int32_t boundA = 0;
        int32_t boundB = 0;
        (void)ximg_image_getIsBound(&a.planes[plane], &boundA);
        (void)ximg_image_getIsBound(&b.planes[plane], &boundB);
        if (boundA != boundB) return false;
        if (boundA != 0 && !sameStorage(a.planes[plane], b.planes[plane], inputBytes)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSetUpBytes) return 0;
    SetUp setUp;
    const std::vector<uint8_t> bytes = container(data, size, &setUp);
    // The buffers outlive the FILEs that use them.
    std::vector<char> diskBuffer;
    std::vector<char> callbackBuffer;
    fuzz::FilePtr disk(diskFile(bytes));
    Cookie cookie{&bytes, 0};
    fuzz::FilePtr callbacks(cookieFile(&cookie));
    if (!disk || !callbacks) return 0;
    fuzz::Colour fromDisk;
    fuzz::Colour fromCallbacks;
    const Outcome a = load(disk.get(), setUp, diskBuffer, fromDisk);
    const Outcome b = load(callbacks.get(), setUp, callbackBuffer, fromCallbacks);
    if (a.result != b.result)
        std::fprintf(stderr, "disk file: %s, FILE without a descriptor: %s\n",
                     ximg_bmpResultName(a.result), ximg_bmpResultName(b.result));
    fuzz::check(a.result == b.result, "result codes differ");
    fuzz::check(samePlanes(fromDisk.image, fromCallbacks.image, bytes.size()), "planes differ");
    if (a.position != b.position)
        std::fprintf(stderr, "disk file at %lld, FILE without a descriptor at %lld\n",
                     static_cast<long long>(a.position), static_cast<long long>(b.position));
    fuzz::check(a.position == b.position, "positions differ");
    if (a.end != b.end)
        std::fprintf(stderr, "disk file end mark %d, FILE without a descriptor %d (%s at %lld)\n", a.end, b.end,
                     ximg_bmpResultName(a.result), static_cast<long long>(a.position));
    fuzz::check(a.end == b.end, "end marks differ");
    fuzz::check(a.error == b.error, "error marks differ");
    fuzz::check(a.following == b.following, "following bytes differ");
    return 0;
}
