// SPDX-License-Identifier: MIT
// The kernel-set choice against the processor's own answer: a set counts as
// supported exactly where the CPU reports its instructions (CPUID) and, for
// AVX2 and AVX-512, the operating system saves the 256-bit, mask and 512-bit
// registers (XGETBV), so no kernel runs where it would fault and none is left
// unused. The build also runs this program on emulated x86-64 processors
// without SSSE3, without AVX2 and with AVX2 but no register saving, none of
// them with AVX-512 (XIMG_BMP_EMULATED_CPU names the sets each one has),
// where a detection that reports a set the CPU lacks fails, and so does a
// kernel table that hands out a form the CPU cannot run. The choice among the
// sets is also held to its rule on features given as data, for processors
// neither this machine nor the emulator has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel_cases.h"
#include "kernels/kernel_table.h"
#include "kernels/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#  include <cpuid.h>
#  define TEST_X86_KERNELS 1
#endif

namespace {

// First in this file, so that nothing here used the kernels before: the
// choice is made as the library loads. Made on first use instead, a child
// forked while another thread was choosing would wait on that choice for good.
TEST(KernelChoice, IsMadeAsTheLibraryLoads) {
    EXPECT_TRUE(kernelChoiceMade()) << "have no kernel choice before any call, want it made at load";
}

struct ExpectedSet {
    BmpKernelSet set;
    bool supported;
};

// Checks each set against `expected` and the fastest set against the widest
// supported one, which `expected` lists last among the supported.
void expectDetection(const std::vector<ExpectedSet>& expected) {
    BmpKernelSet widest = BmpKernelSet::portable;
    for (const ExpectedSet& want : expected) {
        EXPECT_EQ(kernelSetSupported(want.set), want.supported)
            << setName(want.set) << ": detected " << kernelSetSupported(want.set)
            << ", the processor says " << want.supported;
        if (want.supported) widest = want.set;
    }
    EXPECT_EQ(fastestKernelSet(), widest);
}

// Each set's own tables; the portable ones for a set this build lacks.
struct Forms {
    const BmpBgrKernels* bgr;
    const BmpIndexKernels* index;
};

Forms formsOf(BmpKernelSet set) {
    switch (set) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        case BmpKernelSet::ssse3: return {&bgrSsse3Kernels, &indexSsse3Kernels};
        case BmpKernelSet::avx2: return {&bgrAvx2Kernels, &indexAvx2Kernels};
        case BmpKernelSet::avx512: return {&bgrAvx512Kernels, &indexAvx512Kernels};
#endif
#if defined(__aarch64__)
        case BmpKernelSet::neon: return {&bgrNeonKernels, &indexNeonKernels};
#endif
        default: return {&bgrPortableKernels, &indexPortableKernels};
    }
}

void expectForms(const BmpBgrKernels& bgr, const BmpIndexKernels& index, BmpKernelSet want,
                 const std::string& what) {
    const Forms forms = formsOf(want);
    EXPECT_TRUE(bgr.greyFromBgr == forms.bgr->greyFromBgr && bgr.splitBgr == forms.bgr->splitBgr &&
                bgr.joinBgr == forms.bgr->joinBgr)
        << what << ": want the 24-bit kernels of " << setName(want);
    EXPECT_TRUE(index.unpack1 == forms.index->unpack1 && index.unpack4 == forms.index->unpack4 &&
                index.lookUp8 == forms.index->lookUp8)
        << what << ": want the index kernels of " << setName(want);
}

// Every set is asked for; where the processor (`runs`) cannot run it, the
// portable forms come back, never forms that would fault. The kernels in use
// are those of the widest set it runs, and they run here.
void expectKernelsHandedOut(const std::vector<ExpectedSet>& runs) {
    BmpKernelSet widest = BmpKernelSet::portable;
    for (const ExpectedSet& set : runs) {
        const BmpKernelSet want = set.supported ? set.set : BmpKernelSet::portable;
        expectForms(bgrKernelsFor(set.set), indexKernelsFor(set.set), want,
                    "asked for " + setName(set.set));
        if (set.supported) widest = set.set;
    }
    expectForms(bgrKernels(), indexKernels(), widest, "the kernels in use");
    const uint8_t bgr[6] = {1, 2, 3, 30, 60, 90};
    uint8_t grey[2] = {};
    bgrKernels().greyFromBgr(bgr, grey, 2);
    EXPECT_TRUE(grey[0] == 2 && grey[1] == 60) << "have " << int{grey[0]} << ", " << int{grey[1]};
}

struct RuleCase {
    const char* name;
    CpuFeatures cpu;
    BmpKernelSet fastest;  // on an x86-64 build
};

// The choice on features given as data: the widest set whose every feature
// the processor has; AVX-512 needs F, BW, VL and VBMI (a processor with the
// first three and no VBMI, as Skylake servers are, gets AVX2).
TEST(KernelRules, TheWidestSetWhoseEveryFeatureIsThereIsChosen) {
    const CpuFeatures all{true, true, true, true, true, true};
    CpuFeatures noVbmi = all;
    noVbmi.avx512vbmi = false;
    CpuFeatures noF = all;
    noF.avx512f = false;
    CpuFeatures noBw = all;
    noBw.avx512bw = false;
    CpuFeatures noVl = all;
    noVl.avx512vl = false;
    const RuleCase cases[] = {
        {"nothing", {}, BmpKernelSet::portable},
        {"ssse3", {true, false, false, false, false, false}, BmpKernelSet::ssse3},
        {"ssse3, avx2", {true, true, false, false, false, false}, BmpKernelSet::avx2},
        {"everything", all, BmpKernelSet::avx512},
        {"avx-512 without vbmi", noVbmi, BmpKernelSet::avx2},
        {"avx-512 without f", noF, BmpKernelSet::avx2},
        {"avx-512 without bw", noBw, BmpKernelSet::avx2},
        {"avx-512 without vl", noVl, BmpKernelSet::avx2},
    };
    for (const RuleCase& c : cases) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        const BmpKernelSet want = c.fastest;
#elif defined(__aarch64__)
        const BmpKernelSet want = BmpKernelSet::neon;
#else
        const BmpKernelSet want = BmpKernelSet::portable;
#endif
        EXPECT_EQ(fastestKernelSetOn(c.cpu), want) << c.name;
        EXPECT_EQ(kernelSetRunsOn(BmpKernelSet::avx512, c.cpu), want == BmpKernelSet::avx512)
            << c.name;
    }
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

std::vector<ExpectedSet> setsTheProcessorRuns() {
    const ProcessorAnswer cpu = askProcessor();
    return {{BmpKernelSet::ssse3, cpu.ssse3},
            {BmpKernelSet::avx2, cpu.avx2},
            {BmpKernelSet::avx512, cpu.avx512},
            {BmpKernelSet::neon, false}};
}

TEST(KernelFeatures, EachSetIsSupportedExactlyWhereTheProcessorHasIt) {
    expectDetection(setsTheProcessorRuns());
}

TEST(KernelChoice, OnlyFormsTheProcessorRunsAreHandedOut) {
    expectKernelsHandedOut(setsTheProcessorRuns());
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
const std::vector<ExpectedSet> kAarch64Sets = {{BmpKernelSet::ssse3, false},
                                               {BmpKernelSet::avx2, false},
                                               {BmpKernelSet::avx512, false},
                                               {BmpKernelSet::neon, true}};

TEST(KernelFeatures, AdvancedSimdIsTheSetOfEveryAarch64Cpu) { expectDetection(kAarch64Sets); }

TEST(KernelChoice, OnlyFormsTheProcessorRunsAreHandedOut) { expectKernelsHandedOut(kAarch64Sets); }

#else

const std::vector<ExpectedSet> kPortableSets = {{BmpKernelSet::ssse3, false},
                                                {BmpKernelSet::avx2, false},
                                                {BmpKernelSet::avx512, false},
                                                {BmpKernelSet::neon, false}};

TEST(KernelFeatures, OnlyThePortableSetRunsWhereNoVectorFormIsBuilt) { expectDetection(kPortableSets); }

TEST(KernelChoice, OnlyFormsTheProcessorRunsAreHandedOut) { expectKernelsHandedOut(kPortableSets); }

#endif

TEST(KernelFeatures, ThePortableSetAlwaysRuns) {
    EXPECT_TRUE(kernelSetSupported(BmpKernelSet::portable));
}

}  // namespace
