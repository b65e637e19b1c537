// SPDX-License-Identifier: MIT
// A few bytes behind a header that promises a huge picture must cost what the
// bytes hold: every loader entry point, with and without storage, runs in a
// child process whose peak resident memory is measured (on Windows in this
// process, from its peak working set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bmp_builder.h"
#include "child_process.h"
#include "entry_points.h"
#include "result_text.h"
#include "sanitizers.h"
#include "test_files.h"
#include "ximg_bmp.h"
#include "xstd.h"
#include "xsys.h"

namespace {

using test::Bytes;

constexpr int64_t kResidentLimit = int64_t{64} << 20;

// AddressSanitizer keeps shadow memory for every allocation, touched or not,
// so resident memory says nothing about the codec there.
constexpr bool kShadowMemory = test::kAddressSanitizer;
// Under an emulator (qemu-user) the figure is the emulator's, whose own page
// tables for the guest's address space grow with every reservation.
#if defined(XIMG_BMP_UNDER_EMULATOR)
constexpr bool kEmulated = true;
#else
constexpr bool kEmulated = false;
#endif
constexpr bool kMeasured = !kShadowMemory && !kEmulated;

// A 32-bit process may not find room for one block of more than a quarter of
// its address space: there a new image, or a row block, that large can be out
// of memory before the load finds the file short.
constexpr bool kAddressSpace32 = sizeof(void*) < 8;
constexpr int64_t kLargestBlock32 = int64_t{1} << 30;

constexpr int32_t kMaxInt = 0x7FFFFFFF;
constexpr int32_t kStorageSide = 16;

struct HugeHeader {
    const char* name;
    uint16_t bitCount;
    int32_t width;
    int32_t height;        // negative: top-down
    size_t pixelBytes;     // bytes of pixel data the file really holds
    int32_t want;          // the code every entry point gives
};

std::ostream& operator<<(std::ostream& out, const HugeHeader& c) { return out << c.name; }

// The larger of the picture's rows and its three planes, in bytes.
int64_t largestBlock(const HugeHeader& c) {
    const int64_t rows = c.height < 0 ? -int64_t{c.height} : c.height;
    const int64_t stride = (int64_t{c.bitCount} * c.width + 31) / 32 * 4;
    return std::max(stride * rows, int64_t{3} * c.width * rows);
}

// A file that merely stops short may give the out-of-memory code on a 32-bit
// host when the loader has to make the picture's storage.
bool mayRunOutOfMemory(const HugeHeader& c, bool withStorage) {
    return kAddressSpace32 && !withStorage && c.want == BMP_E_READ &&
           largestBlock(c) > kLargestBlock32;
}

const HugeHeader kHeaders[] = {
    {"1-bit 2^31-1 x 1", 1, kMaxInt, 1, 0, BMP_E_READ},
    {"1-bit 2^31-1 x 7, top-down", 1, kMaxInt, -7, 16, BMP_E_READ},
    {"4-bit 2^31-1 x 1", 4, kMaxInt, 1, 3, BMP_E_READ},
    {"8-bit 65535 x 32767", 8, 65535, 32767, 0, BMP_E_READ},
    {"8-bit 65535 x 32767, top-down", 8, 65535, -32767, 100, BMP_E_READ},
    {"8-bit 30000 x 30000, one row", 8, 30000, 30000, 30000, BMP_E_READ},
    {"8-bit 1 x 2^29-1", 8, 1, (1 << 29) - 1, 8, BMP_E_READ},
    {"24-bit 20000 x 20000", 24, 20000, 20000, 0, BMP_E_READ},
    {"24-bit 20000 x 20000, top-down", 24, 20000, -20000, 60000, BMP_E_READ},
    {"24-bit 1 x 2^31-1", 24, 1, kMaxInt, 0, BMP_E_READ},
    {"1-bit 1 x 2^31-1", 1, 1, kMaxInt, 4, BMP_E_READ},
    {"24-bit 715827881 x 1", 24, 715827881, 1, 0, BMP_E_READ},
};

Bytes hugeHeaderFile(const HugeHeader& c) {
    test::BmpLayout layout;
    layout.bitCount = c.bitCount;
    layout.width = c.width;
    layout.height = c.height;
    if (c.bitCount <= 8) layout.palette = test::greyPalette(1 << c.bitCount);
    layout.pixels = test::randomBytes(c.pixelBytes, 11);
    return test::buildBmp(layout);
}

// Freed as each load returns; the peak it reached stays measured.
std::unique_ptr<test::Image8> greyImage(bool withStorage) {
    return withStorage ? std::make_unique<test::Image8>(kStorageSide, kStorageSide)
                       : std::make_unique<test::Image8>();
}

std::unique_ptr<test::Image3Plane8> colourImage(bool withStorage) {
    return withStorage ? std::make_unique<test::Image3Plane8>(kStorageSide, kStorageSide)
                       : std::make_unique<test::Image3Plane8>();
}

class BoundedCost : public testing::TestWithParam<HugeHeader> {};

TEST_P(BoundedCost, EveryLoaderStaysSmallAndGivesOneCode) {
    const HugeHeader& c = GetParam();
    const Bytes bytes = hugeHeaderFile(c);
    // Every loader, each into a new image and into one with storage.
    std::vector<std::pair<std::string, std::function<int32_t(bool)>>> loads;
    for (const test::GreyLoader& loader : test::greyLoaders())
        loads.emplace_back(std::string(loader.function) + " (" + loader.name + ")",
                           [&](bool withStorage) {
                               return loader.load(bytes, &greyImage(withStorage)->image).result;
                           });
    for (const test::PlaneLoader& loader : test::planeLoaders())
        loads.emplace_back(std::string(loader.function) + " (" + loader.name + ")",
                           [&](bool withStorage) {
                               return loader.load(bytes, &colourImage(withStorage)->image).result;
                           });
    for (const auto& entry : loads) {
        const std::string& name = entry.first;
        const std::function<int32_t(bool)>& load = entry.second;
        for (const bool withStorage : {false, true}) {
            const std::string where = name + (withStorage ? ", image with storage" : ", new image");
            const test::ChildOutcome outcome = test::runMeasured([&] { return load(withStorage); });
            ASSERT_TRUE(outcome.finished) << where;
            if (outcome.result != XSYS_E_OUTOFMEMORY || !mayRunOutOfMemory(c, withStorage)) {
                EXPECT_RESULT(outcome.result, c.want) << where;
            }
            if (!kMeasured) continue;
            EXPECT_LT(outcome.residentPeak - outcome.residentBefore, kResidentLimit)
                << where << ": peak resident memory grew from " << (outcome.residentBefore >> 20)
                << " MiB to " << (outcome.residentPeak >> 20) << " MiB";
        }
    }
    if (kShadowMemory)
        GTEST_SKIP() << "codes checked; resident memory not measured under AddressSanitizer, whose "
                        "shadow memory grows with every allocation";
    if (kEmulated)
        GTEST_SKIP() << "codes checked; resident memory not measured under an emulator, whose own "
                        "page tables for the reserved address space count in the figure";
}

std::string headerName(const testing::TestParamInfo<HugeHeader>& param) {
    std::string name;
    for (const char* at = param.param.name; *at != '\0'; ++at)
        name += (std::isalnum(static_cast<unsigned char>(*at)) != 0) ? *at : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(HugeHeaders, BoundedCost, testing::ValuesIn(kHeaders), headerName);

}  // namespace
