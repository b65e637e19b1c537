// SPDX-License-Identifier: MIT
// The one dispatch table: each kernel family's forms in every set this build
// compiles, and the choice among them.
#include "kernel_table.h"

#include <atomic>

#include "cpu_features.h"

namespace {

// A family's table in each set; null where this build has no such form.
template <typename Kernels>
struct KernelForms {
    const Kernels* portable;
    const Kernels* ssse3;
    const Kernels* avx2;
    const Kernels* avx512;
    const Kernels* neon;
};

#if defined(BMP_KERNELS_X86)
constexpr KernelForms<BmpBgrKernels> kBgrForms{&bgrPortableKernels, &bgrSsse3Kernels,
                                            &bgrAvx2Kernels, &bgrAvx512Kernels, nullptr};
constexpr KernelForms<BmpIndexKernels> kIndexForms{&indexPortableKernels, &indexSsse3Kernels,
                                                &indexAvx2Kernels, &indexAvx512Kernels, nullptr};
#elif defined(BMP_KERNELS_NEON)
constexpr KernelForms<BmpBgrKernels> kBgrForms{&bgrPortableKernels, nullptr, nullptr, nullptr,
                                            &bgrNeonKernels};
constexpr KernelForms<BmpIndexKernels> kIndexForms{&indexPortableKernels, nullptr, nullptr,
                                                nullptr, &indexNeonKernels};
#else
constexpr KernelForms<BmpBgrKernels> kBgrForms{&bgrPortableKernels, nullptr, nullptr, nullptr,
                                            nullptr};
constexpr KernelForms<BmpIndexKernels> kIndexForms{&indexPortableKernels, nullptr, nullptr,
                                                nullptr, nullptr};
#endif

// The table of `set`, or the portable one where `set` is not supported.
template <typename Kernels>
Kernels kernelsOfSet(const KernelForms<Kernels>& forms, BmpKernelSet set) {
    const Kernels* chosen = nullptr;
    if (kernelSetSupported(set)) {
        switch (set) {
            case BmpKernelSet::ssse3: chosen = forms.ssse3; break;
            case BmpKernelSet::avx2: chosen = forms.avx2; break;
            case BmpKernelSet::avx512: chosen = forms.avx512; break;
            case BmpKernelSet::neon: chosen = forms.neon; break;
            case BmpKernelSet::portable: break;
        }
    }
    return chosen != nullptr ? *chosen : *forms.portable;
}

// Set as the choice is made.
std::atomic<bool> choiceMade{false};

struct ChosenKernels {
    BmpBgrKernels bgr;
    BmpIndexKernels index;
};

}  // namespace

BmpBgrKernels bgrKernelsFor(BmpKernelSet set) { return kernelsOfSet(kBgrForms, set); }

BmpIndexKernels indexKernelsFor(BmpKernelSet set) { return kernelsOfSet(kIndexForms, set); }

namespace {

const ChosenKernels& chosenKernels() {
    static const ChosenKernels chosen = [] {
        const BmpKernelSet set = fastestKernelSet();
        const ChosenKernels made{bgrKernelsFor(set), indexKernelsFor(set)};
        choiceMade.store(true);
        return made;
    }();
    return chosen;
}

// Chosen as the library loads, before any thread of its user could be
// choosing when another forks: a child would wait on that half-made choice
// for good. The choice reads CPU features and copies tables; nothing throws.
// NOLINTNEXTLINE(cert-err58-cpp)
[[maybe_unused]] const bool kChosenAtLoad = (chosenKernels(), true);

}  // namespace

const BmpBgrKernels& bgrKernels() { return chosenKernels().bgr; }

const BmpIndexKernels& indexKernels() { return chosenKernels().index; }

bool kernelChoiceMade() { return choiceMade.load(); }
