// SPDX-License-Identifier: MIT
// The writer table: the grey and the colour writer families side by side,
// each with its three forms (a FILE, a path, a block) and its model of the
// file it must write, so a behaviour both families share is one test over
// both.
#ifndef TESTS_WRITERS_H
#define TESTS_WRITERS_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "bmp_builder.h"
#include "test_files.h"

namespace test {

enum class WriterFamily { Grey, Colour };

struct Writer {
    const char* name;  // "Grey", "Colour"
    WriterFamily family;
    uint32_t memoryBits;  // the memory form's depth, as the size query takes it
    const char* toFile;   // the entry points, for failure messages
    const char* toPath;
    const char* toMemory;
};

inline const Writer kWriters[] = {
    {"Grey", WriterFamily::Grey, 8, "ximg_bmpStore8", "ximg_bmpStoreFilename8", "ximg_bmpStoreToMemory8"},
    {"Colour", WriterFamily::Colour, 24, "ximg_bmpStore3Plane8", "ximg_bmpStoreFilename3Plane8",
     "ximg_bmpStoreToMemory24"},
};

inline void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

// User words every sample image carries, so the trailer shows them.
constexpr uint32_t kUserWord0 = 0xA1B2C3D4;
constexpr uint32_t kUserWord1 = 0x01020304;

// A bound image of one family, width x height, with distinct pixels in every
// row and plane (from `seed`) and the user words above; or, with `bound`
// false, an image without storage.
class WriterImage {
public:
    WriterImage(const Writer& writer, int32_t width, int32_t height, uint32_t seed = 1,
                bool bound = true);
    ~WriterImage();
    WriterImage(const WriterImage&) = delete;
    WriterImage& operator=(const WriterImage&) = delete;

    // Gives every plane's record this width and height over its storage, as
    // a caller's hand-made record may; the storage is put back on destruction.
    // Nothing may be read through such a record.
    void setRecordSize(int32_t width, int32_t height);

    int32_t storeToFile(std::FILE* file) const;
    int32_t storeToPath(const std::wstring& path) const;
    int32_t storeToMemory(void* block) const;
    // The size query for the memory form; -1 when it refuses.
    int64_t memorySize() const;

    // The bytes each form must hold, assembled from the image's pixels by
    // bmp_builder: bottom-up rows, padding of zeros, the trailer; the grey
    // forms and the colour FILE form carry the grey palette and the trailer
    // bits word 8, the colour memory form neither (bits word 24).
    Bytes expectedFile() const;
    Bytes expectedMemory() const;

    // What the family's loader read back: the grey pixels, or the red, green
    // and blue planes one after another.
    Bytes pixels() const;
    // The grey image the grey loaders make of the written file: the grey
    // pixels, or the mean of blue, green and red.
    Bytes greyPixels() const;
    int32_t width() const;
    int32_t height() const;

    const Writer& writer;
    Image8 grey;           // the grey family's image; without storage for colour
    Image3Plane8 colour;   // the colour family's image; without storage for grey

private:
    Bytes expected(bool withPalette) const;
    bool resized_ = false;
    ximg_image3Plane8 savedColour_{};
    ximg_image8 savedGrey_{};
};

// Loads `file` through the writer family's FILE loader at the FILE's
// position into `into` (a new image of the family): the result code.
int32_t loadBack(const Writer& writer, std::FILE* file, WriterImage& into);
int32_t loadBackFromPath(const Writer& writer, const std::wstring& path, WriterImage& into);

// Writes the FILE writers still make after the one a write limit at byte
// `cut` refused: the rest of a header's or the trailer's fields, which are
// tested together once all are made; none after a palette entry or rows.
size_t writesAfterCut(size_t cut, size_t fileSize);

// "have N bytes, want M" or the first byte that differs.
std::string firstDifference(const Bytes& have, const Bytes& want);

}  // namespace test

#endif
