// SPDX-License-Identifier: MIT
// One file past 2 GiB of pixel rows: a 24-bit 16384 x 43700 picture (2^31 +
// 458752 bytes of rows and an image trailer, sparse on disk), loaded from a
// FILE into new storage by both loaders, beside memcpy of as many bytes as
// its rows between buffers already touched. The file is written once, in the
// system's temporary directory, and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench_files.h"
#include "ximg_bmp.h"

namespace {

constexpr int32_t kWidth = 16384;
constexpr int32_t kHeight = 43700;
constexpr uint64_t kRowsBytes = uint64_t{kWidth} * 3 * kHeight;
constexpr uint64_t kRowsStart = 54;

bool writeBytes(const std::filesystem::path& path, const bench::Bytes& bytes,
                std::ios::openmode mode) {
    std::ofstream out(path, mode);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The headers (bfSize cannot hold the length: 0), holes for the rows, the trailer.
struct LargeFile {
    std::filesystem::path path;
    bool ready = false;
    LargeFile() {
        path = std::filesystem::temp_directory_path() /
               ("ximg_bmp_bench_large_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".bmp");
        bench::Bytes header(static_cast<size_t>(kRowsStart), 0);
        header[0] = 'B';
        header[1] = 'M';
        bench::put32(header, 10, static_cast<uint32_t>(kRowsStart));
        bench::put32(header, 14, 40);
        bench::put32(header, 18, static_cast<uint32_t>(kWidth));
        bench::put32(header, 22, static_cast<uint32_t>(kHeight));
        header[26] = 1;
        header[28] = 24;
        writeBytes(path, header, std::ios::binary);
        std::error_code error;
        std::filesystem::resize_file(path, kRowsStart + kRowsBytes, error);
        bench::Bytes trailer(20, 0);
        bench::put32(trailer, 0, BMP_TRAILER_TAG);
        trailer[8] = 24;
        ready = !error && writeBytes(path, trailer, std::ios::binary | std::ios::app);
    }
    ~LargeFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    LargeFile(const LargeFile&) = delete;
    LargeFile& operator=(const LargeFile&) = delete;
};

const LargeFile& largeFile() {
    static const LargeFile file;
    return file;
}

template <typename Load>
void loadLarge(benchmark::State& state, Load load) {
    const LargeFile& file = largeFile();
    if (!file.ready || sizeof(void*) < 8) {
        state.SkipWithError("no sparse file or no 64-bit address space here");
        return;
    }
    for (auto _ : state) {
        std::FILE* input = std::fopen(file.path.string().c_str(), "rb");
        if (input == nullptr || load(input) < 0) state.SkipWithError("load failed");
        if (input != nullptr) std::fclose(input);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRowsBytes));
}

void largeGreyLoad(benchmark::State& state) {
    loadLarge(state, [](std::FILE* input) {
        ximg_image8 image{};
        ximg_image8_construct(&image);
        const int32_t result = ximg_bmpLoad8(input, &image);
        ximg_image8_destruct(&image);
        return result;
    });
}

void largePlaneLoad(benchmark::State& state) {
    loadLarge(state, [](std::FILE* input) {
        ximg_image3Plane8 image{};
        ximg_image3Plane8_construct(&image);
        const int32_t result = ximg_bmpLoad3Plane8(input, &image);
        ximg_image3Plane8_destruct(&image);
        return result;
    });
}

void largeMemcpy(benchmark::State& state) {
    std::vector<uint8_t> source(kRowsBytes, 1);
    std::vector<uint8_t> destination(kRowsBytes, 2);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRowsBytes));
}

}  // namespace

// The size field is the picture's height; bench/report sets both loads
// against the memcpy of the same run.
BENCHMARK(largeGreyLoad)->Name("ours/large_grey_load_file/43700")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(largePlaneLoad)->Name("ours/large_plane_load_file/43700")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(largeMemcpy)->Name("memcpy/large_rows/43700")->Unit(benchmark::kMicrosecond)->UseRealTime();
