// SPDX-License-Identifier: MIT
#include "writers.h"

#include <algorithm>
#include <vector>

#include "reference_decoder.h"
#include "ximg_bmp.h"

namespace test {

namespace {

// The sum is cut to its low 8 bits. Seed 1, plane 2, x 3, y 1 gives 21 + 13 + 142 + 5 = 181.
// Neighbours in a row differ by 7 and neighbours in a column by 13, modulo 256, so a swapped or
// shifted pixel shows.
uint8_t sampleValue(uint32_t seed, int plane, int32_t x, int32_t y) {
    return static_cast<uint8_t>(x * 7 + y * 13 + plane * 71 + static_cast<int32_t>(seed) * 5);
}

bool isColour(const Writer& writer) { return writer.family == WriterFamily::Colour; }

// Both image members are always constructed; a side of 0 keeps the other family's member without
// pixels.
int32_t sideFor(const Writer& writer, WriterFamily family, bool bound, int32_t side) {
    return bound && writer.family == family ? side : 0;
}

}  // namespace

// Keeps a reference to the table entry, not a copy, so the Writer must outlive the image, as the
// entries of kWriters do.
WriterImage::WriterImage(const Writer& writer_, int32_t width, int32_t height, uint32_t seed,
                         bool bound)
    : writer(writer_),
      grey(sideFor(writer_, WriterFamily::Grey, bound, width),
           sideFor(writer_, WriterFamily::Grey, bound, height)),
      colour(sideFor(writer_, WriterFamily::Colour, bound, width),
             sideFor(writer_, WriterFamily::Colour, bound, height)) {
    if (!bound) {
        // No storage at all: the records as construct leaves them.
        ximg_image8_destruct(&grey.image);
        ximg_image8_construct(&grey.image);
        ximg_image3Plane8_destruct(&colour.image);
        ximg_image3Plane8_construct(&colour.image);
        return;
    }
    if (isColour(writer)) {
        for (int plane = 0; plane < 3; ++plane)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    colour.setPixel(plane, x, y, sampleValue(seed, plane, x, y));
        // Only the first plane gets the user words, and expected() takes the trailer's words from
        // that same plane.
        colour.image.planes[0].userWord0 = kUserWord0;
        colour.image.planes[0].userWord1 = kUserWord1;
    } else {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) grey.setPixel(x, y, sampleValue(seed, 0, x, y));
        grey.image.userWord0 = kUserWord0;
        grey.image.userWord1 = kUserWord1;
    }
}

// This body runs before the members grey and colour are destroyed, so their own destructors see
// the original records again and not the sizes a test put in.
WriterImage::~WriterImage() {
    if (!resized_) return;
    grey.image = savedGrey_;
    colour.image = savedColour_;
}

void WriterImage::setRecordSize(int32_t width, int32_t height) {
    // Saved on the first call only. A second call would otherwise save the already changed
    // records, and the true sizes would be lost.
    if (!resized_) {
        savedGrey_ = grey.image;
        savedColour_ = colour.image;
        resized_ = true;
    }
    if (isColour(writer)) {
        for (ximg_image8& plane : colour.image.planes) {
            plane.width = width;
            plane.height = height;
        }
    } else {
        grey.image.width = width;
        grey.image.height = height;
    }
}

int32_t WriterImage::storeToFile(std::FILE* file) const {
    return isColour(writer) ? ximg_bmpStore3Plane8(file, &colour.image) : ximg_bmpStore8(file, &grey.image);
}

int32_t WriterImage::storeToPath(const std::wstring& path) const {
    return isColour(writer) ? ximg_bmpStoreFilename3Plane8(path.c_str(), &colour.image)
                            : ximg_bmpStoreFilename8(path.c_str(), &grey.image);
}

int32_t WriterImage::storeToMemory(void* block) const {
    return isColour(writer) ? ximg_bmpStoreToMemory24(block, &colour.image)
                            : ximg_bmpStoreToMemory8(block, &grey.image);
}

// Read from the record, so after setRecordSize this is the claimed width. memorySize() then asks
// about the claimed size, while expected(), pixels() and greyPixels() must not be called, as they
// would read by it.
int32_t WriterImage::width() const {
    return isColour(writer) ? colour.image.planes[0].width : grey.image.width;
}

int32_t WriterImage::height() const {
    return isColour(writer) ? colour.image.planes[0].height : grey.image.height;
}

int64_t WriterImage::memorySize() const {
    int32_t size = 0;
    if (ximg_bmpGetStorageSize(width(), height(), writer.memoryBits, &size) < 0) return -1;
    return size;
}

// Builds the model from single pixels and not through the library's store functions, so a fault in
// a writer cannot hide in the expected bytes. The palette flag is false only for the colour memory
// form.
Bytes WriterImage::expected(bool withPalette) const {
    Picture picture;
    for (int32_t y = 0; y < height(); ++y) {
        Bytes row;
        for (int32_t x = 0; x < width(); ++x) {
            if (!isColour(writer)) {
                row.push_back(grey.pixel(x, y));
                continue;
            }
            row.push_back(colour.pixel(2, x, y));  // blue, green, red
            row.push_back(colour.pixel(1, x, y));
            row.push_back(colour.pixel(0, x, y));
        }
        picture.push_back(row);
    }
    const uint16_t bits = isColour(writer) ? 24 : 8;
    BmpLayout layout = pictureLayout(bits, width(), picture, true);
    layout.height = height();  // also for a picture without rows
    if (withPalette) layout.palette = greyPalette(256);
    const ximg_image8& first = isColour(writer) ? colour.image.planes[0] : grey.image;
    // The trailer's bits word follows the palette and not the pixel depth: a colour file with
    // 24-bit rows still gets 8 here.
    layout.tail = imageTrailer(withPalette ? 8 : 24, first.userWord0, first.userWord1);
    return buildBmp(layout);
}

Bytes WriterImage::expectedFile() const { return expected(true); }

// For grey this passes true, so the block and the file are expected to hold the same bytes.
Bytes WriterImage::expectedMemory() const { return expected(!isColour(writer)); }

Bytes WriterImage::pixels() const {
    if (!isColour(writer)) return grey.pixels();
    Bytes all;
    for (int plane = 0; plane < 3; ++plane) {
        const Bytes one = colour.pixels(plane);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

Bytes WriterImage::greyPixels() const {
    if (!isColour(writer)) return grey.pixels();
    Bytes out;
    for (int32_t y = 0; y < height(); ++y)
        for (int32_t x = 0; x < width(); ++x)
            out.push_back(referenceGreyOf({colour.pixel(2, x, y), colour.pixel(1, x, y), colour.pixel(0, x, y)}));
    return out;
}

// The loader is chosen by the writer argument, not by into.writer, and nothing compares the two,
// so both must be of one family.
int32_t loadBack(const Writer& writer, std::FILE* file, WriterImage& into) {
    return isColour(writer) ? ximg_bmpLoad3Plane8(file, &into.colour.image)
                            : ximg_bmpLoad8(file, &into.grey.image);
}

int32_t loadBackFromPath(const Writer& writer, const std::wstring& path, WriterImage& into) {
    return isColour(writer) ? ximg_bmpLoadFilename3Plane8(path.c_str(), &into.colour.image)
                            : ximg_bmpLoadFilename8(path.c_str(), &into.grey.image);
}

namespace {

// The byte offsets at which a group's writes start, its end last.
const std::vector<size_t> kFileHeaderWrites{0, 2, 6, 10, 14};
// The steps are uneven because the fields at 26 and 28 take two bytes and the others four: 12
// offsets bound 11 writes.
const std::vector<size_t> kInfoHeaderWrites{14, 18, 22, 26, 28, 30, 34, 38, 42, 46, 50, 54};
const std::vector<size_t> kTrailerWrites{0, 4, 8, 12, 16, 20};  // from the trailer's start

// Finds the write that contains the cut and counts those behind it in the group. With the file
// header's offsets, a cut at 7 falls in the write from 6 to 10, i is 2, and 5 - 2 - 2 leaves one
// write, the one at 10. A cut at or past the group's end gives 0.
size_t groupWritesAfter(const std::vector<size_t>& group, size_t cut) {
    for (size_t i = 0; i + 1 < group.size(); ++i)
        if (cut >= group[i] && cut < group[i + 1]) return group.size() - 2 - i;
    return 0;
}

}  // namespace

size_t writesAfterCut(size_t cut, size_t fileSize) {
    // Needs a file of at least 20 bytes, since the unsigned subtraction would wrap. For 90 bytes
    // the trailer starts at 70, and a cut at 75 is offset 5 within it: the second field is refused
    // and three follow.
    const size_t trailerStart = fileSize - 20;
    if (cut < 14) return groupWritesAfter(kFileHeaderWrites, cut);
    if (cut < 54) return groupWritesAfter(kInfoHeaderWrites, cut);
    if (cut >= trailerStart) return groupWritesAfter(kTrailerWrites, cut - trailerStart);
    return 0;
}

std::string firstDifference(const Bytes& have, const Bytes& want) {
    // The sizes must be compared first: the mismatch call below bounds only the first range and
    // would run past a shorter want.
    if (have.size() != want.size())
        return "have " + std::to_string(have.size()) + " bytes, want " + std::to_string(want.size());
    const auto diff = std::mismatch(have.begin(), have.end(), want.begin());
    if (diff.first == have.end()) return "equal";
    return "first difference at byte " + std::to_string(diff.first - have.begin()) + ": have " +
           std::to_string(*diff.first) + ", want " + std::to_string(*diff.second);
}

}  // namespace test
