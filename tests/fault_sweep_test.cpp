// Every entry point run with each of its platform calls failing in turn: the
// call fails with the injected code (or, for a loader's stream step, the code
// the loader gives that step), a FILE the caller passed stays open and usable,
// a path entry point closes what it opened, and nothing leaks (the sanitizer
// build checks that).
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
    std::vector<Bytes> pixels;   // a successful load's pixels, one entry per plane
};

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

Bytes greyInput(Tail tail) {
    test::BmpLayout layout = test::pictureLayout(8, 5, test::randomPicture(5, 4, 11), true);
    layout.infoSize = 108;  // makes the header skip one of the swept seeks
    layout.palette = test::greyPalette(256);
    if (tail == Tail::Trailer) layout.tail = test::imageTrailer(8, 1, 2);
    if (tail == Tail::StrayBytes) layout.tail = {1, 2, 3};
    return test::buildBmp(layout);
}

Bytes colourInput() {
    test::BmpLayout layout = test::pictureLayout(24, 5, test::randomPicture(15, 4, 12), false);
    layout.tail = test::imageTrailer(24, 3, 4);
    return test::buildBmp(layout);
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

Outcome loadStream(int32_t failAt, const Bytes& input, ximg_image8* image) {
    xstd_stream stream = nullptr;
    if (xstd_stream_newAttachMemoryFixedBuffer(&stream, XSTD_STREAM_READ, input.data(),
                                               static_cast<int64_t>(input.size())) < 0)
        return Outcome{XSYS_E_FAIL, 0, false, {}};
    Outcome outcome = armedCall(failAt, [&] { return ximg_bmpLoadStream8(stream, image); });
    xstd_stream_delete(stream);
    return outcome;
}

Outcome loadFile(int32_t failAt, const Bytes& input, ximg_image8* image) {
    test::FilePtr file = test::fileWithBytes(input);
    Outcome outcome = armedCall(failAt, [&] { return ximg_bmpLoad8(file.get(), image); });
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
    test::FilePtr file = test::fileWithBytes(colourInput());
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

template <typename Image, typename Store, typename StorePath, typename StoreMemory>
std::vector<std::pair<std::string, Runner>> writerRunners(const WriterNames& names, const Image* image,
                                                          Store store, StorePath storePath,
                                                          StoreMemory storeMemory, uint32_t bits) {
    Runner toFile = [=](int32_t failAt) {
        test::FilePtr file = test::emptyFile();
        Outcome outcome = armedCall(failAt, [&] { return store(file.get(), image); });
        outcome.handlesIntact = fileStillWrites(file.get());
        return outcome;
    };
    Runner toPath = [=](int32_t failAt) {
        test::TempDir dir;
        const std::wstring path = dir.widePath(L"out.bmp");
        return pathCall(failAt, [&] { return storePath(path.c_str(), image); });
    };
    Runner toMemory = [=](int32_t failAt) {
        int32_t size = 0;
        if (ximg_bmpGetStorageSize(kSourceWidth, kSourceHeight, bits, &size) < 0)
            return Outcome{XSYS_E_FAIL, 0, false, {}};
        Bytes block(static_cast<size_t>(size));
        return armedCall(failAt, [&] { return storeMemory(block.data(), image); });
    };
    return {{names.toFile, toFile}, {names.toPath, toPath}, {names.toMemory, toMemory}};
}

// ---- the sweep ----

struct SweepCase {
    std::string name;
    Runner run;
    bool loader;          // a loader may report a failed stream seek, tell or read by its own code
    bool peeksForTrailer; // the load's third-last platform call reads the trailer tag
};

std::ostream& operator<<(std::ostream& out, const SweepCase& sweep) { return out << sweep.name; }

std::vector<SweepCase> sweepCases() {
    std::vector<SweepCase> cases;
    const std::pair<const char*, GreyLoad> greyLoaders[] = {
        {"LoadStream8", loadStream}, {"Load8", loadFile},
        {"LoadFromMemory8", loadMemory}, {"LoadFilename8", loadPath}};
    const std::pair<const char*, Tail> tails[] = {
        {"RowsEnd", Tail::None}, {"Trailer", Tail::Trailer}, {"StrayBytes", Tail::StrayBytes}};
    for (const auto& [entry, load] : greyLoaders)
        for (const auto& [tailName, tail] : tails)
            for (const ImageChoice& choice : kImageChoices)
                cases.push_back({std::string(entry) + "_" + tailName + "_" + choice.name,
                                 greyRunner(greyInput(tail), choice, load), true, tail != Tail::None});
    for (const ImageChoice& choice : kImageChoices) {
        cases.push_back({std::string("Load3Plane8_") + choice.name,
                         colourLoadRunner(colourInput(), choice, false), true, false});
        cases.push_back({std::string("LoadFilename3Plane8_") + choice.name,
                         colourLoadRunner(colourInput(), choice, true), true, false});
    }
    cases.push_back({"GetImageSize", probe, false, false});
    cases.push_back({"GetStorageSize", storageSize, false, false});
    return cases;
}

// Writers need images that outlive the cases.
std::vector<SweepCase> writerCases() {
    static test::Image8 grey(kSourceWidth, kSourceHeight);
    static test::Image3Plane8 colour(kSourceWidth, kSourceHeight);
    fillGreySource(grey);
    fillColourSource(colour);
    std::vector<SweepCase> cases;
    for (auto& [name, run] : writerRunners({"Store8", "StoreFilename8", "StoreToMemory8"}, &grey.image, ximg_bmpStore8,
                                           ximg_bmpStoreFilename8, ximg_bmpStoreToMemory8, 8))
        cases.push_back({name, run, false, false});
    for (auto& [name, run] :
         writerRunners({"Store3Plane8", "StoreFilename3Plane8", "StoreToMemory24"}, &colour.image,
                       ximg_bmpStore3Plane8,
                       ximg_bmpStoreFilename3Plane8, ximg_bmpStoreToMemory24, 24))
        cases.push_back({name, run, false, false});
    return cases;
}

std::string hex(int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
    return text;
}

// The codec reports some platform failures under its own codes: a loader's
// failed moves and reads, a path writer's failed flush.
bool acceptedFailure(const SweepCase& sweep, int32_t result) {
    if (result == kInjected) return true;
    if (!sweep.loader) return result == BMP_E_WRITE;
    return result == BMP_E_POSITION || result == BMP_E_READ;
}

class FaultSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryPlatformCallFailingFailsTheCall) {
    const SweepCase& sweep = GetParam();
    const Outcome clean = sweep.run(0);
    ASSERT_GE(clean.result, 0) << "unarmed run failed with " << hex(clean.result);
    ASSERT_TRUE(clean.handlesIntact) << "unarmed run left a handle broken or open";
    const int32_t calls = clean.platformCalls;
    // A failed trailer-tag read reads as "no trailer": the load is complete.
    const int32_t tagRead = sweep.peeksForTrailer ? calls - 2 : 0;

    for (int32_t failAt = 1; failAt <= calls; ++failAt) {
        const Outcome armed = sweep.run(failAt);
        const std::string where = "call " + std::to_string(failAt) + " of " + std::to_string(calls);
        EXPECT_TRUE(armed.handlesIntact) << where << ": a FILE was closed or a descriptor left open";
        if (failAt == tagRead && armed.result >= 0) {
            EXPECT_EQ(armed.pixels, clean.pixels) << where << " (trailer peek): pixels differ";
            continue;
        }
        EXPECT_TRUE(armed.result < 0 && acceptedFailure(sweep, armed.result))
            << where << ": have " << hex(armed.result) << ", want " << hex(kInjected)
            << (sweep.loader ? " or the loader's BMP_E_POSITION / BMP_E_READ" : " or BMP_E_WRITE");
    }
}

// Every entry point must be here: the sweep covers all fourteen.
TEST(FaultSweepCoverage, CoversEveryEntryPoint) {
    std::set<std::string> entries;
    for (const auto& list : {sweepCases(), writerCases()})
        for (const SweepCase& sweep : list) entries.insert(sweep.name.substr(0, sweep.name.find('_')));
    EXPECT_EQ(entries.size(), 14u);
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
