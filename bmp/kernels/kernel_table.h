// SPDX-License-Identifier: MIT
// Internal: each form's kernel table, defined beside its code in the file of
// its instruction set. Every build has the portable tables; the build defines
// BMP_KERNELS_X86 where it compiles the x86-64 files (SSSE3, AVX2, AVX-512) and
// BMP_KERNELS_NEON where it compiles the Advanced SIMD ones. kernel_table.cpp
// is the one place that picks among them.
#ifndef BMP_KERNEL_TABLE_H
#define BMP_KERNEL_TABLE_H

#include "index_kernels.h"
#include "bgr_kernels.h"

extern const BmpBgrKernels bgrPortableKernels;
extern const BmpBgrKernels bgrSsse3Kernels;
extern const BmpBgrKernels bgrAvx2Kernels;
extern const BmpBgrKernels bgrAvx512Kernels;
extern const BmpBgrKernels bgrNeonKernels;

extern const BmpIndexKernels indexPortableKernels;
extern const BmpIndexKernels indexSsse3Kernels;
extern const BmpIndexKernels indexAvx2Kernels;
extern const BmpIndexKernels indexAvx512Kernels;
extern const BmpIndexKernels indexNeonKernels;

// Whether the choice among the forms (bgrKernels, indexKernels) is made:
// true from the moment the library is loaded.
bool kernelChoiceMade();

#if defined(BMP_KERNELS_X86)
#  define BMP_TARGET_SSSE3 __attribute__((target("ssse3")))
#  define BMP_TARGET_AVX2 __attribute__((target("avx2")))
// AVX-512 foundation, byte and word, 128/256-bit forms and byte permutes.
#  define BMP_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#endif

#endif
