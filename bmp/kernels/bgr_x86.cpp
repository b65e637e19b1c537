// SPDX-License-Identifier: MIT
// The 24-bit kernels in SSSE3, AVX2 and AVX-512 (VBMI), chosen at run time.
#include <immintrin.h>

#include <array>

#include "grey_mean.h"
#include "kernel_table.h"

namespace {

// ---- byte shuffle masks, built at compile time ----
//
// A mask lane with its top bit set makes the shuffle write 0 there, so each
// output vector is the OR of shuffles of the vectors that hold its bytes.

using ShuffleMask = std::array<int8_t, 16>;
constexpr int8_t kZeroLane = -128;
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

// Channel `channel` of 16 pixels, taken from vector `part` (bytes 16 x part
// to 16 x part + 15) of their 48 packed bytes.
constexpr ShuffleMask splitMask(int channel, int part) {
    ShuffleMask mask{};
    for (int pixel = 0; pixel < 16; ++pixel) {
        const int byte = 3 * pixel + channel - 16 * part;
        mask[static_cast<size_t>(pixel)] =
            byte >= 0 && byte < 16 ? static_cast<int8_t>(byte) : kZeroLane;
    }
    return mask;
}

// The bytes of channel `channel` in output vector `part` of 16 packed pixels.
constexpr ShuffleMask joinMask(int channel, int part) {
    ShuffleMask mask{};
    for (int lane = 0; lane < 16; ++lane) {
        const int byte = 16 * part + lane;
        mask[static_cast<size_t>(lane)] =
            byte % 3 == channel ? static_cast<int8_t>(byte / 3) : kZeroLane;
    }
    return mask;
}

// Grey of 8 pixels (24 bytes) from two overlapping loads, bytes 0-15 and
// 8-23: pixels 0-4 are taken from the first, 5-7 from the second. Blue and
// green become byte pairs, summed by one multiply-add; red becomes 16-bit lanes.
constexpr int8_t greyByte(int pixel, int channel, int part) {
    const int fromPart = pixel <= 4 ? 0 : 1;
    return fromPart == part ? static_cast<int8_t>(3 * pixel + channel - 8 * part) : kZeroLane;
}

constexpr ShuffleMask pairMask(int part) {
    ShuffleMask mask{};
    for (size_t pixel = 0; pixel < 8; ++pixel) {
        const auto index = static_cast<int>(pixel);
        mask[2 * pixel] = greyByte(index, kBlue, part);
        mask[2 * pixel + 1] = greyByte(index, kGreen, part);
    }
    return mask;
}

constexpr ShuffleMask redMask(int part) {
    ShuffleMask mask{};
    for (size_t pixel = 0; pixel < 8; ++pixel) {
        mask[2 * pixel] = greyByte(static_cast<int>(pixel), kRed, part);
        mask[2 * pixel + 1] = kZeroLane;
    }
    return mask;
}

// [channel][part]
using MaskTable = std::array<std::array<ShuffleMask, 3>, 3>;

constexpr MaskTable maskTable(ShuffleMask (*make)(int, int)) {
    MaskTable table{};
    for (int channel = 0; channel < 3; ++channel)
        for (int part = 0; part < 3; ++part)
            table[static_cast<size_t>(channel)][static_cast<size_t>(part)] = make(channel, part);
    return table;
}

constexpr MaskTable kSplitMasks = maskTable(splitMask);
constexpr MaskTable kJoinMasks = maskTable(joinMask);
constexpr std::array<ShuffleMask, 2> kPairMasks{pairMask(0), pairMask(1)};
constexpr std::array<ShuffleMask, 2> kRedMasks{redMask(0), redMask(1)};

constexpr auto kThird = static_cast<short>(kGreyThirdMultiplier);
static_assert(kGreyThirdMultiplier <= 0x7FFF);

// ---- SSSE3: 16 pixels a step ----

BMP_TARGET_SSSE3 inline __m128i load128(const void* source) {
    return _mm_loadu_si128(static_cast<const __m128i*>(source));
}

BMP_TARGET_SSSE3 inline void store128(void* destination, __m128i value) {
    _mm_storeu_si128(static_cast<__m128i*>(destination), value);
}

BMP_TARGET_SSSE3 inline __m128i greyOf8Ssse3(const uint8_t* bgr) {
    const __m128i low = load128(bgr);
    const __m128i high = load128(bgr + 8);
    const __m128i pairs = _mm_or_si128(_mm_shuffle_epi8(low, load128(kPairMasks[0].data())),
                                       _mm_shuffle_epi8(high, load128(kPairMasks[1].data())));
    const __m128i reds = _mm_or_si128(_mm_shuffle_epi8(low, load128(kRedMasks[0].data())),
                                      _mm_shuffle_epi8(high, load128(kRedMasks[1].data())));
    const __m128i sums = _mm_add_epi16(_mm_maddubs_epi16(pairs, _mm_set1_epi8(1)), reds);
    return _mm_mulhi_epu16(sums, _mm_set1_epi16(kThird));
}

BMP_TARGET_SSSE3 void greyFromBgrSsse3(const uint8_t* bgr, uint8_t* grey, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8_t* source = bgr + 3 * i;
        store128(grey + i, _mm_packus_epi16(greyOf8Ssse3(source), greyOf8Ssse3(source + 24)));
    }
    bgrPortableKernels.greyFromBgr(bgr + 3 * i, grey + i, pixels - i);
}

// Channel `channel` of the 16 pixels held in `parts`.
BMP_TARGET_SSSE3 inline __m128i pickSsse3(const __m128i parts[3], const MaskTable& masks,
                                         int channel) {
    const auto& row = masks[static_cast<size_t>(channel)];
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(parts[0], load128(row[0].data())),
                                     _mm_shuffle_epi8(parts[1], load128(row[1].data()))),
                        _mm_shuffle_epi8(parts[2], load128(row[2].data())));
}

BMP_TARGET_SSSE3 void splitBgrSsse3(const uint8_t* bgr, size_t pixels, uint8_t* red,
                                    uint8_t* green, uint8_t* blue) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8_t* source = bgr + 3 * i;
        const __m128i parts[3] = {load128(source), load128(source + 16), load128(source + 32)};
        store128(blue + i, pickSsse3(parts, kSplitMasks, kBlue));
        store128(green + i, pickSsse3(parts, kSplitMasks, kGreen));
        store128(red + i, pickSsse3(parts, kSplitMasks, kRed));
    }
    bgrPortableKernels.splitBgr(bgr + 3 * i, pixels - i, red + i, green + i, blue + i);
}

// Output vector `part` of 16 packed pixels from the planes in `channels`.
BMP_TARGET_SSSE3 inline __m128i packSsse3(const __m128i channels[3], int part) {
    const auto index = static_cast<size_t>(part);
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(channels[kBlue], load128(kJoinMasks[kBlue][index].data())),
                     _mm_shuffle_epi8(channels[kGreen], load128(kJoinMasks[kGreen][index].data()))),
        _mm_shuffle_epi8(channels[kRed], load128(kJoinMasks[kRed][index].data())));
}

BMP_TARGET_SSSE3 void joinBgrSsse3(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                   size_t pixels, uint8_t* bgr) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m128i channels[3] = {load128(blue + i), load128(green + i), load128(red + i)};
        uint8_t* out = bgr + 3 * i;
        store128(out, packSsse3(channels, 0));
        store128(out + 16, packSsse3(channels, 1));
        store128(out + 32, packSsse3(channels, 2));
    }
    bgrPortableKernels.joinBgr(red + i, green + i, blue + i, pixels - i, bgr + 3 * i);
}

// ---- AVX2: 32 pixels a step ----
//
// Byte shuffles stay within each 128-bit lane, so lane 0 works on the first
// 16 pixels of a step and lane 1 on the next 16, with the same masks.

BMP_TARGET_AVX2 inline __m256i load256(const void* source) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(source));
}

BMP_TARGET_AVX2 inline void store256(void* destination, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(destination), value);
}

// 16 bytes at `low` into lane 0, 16 bytes at `high` into lane 1.
BMP_TARGET_AVX2 inline __m256i loadLanes(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load128(low)), load128(high), 1);
}

BMP_TARGET_AVX2 inline __m256i mask256(const ShuffleMask& mask) {
    return _mm256_broadcastsi128_si256(load128(mask.data()));
}

// 16-bit grey of pixels 0-7 in lane 0 and 8-15 in lane 1.
BMP_TARGET_AVX2 inline __m256i greyOf16Avx2(const uint8_t* bgr) {
    const __m256i low = loadLanes(bgr, bgr + 24);
    const __m256i high = loadLanes(bgr + 8, bgr + 32);
    const __m256i pairs = _mm256_or_si256(_mm256_shuffle_epi8(low, mask256(kPairMasks[0])),
                                          _mm256_shuffle_epi8(high, mask256(kPairMasks[1])));
    const __m256i reds = _mm256_or_si256(_mm256_shuffle_epi8(low, mask256(kRedMasks[0])),
                                         _mm256_shuffle_epi8(high, mask256(kRedMasks[1])));
    const __m256i sums = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, _mm256_set1_epi8(1)), reds);
    return _mm256_mulhi_epu16(sums, _mm256_set1_epi16(kThird));
}

BMP_TARGET_AVX2 void greyFromBgrAvx2(const uint8_t* bgr, uint8_t* grey, size_t pixels) {
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const uint8_t* source = bgr + 3 * i;
        // The in-lane pack leaves the four 8-pixel groups in the order 0, 2, 1, 3.
        const __m256i packed = _mm256_packus_epi16(greyOf16Avx2(source), greyOf16Avx2(source + 48));
        store256(grey + i, _mm256_permute4x64_epi64(packed, 0xD8));
    }
    // The SSSE3 tail is not VEX-encoded: clear the upper halves first, or
    // mixing the encodings costs a state transition on some CPUs.
    _mm256_zeroupper();
    greyFromBgrSsse3(bgr + 3 * i, grey + i, pixels - i);
}

BMP_TARGET_AVX2 inline __m256i pickAvx2(const __m256i parts[3], int channel) {
    const auto& row = kSplitMasks[static_cast<size_t>(channel)];
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(parts[0], mask256(row[0])),
                                           _mm256_shuffle_epi8(parts[1], mask256(row[1]))),
                           _mm256_shuffle_epi8(parts[2], mask256(row[2])));
}

BMP_TARGET_AVX2 void splitBgrAvx2(const uint8_t* bgr, size_t pixels, uint8_t* red,
                                  uint8_t* green, uint8_t* blue) {
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const uint8_t* source = bgr + 3 * i;
        const __m256i parts[3] = {loadLanes(source, source + 48),
                                  loadLanes(source + 16, source + 64),
                                  loadLanes(source + 32, source + 80)};
        store256(blue + i, pickAvx2(parts, kBlue));
        store256(green + i, pickAvx2(parts, kGreen));
        store256(red + i, pickAvx2(parts, kRed));
    }
    // The SSSE3 tail is not VEX-encoded: clear the upper halves first, or
    // mixing the encodings costs a state transition on some CPUs.
    _mm256_zeroupper();
    splitBgrSsse3(bgr + 3 * i, pixels - i, red + i, green + i, blue + i);
}

BMP_TARGET_AVX2 inline __m256i packAvx2(const __m256i channels[3], int part) {
    const auto index = static_cast<size_t>(part);
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(channels[kBlue], mask256(kJoinMasks[kBlue][index])),
                        _mm256_shuffle_epi8(channels[kGreen], mask256(kJoinMasks[kGreen][index]))),
        _mm256_shuffle_epi8(channels[kRed], mask256(kJoinMasks[kRed][index])));
}

BMP_TARGET_AVX2 void joinBgrAvx2(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                 size_t pixels, uint8_t* bgr) {
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const __m256i channels[3] = {load256(blue + i), load256(green + i), load256(red + i)};
        const __m256i first = packAvx2(channels, 0);
        const __m256i second = packAvx2(channels, 1);
        const __m256i third = packAvx2(channels, 2);
        // Lane 0 of each holds bytes of pixels 0-15, lane 1 of pixels 16-31.
        uint8_t* out = bgr + 3 * i;
        store256(out, _mm256_permute2x128_si256(first, second, 0x20));
        store256(out + 32, _mm256_permute2x128_si256(third, first, 0x30));
        store256(out + 64, _mm256_permute2x128_si256(second, third, 0x31));
    }
    // The SSSE3 tail is not VEX-encoded: clear the upper halves first, or
    // mixing the encodings costs a state transition on some CPUs.
    _mm256_zeroupper();
    joinBgrSsse3(red + i, green + i, blue + i, pixels - i, bgr + 3 * i);
}


// ---- AVX-512 VBMI: 64 pixels a step ----
//
// 64 packed pixels are three 64-byte registers. A two-register byte permute
// reaches 128 of their 192 bytes, so each plane is one permute over the first
// two registers and a merging one-register permute that fills the lanes whose
// bytes lie in the third; the join is the same in reverse.

using PermuteIndex = std::array<uint8_t, 64>;

struct PermuteStep {
    PermuteIndex pair;     // two-register permute, byte index 0-127
    PermuteIndex single;   // one-register permute, byte index 0-63
    uint64_t fromSingle;   // the lanes the second permute writes
};

// Plane `channel` of 64 pixels from registers 0-1 (pair) and 2 (single).
constexpr PermuteStep splitStep(int channel) {
    PermuteStep step{};
    for (int pixel = 0; pixel < 64; ++pixel) {
        const int byte = 3 * pixel + channel;
        const auto lane = static_cast<size_t>(pixel);
        if (byte < 128) {
            step.pair[lane] = static_cast<uint8_t>(byte);
        } else {
            step.single[lane] = static_cast<uint8_t>(byte - 128);
            step.fromSingle |= uint64_t{1} << lane;
        }
    }
    return step;
}

// Packed register `part` of 64 pixels from the blue and green planes (pair)
// and the red plane (single).
constexpr PermuteStep joinStep(int part) {
    PermuteStep step{};
    for (int lane = 0; lane < 64; ++lane) {
        const int byte = 64 * part + lane;
        const int pixel = byte / 3;
        const auto index = static_cast<size_t>(lane);
        if (byte % 3 == kRed) {
            step.single[index] = static_cast<uint8_t>(pixel);
            step.fromSingle |= uint64_t{1} << index;
        } else {
            step.pair[index] = static_cast<uint8_t>(byte % 3 == kGreen ? 64 + pixel : pixel);
        }
    }
    return step;
}

constexpr std::array<PermuteStep, 3> kSplitSteps{splitStep(kBlue), splitStep(kGreen),
                                                 splitStep(kRed)};
constexpr std::array<PermuteStep, 3> kJoinSteps{joinStep(0), joinStep(1), joinStep(2)};

// The first `count` bytes of a register, all 64 from 64 on.
inline __mmask64 firstBytes(size_t count) {
    return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1u;
}

// Register `part` of a block of `bytes` bytes (fewer than 192): only those
// bytes are read, the lanes past them are zero.
BMP_TARGET_AVX512 inline __m512i loadPart(const uint8_t* block, size_t bytes, size_t part) {
    const size_t start = 64 * part;
    if (start >= bytes) return _mm512_setzero_si512();
    return _mm512_maskz_loadu_epi8(firstBytes(bytes - start), block + start);
}

BMP_TARGET_AVX512 inline void storePart(uint8_t* block, size_t bytes, size_t part,
                                        __m512i value) {
    const size_t start = 64 * part;
    if (start < bytes) _mm512_mask_storeu_epi8(block + start, firstBytes(bytes - start), value);
}

// The loaded index registers of the three steps.
struct PermuteIndices {
    __m512i pair[3];
    __m512i single[3];
};

BMP_TARGET_AVX512 inline PermuteIndices loadIndices(const std::array<PermuteStep, 3>& steps) {
    PermuteIndices indices{};
    for (size_t k = 0; k < 3; ++k) {
        indices.pair[k] = _mm512_loadu_si512(steps[k].pair.data());
        indices.single[k] = _mm512_loadu_si512(steps[k].single.data());
    }
    return indices;
}

BMP_TARGET_AVX512 inline __m512i permuteStep(const PermuteIndices& indices,
                                             const std::array<PermuteStep, 3>& steps, size_t k,
                                             const __m512i sources[3]) {
    const __m512i pair = _mm512_permutex2var_epi8(sources[0], indices.pair[k], sources[1]);
    return _mm512_mask_permutexvar_epi8(pair, steps[k].fromSingle, indices.single[k],
                                        sources[2]);
}

// Blue, green and red planes of the 64 pixels in `parts`, stored at `i`.
BMP_TARGET_AVX512 inline void splitStepAvx512(const PermuteIndices& indices,
                                              const __m512i parts[3], uint8_t* const planes[3],
                                              size_t i, __mmask64 lanes) {
    for (size_t k = 0; k < 3; ++k)
        _mm512_mask_storeu_epi8(planes[k] + i, lanes, permuteStep(indices, kSplitSteps, k, parts));
}

BMP_TARGET_AVX512 void splitBgrAvx512(const uint8_t* bgr, size_t pixels, uint8_t* red,
                                      uint8_t* green, uint8_t* blue) {
    const PermuteIndices indices = loadIndices(kSplitSteps);
    uint8_t* const planes[3] = {blue, green, red};
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        const uint8_t* source = bgr + 3 * i;
        const __m512i parts[3] = {_mm512_loadu_si512(source), _mm512_loadu_si512(source + 64),
                                  _mm512_loadu_si512(source + 128)};
        splitStepAvx512(indices, parts, planes, i, ~__mmask64{0});
    }
    // The tail's loads and stores are masked: no byte past the row is touched.
    if (i == pixels) return;
    const size_t bytes = 3 * (pixels - i);
    const __m512i parts[3] = {loadPart(bgr + 3 * i, bytes, 0), loadPart(bgr + 3 * i, bytes, 1),
                              loadPart(bgr + 3 * i, bytes, 2)};
    splitStepAvx512(indices, parts, planes, i, firstBytes(pixels - i));
}

// The grey mean of 32 pixels whose 96 bytes start in the first of two
// registers at byte `start` (0 or 32), with the same multiply-add as the
// AVX2 form: blue and green as byte pairs, red as 16-bit lanes.
constexpr PermuteIndex greyIndex(int channel) {
    PermuteIndex index{};
    for (size_t pixel = 0; pixel < 32; ++pixel) {
        const auto byte = static_cast<int>(3 * pixel);
        if (channel == kRed) {
            index[2 * pixel] = static_cast<uint8_t>(byte + kRed);
        } else {
            index[2 * pixel] = static_cast<uint8_t>(byte + kBlue);
            index[2 * pixel + 1] = static_cast<uint8_t>(byte + kGreen);
        }
    }
    return index;
}

constexpr PermuteIndex kGreyPairIndex = greyIndex(kBlue);
constexpr PermuteIndex kGreyRedIndex = greyIndex(kRed);
constexpr uint64_t kEvenBytes = 0x5555555555555555u;

struct GreyIndices {
    __m512i pairs;
    __m512i reds;
};

BMP_TARGET_AVX512 inline __m512i greyOf32Avx512(const GreyIndices& indices, __m512i first,
                                                __m512i second) {
    const __m512i pairs = _mm512_permutex2var_epi8(first, indices.pairs, second);
    const __m512i reds = _mm512_maskz_permutex2var_epi8(kEvenBytes, first, indices.reds, second);
    const __m512i sums = _mm512_add_epi16(_mm512_maddubs_epi16(pairs, _mm512_set1_epi8(1)), reds);
    return _mm512_mulhi_epu16(sums, _mm512_set1_epi16(kThird));
}

// Grey of the 64 pixels in `parts`: pixels 0-31 lie in bytes 0-95 (registers
// 0 and 1), pixels 32-63 in bytes 96-191 (registers 1 and 2, from byte 32).
BMP_TARGET_AVX512 inline __m512i greyOf64Avx512(const GreyIndices& low, const GreyIndices& high,
                                                const __m512i parts[3]) {
    const __m512i packed = _mm512_packus_epi16(greyOf32Avx512(low, parts[0], parts[1]),
                                               greyOf32Avx512(high, parts[1], parts[2]));
    // The in-lane pack leaves the eight 8-pixel groups in the order 0, 4, 1,
    // 5, 2, 6, 3, 7. (Zero-masked with every lane set: the unmasked form
    // trips GCC 12's uninitialised-value warning inside its own header.)
    const __m512i order = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
    return _mm512_maskz_permutexvar_epi64(0xFF, order, packed);
}

BMP_TARGET_AVX512 void greyFromBgrAvx512(const uint8_t* bgr, uint8_t* grey, size_t pixels) {
    const GreyIndices low{_mm512_loadu_si512(kGreyPairIndex.data()),
                          _mm512_loadu_si512(kGreyRedIndex.data())};
    const __m512i start = _mm512_set1_epi8(32);
    const GreyIndices high{_mm512_add_epi8(low.pairs, start), _mm512_add_epi8(low.reds, start)};
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        const uint8_t* source = bgr + 3 * i;
        const __m512i parts[3] = {_mm512_loadu_si512(source), _mm512_loadu_si512(source + 64),
                                  _mm512_loadu_si512(source + 128)};
        _mm512_storeu_si512(grey + i, greyOf64Avx512(low, high, parts));
    }
    if (i == pixels) return;
    const size_t bytes = 3 * (pixels - i);
    const __m512i parts[3] = {loadPart(bgr + 3 * i, bytes, 0), loadPart(bgr + 3 * i, bytes, 1),
                              loadPart(bgr + 3 * i, bytes, 2)};
    _mm512_mask_storeu_epi8(grey + i, firstBytes(pixels - i), greyOf64Avx512(low, high, parts));
}

BMP_TARGET_AVX512 void joinBgrAvx512(const uint8_t* red, const uint8_t* green,
                                     const uint8_t* blue, size_t pixels, uint8_t* bgr) {
    const PermuteIndices indices = loadIndices(kJoinSteps);
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        const __m512i planes[3] = {_mm512_loadu_si512(blue + i), _mm512_loadu_si512(green + i),
                                   _mm512_loadu_si512(red + i)};
        for (size_t k = 0; k < 3; ++k)
            _mm512_storeu_si512(bgr + 3 * i + 64 * k, permuteStep(indices, kJoinSteps, k, planes));
    }
    if (i == pixels) return;
    const __mmask64 lanes = firstBytes(pixels - i);
    const __m512i planes[3] = {_mm512_maskz_loadu_epi8(lanes, blue + i),
                               _mm512_maskz_loadu_epi8(lanes, green + i),
                               _mm512_maskz_loadu_epi8(lanes, red + i)};
    for (size_t k = 0; k < 3; ++k)
        storePart(bgr + 3 * i, 3 * (pixels - i), k, permuteStep(indices, kJoinSteps, k, planes));
}

}  // namespace

const BmpBgrKernels bgrSsse3Kernels{greyFromBgrSsse3, splitBgrSsse3, joinBgrSsse3};
const BmpBgrKernels bgrAvx2Kernels{greyFromBgrAvx2, splitBgrAvx2, joinBgrAvx2};
const BmpBgrKernels bgrAvx512Kernels{greyFromBgrAvx512, splitBgrAvx512, joinBgrAvx512};
