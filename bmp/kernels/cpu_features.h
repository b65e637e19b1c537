// SPDX-License-Identifier: MIT
// Internal: the instruction sets the pixel kernels come in, and which of them
// this build and this CPU can run. The build compiles the SSSE3, AVX2 and
// AVX-512 forms on x86-64 with GCC or Clang and the Advanced SIMD (NEON) forms on AArch64;
// every target has the portable forms.
#ifndef BMP_CPU_FEATURES_H
#define BMP_CPU_FEATURES_H

// avx512: AVX-512 F, BW, VL and VBMI (byte permutes), as Ice Lake and Zen 4
// and later have them.
enum class BmpKernelSet { portable, ssse3, avx2, avx512, neon };

// What an x86-64 CPU reports it runs, each with the system's saving of the
// registers it needs; all false elsewhere.
struct CpuFeatures {
    bool ssse3 = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vl = false;
    bool avx512vbmi = false;
};

// This CPU's features, as the compiler's run-time reports them.
CpuFeatures cpuFeatures();

// Whether this build has the forms of `set` and a CPU with `cpu` can run
// them; portable always can.
bool kernelSetRunsOn(BmpKernelSet set, const CpuFeatures& cpu);

// The widest set that runs on a CPU with `cpu`.
BmpKernelSet fastestKernelSetOn(const CpuFeatures& cpu);

// The same, for this CPU.
bool kernelSetSupported(BmpKernelSet set);
BmpKernelSet fastestKernelSet();

// "portable", "ssse3", "avx2", "avx512" or "neon", for tests and benchmarks.
const char* kernelSetName(BmpKernelSet set);

#endif
