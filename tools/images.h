// SPDX-License-Identifier: MIT
// The program's image owners and file helpers, on the platform libraries.
#ifndef XIMG_BMP_TOOL_IMAGES_H
#define XIMG_BMP_TOOL_IMAGES_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "text.h"
#include "ximg.h"

namespace tool {

using Bytes = std::vector<uint8_t>;

// The little-endian 16- and 32-bit fields at `at`; the caller checks that they are there.
uint16_t readU16le(const Bytes& bytes, size_t at);
uint32_t readU32le(const Bytes& bytes, size_t at);

// An 8-bit image, unbound until loaded or given a size.
class GreyImage {
public:
    GreyImage();
    ~GreyImage();
    GreyImage(const GreyImage&) = delete;
    GreyImage& operator=(const GreyImage&) = delete;
    // Storage of width x height; a result code.
    int32_t assign(int32_t width, int32_t height);
    ximg_image8* get() { return &image_; }
    const ximg_image8* get() const { return &image_; }
    // Pixels row by row, top row first, width bytes a row; empty if unbound.
    Bytes pixels() const;
    // Fills from `pixels` laid out as pixels() gives them.
    void setPixels(const Bytes& pixels);

private:
    ximg_image8 image_{};
};

// A three-plane image: plane 0 red, 1 green, 2 blue.
class ColourImage {
public:
    ColourImage();
    ~ColourImage();
    ColourImage(const ColourImage&) = delete;
    ColourImage& operator=(const ColourImage&) = delete;
    int32_t assign(int32_t width, int32_t height);
    ximg_image3Plane8* get() { return &image_; }
    const ximg_image3Plane8* get() const { return &image_; }
    Bytes pixels(int plane) const;
    void setPixels(int plane, const Bytes& pixels);

private:
    ximg_image3Plane8 image_{};
};

// Closes a FILE the program opened for reading.
struct FileCloser {
    void operator()(std::FILE* file) const;
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a wide path with mode L"rb" or L"wb"; a result code.
int32_t openFile(const std::wstring& path, const wchar_t* mode, std::FILE** file);
// Whole-file read and write through the platform; result codes.
int32_t readWholeFile(const std::wstring& path, Bytes* bytes);
int32_t writeWholeFile(const std::wstring& path, const Bytes& bytes);
// Creates a directory and its parents; an existing one is fine.
int32_t makeDirectory(const Argument& dir);

}  // namespace tool

#endif
