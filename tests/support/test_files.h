// SPDX-License-Identifier: MIT
// Files, paths and images for tests.
#ifndef TESTS_TEST_FILES_H
#define TESTS_TEST_FILES_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "owners.h"
#include "ximg.h"

namespace test {

// A temporary binary FILE holding `bytes`, positioned at its start.
FilePtr fileWithBytes(const Bytes& bytes);
// An empty temporary FILE opened for update.
FilePtr emptyFile();
// Everything in the FILE, read from its start; the position is left at the end.
Bytes fileContents(std::FILE* file);

// A fresh directory below the system's temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // A path inside the directory, as the wide string the codec takes.
    std::wstring widePath(const std::wstring& name) const;
    std::filesystem::path file(const std::wstring& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The first byte of `bytes` as a memory loader takes it: a real address even
// when there are no bytes, as a caller's buffer has (a null one is refused).
const uint8_t* blockStart(const Bytes& bytes);

void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFileBytes(const std::filesystem::path& path);

// Owns an image for the length of a test, with access to its pixels.
struct Image8 : ImageOwner8 {
    Image8() = default;
    Image8(int32_t width, int32_t height);  // bound, zero-filled
    uint8_t pixel(int32_t x, int32_t y) const;
    void setPixel(int32_t x, int32_t y, uint8_t value);
    // Pixels row by row, top row first, width bytes per row.
    Bytes pixels() const;
};

struct Image3Plane8 : ImageOwner3Plane8 {
    Image3Plane8() = default;
    Image3Plane8(int32_t width, int32_t height);
    uint8_t pixel(int plane, int32_t x, int32_t y) const;
    void setPixel(int plane, int32_t x, int32_t y, uint8_t value);
    Bytes pixels(int plane) const;
};

}  // namespace test

#endif
