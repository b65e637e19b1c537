// SPDX-License-Identifier: MIT
// Internal: the instruction sets the pixel kernels come in, and which of them
// this build and this CPU can run. The build compiles the SSSE3, AVX2 and
// AVX-512 forms on x86-64 with GCC or Clang and the Advanced SIMD (NEON) forms on AArch64;
// every target has the portable forms.
#ifndef BMP_KERNEL_SET_H
#define BMP_KERNEL_SET_H

// avx512: AVX-512 F, BW, VL and VBMI (byte permutes), as Ice Lake and Zen 4
// and later have them.
enum class KernelSet { portable, ssse3, avx2, avx512, neon };

// Whether this build has the forms of `set` and this CPU can run them;
// portable always can.
bool kernelSetSupported(KernelSet set);

// The widest supported set.
KernelSet fastestKernelSet();

// "portable", "ssse3", "avx2", "avx512" or "neon", for tests and benchmarks.
const char* kernelSetName(KernelSet set);

#endif
