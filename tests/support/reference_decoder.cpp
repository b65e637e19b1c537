// SPDX-License-Identifier: MIT
#include "reference_decoder.h"

#include <algorithm>

namespace test {

// Works out the expected pixels one at a time from the layout and the picture rows a file was
// built from, not from the file's bytes. The image-sized functions each hand a callback to
// forOverlap, which picks the source row and gets the colour from referenceColour; the grey form
// averages it, the planar form splits it. The short overloads call the long ones with the
// picture's own size as the image size, so the overlap is the whole picture. Colours travel as
// blue, green, red until referencePlanes turns them round.
std::array<uint8_t, 3> referenceColour(const BmpLayout& layout, const Bytes& row, size_t x) {
    if (layout.bitCount == 24) return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    const size_t index = row[x];
    const size_t depthEntries = size_t{1} << layout.bitCount;
    const bool defined = index < layout.palette.size() && index < depthEntries &&
                         (layout.clrUsed == 0 || index < layout.clrUsed);
    if (!defined) return {0, 0, 0};
    const PaletteEntry& entry = layout.palette[index];
    return {entry[0], entry[1], entry[2]};
}

uint8_t referenceGreyOf(const std::array<uint8_t, 3>& blueGreenRed) {
    // The bytes are added as int, so even 255 + 255 + 255 = 765 does not wrap before the division.
    return static_cast<uint8_t>((blueGreenRed[0] + blueGreenRed[1] + blueGreenRed[2]) / 3);
}

namespace {

// Calls put(imageIndex, colour) for each pixel of the overlap.
template <typename Put>
void forOverlap(const BmpLayout& layout, const Picture& picture, int32_t imageWidth,
                int32_t imageHeight, Put put) {
    const auto rows = static_cast<int32_t>(picture.size());
    const int32_t w = std::min(layout.width, imageWidth);
    const int32_t h = std::min(rows, imageHeight);
    // With 5 picture rows and an image 3 high, a top-down layout gives firstRow 2, so rows 2 to 4
    // land in image rows 0 to 2; a bottom-up one takes rows 0 to 2.
    const int32_t firstRow = layout.height < 0 ? rows - h : 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            put(static_cast<size_t>(y) * static_cast<size_t>(imageWidth) + static_cast<size_t>(x),
                referenceColour(layout, picture[static_cast<size_t>(firstRow + y)],
                                static_cast<size_t>(x)));
}

}  // namespace

Bytes referenceGrey(const BmpLayout& layout, const Picture& picture, int32_t imageWidth,
                    int32_t imageHeight, uint8_t background) {
    Bytes out(static_cast<size_t>(imageWidth) * static_cast<size_t>(imageHeight), background);
    forOverlap(layout, picture, imageWidth, imageHeight,
               [&](size_t at, const std::array<uint8_t, 3>& bgr) { out[at] = referenceGreyOf(bgr); });
    return out;
}

Planes referencePlanes(const BmpLayout& layout, const Picture& picture, int32_t imageWidth,
                       int32_t imageHeight, const Planes& before) {
    // Planes are written by index, so each one in `before` must already hold imageWidth *
    // imageHeight bytes.
    Planes out = before;
    forOverlap(layout, picture, imageWidth, imageHeight,
               [&](size_t at, const std::array<uint8_t, 3>& bgr) {
                   // Plane 0 takes red from bgr[2] and plane 2 takes blue from bgr[0].
                   for (size_t k = 0; k < 3; ++k) out[k][at] = bgr[2 - k];
               });
    return out;
}

Bytes referenceGrey(const BmpLayout& layout, const Picture& picture) {
    return referenceGrey(layout, picture, layout.width, static_cast<int32_t>(picture.size()), 0);
}

Planes referencePlanes(const BmpLayout& layout, const Picture& picture) {
    const size_t size = static_cast<size_t>(layout.width) * picture.size();
    return referencePlanes(layout, picture, layout.width, static_cast<int32_t>(picture.size()),
                           {Bytes(size), Bytes(size), Bytes(size)});
}

std::vector<PaletteEntry> randomPalette(size_t entries, uint32_t seed) {
    const Bytes bytes = randomBytes(entries * 4, seed);
    std::vector<PaletteEntry> palette(entries);
    for (size_t i = 0; i < entries; ++i)
        palette[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
    return palette;
}

}  // namespace test
