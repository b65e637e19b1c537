// SPDX-License-Identifier: MIT
// Files whose headers promise a huge picture in front of a few bytes, beside
// an honest file of about the same length: a load must cost what the bytes
// hold. Run with --benchmark_filter=bytes_held to see them alone; the
// hostile and honest times of one run should be of one order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "bench_files.h"
#include "ximg_bmp.h"

namespace {

using bench::Bytes;

void putU16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putU32(Bytes& out, uint32_t value) {
    putU16(out, value & 0xFFFFu);
    putU16(out, value >> 16);
}

// Headers, a grey palette for palette depths, then `pixelBytes` bytes.
Bytes headerClaiming(uint16_t bits, int32_t width, int32_t height, size_t pixelBytes) {
    const uint32_t paletteBytes = bits <= 8 ? 4u << bits : 0u;
    Bytes out;
    putU16(out, 0x4D42);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 54 + paletteBytes);
    putU32(out, 40);
    putU32(out, static_cast<uint32_t>(width));
    putU32(out, static_cast<uint32_t>(height));
    putU16(out, 1);
    putU16(out, bits);
    for (int field = 0; field < 6; ++field) putU32(out, 0);
    for (uint32_t entry = 0; entry < paletteBytes / 4; ++entry) {
        const auto grey = static_cast<uint8_t>(entry);
        out.insert(out.end(), {grey, grey, grey, 0});
    }
    const Bytes pixels = bench::randomBytes(pixelBytes, 3u);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

struct Claim {
    uint16_t bits;
    int32_t width;
    int32_t height;
    size_t pixelBytes;
};

// The honest case is a whole 32 x 32 24-bit file, about as long as the rest.
constexpr Claim kClaims[] = {
    {24, 32, 32, 32 * 96},           {1, 0x7FFFFFFF, 1, 64},  {24, 20000, 20000, 64},
    {8, 65535, 32767, 0},            {24, 0, (1 << 29) - 1, 0},    {8, 30000, 30000, 3072},
};

std::FILE* fileWith(const Bytes& bytes) {
    std::FILE* file = std::tmpfile();
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("tmpfile");
    return file;
}

void planeLoad(benchmark::State& state) {
    const Claim& claim = kClaims[static_cast<size_t>(state.range(0))];
    std::FILE* file = fileWith(headerClaiming(claim.bits, claim.width, claim.height, claim.pixelBytes));
    for (auto _ : state) {
        std::rewind(file);
        ximg_image3Plane8 image{};
        ximg_image3Plane8_construct(&image);
        benchmark::DoNotOptimize(ximg_bmpLoad3Plane8(file, &image));
        ximg_image3Plane8_destruct(&image);
    }
    std::fclose(file);
}

void greyLoad(benchmark::State& state) {
    const Claim& claim = kClaims[static_cast<size_t>(state.range(0))];
    const Bytes bytes = headerClaiming(claim.bits, claim.width, claim.height, claim.pixelBytes);
    for (auto _ : state) {
        ximg_image8 image{};
        ximg_image8_construct(&image);
        benchmark::DoNotOptimize(
            ximg_bmpLoadFromMemory8(bytes.data(), static_cast<int32_t>(bytes.size()), &image));
        ximg_image8_destruct(&image);
    }
}

// Argument 0 is the honest file; 1 to 5 the hostile headers.
void claims(benchmark::internal::Benchmark* b) {
    for (int64_t claim = 0; claim < static_cast<int64_t>(std::size(kClaims)); ++claim) b->Arg(claim);
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(planeLoad)->Name("bytes_held/plane_load_file")->Apply(claims)->UseRealTime();
BENCHMARK(greyLoad)->Name("bytes_held/grey_load_memory")->Apply(claims)->UseRealTime();
