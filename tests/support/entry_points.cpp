// SPDX-License-Identifier: MIT
#include "entry_points.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "result_text.h"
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
// Width alone picks the constructor in outcomeOf: -1 takes the default one and 0 the sized one, so
// a new image and a 0 x 0 image stay separate cases.
constexpr std::array<Storage, 3> kStorages{{
    {"new image", -1, -1},
    {"image with 2 x 3 storage", 2, 3},
    {"image with 0 x 0 storage", 0, 0},
}};

// What a caller sees after one load.
struct Outcome {
    // The library's code, or the attach's code when a stream loader got no further than attaching.
    int32_t result = 0;
    int32_t width = 0;
    int32_t height = 0;
    // What sampledPixels keeps of each plane: one entry for a grey image, three for a three-plane
    // one.
    std::vector<Bytes> pixels;  // one entry per plane
    // Compares the code, the size and the pixels, so loaders that fail must also leave their
    // images alike, not just return the same code.
    bool operator==(const Outcome&) const = default;
};

// Text for a failure message. Two int32_t values take at most 11 characters each, so with the
// separators and the final zero the text needs 28 of the 64 bytes.
std::string describe(const Outcome& outcome) {
    char text[64];
    std::snprintf(text, sizeof text, ", %d x %d", outcome.width, outcome.height);
    return resultText(outcome.result) + text;
}

// The FILE stays the caller's: deleting the stream leaves it open, so the position is asked of the
// FILE afterwards, and it is the one a caller would go on reading from.
Loaded greyStreamOverFile(const Bytes& bytes, ximg_image8* image) {
    FilePtr file = fileWithBytes(bytes);
    xstd_stream stream = nullptr;
    const int32_t attached = xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file.get());
    // A refused attach counts as the loader's answer, so oneAnswer holds its code against those of
    // the other loaders. No position is reported.
    if (attached < 0) return {attached, -1};
    Loaded loaded;
    loaded.result = ximg_bmpLoadStream8(stream, image);
    xstd_stream_delete(stream);
    loaded.position = std::ftell(file.get());
    return loaded;
}

// Here the stream is the only thing that knows the position, so it has to be asked before the
// stream is deleted, the reverse of the order in greyStreamOverFile.
Loaded greyStreamOverMemory(const Bytes& bytes, ximg_image8* image) {
    xstd_stream stream = nullptr;
    const int32_t attached = xstd_stream_newAttachMemoryFixedBuffer(
        &stream, XSTD_STREAM_READ, blockStart(bytes), static_cast<int64_t>(bytes.size()));
    if (attached < 0) return {attached, -1};
    Loaded loaded;
    loaded.result = ximg_bmpLoadStream8(stream, image);
    // The tell writes straight into the result; when it fails, -1 replaces whatever is there, so
    // the position reads as unknown.
    if (xstd_stream_tell(stream, &loaded.position) < 0) loaded.position = -1;
    xstd_stream_delete(stream);
    return loaded;
}

Loaded greyFromFile(const Bytes& bytes, ximg_image8* image) {
    FilePtr file = fileWithBytes(bytes);
    Loaded loaded;
    loaded.result = ximg_bmpLoad8(file.get(), image);
    loaded.position = std::ftell(file.get());
    return loaded;
}

Loaded greyFromMemory(const Bytes& bytes, ximg_image8* image) {
    // The entry point takes its size as int32_t, so a test file has to stay below 2 GiB to arrive
    // with its true length.
    return {ximg_bmpLoadFromMemory8(blockStart(bytes), static_cast<int32_t>(bytes.size()), image), -1};
}

Loaded greyFromPath(const Bytes& bytes, ximg_image8* image) {
    // The directory must live until the load has returned. The return value is built before the
    // destructor of dir runs, so the load still finds its file.
    TempDir dir;
    writeFileBytes(dir.file(L"input.bmp"), bytes);
    return {ximg_bmpLoadFilename8(dir.widePath(L"input.bmp").c_str(), image), -1};
}

Loaded planesFromFile(const Bytes& bytes, ximg_image3Plane8* image) {
    FilePtr file = fileWithBytes(bytes);
    Loaded loaded;
    loaded.result = ximg_bmpLoad3Plane8(file.get(), image);
    loaded.position = std::ftell(file.get());
    return loaded;
}

Loaded planesFromPath(const Bytes& bytes, ximg_image3Plane8* image) {
    TempDir dir;
    writeFileBytes(dir.file(L"input.bmp"), bytes);
    return {ximg_bmpLoadFilename3Plane8(dir.widePath(L"input.bmp").c_str(), image), -1};
}

// The first row is the reference oneAnswer measures the others against, so reordering changes
// which loader a failure message names first. The second name is the entry point itself and
// repeats where one entry point is reached in two ways.
constexpr std::array<GreyLoader, 5> kGreyLoaders{{
    {"StreamOverFile", "ximg_bmpLoadStream8", Medium::File, greyStreamOverFile},
    {"StreamOverMemory", "ximg_bmpLoadStream8", Medium::Stream, greyStreamOverMemory},
    {"File", "ximg_bmpLoad8", Medium::File, greyFromFile},
    {"Memory", "ximg_bmpLoadFromMemory8", Medium::Memory, greyFromMemory},
    {"Path", "ximg_bmpLoadFilename8", Medium::Path, greyFromPath},
}};

// The same rule holds here: the FILE loader is the reference and the path loader is compared with
// it.
constexpr std::array<PlaneLoader, 2> kPlaneLoaders{{
    {"File", "ximg_bmpLoad3Plane8", Medium::File, planesFromFile},
    {"Path", "ximg_bmpLoadFilename3Plane8", Medium::Path, planesFromPath},
}};

// A width that is no multiple of four makes stored rows need padding: 6 bytes become 8 at 8 bits,
// and 18 become 20 at 24 bits.
constexpr int32_t kStoredWidth = 6;
constexpr int32_t kStoredHeight = 4;

// Lambdas without captures convert to plain function pointers, which lets the table be constexpr.
// The flag tells a test whether the FILE it passes has to be open for writing.
constexpr std::array<FileEntryPoint, 6> kFileEntryPoints{{
    {"ximg_bmpGetImageSize", false,
     [](std::FILE* file) {
         int32_t width = 0;
         int32_t height = 0;
         uint32_t bits = 0;
         return ximg_bmpGetImageSize(file, &width, &height, &bits);
     }},
    {"ximg_bmpLoad8", false,
     [](std::FILE* file) {
         Image8 image;
         return ximg_bmpLoad8(file, &image.image);
     }},
    // The attach refuses what the loader would, with the same code.
    {"ximg_bmpLoadStream8", false,
     [](std::FILE* file) {
         xstd_stream stream = nullptr;
         const int32_t attached = xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file);
         // Returned as the entry point's own result, so a test sees one code whether the attach or
         // the load refused the FILE.
         if (attached < 0) return attached;
         Image8 image;
         // The result is held back so that the stream is deleted on success and failure alike. The
         // stream goes before the image, which is destroyed on return.
         const int32_t result = ximg_bmpLoadStream8(stream, &image.image);
         xstd_stream_delete(stream);
         return result;
     }},
    {"ximg_bmpLoad3Plane8", false,
     [](std::FILE* file) {
         Image3Plane8 image;
         return ximg_bmpLoad3Plane8(file, &image.image);
     }},
    {"ximg_bmpStore8", true,
     [](std::FILE* file) {
         const Image8 image(kStoredWidth, kStoredHeight);
         return ximg_bmpStore8(file, &image.image);
     }},
    {"ximg_bmpStore3Plane8", true,
     [](std::FILE* file) {
         const Image3Plane8 image(kStoredWidth, kStoredHeight);
         return ximg_bmpStore3Plane8(file, &image.image);
     }},
}};

// The rows share one signature so that a test can loop over them with both images in hand; each
// uses the image of its own family and leaves the other untouched.
constexpr std::array<PathEntryPoint, 4> kPathEntryPoints{{
    {"ximg_bmpLoadFilename8", false,
     [](const wchar_t* path, ximg_image8* grey, ximg_image3Plane8*) {
         return ximg_bmpLoadFilename8(path, grey);
     }},
    {"ximg_bmpLoadFilename3Plane8", false,
     [](const wchar_t* path, ximg_image8*, ximg_image3Plane8* colour) {
         return ximg_bmpLoadFilename3Plane8(path, colour);
     }},
    {"ximg_bmpStoreFilename8", true,
     [](const wchar_t* path, ximg_image8* grey, ximg_image3Plane8*) {
         return ximg_bmpStoreFilename8(path, grey);
     }},
    {"ximg_bmpStoreFilename3Plane8", true,
     [](const wchar_t* path, ximg_image8*, ximg_image3Plane8* colour) {
         return ximg_bmpStoreFilename3Plane8(path, colour);
     }},
}};

// The array's length is fixed at 14: a row too many does not compile, but a row too few leaves a
// last entry with a null name, which shortName cannot take. Change the number here, in entryPoints
// and in the header together with the rows.
constexpr std::array<EntryPointName, 14> kEntryPoints{{
    {"ximg_bmpGetImageSize", Family::Probe, Medium::File},
    {"ximg_bmpGetStorageSize", Family::SizeQuery, Medium::None},
    {"ximg_bmpLoadStream8", Family::GreyLoad, Medium::Stream},
    {"ximg_bmpLoad8", Family::GreyLoad, Medium::File},
    {"ximg_bmpLoadFromMemory8", Family::GreyLoad, Medium::Memory},
    {"ximg_bmpLoadFilename8", Family::GreyLoad, Medium::Path},
    {"ximg_bmpLoad3Plane8", Family::PlaneLoad, Medium::File},
    {"ximg_bmpLoadFilename3Plane8", Family::PlaneLoad, Medium::Path},
    {"ximg_bmpStore8", Family::GreyStore, Medium::File},
    {"ximg_bmpStoreFilename8", Family::GreyStore, Medium::Path},
    {"ximg_bmpStoreToMemory8", Family::GreyStore, Medium::Memory},
    {"ximg_bmpStore3Plane8", Family::ColourStore, Medium::File},
    {"ximg_bmpStoreFilename3Plane8", Family::ColourStore, Medium::Path},
    {"ximg_bmpStoreToMemory24", Family::ColourStore, Medium::Memory},
}};

// The pixels of a plane as the comparison sees them: all of them up to
// kWholeBytes, else the ends of its first and last rows, where the loads of a
// huge picture that a few bytes describe put whatever they convert. Copying
// gigabytes of untouched storage would show nothing more.
constexpr int64_t kWholeBytes = int64_t{1} << 20;
// Taken from each end of the plane, so a sample holds at most 32 rows of 2 x 4096 bytes, 256 KiB
// per plane.
constexpr int32_t kSampledRows = 16;
constexpr int32_t kSampledBytes = 4096;

// Appends the first and last kSampledBytes of a row. At width 10000 these are bytes 0 to 4095 and
// 5904 to 9999; below 8192 the two overlap, and up to 4096 the row appears twice. That does no
// harm, since images of equal size are sampled alike.
void appendRowEnds(const ximg_image8& plane, int32_t row, Bytes& out) {
    // Widened before multiplying, because row times stride can pass the int32_t range in a huge
    // picture.
    const uint8_t* begin = plane.storage + static_cast<ptrdiff_t>(row) * plane.stride;
    const int32_t head = std::min(plane.width, kSampledBytes);
    out.insert(out.end(), begin, begin + head);
    out.insert(out.end(), begin + (plane.width - head), begin + plane.width);
}

// Takes width bytes from each row and skips the rest of the stride, so bytes between rows never
// decide a comparison. A plane without storage or with an empty side gives no bytes.
Bytes sampledPixels(const ximg_image8& plane) {
    Bytes out;
    if (plane.storage == nullptr || plane.width <= 0 || plane.height <= 0) return out;
    // The product is formed in 64 bits: 50000 x 50000 is 2500000000, more than int32_t holds.
    if (int64_t{plane.width} * plane.height <= kWholeBytes) {
        for (int32_t row = 0; row < plane.height; ++row) {
            const uint8_t* begin = plane.storage + static_cast<ptrdiff_t>(row) * plane.stride;
            out.insert(out.end(), begin, begin + plane.width);
        }
        return out;
    }
    const int32_t firstRows = std::min(plane.height, kSampledRows);
    for (int32_t row = 0; row < firstRows; ++row) appendRowEnds(plane, row, out);
    // Starting no earlier than firstRows keeps a row from being sampled twice. With 20 rows the
    // first loop takes 0 to 15 and this one 16 to 19; with 100 rows it takes 84 to 99.
    for (int32_t row = std::max(firstRows, plane.height - kSampledRows); row < plane.height; ++row)
        appendRowEnds(plane, row, out);
    return out;
}

template <typename Image, typename Owner>
Outcome outcomeOf(const Bytes& file, const Loader<Image>& loader, const Storage& storage) {
    // Each load gets an image of its own, so nothing an earlier loader left behind can reach the
    // next outcome.
    auto owner = storage.width >= 0 ? std::make_unique<Owner>(storage.width, storage.height)
                                    : std::make_unique<Owner>();
    Outcome outcome;
    // Only the code is kept; the position is dropped, because loaders from memory or a path have
    // none to compare.
    outcome.result = loader.load(file, &owner->image).result;
    if constexpr (std::is_same_v<Image, ximg_image8>) {
        outcome.width = owner->image.width;
        outcome.height = owner->image.height;
        outcome.pixels.push_back(sampledPixels(owner->image));
    } else {
        // Plane 0 stands for the size of the image, while the pixels of every plane are kept.
        outcome.width = owner->image.planes[0].width;
        outcome.height = owner->image.planes[0].height;
        for (const ximg_image8& plane : owner->image.planes) outcome.pixels.push_back(sampledPixels(plane));
    }
    return outcome;
}

// The first loader's outcome is the one all others must give.
template <typename Image, typename Owner, size_t N>
testing::AssertionResult oneAnswer(const Bytes& file, const std::array<Loader<Image>, N>& loaders,
                                   const Storage& storage) {
    // Loaded once and then held against each of the others, which is why the loop starts at 1.
    const Outcome first = outcomeOf<Image, Owner>(file, loaders[0], storage);
    for (size_t at = 1; at < N; ++at) {
        const Outcome other = outcomeOf<Image, Owner>(file, loaders[at], storage);
        if (other == first) continue;
        // Stops at the first loader that differs. The message ends with a note on pixels only when
        // code and size agree, since otherwise the printed values already show the difference.
        return testing::AssertionFailure()
               << storage.name << ": " << loaders[0].function << " (" << loaders[0].name << ") gives "
               << describe(first) << ", " << loaders[at].function << " (" << loaders[at].name
               << ") gives " << describe(other)
               << (other.result == first.result && other.width == first.width &&
                           other.height == first.height
                       ? " with other pixels"
                       : "");
    }
    return testing::AssertionSuccess();
}

}  // namespace

const std::array<EntryPointName, 14>& entryPoints() { return kEntryPoints; }

// A name without the prefix comes back whole. One shorter than the prefix is fine too, as compare
// stops at the end of the text.
std::string shortName(const char* name) {
    const std::string text = name;
    const std::string prefix = "ximg_bmp";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

const std::array<GreyLoader, 5>& greyLoaders() { return kGreyLoaders; }
const std::array<PlaneLoader, 2>& planeLoaders() { return kPlaneLoaders; }
const std::array<FileEntryPoint, 6>& fileEntryPoints() { return kFileEntryPoints; }
const std::array<PathEntryPoint, 4>& pathEntryPoints() { return kPathEntryPoints; }

// Grey loaders are compared among themselves and three-plane loaders among themselves, never
// across. A file that passes has been loaded 21 times: 5 + 2 loaders for each of three storages.
testing::AssertionResult oneAnswerFromEveryEntryPoint(const Bytes& file) {
    for (const Storage& storage : kStorages) {
        testing::AssertionResult greyAnswer = oneAnswer<ximg_image8, Image8>(file, kGreyLoaders, storage);
        // The first failure is returned as it is, so its message, with the storage's name, reaches
        // the test.
        if (!greyAnswer) return greyAnswer;
        testing::AssertionResult planeAnswer =
            oneAnswer<ximg_image3Plane8, Image3Plane8>(file, kPlaneLoaders, storage);
        if (!planeAnswer) return planeAnswer;
    }
    return testing::AssertionSuccess();
}

}  // namespace test
