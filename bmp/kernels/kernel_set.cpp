// SPDX-License-Identifier: MIT
#include "kernel_set.h"

bool kernelSetSupported(KernelSet set) {
    switch (set) {
        case KernelSet::portable: return true;
#if defined(BMP_SIMD_X86)
        case KernelSet::ssse3: return __builtin_cpu_supports("ssse3") != 0;
        case KernelSet::avx2: return __builtin_cpu_supports("avx2") != 0;
#endif
        default: return false;
    }
}

KernelSet fastestKernelSet() {
    if (kernelSetSupported(KernelSet::avx2)) return KernelSet::avx2;
    if (kernelSetSupported(KernelSet::ssse3)) return KernelSet::ssse3;
    return KernelSet::portable;
}
