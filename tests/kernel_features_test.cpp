// SPDX-License-Identifier: MIT
// The kernel-set choice against the processor's own answer: a set counts as
// supported exactly where the CPU reports its instructions (CPUID) and, for
// AVX2 and AVX-512, the operating system saves the 256-bit, mask and 512-bit
// registers (XGETBV), so no kernel runs where it would fault and none is left
// unused. The build also runs this program on emulated x86-64 processors
// without SSSE3, without AVX2 and with AVX2 but no register saving, none of
// them with AVX-512 (XIMG_BMP_EMULATED_CPU names the sets each one has),
// where a detection that reports a set the CPU lacks fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel_cases.h"
#include "kernels/kernel_set.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#  include <cpuid.h>
#  define TEST_X86_KERNELS 1
#endif

namespace {

struct ExpectedSet {
    KernelSet set;
    bool supported;
};

// Checks each set against `expected` and the fastest set against the widest
// supported one, which `expected` lists last among the supported.
void expectDetection(const std::vector<ExpectedSet>& expected) {
    KernelSet widest = KernelSet::portable;
    for (const ExpectedSet& want : expected) {
        EXPECT_EQ(kernelSetSupported(want.set), want.supported)
            << setName(want.set) << ": detected " << kernelSetSupported(want.set)
            << ", the processor says " << want.supported;
        if (want.supported) widest = want.set;
    }
    EXPECT_EQ(fastestKernelSet(), widest);
}

#if defined(TEST_X86_KERNELS)

struct ProcessorAnswer {
    bool ssse3 = false;
    bool avx2 = false;
    bool avx512 = false;
};

// The register state the operating system saves (XCR0).
unsigned savedRegisterState() {
    unsigned low = 0;
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

// XCR0 bits 1 and 2: SSE and AVX registers; 5, 6 and 7: the mask registers,
// the upper halves of ZMM0-15 and ZMM16-31.
constexpr unsigned kAvxState = 0x06u;
constexpr unsigned kAvx512State = 0xE6u;

// CPUID leaf 7 EBX: AVX-512 F (16), BW (30), VL (31); ECX: VBMI (1).
constexpr unsigned kAvx512Ebx = (1u << 16) | (1u << 30) | (1u << 31);
constexpr unsigned kAvx512Ecx = 1u << 1;

ProcessorAnswer askProcessor() {
    ProcessorAnswer answer;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return answer;
    answer.ssse3 = (ecx & bit_SSSE3) != 0;
    // XGETBV exists only where OSXSAVE is set.
    const unsigned saved = (ecx & bit_OSXSAVE) != 0 ? savedRegisterState() : 0u;
    const bool avxUsable = (ecx & bit_AVX) != 0 && (saved & kAvxState) == kAvxState;
    if (!avxUsable || __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return answer;
    answer.avx2 = (ebx & bit_AVX2) != 0;
    answer.avx512 = (saved & kAvx512State) == kAvx512State &&
                    (ebx & kAvx512Ebx) == kAvx512Ebx && (ecx & kAvx512Ecx) == kAvx512Ecx;
    return answer;
}

TEST(KernelFeatures, EachSetIsSupportedExactlyWhereTheProcessorHasIt) {
    const ProcessorAnswer cpu = askProcessor();
    expectDetection({{KernelSet::ssse3, cpu.ssse3},
                     {KernelSet::avx2, cpu.avx2},
                     {KernelSet::avx512, cpu.avx512},
                     {KernelSet::neon, false}});
}

// Under an emulated processor, the emulator gives the processor it was told
// to, so the test above saw the CPU it was meant to.
TEST(KernelFeatures, TheEmulatedProcessorHasTheSetsItWasGiven) {
    const char* named = std::getenv("XIMG_BMP_EMULATED_CPU");
    if (named == nullptr) GTEST_SKIP() << "not under an emulated processor";
    const std::string sets = named;
    const ProcessorAnswer cpu = askProcessor();
    EXPECT_EQ(cpu.ssse3, sets.find("ssse3") != std::string::npos) << sets;
    EXPECT_EQ(cpu.avx2, sets.find("avx2") != std::string::npos) << sets;
    EXPECT_EQ(cpu.avx512, sets.find("avx512") != std::string::npos) << sets;
}

#elif defined(__aarch64__)

// Advanced SIMD is part of every AArch64 CPU; no x86 set exists here.
TEST(KernelFeatures, AdvancedSimdIsTheSetOfEveryAarch64Cpu) {
    expectDetection({{KernelSet::ssse3, false},
                     {KernelSet::avx2, false},
                     {KernelSet::avx512, false},
                     {KernelSet::neon, true}});
}

#else

TEST(KernelFeatures, OnlyThePortableSetRunsWhereNoVectorFormIsBuilt) {
    expectDetection({{KernelSet::ssse3, false},
                     {KernelSet::avx2, false},
                     {KernelSet::avx512, false},
                     {KernelSet::neon, false}});
}

#endif

TEST(KernelFeatures, ThePortableSetAlwaysRuns) { EXPECT_TRUE(kernelSetSupported(KernelSet::portable)); }

}  // namespace
