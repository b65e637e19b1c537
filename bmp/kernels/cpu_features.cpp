// SPDX-License-Identifier: MIT
#include "cpu_features.h"

#include <initializer_list>

CpuFeatures cpuFeatures() {
    CpuFeatures cpu;
#if defined(BMP_KERNELS_X86)
    // The features may be asked for by a static initializer, before the
    // run-time's own has learnt them.
    __builtin_cpu_init();
    // The AVX2 test includes the operating system's support for the 256-bit
    // registers (XGETBV), not only the CPU's; each AVX-512 test includes the
    // system's saving of the mask and 512-bit registers.
    cpu.ssse3 = __builtin_cpu_supports("ssse3") != 0;
    cpu.avx2 = __builtin_cpu_supports("avx2") != 0;
    cpu.avx512f = __builtin_cpu_supports("avx512f") != 0;
    cpu.avx512bw = __builtin_cpu_supports("avx512bw") != 0;
    cpu.avx512vl = __builtin_cpu_supports("avx512vl") != 0;
    cpu.avx512vbmi = __builtin_cpu_supports("avx512vbmi") != 0;
#endif
    return cpu;
}

bool kernelSetRunsOn(BmpKernelSet set, [[maybe_unused]] const CpuFeatures& cpu) {
    switch (set) {
        case BmpKernelSet::portable: return true;
#if defined(BMP_KERNELS_X86)
        case BmpKernelSet::ssse3: return cpu.ssse3;
        case BmpKernelSet::avx2: return cpu.avx2;
        case BmpKernelSet::avx512: return cpu.avx512f && cpu.avx512bw && cpu.avx512vl && cpu.avx512vbmi;
#endif
#if defined(BMP_KERNELS_NEON)
        // Advanced SIMD is part of every AArch64 CPU.
        case BmpKernelSet::neon: return true;
#endif
        default: return false;
    }
}

BmpKernelSet fastestKernelSetOn(const CpuFeatures& cpu) {
    for (BmpKernelSet set :
         {BmpKernelSet::avx512, BmpKernelSet::avx2, BmpKernelSet::ssse3, BmpKernelSet::neon})
        if (kernelSetRunsOn(set, cpu)) return set;
    return BmpKernelSet::portable;
}

bool kernelSetSupported(BmpKernelSet set) { return kernelSetRunsOn(set, cpuFeatures()); }

BmpKernelSet fastestKernelSet() { return fastestKernelSetOn(cpuFeatures()); }

const char* kernelSetName(BmpKernelSet set) {
    switch (set) {
        case BmpKernelSet::portable: return "portable";
        case BmpKernelSet::ssse3: return "ssse3";
        case BmpKernelSet::avx2: return "avx2";
        case BmpKernelSet::avx512: return "avx512";
        case BmpKernelSet::neon: return "neon";
    }
    return "unknown";
}
