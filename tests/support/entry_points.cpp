// SPDX-License-Identifier: MIT
#include "entry_points.h"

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

constexpr int32_t kStorageWidth = 2;
constexpr int32_t kStorageHeight = 3;

// What a caller sees after one load.
struct Outcome {
    int32_t result = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Bytes> pixels;  // one entry per plane
    bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& outcome) {
    char text[64];
    std::snprintf(text, sizeof text, "result 0x%08X, %d x %d", static_cast<uint32_t>(outcome.result),
                  outcome.width, outcome.height);
    return text;
}

struct Source {
    const Bytes& bytes;
    std::wstring path;
};

int32_t greyFromStream(const Source& source, ximg_image8* image) {
    FilePtr file = fileWithBytes(source.bytes);
    xstd_stream stream = nullptr;
    const int32_t attached = xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file.get());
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

template <typename Image>
struct EntryPoint {
    const char* name;
    int32_t (*load)(const Source&, Image*);
};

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

Outcome greyOutcome(const Source& source, const EntryPoint<ximg_image8>& entry, bool withStorage) {
    auto owner = withStorage ? std::make_unique<Image8>(kStorageWidth, kStorageHeight)
                             : std::make_unique<Image8>();
    Outcome outcome;
    outcome.result = entry.load(source, &owner->image);
    outcome.width = owner->image.width;
    outcome.height = owner->image.height;
    outcome.pixels.push_back(owner->pixels());
    return outcome;
}

Outcome planeOutcome(const Source& source, const EntryPoint<ximg_image3Plane8>& entry,
                     bool withStorage) {
    auto owner = withStorage ? std::make_unique<Image3Plane8>(kStorageWidth, kStorageHeight)
                             : std::make_unique<Image3Plane8>();
    Outcome outcome;
    outcome.result = entry.load(source, &owner->image);
    outcome.width = owner->image.planes[0].width;
    outcome.height = owner->image.planes[0].height;
    for (int plane = 0; plane < 3; ++plane) outcome.pixels.push_back(owner->pixels(plane));
    return outcome;
}

// The first entry point's outcome is the one all others must give.
template <typename Image, size_t N, typename Run>
testing::AssertionResult oneAnswer(const std::array<EntryPoint<Image>, N>& entries, Run run,
                                   bool withStorage) {
    const Outcome first = run(entries[0], withStorage);
    for (size_t at = 1; at < N; ++at) {
        const Outcome other = run(entries[at], withStorage);
        if (other == first) continue;
        return testing::AssertionFailure()
               << (withStorage ? "image with storage: " : "new image: ") << entries[0].name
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
    TempDir dir;
    writeFileBytes(dir.file(L"input.bmp"), file);
    const Source source{file, dir.widePath(L"input.bmp")};
    auto grey = [&](const EntryPoint<ximg_image8>& entry, bool withStorage) {
        return greyOutcome(source, entry, withStorage);
    };
    auto planes = [&](const EntryPoint<ximg_image3Plane8>& entry, bool withStorage) {
        return planeOutcome(source, entry, withStorage);
    };
    for (const bool withStorage : {false, true}) {
        testing::AssertionResult greyAnswer = oneAnswer(kGreyEntryPoints, grey, withStorage);
        if (!greyAnswer) return greyAnswer;
        testing::AssertionResult planeAnswer = oneAnswer(kPlaneEntryPoints, planes, withStorage);
        if (!planeAnswer) return planeAnswer;
    }
    return testing::AssertionSuccess();
}

}  // namespace test
