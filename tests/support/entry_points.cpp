// SPDX-License-Identifier: MIT
#include "entry_points.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_files.h"
#include "ximg_bmp.h"
#include "xstd.h"

namespace test {

namespace {

// The images a load goes into: none with storage, one smaller than most
// files, and one of 0 x 0, into which no row reaches.
struct Storage {
    const char* name;
    int32_t width;  // negative: no storage
    int32_t height;
};
constexpr std::array<Storage, 3> kStorages{{
    {"new image", -1, -1},
    {"image with 2 x 3 storage", 2, 3},
    {"image with 0 x 0 storage", 0, 0},
}};

// What a caller sees after one load.
struct Outcome {
    int32_t result = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Bytes> pixels;  // one entry per plane
    // Compares the result code, the size and each plane's bytes; vectors of different lengths are
    // unequal.
    bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& outcome) {
    // The longest text is 44 characters, with two 11-character numbers, so 64 bytes hold it and
    // its terminator.
    char text[64];
    std::snprintf(text, sizeof text, "result 0x%08X, %d x %d", static_cast<uint32_t>(outcome.result),
                  outcome.width, outcome.height);
    return text;
}

// The same file in two forms: bytes for the memory and FILE loads, and a path for the loads by
// name. The bytes are only referenced, so they must outlive this object.
struct Source {
    const Bytes& bytes;
    std::wstring path;
};

int32_t greyFromStream(const Source& source, ximg_image8* image) {
    // Declared before the stream, so the FILE is still there while the unowned stream reads from
    // it and is deleted.
    FilePtr file = fileWithBytes(source.bytes);
    xstd_stream stream = nullptr;
    const int32_t attached = xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file.get());
    // A failed attach is returned as if it were the load's result, so it shows up as a difference
    // from the other entry points.
    if (attached < 0) return attached;
    const int32_t result = ximg_bmpLoadStream8(stream, image);
    xstd_stream_delete(stream);
    return result;
}

int32_t greyFromFile(const Source& source, ximg_image8* image) {
    FilePtr file = fileWithBytes(source.bytes);
    return ximg_bmpLoad8(file.get(), image);
}

int32_t greyFromMemory(const Source& source, ximg_image8* image) {
    // The size is passed as int32_t, so the input must stay below 2 GiB.
    return ximg_bmpLoadFromMemory8(blockStart(source.bytes),
                                   static_cast<int32_t>(source.bytes.size()), image);
}

int32_t greyFromPath(const Source& source, ximg_image8* image) {
    return ximg_bmpLoadFilename8(source.path.c_str(), image);
}

int32_t planesFromFile(const Source& source, ximg_image3Plane8* image) {
    FilePtr file = fileWithBytes(source.bytes);
    return ximg_bmpLoad3Plane8(file.get(), image);
}

int32_t planesFromPath(const Source& source, ximg_image3Plane8* image) {
    return ximg_bmpLoadFilename3Plane8(source.path.c_str(), image);
}

// Pairs the library function's name, used in failure messages, with an adapter that gives every
// loader of one image type the same signature.
template <typename Image>
struct EntryPoint {
    const char* name;
    int32_t (*load)(const Source&, Image*);
};

// The order matters: entry 0 is the reference the rest are compared with.
const std::array<EntryPoint<ximg_image8>, 4> kGreyEntryPoints{{
    {"ximg_bmpLoadStream8", greyFromStream},
    {"ximg_bmpLoad8", greyFromFile},
    {"ximg_bmpLoadFromMemory8", greyFromMemory},
    {"ximg_bmpLoadFilename8", greyFromPath},
}};

const std::array<EntryPoint<ximg_image3Plane8>, 2> kPlaneEntryPoints{{
    {"ximg_bmpLoad3Plane8", planesFromFile},
    {"ximg_bmpLoadFilename3Plane8", planesFromPath},
}};

// The pixels of a plane as the comparison sees them: all of them up to
// kWholeBytes, else the ends of its first and last rows, where the loads of a
// huge picture that a few bytes describe put whatever they convert. Copying
// gigabytes of untouched storage would show nothing more.
constexpr int64_t kWholeBytes = int64_t{1} << 20;
// Both limits apply at each end, so a large plane yields at most 32 rows of 8192 bytes, 256 KiB in
// all.
constexpr int32_t kSampledRows = 16;
constexpr int32_t kSampledBytes = 4096;

// Rows narrower than twice kSampledBytes have bytes copied twice: at width 5000 the ranges are 0
// to 4095 and 904 to 4999. This does not disturb the comparison, as planes of equal size are
// sampled alike.
void appendRowEnds(const ximg_image8& plane, int32_t row, Bytes& out) {
    // The row is widened before multiplying, because the offset into a huge plane can exceed 32
    // bits.
    const uint8_t* begin = plane.storage + static_cast<ptrdiff_t>(row) * plane.stride;
    const int32_t head = std::min(plane.width, kSampledBytes);
    out.insert(out.end(), begin, begin + head);
    out.insert(out.end(), begin + (plane.width - head), begin + plane.width);
}

Bytes sampledPixels(const ximg_image8& plane) {
    Bytes out;
    // A plane without storage or without pixels gives an empty vector, so nothing is dereferenced
    // for the 0 x 0 case.
    if (plane.storage == nullptr || plane.width <= 0 || plane.height <= 0) return out;
    // The product is taken in 64 bits, since width times height can overflow 32. A plane of 1024 x
    // 1024 is exactly at the limit and is still copied whole.
    if (int64_t{plane.width} * plane.height <= kWholeBytes) {
        for (int32_t row = 0; row < plane.height; ++row) {
            // Rows are copied one at a time because the stride may exceed the width; bytes between
            // rows take no part in the comparison.
            const uint8_t* begin = plane.storage + static_cast<ptrdiff_t>(row) * plane.stride;
            out.insert(out.end(), begin, begin + plane.width);
        }
        return out;
    }
    const int32_t firstRows = std::min(plane.height, kSampledRows);
    for (int32_t row = 0; row < firstRows; ++row) appendRowEnds(plane, row, out);
    // Starting no earlier than firstRows keeps rows from being sampled twice: height 20 gives rows
    // 0 to 15, then 16 to 19, while height 100 gives 84 to 99.
    for (int32_t row = std::max(firstRows, plane.height - kSampledRows); row < plane.height; ++row)
        appendRowEnds(plane, row, out);
    return out;
}

Outcome greyOutcome(const Source& source, const EntryPoint<ximg_image8>& entry,
                    const Storage& storage) {
    // A negative width selects the constructor without storage. Each call builds a new image, so
    // no load sees what an earlier one left behind.
    auto owner = storage.width >= 0 ? std::make_unique<Image8>(storage.width, storage.height)
                                    : std::make_unique<Image8>();
    Outcome outcome;
    outcome.result = entry.load(source, &owner->image);
    // Size and pixels are recorded even when the load failed, so the entry points must also agree
    // on the state a failure leaves.
    outcome.width = owner->image.width;
    outcome.height = owner->image.height;
    outcome.pixels.push_back(sampledPixels(owner->image));
    return outcome;
}

Outcome planeOutcome(const Source& source, const EntryPoint<ximg_image3Plane8>& entry,
                     const Storage& storage) {
    auto owner = storage.width >= 0
                     ? std::make_unique<Image3Plane8>(storage.width, storage.height)
                     : std::make_unique<Image3Plane8>();
    Outcome outcome;
    outcome.result = entry.load(source, &owner->image);
    // Only the first plane's size is recorded. The other planes enter the comparison through their
    // sampled pixels.
    outcome.width = owner->image.planes[0].width;
    outcome.height = owner->image.planes[0].height;
    for (const ximg_image8& plane : owner->image.planes) outcome.pixels.push_back(sampledPixels(plane));
    return outcome;
}

// The first entry point's outcome is the one all others must give.
template <typename Image, size_t N, typename Run>
testing::AssertionResult oneAnswer(const std::array<EntryPoint<Image>, N>& entries, Run run,
                                   const Storage& storage) {
    // The entry at index 0 runs once per storage kind and serves as the reference; the loop stops
    // at the first entry that differs, so later ones are not run.
    const Outcome first = run(entries[0], storage);
    for (size_t at = 1; at < N; ++at) {
        const Outcome other = run(entries[at], storage);
        if (other == first) continue;
        return testing::AssertionFailure() << storage.name << ": " << entries[0].name
               << " gives " << describe(first) << ", " << entries[at].name << " gives "
               << describe(other) << (other.result == first.result &&
                                              other.width == first.width &&
                                              other.height == first.height
                                          ? " with other pixels"
                                          : "");
    }
    return testing::AssertionSuccess();
}

}  // namespace

testing::AssertionResult oneAnswerFromEveryEntryPoint(const Bytes& file) {
    // The directory object lives until the function returns, so the path in source stays usable
    // for every load.
    TempDir dir;
    writeFileBytes(dir.file(L"input.bmp"), file);
    const Source source{file, dir.widePath(L"input.bmp")};
    auto grey = [&](const EntryPoint<ximg_image8>& entry, const Storage& storage) {
        return greyOutcome(source, entry, storage);
    };
    auto planes = [&](const EntryPoint<ximg_image3Plane8>& entry, const Storage& storage) {
        return planeOutcome(source, entry, storage);
    };
    // Grey and three-plane answers are checked separately, never against each other. The first
    // disagreement is returned with the storage kind in its message.
    for (const Storage& storage : kStorages) {
        testing::AssertionResult greyAnswer = oneAnswer(kGreyEntryPoints, grey, storage);
        if (!greyAnswer) return greyAnswer;
        testing::AssertionResult planeAnswer = oneAnswer(kPlaneEntryPoints, planes, storage);
        if (!planeAnswer) return planeAnswer;
    }
    return testing::AssertionSuccess();
}

}  // namespace test
