// SPDX-License-Identifier: MIT
// Internal: each form's kernel table, defined beside its code in the file of
// its instruction set. Every build has the portable tables; the build defines
// BMP_KERNELS_X86 where it compiles the SSSE3 and AVX2 files and
// BMP_KERNELS_NEON where it compiles the Advanced SIMD ones. kernel_table.cpp
// is the one place that picks among them.
#ifndef BMP_KERNEL_FORMS_H
#define BMP_KERNEL_FORMS_H

#include "index_unpack.h"
#include "simd_bgr.h"

extern const BgrKernels bgrPortableKernels;
extern const BgrKernels bgrSsse3Kernels;
extern const BgrKernels bgrAvx2Kernels;
extern const BgrKernels bgrNeonKernels;

extern const IndexKernels indexPortableKernels;
extern const IndexKernels indexSsse3Kernels;
extern const IndexKernels indexAvx2Kernels;
extern const IndexKernels indexNeonKernels;

#if defined(BMP_KERNELS_X86)
#  define BMP_TARGET_SSSE3 __attribute__((target("ssse3")))
#  define BMP_TARGET_AVX2 __attribute__((target("avx2")))
#endif

#endif
