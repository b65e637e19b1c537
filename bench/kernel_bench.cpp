// SPDX-License-Identifier: MIT
// The pixel kernels one row at a time, each in every set this machine runs,
// side by side: the portable loops against the vector forms of the same
// build. Rows of 64 pixels (a small image's, where a call's fixed cost counts)
// and 4096 pixels stay in the first-level cache, so the figures are the
// kernels' own, not the memory's. Each benchmark reports pixels per second (as
// items) and bytes written per second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernels/index_kernels.h"
#include "kernels/cpu_features.h"
#include "kernels/bgr_kernels.h"

namespace {

// The row widths measured, in pixels.
constexpr int64_t kWidths[] = {64, 4096};

size_t rowPixels(const benchmark::State& state) { return static_cast<size_t>(state.range(0)); }

std::vector<uint8_t> noise(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

BmpIndexTable noiseTable() {
    const std::vector<uint8_t> bytes = noise(256, 99);
    BmpIndexTable table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = bytes[i];
    return table;
}

void finish(benchmark::State& state, size_t bytesWritten) {
    const auto rows = static_cast<int64_t>(state.iterations());
    state.SetItemsProcessed(rows * state.range(0));
    state.SetBytesProcessed(rows * static_cast<int64_t>(bytesWritten));
}

void greyFromBgr(benchmark::State& state, BmpKernelSet set) {
    const size_t pixels = rowPixels(state);
    const BmpBgrKernels kernels = bgrKernelsFor(set);
    const std::vector<uint8_t> bgr = noise(3 * pixels, 1);
    std::vector<uint8_t> grey(pixels);
    for (auto _ : state) {
        kernels.greyFromBgr(bgr.data(), grey.data(), pixels);
        benchmark::DoNotOptimize(grey.data());
        benchmark::ClobberMemory();
    }
    finish(state, pixels);
}

void splitBgr(benchmark::State& state, BmpKernelSet set) {
    const size_t pixels = rowPixels(state);
    const BmpBgrKernels kernels = bgrKernelsFor(set);
    const std::vector<uint8_t> bgr = noise(3 * pixels, 2);
    std::vector<uint8_t> red(pixels), green(pixels), blue(pixels);
    for (auto _ : state) {
        kernels.splitBgr(bgr.data(), pixels, red.data(), green.data(), blue.data());
        benchmark::DoNotOptimize(red.data());
        benchmark::ClobberMemory();
    }
    finish(state, 3 * pixels);
}

void joinBgr(benchmark::State& state, BmpKernelSet set) {
    const size_t pixels = rowPixels(state);
    const BmpBgrKernels kernels = bgrKernelsFor(set);
    const std::vector<uint8_t> red = noise(pixels, 3), green = noise(pixels, 4),
                               blue = noise(pixels, 5);
    std::vector<uint8_t> bgr(3 * pixels);
    for (auto _ : state) {
        kernels.joinBgr(red.data(), green.data(), blue.data(), pixels, bgr.data());
        benchmark::DoNotOptimize(bgr.data());
        benchmark::ClobberMemory();
    }
    finish(state, 3 * pixels);
}

using IndexKernel = void (*)(const uint8_t*, size_t, const BmpIndexTable&, uint8_t*);

void unpack(benchmark::State& state, IndexKernel kernel, uint32_t bitCount) {
    const size_t pixels = rowPixels(state);
    const std::vector<uint8_t> packed = noise(pixels * bitCount / 8, 6);
    const BmpIndexTable table = noiseTable();
    std::vector<uint8_t> out(pixels);
    for (auto _ : state) {
        kernel(packed.data(), pixels, table, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state, pixels);
}

// Appended piece by piece: GCC 12 at -O3 warns falsely on operator+ here.
std::string benchName(const char* family, BmpKernelSet set) {
    std::string name = "Kernel_";
    name.append(family).append("/").append(kernelSetName(set));
    return name;
}

void registerSet(BmpKernelSet set) {
    const BmpIndexKernels index = indexKernelsFor(set);
    benchmark::internal::Benchmark* runs[] = {
        benchmark::RegisterBenchmark(benchName("Grey24", set).c_str(), greyFromBgr, set),
        benchmark::RegisterBenchmark(benchName("Split24", set).c_str(), splitBgr, set),
        benchmark::RegisterBenchmark(benchName("Join24", set).c_str(), joinBgr, set),
        benchmark::RegisterBenchmark(benchName("Unpack1", set).c_str(), unpack, index.unpack1, 1u),
        benchmark::RegisterBenchmark(benchName("Unpack4", set).c_str(), unpack, index.unpack4, 4u),
        benchmark::RegisterBenchmark(benchName("LookUp8", set).c_str(), unpack, index.lookUp8, 8u)};
    for (benchmark::internal::Benchmark* run : runs)
        for (int64_t width : kWidths) run->Arg(width);
}

}  // namespace

int main(int argc, char** argv) {
    for (BmpKernelSet set : {BmpKernelSet::portable, BmpKernelSet::ssse3, BmpKernelSet::avx2,
                             BmpKernelSet::avx512, BmpKernelSet::neon})
        if (kernelSetSupported(set)) registerSet(set);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
