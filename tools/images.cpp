// SPDX-License-Identifier: MIT
#include "images.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "output.h"
#include "xstd.h"
#include "xsys.h"

namespace tool {

namespace {

int32_t assignPlaneRect(int32_t width, int32_t height, xstd_rect32* rect) {
    return xstd_rect32_init(rect, 0, 0, width, height);
}

// Packs the plane's rows without the gaps between them: a 3x2 window with a stride of 4 is read at
// offsets 0 and 4 and gives 6 bytes. A plane with no window or no data gives an empty result, not
// an error.
Bytes planePixels(const ximg_image8& plane) {
    ximg_window window{};
    if (ximg_windowConst_init(&window, &plane) < 0 || window.data == nullptr) return {};
    Bytes out;
    const auto width = static_cast<size_t>(window.width);
    out.reserve(width * static_cast<size_t>(window.height));
    for (int32_t row = 0; row < window.height; ++row) {
        // The row is widened before the multiplication, so the offset is formed in pointer width.
        const uint8_t* begin = window.data + static_cast<ptrdiff_t>(row) * window.stride;
        out.insert(out.end(), begin, begin + width);
    }
    return out;
}

// The reverse of planePixels, taking rows with no gaps. The size comes from the plane, so assign
// must come first. A buffer shorter than width * height leaves the plane as it was, with no
// report; bytes beyond that are ignored.
void setPlanePixels(ximg_image8& plane, const Bytes& pixels) {
    ximg_window window{};
    if (ximg_window_init(&window, &plane) < 0 || window.data == nullptr) return;
    const auto width = static_cast<size_t>(window.width);
    if (pixels.size() < width * static_cast<size_t>(window.height)) return;
    for (int32_t row = 0; row < window.height; ++row) {
        std::memcpy(window.data + static_cast<ptrdiff_t>(row) * window.stride,
                    pixels.data() + static_cast<size_t>(row) * width, width);
    }
}

}  // namespace

// The caller makes sure that at + 1 is inside `bytes`; nothing is checked here.
uint16_t readU16le(const Bytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each byte is made unsigned 32-bit before its shift, since a plain int would have its sign bit
// reached by a top byte of 0x80 or more. Bytes 36 04 00 00 (hex) give 0x436, which is 1078. The
// caller keeps at + 3 in range.
uint32_t readU32le(const Bytes& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

GreyImage::GreyImage() { (void)ximg_image8_construct(&image_); }
GreyImage::~GreyImage() { ximg_image8_destruct(&image_); }

int32_t GreyImage::assign(int32_t width, int32_t height) {
    xstd_rect32 rect{};
    if (int32_t rc = assignPlaneRect(width, height, &rect); rc < 0) return rc;
    return ximg_image8_assignNewRect(&image_, &rect);
}

Bytes GreyImage::pixels() const { return planePixels(image_); }
void GreyImage::setPixels(const Bytes& pixels) { setPlanePixels(image_, pixels); }

ColourImage::ColourImage() { (void)ximg_image3Plane8_construct(&image_); }
ColourImage::~ColourImage() { ximg_image3Plane8_destruct(&image_); }

int32_t ColourImage::assign(int32_t width, int32_t height) {
    xstd_rect32 rect{};
    if (int32_t rc = assignPlaneRect(width, height, &rect); rc < 0) return rc;
    return ximg_image3Plane8_assignNewRect(&image_, &rect);
}

// `plane` indexes the array unchecked, so the caller keeps it in range.
Bytes ColourImage::pixels(int plane) const { return planePixels(image_.planes[plane]); }
void ColourImage::setPixels(int plane, const Bytes& pixels) {
    setPlanePixels(image_.planes[plane], pixels);
}

// The result of the close is dropped here; writeWholeFile closes its file itself because it needs
// that result.
void FileCloser::operator()(std::FILE* file) const {
    if (file) std::fclose(file);
}

int32_t openFile(const std::wstring& path, const wchar_t* mode, std::FILE** file) {
    return xsys_fileOpenW(path.c_str(), mode, file);
}

// `bytes` changes only on success, and any non-negative code comes back as 0.
int32_t readWholeFile(const std::wstring& path, Bytes* bytes) {
    xstd_vector8 vector{};
    if (int32_t rc = xstd_vector8_construct(&vector, 0); rc < 0) return rc;
    int32_t rc = xsys_fileReadFileBinaryW(path.c_str(), &vector);
    uint8_t* begin = nullptr;
    int32_t size = 0;
    if (rc >= 0) rc = xstd_vector8_getBeginSize(&vector, &begin, &size);
    // Copied out before the destruct below, as `begin` points to memory the vector holds.
    if (rc >= 0) bytes->assign(begin, begin + size);
    xstd_vector8_destruct(&vector);
    return rc < 0 ? rc : 0;
}

int32_t writeWholeFile(const std::wstring& path, const Bytes& bytes) {
    std::FILE* file = nullptr;
    if (int32_t rc = openFile(path, L"wb", &file); rc < 0) return rc;
    // Kept in a variable so that a short write still reaches the close.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close flushes, so its failure is a failed write too.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? 0 : XSYS_E_WRITEFAULT;
}

// Missing parents are created too, and a directory that already exists counts as success.
int32_t makeDirectory(const Argument& dir) {
    std::error_code error;
    std::filesystem::create_directories(nativePath(dir), error);
    // The generic condition is an errno value on every system.
    return error ? xsys_errorFromErrno(error.default_error_condition().value()) : 0;
}

}  // namespace tool
