// SPDX-License-Identifier: MIT
// The index kernels in SSSE3, AVX2 and AVX-512 (VBMI), chosen at run time.
#include <immintrin.h>

#include <cstring>

#include "kernel_table.h"

namespace {

// A 1- or 4-bit index picks one of the table's first 16 values, which one
// byte shuffle looks up for a whole vector of indices.

// ---- SSSE3: 32 pixels a step ----

BMP_TARGET_SSSE3 inline __m128i load128(const void* source) {
    return _mm_loadu_si128(static_cast<const __m128i*>(source));
}

BMP_TARGET_SSSE3 inline void store128(void* destination, __m128i value) {
    _mm_storeu_si128(static_cast<__m128i*>(destination), value);
}

// 16 index bytes, 0 or 1, from the 16 bits of `pair` (first pixel in bit 7
// of its low byte): each byte is repeated 8 times and tested against one bit.
BMP_TARGET_SSSE3 inline __m128i bitsToIndicesSsse3(uint32_t pair) {
    const __m128i repeated = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(pair)),
                                              _mm_set_epi64x(0x0101010101010101, 0));
    const __m128i bit = _mm_set1_epi64x(static_cast<int64_t>(0x0102040810204080));
    const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(repeated, bit), bit);
    return _mm_and_si128(set, _mm_set1_epi8(1));
}

BMP_TARGET_SSSE3 void unpack1Ssse3(const uint8_t* packed, size_t pixels, const BmpIndexTable& table,
                                   uint8_t* out) {
    const __m128i values = load128(table.data());
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        uint32_t word = 0;
        std::memcpy(&word, packed + i / 8, sizeof word);
        store128(out + i, _mm_shuffle_epi8(values, bitsToIndicesSsse3(word & 0xFFFFu)));
        store128(out + i + 16, _mm_shuffle_epi8(values, bitsToIndicesSsse3(word >> 16)));
    }
    indexPortableKernels.unpack1(packed + i / 8, pixels - i, table, out + i);
}

BMP_TARGET_SSSE3 void unpack4Ssse3(const uint8_t* packed, size_t pixels, const BmpIndexTable& table,
                                   uint8_t* out) {
    const __m128i values = load128(table.data());
    const __m128i low4 = _mm_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const __m128i bytes = load128(packed + i / 2);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
        const __m128i low = _mm_and_si128(bytes, low4);
        store128(out + i, _mm_shuffle_epi8(values, _mm_unpacklo_epi8(high, low)));
        store128(out + i + 16, _mm_shuffle_epi8(values, _mm_unpackhi_epi8(high, low)));
    }
    indexPortableKernels.unpack4(packed + i / 2, pixels - i, table, out + i);
}

// With 16-byte vectors an 8-bit look-up is no faster than the plain one,
// which the SSSE3 set keeps.
void lookUp8Ssse3(const uint8_t* packed, size_t pixels, const BmpIndexTable& table, uint8_t* out) {
    indexPortableKernels.lookUp8(packed, pixels, table, out);
}

// ---- AVX2: 64 pixels a step ----

BMP_TARGET_AVX2 inline __m256i load256(const void* source) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(source));
}

BMP_TARGET_AVX2 inline void store256(void* destination, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(destination), value);
}

// 32 index bytes from the 32 bits of `word`: lane 0 from its low 16 bits,
// lane 1 from its high 16.
BMP_TARGET_AVX2 inline __m256i bitsToIndicesAvx2(uint32_t word) {
    const __m256i repeated =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(word)),
                            _mm256_set_epi64x(0x0303030303030303, 0x0202020202020202,
                                              0x0101010101010101, 0));
    const __m256i bit = _mm256_set1_epi64x(static_cast<int64_t>(0x0102040810204080));
    const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(repeated, bit), bit);
    return _mm256_and_si256(set, _mm256_set1_epi8(1));
}

BMP_TARGET_AVX2 void unpack1Avx2(const uint8_t* packed, size_t pixels, const BmpIndexTable& table,
                                 uint8_t* out) {
    const __m256i values = _mm256_broadcastsi128_si256(load128(table.data()));
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        uint64_t bits = 0;
        std::memcpy(&bits, packed + i / 8, sizeof bits);
        const auto low = static_cast<uint32_t>(bits);
        const auto high = static_cast<uint32_t>(bits >> 32);
        store256(out + i, _mm256_shuffle_epi8(values, bitsToIndicesAvx2(low)));
        store256(out + i + 32, _mm256_shuffle_epi8(values, bitsToIndicesAvx2(high)));
    }
    // The SSSE3 tail is not VEX-encoded: clear the upper halves first, or
    // mixing the encodings costs a state transition on some CPUs.
    _mm256_zeroupper();
    unpack1Ssse3(packed + i / 8, pixels - i, table, out + i);
}

BMP_TARGET_AVX2 void unpack4Avx2(const uint8_t* packed, size_t pixels, const BmpIndexTable& table,
                                 uint8_t* out) {
    const __m256i values = _mm256_broadcastsi128_si256(load128(table.data()));
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        const __m256i bytes = load256(packed + i / 2);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low4);
        const __m256i low = _mm256_and_si256(bytes, low4);
        // In-lane unpacks: `first` holds pixels 0-15 and 32-47, `second` 16-31 and 48-63.
        const __m256i first = _mm256_shuffle_epi8(values, _mm256_unpacklo_epi8(high, low));
        const __m256i second = _mm256_shuffle_epi8(values, _mm256_unpackhi_epi8(high, low));
        store256(out + i, _mm256_permute2x128_si256(first, second, 0x20));
        store256(out + i + 32, _mm256_permute2x128_si256(first, second, 0x31));
    }
    // The SSSE3 tail is not VEX-encoded: clear the upper halves first, or
    // mixing the encodings costs a state transition on some CPUs.
    _mm256_zeroupper();
    unpack4Ssse3(packed + i / 2, pixels - i, table, out + i);
}

// The table as 16 slices of 16 values, each in both lanes of a register;
// index bits 0-3 pick a value within a slice, bits 4-7 the slice.
//
// Slices k and k+8 are looked up at once: the shuffle reads only bits 0-3 and
// 7 of its index and gives 0 where bit 7 is set, so the index itself lets
// only slice k through and the index with bit 7 flipped only slice k+8, and
// an OR joins them. Blends on bits 4, 5 and 6 then pick one of the eight
// pairs. The shuffles are the bound (16 per 32 pixels), so every other step
// is kept to a cheap operation, and all 16 slices stay in registers.
BMP_TARGET_AVX2 inline __m256i tableSliceAvx2(const BmpIndexTable& table, size_t slice) {
    return _mm256_broadcastsi128_si256(load128(table.data() + 16 * slice));
}

// The pair of slices k and k+8 at pair[0] and pair[1].
BMP_TARGET_AVX2 inline __m256i lookUpPairAvx2(const __m256i* pair, __m256i indices,
                                              __m256i flipped) {
    return _mm256_or_si256(_mm256_shuffle_epi8(pair[0], indices),
                           _mm256_shuffle_epi8(pair[1], flipped));
}

// Four pairs, picked by index bits 4 and 5 (held in bit 7 of each byte of
// `bit4` and `bit5`).
BMP_TARGET_AVX2 inline __m256i lookUpFourPairsAvx2(const __m256i* pairs, __m256i indices,
                                                   __m256i flipped, __m256i bit4, __m256i bit5) {
    const __m256i low = _mm256_blendv_epi8(lookUpPairAvx2(pairs, indices, flipped),
                                           lookUpPairAvx2(pairs + 2, indices, flipped), bit4);
    const __m256i high = _mm256_blendv_epi8(lookUpPairAvx2(pairs + 4, indices, flipped),
                                            lookUpPairAvx2(pairs + 6, indices, flipped), bit4);
    return _mm256_blendv_epi8(low, high, bit5);
}

BMP_TARGET_AVX2 void lookUp8Avx2(const uint8_t* packed, size_t pixels, const BmpIndexTable& table,
                                 uint8_t* out) {
    // Pairs in order: slices 0 and 8, 1 and 9, ..., 7 and 15.
    __m256i pairs[16];
    for (size_t k = 0; k < 8; ++k) {
        pairs[2 * k] = tableSliceAvx2(table, k);
        pairs[2 * k + 1] = tableSliceAvx2(table, k + 8);
    }
    const __m256i bit7 = _mm256_set1_epi8(static_cast<char>(0x80));
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const __m256i indices = load256(packed + i);
        const __m256i flipped = _mm256_xor_si256(indices, bit7);
        // Byte additions double each index without carrying into the next.
        const __m256i bit6 = _mm256_add_epi8(indices, indices);
        const __m256i bit5 = _mm256_add_epi8(bit6, bit6);
        const __m256i bit4 = _mm256_add_epi8(bit5, bit5);
        const __m256i lower = lookUpFourPairsAvx2(pairs, indices, flipped, bit4, bit5);
        const __m256i upper = lookUpFourPairsAvx2(pairs + 8, indices, flipped, bit4, bit5);
        store256(out + i, _mm256_blendv_epi8(lower, upper, bit6));
    }
    _mm256_zeroupper();
    indexPortableKernels.lookUp8(packed + i, pixels - i, table, out + i);
}

// ---- AVX-512 VBMI ----
//
// Tails are masked loads and stores, so no byte past the row is read or
// written. Where an intrinsic's unmasked form would leave lanes undefined, the
// zero-masked form with every lane set stands in: GCC 12 warns of an
// uninitialised value inside its own header for those.

// The first `count` bytes of a register, all 64 from 64 on.
inline __mmask64 firstBytes(size_t count) {
    return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1u;
}

// 1 bit: the lanes whose bit is set, for the 64 bits in the first 8 bytes of
// `bits` (first pixel in bit 7 of the first byte): each byte repeated 8 times
// and tested against one bit per lane. Each lane then takes the table's
// first or second value.
BMP_TARGET_AVX512 inline __mmask64 bitsToLanesAvx512(__m512i bits) {
    const __m512i byteOfLane = _mm512_set_epi64(
        0x0707070707070707, 0x0606060606060606, 0x0505050505050505, 0x0404040404040404,
        0x0303030303030303, 0x0202020202020202, 0x0101010101010101, 0);
    const __m512i bit = _mm512_set1_epi64(static_cast<int64_t>(0x0102040810204080));
    const __m512i repeated = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, byteOfLane, bits);
    return _mm512_test_epi8_mask(repeated, bit);
}

BMP_TARGET_AVX512 void unpack1Avx512(const uint8_t* packed, size_t pixels,
                                     const BmpIndexTable& table, uint8_t* out) {
    const __m512i zero = _mm512_set1_epi8(static_cast<char>(table[0]));
    const __m512i one = _mm512_set1_epi8(static_cast<char>(table[1]));
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        const __m512i bits = _mm512_maskz_loadu_epi8(0xFF, packed + i / 8);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(bitsToLanesAvx512(bits), zero, one));
    }
    if (i == pixels) return;
    const size_t tail = pixels - i;
    const __m512i bits = _mm512_maskz_loadu_epi8(firstBytes((tail + 7) / 8), packed + i / 8);
    _mm512_mask_storeu_epi8(out + i, firstBytes(tail),
                            _mm512_mask_blend_epi8(bitsToLanesAvx512(bits), zero, one));
}

// 4 bits: the AVX2 form serves. A form interleaving the nibbles by byte
// permutes took 0.6 of its time over long rows but 0.8 over 64-pixel ones,
// where a call's fixed cost dominates, which is not worth a second form.

// 8 bits: the whole table fits in four 64-byte registers. A two-register byte
// permute looks 64 indices up in 128 values at once, reading index bits 0-6,
// so one permute over values 0-127 and one over 128-255 give both
// candidates, and index bit 7 (the sign of each byte) picks between them.
BMP_TARGET_AVX512 inline __m512i lookUp64Avx512(const __m512i values[4], __m512i indices) {
    const __m512i low = _mm512_permutex2var_epi8(values[0], indices, values[1]);
    const __m512i high = _mm512_permutex2var_epi8(values[2], indices, values[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(indices), low, high);
}

BMP_TARGET_AVX512 void lookUp8Avx512(const uint8_t* packed, size_t pixels,
                                     const BmpIndexTable& table, uint8_t* out) {
    const __m512i values[4] = {
        _mm512_loadu_si512(table.data()), _mm512_loadu_si512(table.data() + 64),
        _mm512_loadu_si512(table.data() + 128), _mm512_loadu_si512(table.data() + 192)};
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64)
        _mm512_storeu_si512(out + i, lookUp64Avx512(values, _mm512_loadu_si512(packed + i)));
    if (i == pixels) return;
    const __mmask64 tail = firstBytes(pixels - i);
    const __m512i indices = _mm512_maskz_loadu_epi8(tail, packed + i);
    _mm512_mask_storeu_epi8(out + i, tail, lookUp64Avx512(values, indices));
}

}  // namespace

const BmpIndexKernels indexSsse3Kernels{unpack1Ssse3, unpack4Ssse3, lookUp8Ssse3};
const BmpIndexKernels indexAvx2Kernels{unpack1Avx2, unpack4Avx2, lookUp8Avx2};
const BmpIndexKernels indexAvx512Kernels{unpack1Avx512, unpack4Avx2, lookUp8Avx512};
