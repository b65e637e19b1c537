// SPDX-License-Identifier: MIT
// The codec beside stb_image / stb_image_write and beside memcpy of the same
// bytes, on random pictures of 64 x 64, 512 x 512 and 4096 x 4096 pixels. Each
// benchmark reports bytes per second of what it is measured against (the BMP
// file, or for 1-bit loads the image they fill); bench/report sets them
// against the memcpy benchmarks of the same run. Besides the benchmark flags
// the program takes:
//   --thp=off          transparent huge pages disabled for the process first
//   --peak-rss         instead of benchmarks: the peak resident memory each
//                      4096 x 4096 load adds, one child process per load
//   --write-files=DIR  instead of benchmarks: the input files, for peers
//                      that run in their own process
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#  include <sys/prctl.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include "bench_files.h"
#include "fresh_pages.h"
#include "stb_image.h"
#include "stb_image_write.h"
#include "ximg_bmp.h"

namespace {

using bench::Bytes;

// Grey8 is what our writers store (a grey ramp), Palette8 the same pixels
// behind a random palette.
enum class Input { Colour24, Grey8, Palette8, Grey1 };

const Bytes& fileFor(Input input, int32_t size) {
    static std::map<std::pair<Input, int32_t>, Bytes> cache;
    auto [it, inserted] = cache.try_emplace({input, size});
    if (inserted) {
        switch (input) {
            case Input::Colour24: it->second = bench::colourFile(size); break;
            case Input::Grey8: it->second = bench::greyFile8(size); break;
            case Input::Palette8: it->second = bench::paletteFile8(size); break;
            case Input::Grey1: it->second = bench::greyFile1(size); break;
        }
    }
    return it->second;
}

void report(benchmark::State& state, size_t fileBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
}

// Page faults per iteration since `before`, as the counter "faults".
void reportFaults(benchmark::State& state, int64_t before) {
    state.counters["faults"] = benchmark::Counter(static_cast<double>(bench::pageFaults() - before),
                                                  benchmark::Counter::kAvgIterations);
}

void check(bool ok, benchmark::State& state, const char* what) {
    if (!ok) state.SkipWithError(what);
}

int32_t sizeArg(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }

// ---- grey loads from memory ----

// What a grey load is measured against: the file, or for 1-bit files, whose
// rows are an eighth of the image, the image it fills.
size_t comparedBytes(Input input, const Bytes& file, int32_t size) {
    if (input != Input::Grey1) return file.size();
    return static_cast<size_t>(size) * static_cast<size_t>(size);
}

void greyLoadOurs(benchmark::State& state, Input input, bool bound) {
    const Bytes& file = fileFor(input, sizeArg(state));
    ximg_image8 image{};
    ximg_image8_construct(&image);
    const int64_t faults = bench::pageFaults();
    for (auto _ : state) {
        if (!bound) ximg_image8_destruct(&image);
        const int32_t rc = ximg_bmpLoadFromMemory8(file.data(), static_cast<int32_t>(file.size()), &image);
        check(rc >= 0, state, "load failed");
        benchmark::DoNotOptimize(image.storage);
    }
    reportFaults(state, faults);
    ximg_image8_destruct(&image);
    report(state, comparedBytes(input, file, sizeArg(state)));
}

void greyLoadStb(benchmark::State& state, Input input) {
    const Bytes& file = fileFor(input, sizeArg(state));
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 1);
        check(pixels != nullptr, state, "stb load failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    report(state, comparedBytes(input, file, sizeArg(state)));
}

// ---- three-plane load from a FILE ----

std::FILE* tempFileWith(const Bytes& file) {
    std::FILE* handle = std::tmpfile();
    if (!handle || std::fwrite(file.data(), 1, file.size(), handle) != file.size())
        throw std::runtime_error("tmpfile");
    return handle;
}

void planeLoadOurs(benchmark::State& state) {
    const Bytes& file = fileFor(Input::Colour24, sizeArg(state));
    std::FILE* handle = tempFileWith(file);
    ximg_image3Plane8 image{};
    ximg_image3Plane8_construct(&image);
    const int64_t faults = bench::pageFaults();
    for (auto _ : state) {
        std::rewind(handle);
        ximg_image3Plane8_destruct(&image);
        check(ximg_bmpLoad3Plane8(handle, &image) >= 0, state, "load failed");
        benchmark::DoNotOptimize(image.planes[0].storage);
    }
    reportFaults(state, faults);
    ximg_image3Plane8_destruct(&image);
    std::fclose(handle);
    report(state, file.size());
}

void planeLoadStb(benchmark::State& state) {
    const Bytes& file = fileFor(Input::Colour24, sizeArg(state));
    std::FILE* handle = tempFileWith(file);
    for (auto _ : state) {
        std::rewind(handle);
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_file(handle, &w, &h, &n, 3);
        check(pixels != nullptr, state, "stb load failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    std::fclose(handle);
    report(state, file.size());
}

// ---- stores to memory ----

struct Sink {
    Bytes buffer;
    size_t used = 0;
};

void sinkWrite(void* context, void* data, int size) {
    auto* sink = static_cast<Sink*>(context);
    std::memcpy(sink->buffer.data() + sink->used, data, static_cast<size_t>(size));
    sink->used += static_cast<size_t>(size);
}

// Interleaved RGB (or grey) pixels for stb, which takes one buffer.
Bytes interleaved(int32_t size, int channels) {
    return bench::randomBytes(static_cast<size_t>(size) * static_cast<size_t>(size) * static_cast<size_t>(channels), 5u);
}

void greyStoreOurs(benchmark::State& state) {
    ximg_image8 image{};
    bench::makeRandomGrey(sizeArg(state), &image);
    int32_t bytes = 0;
    ximg_bmpGetStorageSize(image.width, image.height, 8, &bytes);
    Bytes block(static_cast<size_t>(bytes));
    for (auto _ : state) {
        check(ximg_bmpStoreToMemory8(block.data(), &image) >= 0, state, "store failed");
        benchmark::DoNotOptimize(block.data());
    }
    ximg_image8_destruct(&image);
    report(state, block.size());
}

void colourStoreOurs(benchmark::State& state) {
    ximg_image3Plane8 image{};
    bench::makeRandomPlanes(sizeArg(state), &image);
    int32_t bytes = 0;
    ximg_bmpGetStorageSize(image.planes[0].width, image.planes[0].height, 24, &bytes);
    Bytes block(static_cast<size_t>(bytes));
    for (auto _ : state) {
        check(ximg_bmpStoreToMemory24(block.data(), &image) >= 0, state, "store failed");
        benchmark::DoNotOptimize(block.data());
    }
    ximg_image3Plane8_destruct(&image);
    report(state, block.size());
}

void storeStb(benchmark::State& state, int channels) {
    const int32_t size = sizeArg(state);
    const Bytes pixels = interleaved(size, channels);
    Sink sink;
    sink.buffer.resize(static_cast<size_t>(size) * static_cast<size_t>(size) * 4 + 4096);
    for (auto _ : state) {
        sink.used = 0;
        check(stbi_write_bmp_to_func(sinkWrite, &sink, size, size, channels, pixels.data()) != 0, state,
              "stb store failed");
        benchmark::DoNotOptimize(sink.buffer.data());
    }
    report(state, sink.used);
}

// ---- colour store to a FILE on /dev/null ----

void colourFileStoreOurs(benchmark::State& state) {
    ximg_image3Plane8 image{};
    bench::makeRandomPlanes(sizeArg(state), &image);
    std::FILE* devNull = std::fopen("/dev/null", "wb");
    check(devNull != nullptr, state, "no /dev/null");
    int32_t bytes = 0;
    ximg_bmpGetStorageSize(image.planes[0].width, image.planes[0].height, 24, &bytes);
    for (auto _ : state) {
        if (!devNull) break;
        check(ximg_bmpStore3Plane8(devNull, &image) >= 0, state, "store failed");
    }
    if (devNull) std::fclose(devNull);
    ximg_image3Plane8_destruct(&image);
    report(state, static_cast<size_t>(bytes) + 1024);  // the stdio form carries the palette block
}

void colourFileStoreStb(benchmark::State& state) {
    const int32_t size = sizeArg(state);
    const Bytes pixels = interleaved(size, 3);
    for (auto _ : state)
        check(stbi_write_bmp("/dev/null", size, size, 3, pixels.data()) != 0, state, "stb store failed");
    report(state, static_cast<size_t>(size) * static_cast<size_t>(size) * 3 + 54);
}

void greyFileStoreOurs(benchmark::State& state) {
    ximg_image8 image{};
    bench::makeRandomGrey(sizeArg(state), &image);
    std::FILE* devNull = std::fopen("/dev/null", "wb");
    check(devNull != nullptr, state, "no /dev/null");
    int32_t bytes = 0;
    ximg_bmpGetStorageSize(image.width, image.height, 8, &bytes);
    for (auto _ : state) {
        if (!devNull) break;
        check(ximg_bmpStore8(devNull, &image) >= 0, state, "store failed");
    }
    if (devNull) std::fclose(devNull);
    ximg_image8_destruct(&image);
    report(state, static_cast<size_t>(bytes));
}

void greyFileStoreStb(benchmark::State& state) {
    const int32_t size = sizeArg(state);
    const Bytes pixels = interleaved(size, 1);
    for (auto _ : state)
        check(stbi_write_bmp("/dev/null", size, size, 1, pixels.data()) != 0, state, "stb store failed");
    report(state, static_cast<size_t>(size) * static_cast<size_t>(size) + 1098);
}

// ---- the physical floor ----

// memcpy between two buffers that are already touched, of the 24-bit file's
// size or of the grey image's.
void memcpyBytes(benchmark::State& state, bool wholeFile) {
    const int32_t size = sizeArg(state);
    const size_t bytes = wholeFile ? fileFor(Input::Colour24, size).size()
                                   : static_cast<size_t>(size) * static_cast<size_t>(size);
    Bytes source = bench::randomBytes(bytes, 9u);
    Bytes destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    report(state, bytes);
}

// For reference: memcpy of the 24-bit file into memory fresh from malloc,
// whose pages are faulted in by the copy.
void memcpyFresh(benchmark::State& state) {
    const Bytes& source = fileFor(Input::Colour24, sizeArg(state));
    const int64_t faults = bench::pageFaults();
    for (auto _ : state) {
        void* destination = std::malloc(source.size());
        check(destination != nullptr, state, "no memory");
        if (destination == nullptr) break;
        std::memcpy(destination, source.data(), source.size());
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
        std::free(destination);
    }
    reportFaults(state, faults);
    report(state, source.size());
}

// The floor of a load into new storage: memcpy of the 24-bit file, or of the
// grey image, into pages fresh from the system at a 2 MiB boundary and asked
// for as huge pages, as the image library maps large storage. The copy faults
// them in and the system zeroes them first; the unmap is timed too, as a
// load's storage is freed. Without madvise: fresh memory from malloc.
void memcpyFreshHuge(benchmark::State& state, bool wholeFile) {
    const int32_t size = sizeArg(state);
    const Bytes source = wholeFile ? fileFor(Input::Colour24, size)
                                   : bench::randomBytes(static_cast<size_t>(size) * static_cast<size_t>(size), 9u);
    const int64_t faults = bench::pageFaults();
    for (auto _ : state) {
        bench::FreshPages destination(source.size());
        check(destination.data() != nullptr, state, "no memory");
        if (destination.data() == nullptr) break;
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    reportFaults(state, faults);
    report(state, source.size());
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);
}

}  // namespace

// Names are implementation/operation; bench/report pairs them by operation.
BENCHMARK_CAPTURE(greyLoadOurs, a, Input::Colour24, false)->Name("ours/grey_load_24_unbound")->Apply(sizes);
BENCHMARK_CAPTURE(greyLoadOurs, b, Input::Colour24, true)->Name("ours/grey_load_24_bound")->Apply(sizes);
BENCHMARK_CAPTURE(greyLoadStb, c, Input::Colour24)->Name("stb/grey_load_24")->Apply(sizes);
BENCHMARK_CAPTURE(greyLoadOurs, d, Input::Grey8, false)->Name("ours/grey_load_8_ramp")->Apply(sizes);
BENCHMARK_CAPTURE(greyLoadStb, e, Input::Grey8)->Name("stb/grey_load_8_ramp")->Apply(sizes);
BENCHMARK_CAPTURE(greyLoadOurs, d2, Input::Palette8, false)->Name("ours/grey_load_8_palette")->Apply(sizes);
BENCHMARK_CAPTURE(greyLoadStb, e2, Input::Palette8)->Name("stb/grey_load_8_palette")->Apply(sizes);
BENCHMARK_CAPTURE(greyLoadOurs, f, Input::Grey1, false)->Name("ours/grey_load_1")->Apply(sizes);
BENCHMARK_CAPTURE(greyLoadStb, g, Input::Grey1)->Name("stb/grey_load_1")->Apply(sizes);
BENCHMARK(planeLoadOurs)->Name("ours/plane_load_24_file")->Apply(sizes)->UseRealTime();
BENCHMARK(planeLoadStb)->Name("stb/plane_load_24_file")->Apply(sizes)->UseRealTime();
BENCHMARK(greyStoreOurs)->Name("ours/grey_store_memory")->Apply(sizes);
BENCHMARK_CAPTURE(storeStb, h, 1)->Name("stb/grey_store_memory")->Apply(sizes);
BENCHMARK(colourStoreOurs)->Name("ours/colour_store_memory")->Apply(sizes);
BENCHMARK_CAPTURE(storeStb, i, 3)->Name("stb/colour_store_memory")->Apply(sizes);
BENCHMARK(greyFileStoreOurs)->Name("ours/grey_store_file")->Apply(sizes)->UseRealTime();
BENCHMARK(greyFileStoreStb)->Name("stb/grey_store_file")->Apply(sizes)->UseRealTime();
BENCHMARK(colourFileStoreOurs)->Name("ours/colour_store_file")->Apply(sizes)->UseRealTime();
BENCHMARK(colourFileStoreStb)->Name("stb/colour_store_file")->Apply(sizes)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, j, true)->Name("memcpy/file_bytes")->Apply(sizes);
BENCHMARK_CAPTURE(memcpyBytes, k, false)->Name("memcpy/image_bytes")->Apply(sizes);
BENCHMARK(memcpyFresh)->Name("memcpy_fresh/file_bytes")->Apply(sizes);
BENCHMARK_CAPTURE(memcpyFreshHuge, l, true)->Name("memcpy_fresh_huge/file_bytes")->Apply(sizes);
BENCHMARK_CAPTURE(memcpyFreshHuge, m, false)->Name("memcpy_fresh_huge/image_bytes")->Apply(sizes);

namespace {

// ---- modes besides the benchmarks ----

// The text after `prefix` in the first argument that starts with it, removed
// from the arguments; null when there is none.
const char* takeFlag(int& argc, char** argv, const char* prefix) {
    const size_t length = std::strlen(prefix);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, length) != 0) continue;
        const char* value = argv[i] + length;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return value;
    }
    return nullptr;
}

// A "kB" field of /proc/self/status, in bytes; -1 where there is none.
long long statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field)) * 1024;
    }
    return -1;
}

struct PeakCase {
    const char* name;
    int (*load)(const Bytes& file);  // 0 on success
    Input input;
    long long storageBytes;  // of the image the load fills
};

int loadGreyOnce(const Bytes& file) {
    ximg_image8 image{};
    ximg_image8_construct(&image);
    return ximg_bmpLoadFromMemory8(file.data(), static_cast<int32_t>(file.size()), &image) >= 0 ? 0 : 1;
}

int loadPlanesOnce(const Bytes& file) {
    std::FILE* handle = tempFileWith(file);
    std::rewind(handle);
    ximg_image3Plane8 image{};
    ximg_image3Plane8_construct(&image);
    const int failed = ximg_bmpLoad3Plane8(handle, &image) >= 0 ? 0 : 1;
    std::fclose(handle);
    return failed;
}

// Each load in a child of its own, so that no earlier load's freed memory is
// counted or reused; the peak is reset once the input is built and touched.
int peakResidentMemory() {
#if defined(__linux__)
    constexpr long long kImage = 4096LL * 4096LL;
    const PeakCase cases[] = {{"grey_load_24_unbound", loadGreyOnce, Input::Colour24, kImage},
                              {"grey_load_8_ramp", loadGreyOnce, Input::Grey8, kImage},
                              {"grey_load_8_palette", loadGreyOnce, Input::Palette8, kImage},
                              {"grey_load_1", loadGreyOnce, Input::Grey1, kImage},
                              {"plane_load_24_file", loadPlanesOnce, Input::Colour24, 3 * kImage}};
    for (const PeakCase& c : cases) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const Bytes& file = fileFor(c.input, 4096);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long long before = statusBytes("VmRSS:");
            const int failed = c.load(file);
            const long long peak = statusBytes("VmHWM:");
            std::printf("peak %s %lld %lld\n", c.name, peak - before, c.storageBytes);
            std::fflush(stdout);
            _exit(failed);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) < 0 || status != 0) return 1;
    }
    return 0;
#else
    return 1;
#endif
}

int writeFiles(const std::string& directory) {
    const std::pair<const char*, Input> inputs[] = {
        {"colour24", Input::Colour24}, {"grey8", Input::Grey8}, {"palette8", Input::Palette8}};
    for (int32_t size : {64, 512, 4096})
        for (const auto& [name, input] : inputs) {
            const Bytes& file = fileFor(input, size);
            std::ofstream out(directory + "/" + name + "_" + std::to_string(size) + ".bmp",
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            if (!out) return 1;
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* thp = takeFlag(argc, argv, "--thp="); thp != nullptr && std::strcmp(thp, "off") == 0) {
#if defined(__linux__)
        if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) return 1;
#endif
    }
    if (takeFlag(argc, argv, "--peak-rss") != nullptr) return peakResidentMemory();
    if (const char* directory = takeFlag(argc, argv, "--write-files="); directory != nullptr)
        return writeFiles(directory);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
