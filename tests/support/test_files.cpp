// SPDX-License-Identifier: MIT
#include "test_files.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "xstd.h"

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#endif

namespace test {

// Gives tests temporary FILEs, scratch directories, whole-file reads and writes, and byte images
// with direct pixel access. A set-up step that is seen to fail throws std::runtime_error, so the
// test stops there. fileWithBytes builds on emptyFile and rewinds, so a reader starts at the first
// byte. The sized image constructors have the library bind storage, which the pixel accessors and
// pixels() then address by stride; the owner base classes release it.
FilePtr fileWithBytes(const Bytes& bytes) {
    FilePtr file = emptyFile();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw std::runtime_error("fileWithBytes: write failed");
    std::rewind(file.get());
    return file;
}

#if defined(_WIN32)
// The C library's tmpfile() makes its files in the root of the drive, which
// needs administrator rights, and under Wine with names that collide between
// processes. A unique file in the user's temporary directory, deleted on
// close, stands in for it.
FilePtr emptyFile() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    // A unique number of 0 makes GetTempFileNameW pick a free name and create the file, which
    // keeps the name taken until it is opened below.
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(directory, L"xbt", 0, name) == 0)
        throw std::runtime_error("emptyFile: no temporary file name");
    // The D flag deletes the file when its last stream closes, so the fclose in FileCloser also
    // removes it.
    FilePtr file(_wfopen(name, L"w+bD"));
    if (!file) throw std::runtime_error("emptyFile: temporary file not opened");
    return file;
}
#else
FilePtr emptyFile() {
    FilePtr file(std::tmpfile());
    if (!file) throw std::runtime_error("tmpfile failed");
    return file;
}
#endif

const uint8_t* blockStart(const Bytes& bytes) {
    // Static, so the address stays valid after the return; data() of an empty vector may be null.
    static const uint8_t noByte = 0;
    return bytes.empty() ? &noByte : bytes.data();
}

Bytes fileContents(std::FILE* file) {
    // Besides moving to the start, this is the repositioning C requires between writing and
    // reading an update stream.
    std::rewind(file);
    Bytes out;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + got);
    return out;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The counter separates objects within one process; the address bits and the clock stamp
        // make a clash between processes unlikely.
        auto candidate = std::filesystem::temp_directory_path() /
                         ("ximg_bmp_test_" + std::to_string(counter.fetch_add(1)) + "_" +
                          std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + "_" +
                          std::to_string(attempt) + "_" + stamp);
        // False means the name already exists, so the loop tries another. Only a directory made
        // here is kept, and the destructor removes no one else's.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("TempDir: no directory could be made");
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::wstring TempDir::widePath(const std::wstring& name) const { return (path_ / name).wstring(); }

void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open already has its fail bit set and is caught here too.
    if (!out) throw std::runtime_error("writeFileBytes failed");
}

Bytes readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("readFileBytes: cannot open");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Image8::Image8(int32_t width, int32_t height) {
    xstd_rect32 rect{};
    // The base ImageOwner8 is complete by now, so its destructor still runs when this throws.
    if (xstd_rect32_init(&rect, 0, 0, width, height) < 0 || ximg_image8_assignNewRect(&image, &rect) < 0)
        throw std::runtime_error("Image8: storage not given");
}

uint8_t Image8::pixel(int32_t x, int32_t y) const {
    // No bounds check: x and y must lie inside the image. Widening y first forms the product in
    // ptrdiff_t; with stride 8, pixel (3, 2) is byte 19.
    return image.storage[static_cast<ptrdiff_t>(y) * image.stride + x];
}

void Image8::setPixel(int32_t x, int32_t y, uint8_t value) {
    image.storage[static_cast<ptrdiff_t>(y) * image.stride + x] = value;
}

namespace {

// One block copy where the rows are contiguous, else one per row: an image
// sized from a hostile header can hold many megabytes, which a copy pixel by
// pixel takes minutes over in a debug or sanitizer build.
Bytes planePixels(const ximg_image8& plane) {
    Bytes out;
    // Returns before storage is touched, since an image without pixels may have none.
    if (plane.width <= 0 || plane.height <= 0) return out;
    const size_t count = static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height);
    if (plane.stride == plane.width) return Bytes(plane.storage, plane.storage + count);
    out.reserve(count);
    for (int32_t y = 0; y < plane.height; ++y) {
        // With width 3 and stride 4 the rows start at 0, 4 and 8, and the padding byte is left
        // out.
        const uint8_t* row = plane.storage + static_cast<ptrdiff_t>(y) * plane.stride;
        out.insert(out.end(), row, row + plane.width);
    }
    return out;
}

}  // namespace

Bytes Image8::pixels() const { return planePixels(image); }

Image3Plane8::Image3Plane8(int32_t width, int32_t height) {
    xstd_rect32 rect{};
    if (xstd_rect32_init(&rect, 0, 0, width, height) < 0 ||
        ximg_image3Plane8_assignNewRect(&image, &rect) < 0)
        throw std::runtime_error("Image3Plane8: storage not given");
}

uint8_t Image3Plane8::pixel(int plane, int32_t x, int32_t y) const {
    // The plane index is not checked; each plane is addressed by its own stride.
    const ximg_image8& p = image.planes[plane];
    return p.storage[static_cast<ptrdiff_t>(y) * p.stride + x];
}

void Image3Plane8::setPixel(int plane, int32_t x, int32_t y, uint8_t value) {
    ximg_image8& p = image.planes[plane];
    p.storage[static_cast<ptrdiff_t>(y) * p.stride + x] = value;
}

Bytes Image3Plane8::pixels(int plane) const { return planePixels(image.planes[plane]); }

}  // namespace test
