// SPDX-License-Identifier: MIT
// Internal: the instruction sets the pixel kernels come in, and which of them
// this build and this CPU can run. The build compiles the SSSE3 and AVX2 forms
// on x86-64 with GCC or Clang and the Advanced SIMD (NEON) forms on AArch64;
// every target has the portable forms.
#ifndef BMP_KERNEL_SET_H
#define BMP_KERNEL_SET_H

enum class KernelSet { portable, ssse3, avx2, neon };

// Whether this build has the forms of `set` and this CPU can run them;
// portable always can.
bool kernelSetSupported(KernelSet set);

// The widest supported set.
KernelSet fastestKernelSet();

// "portable", "ssse3", "avx2" or "neon", for tests and benchmarks.
const char* kernelSetName(KernelSet set);

#endif
