// SPDX-License-Identifier: MIT
#include "kernel_set.h"

#include <initializer_list>

bool kernelSetSupported(KernelSet set) {
    switch (set) {
        case KernelSet::portable: return true;
#if defined(BMP_KERNELS_X86)
        // The AVX2 test includes the operating system's support for the
        // 256-bit registers (XGETBV), not only the CPU's.
        case KernelSet::ssse3: return __builtin_cpu_supports("ssse3") != 0;
        case KernelSet::avx2: return __builtin_cpu_supports("avx2") != 0;
        // Each AVX-512 test includes the system's saving of the mask and
        // 512-bit registers.
        case KernelSet::avx512:
            return __builtin_cpu_supports("avx512f") != 0 &&
                   __builtin_cpu_supports("avx512bw") != 0 &&
                   __builtin_cpu_supports("avx512vl") != 0 &&
                   __builtin_cpu_supports("avx512vbmi") != 0;
#endif
#if defined(BMP_KERNELS_NEON)
        // Advanced SIMD is part of every AArch64 CPU.
        case KernelSet::neon: return true;
#endif
        default: return false;
    }
}

KernelSet fastestKernelSet() {
#if defined(BMP_KERNELS_X86)
    // The choice may be made by a static initializer, before the run-time's
    // own has learnt the CPU's features.
    __builtin_cpu_init();
#endif
    for (KernelSet set : {KernelSet::avx512, KernelSet::avx2, KernelSet::ssse3, KernelSet::neon})
        if (kernelSetSupported(set)) return set;
    return KernelSet::portable;
}

const char* kernelSetName(KernelSet set) {
    switch (set) {
        case KernelSet::portable: return "portable";
        case KernelSet::ssse3: return "ssse3";
        case KernelSet::avx2: return "avx2";
        case KernelSet::avx512: return "avx512";
        case KernelSet::neon: return "neon";
    }
    return "unknown";
}
