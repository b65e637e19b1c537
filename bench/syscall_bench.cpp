// SPDX-License-Identifier: MIT
// Small loads from a FILE opened for each load, as a caller opens one: the
// three-plane and grey FILE loaders beside what a decoder that takes bytes
// in memory costs its user (the whole file read with one fread, then the
// memory grey load). Each case counts the read system calls and bytes of one
// load from the kernel's own accounting (Linux: /proc/thread-self/io). After
// the benchmarks a section "System calls per small load" sets each loader
// against the read-it-whole case of the same depth, repetition by repetition,
// and against the bare read of the file (one fread, nothing decoded): the
// floor of any load from a FILE. Without --benchmark_repetitions, 5 are run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_files.h"
#include "thread_reads.h"
#include "ximg_bmp.h"

namespace {

using bench::Bytes;

constexpr int32_t kSide = 64;

// The input file of each depth, written once to the temporary directory.
struct Input {
    std::string path;
    Bytes bytes;
};

const Input& inputFor(int bits) {
    static std::map<int, Input> inputs;
    auto [it, inserted] = inputs.try_emplace(bits);
    if (inserted) {
        it->second.bytes = bits == 24 ? bench::colourFile(kSide) : bench::greyFile8(kSide);
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                           ("ximg_bmp_syscall_bench_" + std::to_string(bits) + ".bmp");
        std::FILE* file = std::fopen(path.string().c_str(), "wb");
        if (file == nullptr ||
            std::fwrite(it->second.bytes.data(), 1, it->second.bytes.size(), file) != it->second.bytes.size() ||
            std::fclose(file) != 0)
            throw std::runtime_error("cannot write " + path.string());
        it->second.path = path.string();
    }
    return it->second;
}

// How the FILE of each load is had: opened for it and closed after, as a
// caller loading one small file does, or one FILE rewound before each load,
// which leaves the open and close out of the time.
enum class Handle { Fresh, Rewound };

// The reads of one load from a FILE just opened, counted apart from the
// timed loads: the count is read from a file of its own, which would weigh
// in the time.
template <typename Load>
test::ThreadReads readsOfOneLoad(const Input& input, Load& load) {
    std::FILE* file = std::fopen(input.path.c_str(), "rb");
    if (file == nullptr) return {};
    test::ThreadReadMeter meter;
    const bool counting = meter.start();
    const bool loaded = load(file);
    const test::ThreadReads reads = counting ? meter.stop() : test::ThreadReads{};
    std::fclose(file);
    return loaded ? reads : test::ThreadReads{};
}

// Runs `load` once per iteration and reports the reads of one load and bytes
// per second of the file.
template <typename Load>
void eachLoad(benchmark::State& state, int bits, Handle handle, Load load) {
    const Input& input = inputFor(bits);
    const test::ThreadReads reads = readsOfOneLoad(input, load);
    std::FILE* kept = handle == Handle::Rewound ? std::fopen(input.path.c_str(), "rb") : nullptr;
    for (auto _ : state) {
        std::FILE* file = kept;
        if (handle == Handle::Fresh) file = std::fopen(input.path.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        if (handle == Handle::Rewound) std::rewind(file);
        const bool loaded = load(file);
        if (handle == Handle::Fresh) std::fclose(file);
        if (!loaded) {
            state.SkipWithError("load failed");
            break;
        }
    }
    if (kept != nullptr) std::fclose(kept);
    state.counters["reads"] = static_cast<double>(reads.calls);
    state.counters["read_bytes"] = static_cast<double>(reads.bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(input.bytes.size()));
}

void planeLoadFile(benchmark::State& state, int bits, Handle handle) {
    ximg_image3Plane8 image{};
    ximg_image3Plane8_construct(&image);
    eachLoad(state, bits, handle, [&image](std::FILE* file) {
        ximg_image3Plane8_destruct(&image);
        ximg_image3Plane8_construct(&image);
        return ximg_bmpLoad3Plane8(file, &image) >= 0;
    });
    ximg_image3Plane8_destruct(&image);
}

void greyLoadFile(benchmark::State& state, int bits, Handle handle) {
    ximg_image8 image{};
    ximg_image8_construct(&image);
    eachLoad(state, bits, handle, [&image](std::FILE* file) {
        ximg_image8_destruct(&image);
        ximg_image8_construct(&image);
        return ximg_bmpLoad8(file, &image) >= 0;
    });
    ximg_image8_destruct(&image);
}

// The stand-in for a decoder of bytes in memory: the file read whole with
// one fread into a buffer its user keeps (its size known beforehand, which
// spares it the question), then our memory grey load of those bytes.
void wholeFileThenMemory(benchmark::State& state, int bits, Handle handle) {
    Bytes buffer(inputFor(bits).bytes.size());
    ximg_image8 image{};
    ximg_image8_construct(&image);
    eachLoad(state, bits, handle, [&](std::FILE* file) {
        if (std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size()) return false;
        ximg_image8_destruct(&image);
        ximg_image8_construct(&image);
        return ximg_bmpLoadFromMemory8(buffer.data(), static_cast<int32_t>(buffer.size()), &image) >= 0;
    });
    ximg_image8_destruct(&image);
}

// The floor: the file read whole with one fread, nothing decoded.
void wholeFileReadOnly(benchmark::State& state, int bits, Handle handle) {
    Bytes buffer(inputFor(bits).bytes.size());
    eachLoad(state, bits, handle, [&](std::FILE* file) {
        return std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size();
    });
}

BENCHMARK_CAPTURE(planeLoadFile, a, 24, Handle::Fresh)->Name("small/plane_load_24_file")->UseRealTime();
BENCHMARK_CAPTURE(greyLoadFile, b, 24, Handle::Fresh)->Name("small/grey_load_24_file")->UseRealTime();
BENCHMARK_CAPTURE(wholeFileThenMemory, c, 24, Handle::Fresh)->Name("small/whole_file_then_memory_24")->UseRealTime();
BENCHMARK_CAPTURE(planeLoadFile, d, 8, Handle::Fresh)->Name("small/plane_load_8_file")->UseRealTime();
BENCHMARK_CAPTURE(greyLoadFile, e, 8, Handle::Fresh)->Name("small/grey_load_8_file")->UseRealTime();
BENCHMARK_CAPTURE(wholeFileThenMemory, f, 8, Handle::Fresh)->Name("small/whole_file_then_memory_8")->UseRealTime();
BENCHMARK_CAPTURE(planeLoadFile, g, 24, Handle::Rewound)->Name("rewound/plane_load_24_file")->UseRealTime();
BENCHMARK_CAPTURE(greyLoadFile, h, 24, Handle::Rewound)->Name("rewound/grey_load_24_file")->UseRealTime();
BENCHMARK_CAPTURE(wholeFileThenMemory, i, 24, Handle::Rewound)->Name("rewound/whole_file_then_memory_24")->UseRealTime();
BENCHMARK_CAPTURE(wholeFileReadOnly, m, 24, Handle::Fresh)->Name("small/read_only_24")->UseRealTime();
BENCHMARK_CAPTURE(wholeFileReadOnly, n, 8, Handle::Fresh)->Name("small/read_only_8")->UseRealTime();
BENCHMARK_CAPTURE(wholeFileReadOnly, o, 24, Handle::Rewound)->Name("rewound/read_only_24")->UseRealTime();
BENCHMARK_CAPTURE(wholeFileReadOnly, p, 8, Handle::Rewound)->Name("rewound/read_only_8")->UseRealTime();
BENCHMARK_CAPTURE(planeLoadFile, j, 8, Handle::Rewound)->Name("rewound/plane_load_8_file")->UseRealTime();
BENCHMARK_CAPTURE(greyLoadFile, k, 8, Handle::Rewound)->Name("rewound/grey_load_8_file")->UseRealTime();
BENCHMARK_CAPTURE(wholeFileThenMemory, l, 8, Handle::Rewound)->Name("rewound/whole_file_then_memory_8")->UseRealTime();

// What one repetition of one case measured.
struct Measured {
    std::vector<double> microseconds;  // one per repetition
    double reads = 0;
    double readBytes = 0;
};

// Keeps the time and counters of every repetition beside the usual output.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            Measured& measured = cases[run.run_name.function_name];
            measured.microseconds.push_back(run.GetAdjustedRealTime() *
                                            benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                                            benchmark::GetTimeUnitMultiplier(run.time_unit));
            measured.reads = run.counters.at("reads").value;
            measured.readBytes = run.counters.at("read_bytes").value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Measured> cases;
};

std::string range(std::vector<double> values) {
    if (values.empty()) return "-";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f-%.2f", values.front(), values.back());
    return text;
}

// Stand-in time over loader time, repetition by repetition.
std::vector<double> ratios(const Measured& loader, const Measured& standIn) {
    std::vector<double> out;
    const size_t count = std::min(loader.microseconds.size(), standIn.microseconds.size());
    for (size_t i = 0; i < count; ++i) out.push_back(standIn.microseconds[i] / loader.microseconds[i]);
    return out;
}

// The range of standIn / loader, or "" when either case is missing.
std::string rangeAgainst(const std::map<std::string, Measured>& cases, const std::string& loader,
                         const std::string& standIn) {
    const auto ours = cases.find(loader);
    const auto theirs = cases.find(standIn);
    if (ours == cases.end() || theirs == cases.end()) return "";
    return range(ratios(ours->second, theirs->second));
}

void printSection(const std::map<std::string, Measured>& cases) {
    std::printf("\n== System calls per small load (%d x %d)\n", kSide, kSide);
    std::printf("small/: a FILE opened for each load (open and close timed); rewound/: one FILE\n"
                "rewound before each load. Reads: read system calls of one load from a FILE just\n"
                "opened, as the kernel counts them; no loader asks a disk file for its position.\n");
    std::printf("%-36s %14s %6s %10s %18s %12s\n", "case", "us per load", "reads", "read bytes",
                "whole-file time x", "read-only x");
    for (const std::string handle : {"small/", "rewound/"}) {
        for (const int bits : {24, 8}) {
            const std::string depth = std::to_string(bits);
            const std::string standIn = handle + "whole_file_then_memory_" + depth;
            const std::string floor = handle + "read_only_" + depth;
            for (const std::string op : {"plane_load_", "grey_load_", "whole_file_then_memory_", "read_only_"}) {
                const bool loader = op == "plane_load_" || op == "grey_load_";
                const std::string name = handle + op + depth + (loader ? "_file" : "");
                const auto it = cases.find(name);
                if (it == cases.end()) continue;
                std::printf("%-36s %14s %6.0f %10.0f %18s %12s\n", name.c_str(),
                            range(it->second.microseconds).c_str(), it->second.reads,
                            it->second.readBytes, loader ? rangeAgainst(cases, name, standIn).c_str() : "",
                            name != floor ? rangeAgainst(cases, name, floor).c_str() : "");
            }
        }
    }
    std::printf("whole-file time x: the whole-file stand-in's time over the load's, repetition by\n"
                "repetition (above 1: the load is faster). read-only x: the bare read's time over\n"
                "the case's, the share of its time that reading the file alone takes; a load cannot\n"
                "be faster than that read. Ranges over the repetitions of this run.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    const bool repeated = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    });
    if (!repeated) args.push_back(repetitions.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    printSection(collector.cases);
    return 0;
}
