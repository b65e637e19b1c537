// SPDX-License-Identifier: MIT
// Every entry point run with each of its platform calls failing in turn, as
// many as the unarmed run makes: the call fails with the injected code (a grey
// loader gives a failed stream read or move its own code, a path writer's
// failed flush is a failed write), a FILE the caller passed stays open and
// usable, a path entry point closes what it opened, a path writer that fails
// before its flush leaves no file, and nothing leaks (the sanitizer build
// checks that).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "entry_points.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace {

#if defined(XIMG_BMP_FAULT_INJECTION)

using test::Bytes;

constexpr int32_t kInjected = static_cast<int32_t>(0x8000BEEF);

// What one run of an entry point gives back.
struct Outcome {
    int32_t result = 0;
    int32_t platformCalls = 0;   // counted by the switch during the call
    bool handlesIntact = true;   // caller's FILE usable; no descriptor left open
    bool fileLeft = false;       // a path writer's output exists after the call
    int64_t position = -1;       // input position after a load, where the entry shows one
    std::vector<Bytes> pixels;   // a successful load's pixels, one entry per plane
};

// An outcome for a test whose own setup failed.
Outcome unusable() {
    Outcome outcome;
    outcome.result = XSYS_E_FAIL;
    outcome.handlesIntact = false;
    return outcome;
}

// Runs one call with the failAt-th platform call failing (0: none).
Outcome armedCall(int32_t failAt, const std::function<int32_t()>& call) {
    Outcome outcome;
    xsys_faultArm(failAt, kInjected);
    outcome.result = call();
    outcome.platformCalls = xsys_faultCallCount();
    xsys_faultArm(0, 0);
    return outcome;
}

// Open descriptors of the process; -1 where the count is not available.
// Windows has no /proc (under Wine the path reaches the host's, whose count
// moves by itself).
int openDescriptors() {
#if defined(_WIN32)
    return -1;
#else
    std::error_code error;
    std::filesystem::directory_iterator it("/proc/self/fd", error);
    if (error) return -1;
    int count = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) ++count;
    return count;
#endif
}

bool fileStillReads(std::FILE* file) {
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fgetc(file) != EOF;
}
bool fileStillWrites(std::FILE* file) {
    return std::fseek(file, 0, SEEK_END) == 0 && std::fputc('x', file) != EOF &&
           std::fflush(file) == 0;
}

// ---- inputs ----

// How a grey input ends: at the rows, with a trailer, or with 3 stray bytes.
// The last two make the loader peek for a trailer tag.
enum class Tail { None, Trailer, StrayBytes };

struct Input {
    Bytes bytes;
    int64_t rowsEnd;  // where the rows end: a load that finds no trailer stops here
};

Input withTail(const test::BmpLayout& layout) {
    const Bytes bytes = test::buildBmp(layout);
    return {bytes, static_cast<int64_t>(bytes.size() - layout.tail.size())};
}

Input greyInput(Tail tail) {
    test::BmpLayout layout = test::pictureLayout(8, 5, test::randomPicture(5, 4, 11), true);
    layout.infoSize = 108;  // the header steps over the extra bytes
    layout.clrUsed = 200;   // a palette shorter than the depth's
    layout.palette = test::greyPalette(200);
    if (tail == Tail::Trailer) layout.tail = test::imageTrailer(8, 1, 2);
    if (tail == Tail::StrayBytes) layout.tail = {1, 2, 3};
    return withTail(layout);
}

Input colourInput() {
    test::BmpLayout layout = test::pictureLayout(24, 5, test::randomPicture(15, 4, 12), false);
    layout.tail = test::imageTrailer(24, 3, 4);
    return withTail(layout);
}

// Loaders run on an image without storage and on one smaller than the
// picture, whose load passes over rows with a seek.
struct ImageChoice {
    const char* name;
    int32_t width;  // negative: no storage
    int32_t height;
};
constexpr ImageChoice kImageChoices[] = {{"New", -1, -1}, {"Clipped", 3, 2}};

std::unique_ptr<test::Image8> greyImage(const ImageChoice& choice) {
    if (choice.width < 0) return std::make_unique<test::Image8>();
    return std::make_unique<test::Image8>(choice.width, choice.height);
}
std::unique_ptr<test::Image3Plane8> colourImage(const ImageChoice& choice) {
    if (choice.width < 0) return std::make_unique<test::Image3Plane8>();
    return std::make_unique<test::Image3Plane8>(choice.width, choice.height);
}

constexpr int32_t kSourceWidth = 5;
constexpr int32_t kSourceHeight = 3;

void fillGreySource(test::Image8& image) {
    for (int32_t y = 0; y < kSourceHeight; ++y)
        for (int32_t x = 0; x < kSourceWidth; ++x) image.setPixel(x, y, static_cast<uint8_t>(40 * y + x));
}

void fillColourSource(test::Image3Plane8& image) {
    for (int plane = 0; plane < 3; ++plane)
        for (int32_t y = 0; y < kSourceHeight; ++y)
            for (int32_t x = 0; x < kSourceWidth; ++x)
                image.setPixel(plane, x, y, static_cast<uint8_t>(60 * plane + 10 * y + x));
}

// ---- one runner per entry point; setup and checks stay outside the armed call ----

using Runner = std::function<Outcome(int32_t failAt)>;

// The grey loaders share their image handling; `load` makes the armed call.
using GreyLoad = std::function<Outcome(int32_t failAt, const Bytes& input, ximg_image8* image)>;

Runner greyRunner(Bytes input, ImageChoice choice, GreyLoad load) {
    return [input = std::move(input), choice, load = std::move(load)](int32_t failAt) {
        auto image = greyImage(choice);
        Outcome outcome = load(failAt, input, &image->image);
        if (outcome.result >= 0) outcome.pixels.push_back(image->pixels());
        return outcome;
    };
}

int64_t streamPosition(xstd_stream stream) {
    int64_t position = -1;
    return xstd_stream_tell(stream, &position) < 0 ? -1 : position;
}

Outcome loadStreamOverMemory(int32_t failAt, const Bytes& input, ximg_image8* image) {
    xstd_stream stream = nullptr;
    if (xstd_stream_newAttachMemoryFixedBuffer(&stream, XSTD_STREAM_READ, input.data(),
                                               static_cast<int64_t>(input.size())) < 0)
        return unusable();
    Outcome outcome = armedCall(failAt, [&] { return ximg_bmpLoadStream8(stream, image); });
    outcome.position = streamPosition(stream);
    xstd_stream_delete(stream);
    return outcome;
}

Outcome loadStreamOverFile(int32_t failAt, const Bytes& input, ximg_image8* image) {
    test::FilePtr file = test::fileWithBytes(input);
    xstd_stream stream = nullptr;
    if (xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file.get()) < 0)
        return unusable();
    Outcome outcome = armedCall(failAt, [&] { return ximg_bmpLoadStream8(stream, image); });
    xstd_stream_delete(stream);
    outcome.position = std::ftell(file.get());
    outcome.handlesIntact = fileStillReads(file.get());
    return outcome;
}

Outcome loadFile(int32_t failAt, const Bytes& input, ximg_image8* image) {
    test::FilePtr file = test::fileWithBytes(input);
    Outcome outcome = armedCall(failAt, [&] { return ximg_bmpLoad8(file.get(), image); });
    outcome.position = std::ftell(file.get());
    outcome.handlesIntact = fileStillReads(file.get());
    return outcome;
}

Outcome loadMemory(int32_t failAt, const Bytes& input, ximg_image8* image) {
    return armedCall(failAt, [&] {
        return ximg_bmpLoadFromMemory8(input.data(), static_cast<int32_t>(input.size()), image);
    });
}

// Runs a path entry point and checks it left no descriptor open.
Outcome pathCall(int32_t failAt, const std::function<int32_t()>& call) {
    const int before = openDescriptors();
    Outcome outcome = armedCall(failAt, call);
    outcome.handlesIntact = openDescriptors() == before;
    return outcome;
}

Outcome loadPath(int32_t failAt, const Bytes& input, ximg_image8* image) {
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"in.bmp"), input);
    const std::wstring path = dir.widePath(L"in.bmp");
    return pathCall(failAt, [&] { return ximg_bmpLoadFilename8(path.c_str(), image); });
}

Runner colourLoadRunner(Bytes input, ImageChoice choice, bool throughPath) {
    return [input = std::move(input), choice, throughPath](int32_t failAt) {
        auto image = colourImage(choice);
        Outcome outcome;
        if (throughPath) {
            test::TempDir dir;
            test::writeFileBytes(dir.file(L"in.bmp"), input);
            const std::wstring path = dir.widePath(L"in.bmp");
            outcome = pathCall(failAt, [&] {
                return ximg_bmpLoadFilename3Plane8(path.c_str(), &image->image);
            });
        } else {
            test::FilePtr file = test::fileWithBytes(input);
            outcome = armedCall(failAt, [&] { return ximg_bmpLoad3Plane8(file.get(), &image->image); });
            outcome.handlesIntact = fileStillReads(file.get());
        }
        if (outcome.result >= 0)
            for (int plane = 0; plane < 3; ++plane) outcome.pixels.push_back(image->pixels(plane));
        return outcome;
    };
}

Outcome probe(int32_t failAt) {
    test::FilePtr file = test::fileWithBytes(colourInput().bytes);
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
    Outcome outcome = armedCall(failAt, [&] {
        return ximg_bmpGetImageSize(file.get(), &width, &height, &bits);
    });
    outcome.handlesIntact = fileStillReads(file.get());
    return outcome;
}

Outcome storageSize(int32_t failAt) {
    int32_t size = 0;
    return armedCall(failAt, [&] { return ximg_bmpGetStorageSize(5, 3, 24, &size); });
}

// The three writer forms of one family, sharing their source image.
struct WriterNames {
    const char* toFile;
    const char* toPath;
    const char* toMemory;
};

template <typename Image, typename Store>
Runner fileWriter(const Image* image, Store store) {
    return [=](int32_t failAt) {
        test::FilePtr file = test::emptyFile();
        Outcome outcome = armedCall(failAt, [&] { return store(file.get(), image); });
        outcome.handlesIntact = fileStillWrites(file.get());
        return outcome;
    };
}

template <typename Image, typename StorePath>
Runner pathWriter(const Image* image, StorePath storePath) {
    return [=](int32_t failAt) {
        test::TempDir dir;
        const std::wstring path = dir.widePath(L"out.bmp");
        Outcome outcome = pathCall(failAt, [&] { return storePath(path.c_str(), image); });
        outcome.fileLeft = std::filesystem::exists(dir.file(L"out.bmp"));
        return outcome;
    };
}

template <typename Image, typename StoreMemory>
Runner memoryWriter(const Image* image, StoreMemory storeMemory, uint32_t bits) {
    return [=](int32_t failAt) {
        int32_t size = 0;
        if (ximg_bmpGetStorageSize(kSourceWidth, kSourceHeight, bits, &size) < 0)
            return unusable();
        Bytes block(static_cast<size_t>(size));
        return armedCall(failAt, [&] { return storeMemory(block.data(), image); });
    };
}

// ---- the sweep ----

// What a failing platform call may give, by the kind of entry point.
enum class Rule {
    PassesCode,  // exactly the injected code
    StreamLoad,  // also BMP_E_READ and BMP_E_POSITION for the stream's reads and moves
    PathWrite,   // the injected code, but BMP_E_WRITE for the last call, the flush
};

struct SweepCase {
    std::string name;  // the entry point, then the variant after an underscore
    Runner run;
    Rule rule;
    bool peeksForTrailer;  // one failed call, the trailer-tag read, reads as "no trailer"
    int64_t rowsEnd;       // where such a load stops, for entries that show a position
};

std::ostream& operator<<(std::ostream& out, const SweepCase& sweep) { return out << sweep.name; }

void addGreyLoaders(std::vector<SweepCase>& cases) {
    const std::pair<const char*, GreyLoad> greyLoaders[] = {
        {"LoadStream8", loadStreamOverMemory}, {"LoadStream8_File", loadStreamOverFile},
        {"Load8", loadFile}, {"LoadFromMemory8", loadMemory}, {"LoadFilename8", loadPath}};
    const std::pair<const char*, Tail> tails[] = {
        {"RowsEnd", Tail::None}, {"Trailer", Tail::Trailer}, {"StrayBytes", Tail::StrayBytes}};
    for (const auto& [entry, load] : greyLoaders)
        for (const auto& [tailName, tail] : tails)
            for (const ImageChoice& choice : kImageChoices) {
                Input input = greyInput(tail);
                const int64_t rowsEnd = input.rowsEnd;
                cases.push_back({std::string(entry) + "_" + tailName + "_" + choice.name,
                                 greyRunner(std::move(input.bytes), choice, load), Rule::StreamLoad,
                                 tail != Tail::None, rowsEnd});
            }
}

std::vector<SweepCase> sweepCases() {
    std::vector<SweepCase> cases;
    addGreyLoaders(cases);
    for (const ImageChoice& choice : kImageChoices) {
        cases.push_back({std::string("Load3Plane8_") + choice.name,
                         colourLoadRunner(colourInput().bytes, choice, false), Rule::PassesCode, false, -1});
        cases.push_back({std::string("LoadFilename3Plane8_") + choice.name,
                         colourLoadRunner(colourInput().bytes, choice, true), Rule::PassesCode, false, -1});
    }
    cases.push_back({"GetImageSize", probe, Rule::PassesCode, false, -1});
    cases.push_back({"GetStorageSize", storageSize, Rule::PassesCode, false, -1});
    return cases;
}

template <typename Image, typename Store, typename StorePath, typename StoreMemory>
void addWriters(std::vector<SweepCase>& cases, const WriterNames& names, const Image* image,
                Store store, StorePath storePath, StoreMemory storeMemory, uint32_t bits) {
    cases.push_back({names.toFile, fileWriter(image, store), Rule::PassesCode, false, -1});
    cases.push_back({names.toPath, pathWriter(image, storePath), Rule::PathWrite, false, -1});
    cases.push_back({names.toMemory, memoryWriter(image, storeMemory, bits), Rule::PassesCode, false, -1});
}

// Writers need images that outlive the cases.
std::vector<SweepCase> writerCases() {
    static test::Image8 grey(kSourceWidth, kSourceHeight);
    static test::Image3Plane8 colour(kSourceWidth, kSourceHeight);
    fillGreySource(grey);
    fillColourSource(colour);
    std::vector<SweepCase> cases;
    addWriters(cases, {"Store8", "StoreFilename8", "StoreToMemory8"}, &grey.image, ximg_bmpStore8,
               ximg_bmpStoreFilename8, ximg_bmpStoreToMemory8, 8);
    addWriters(cases, {"Store3Plane8", "StoreFilename3Plane8", "StoreToMemory24"}, &colour.image,
               ximg_bmpStore3Plane8, ximg_bmpStoreFilename3Plane8, ximg_bmpStoreToMemory24, 24);
    return cases;
}

// The code the rule asks for when call `failAt` of `calls` fails; the grey
// loaders' own codes are checked by the caller.
int32_t wantedCode(const SweepCase& sweep, int32_t failAt, int32_t calls) {
    if (sweep.rule == Rule::PathWrite && failAt == calls) return BMP_E_WRITE;
    return kInjected;
}

bool isAccepted(const SweepCase& sweep, int32_t result, int32_t want) {
    if (result == want) return true;
    return sweep.rule == Rule::StreamLoad && (result == BMP_E_READ || result == BMP_E_POSITION);
}

// A load that survives a failed call: the failed trailer-tag read, which
// reads as "no trailer" and leaves the input where the rows end.
void expectSurvivedPeek(const SweepCase& sweep, const Outcome& clean, const Outcome& armed,
                        const std::string& where) {
    EXPECT_TRUE(sweep.peeksForTrailer) << where << ": the load succeeded with " << test::resultText(armed.result);
    EXPECT_EQ(armed.pixels, clean.pixels) << where << " (trailer peek): pixels differ";
    if (armed.position >= 0) {
        EXPECT_EQ(armed.position, sweep.rowsEnd) << where << " (trailer peek): not left where the rows end";
    }
}

class FaultSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryPlatformCallFailingFailsTheCall) {
    const SweepCase& sweep = GetParam();
    const Outcome clean = sweep.run(0);
    ASSERT_GE(clean.result, 0) << "unarmed run failed with " << test::resultText(clean.result);
    ASSERT_TRUE(clean.handlesIntact) << "unarmed run left a handle broken or open";
    const int32_t calls = clean.platformCalls;
    // The queries make no platform call: their sweep is empty, but they stay
    // in the table so that a call they come to make is swept.
    std::set<int32_t> seen;
    int32_t survived = 0;
    for (int32_t failAt = 1; failAt <= calls; ++failAt) {
        const Outcome armed = sweep.run(failAt);
        const std::string where = "call " + std::to_string(failAt) + " of " + std::to_string(calls);
        EXPECT_TRUE(armed.handlesIntact) << where << ": a FILE was closed or a descriptor left open";
        if (armed.result >= 0) {
            ++survived;
            expectSurvivedPeek(sweep, clean, armed, where);
            continue;
        }
        seen.insert(armed.result);
        const int32_t want = wantedCode(sweep, failAt, calls);
        EXPECT_TRUE(isAccepted(sweep, armed.result, want))
            << where << ": have " << test::resultText(armed.result) << ", want " << test::resultText(want)
            << (sweep.rule == Rule::StreamLoad ? " or the loader's BMP_E_POSITION / BMP_E_READ" : "");
        if (sweep.rule == Rule::PathWrite && want != BMP_E_WRITE) {
            EXPECT_FALSE(armed.fileLeft) << where << ": a failure before the flush left a file";
        }
    }
    EXPECT_LE(survived, 1) << "more than the trailer peek's failure went unnoticed";
    if (sweep.rule == Rule::StreamLoad) {
        // The loader gives its stream's failed reads and moves its own codes,
        // and passes on the image library's.
        EXPECT_EQ(seen.count(kInjected), 1u) << "no failed call passed its code on";
        EXPECT_EQ(seen.count(BMP_E_READ), 1u) << "no failed read gave BMP_E_READ";
        EXPECT_EQ(seen.count(BMP_E_POSITION), 1u) << "no failed move gave BMP_E_POSITION";
    }
}

// Every entry point of the catalogue is swept, and nothing else.
TEST(FaultSweepCoverage, CoversEveryEntryPoint) {
    std::set<std::string> swept;
    for (const auto& list : {sweepCases(), writerCases()})
        for (const SweepCase& sweep : list) swept.insert(sweep.name.substr(0, sweep.name.find('_')));
    std::set<std::string> all;
    for (const test::EntryPointName& entry : test::entryPoints()) all.insert(test::shortName(entry.name));
    EXPECT_EQ(swept, all);
}

std::string caseName(const testing::TestParamInfo<SweepCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Loaders, FaultSweep, testing::ValuesIn(sweepCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Writers, FaultSweep, testing::ValuesIn(writerCases()), caseName);

#else

TEST(FaultSweep, NeedsTheFaultSwitch) {
    GTEST_SKIP() << "built without XIMG_BMP_FAULT_INJECTION: platform calls cannot be made to fail";
}

#endif

}  // namespace
