// SPDX-License-Identifier: MIT
// Internal: the instruction sets the pixel kernels come in, and which of them
// this build and this CPU can run. Vector forms exist on x86-64 with GCC or
// Clang; every other target runs the portable forms.
#ifndef BMP_KERNEL_SET_H
#define BMP_KERNEL_SET_H

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#  define BMP_SIMD_X86 1
#  define BMP_TARGET_SSSE3 __attribute__((target("ssse3")))
#  define BMP_TARGET_AVX2 __attribute__((target("avx2")))
#endif

enum class KernelSet { portable, ssse3, avx2 };

// Whether this build and this CPU can run `set`; portable always can.
bool kernelSetSupported(KernelSet set);

// The widest supported set.
KernelSet fastestKernelSet();

// A family's kernel table in each set; where this build has no vector forms,
// every member holds the portable table.
template <typename Kernels>
struct KernelForms {
    Kernels portable;
    Kernels ssse3;
    Kernels avx2;
};

// The table of `set`, or the portable one where `set` is not supported.
template <typename Kernels>
Kernels kernelsOfSet(const KernelForms<Kernels>& forms, KernelSet set) {
    if (!kernelSetSupported(set)) return forms.portable;
    switch (set) {
        case KernelSet::avx2: return forms.avx2;
        case KernelSet::ssse3: return forms.ssse3;
        default: return forms.portable;
    }
}

// The table of the fastest supported set, chosen on first use.
template <typename Kernels>
const Kernels& fastestKernels(const KernelForms<Kernels>& forms) {
    static const Kernels chosen = kernelsOfSet(forms, fastestKernelSet());
    return chosen;
}

#endif
