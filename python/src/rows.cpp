// SPDX-License-Identifier: MIT
#include "rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ximg_bmp_py {

namespace {

// Converts one row of pixels between interleaved RGB bytes and three planes, in three forms that
// produce the same bytes: a plain loop, 16-pixel shuffles and 64-pixel permutes. The vector forms
// read index tables built once during static initialization, work through whole blocks, and pass
// the pixel index they reached to the plain loop, which finishes the row. The calls without a form
// argument settle on the widest form the CPU reports, then go through the same switch as the calls
// that name a form.
void interleaveRowPlain(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* out,
                        int32_t from, int32_t width) {
    for (int32_t x = from; x < width; ++x) {
        out[3 * x] = red[x];
        out[3 * x + 1] = green[x];
        out[3 * x + 2] = blue[x];
    }
}

// `from` and `width` count pixels from the start of the row, so a vector form hands over its row
// pointers unmoved.
void splitRowPlain(const uint8_t* in, uint8_t* red, uint8_t* green, uint8_t* blue, int32_t from,
                   int32_t width) {
    for (int32_t x = from; x < width; ++x) {
        red[x] = in[3 * x];
        green[x] = in[3 * x + 1];
        blue[x] = in[3 * x + 2];
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define XIMG_BMP_PY_X86 1

// Shuffle masks: output byte i of 48 takes channel i % 3 of pixel i / 3. For
// output vector v and channel c, lane j takes plane c's byte (16v + j) / 3
// when (16v + j) % 3 == c, else zero (0x80).
struct Masks {
    // The alignment is required: the row functions fetch these tables with _mm_load_si128, which
    // faults on an unaligned address.
    alignas(16) uint8_t join[3][3][16];   // [vector][channel]
    alignas(16) uint8_t split[3][3][16];  // [channel][input vector]
    Masks() {
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < 16; ++j) {
                    const int i = 16 * v + j;
                    // For v = 1 and j = 0, i is 16, which is green of pixel 5: the green mask gets
                    // 5, the red and blue masks get 0x80, which the shuffle turns into a zero
                    // byte.
                    join[v][c][j] = i % 3 == c ? static_cast<uint8_t>(i / 3) : 0x80;
                }
        // Split: lane p of channel c's plane takes input byte 3p + c, which
        // lies in input vector (3p + c) / 16 at lane (3p + c) % 16.
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 3; ++v)
                for (int p = 0; p < 16; ++p) {
                    const int i = 3 * p + c;
                    split[c][v][p] = i / 16 == v ? static_cast<uint8_t>(i % 16) : 0x80;
                }
    }
};
const Masks masks;

__attribute__((target("ssse3"))) void interleaveRowSsse3(const uint8_t* red, const uint8_t* green,
                                                         const uint8_t* blue, uint8_t* out,
                                                         int32_t width) {
    __m128i m[3][3];
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c) m[v][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks.join[v][c]));
    int32_t x = 0;
    // A step runs only when 16 whole pixels remain, so it never reads past a plane or writes past
    // 3 * width bytes. A width of 20 gives one step and leaves pixels 16 to 19 to the plain loop.
    for (; x + 16 <= width; x += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + x));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + x));
        for (int v = 0; v < 3; ++v) {
            // In each lane exactly one of the three shuffles supplies a byte and the other two
            // give zero, so OR merges them without mixing colours.
            const __m128i joined = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(r, m[v][0]), _mm_shuffle_epi8(g, m[v][1])),
                _mm_shuffle_epi8(b, m[v][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 16 * v), joined);
        }
    }
    interleaveRowPlain(red, green, blue, out, x, width);
}

__attribute__((target("ssse3"))) void splitRowSsse3(const uint8_t* in, uint8_t* red, uint8_t* green,
                                                    uint8_t* blue, int32_t width) {
    __m128i m[3][3];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 3; ++v) m[c][v] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks.split[c][v]));
    uint8_t* planes[3] = {red, green, blue};
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x + 32));
        for (int p = 0; p < 3; ++p) {
            // Each plane's 16 bytes are spread over all three input vectors: red takes 6 from the
            // first, 5 from the second and 5 from the third.
            const __m128i plane = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(a, m[p][0]), _mm_shuffle_epi8(b, m[p][1])),
                _mm_shuffle_epi8(c, m[p][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[p] + x), plane);
        }
    }
    splitRowPlain(in, red, green, blue, x, width);
}

// With AVX-512 VBMI, 64 pixels at a time: each output vector takes two of
// its channels from two planes in one two-source byte permute, and the third
// through a masked permute of the last plane.
struct WideMasks {
    alignas(64) uint8_t join[3][64];     // [vector]: red < 64, green >= 64
    alignas(64) uint8_t joinLast[3][64];  // [vector]: blue's byte
    // Must start at zero, as the constructor only sets bits with OR.
    uint64_t joinMask[3] = {};            // lanes that take blue
    alignas(64) uint8_t split[3][64];     // [channel]: vectors 0 and 1
    alignas(64) uint8_t splitLast[3][64];  // [channel]: vector 2
    uint64_t splitMask[3] = {};           // lanes that take vector 2
    WideMasks() {
        for (int v = 0; v < 3; ++v)
            for (int j = 0; j < 64; ++j) {
                const int i = 64 * v + j, pixel = i / 3, channel = i % 3;
                // A permute index of 64 or more selects from the second source, hence green's
                // offset. For v = 1 and j = 0, i is 64, pixel 21, channel 1, and the index is 85.
                // In blue's lanes the index fetches a red byte that the masked permute then
                // replaces.
                join[v][j] = static_cast<uint8_t>(channel == 1 ? 64 + pixel : pixel);
                joinLast[v][j] = static_cast<uint8_t>(pixel);
                if (channel == 2) joinMask[v] |= uint64_t{1} << j;
            }
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < 64; ++p) {
                const int i = 3 * p + c;
                split[c][p] = static_cast<uint8_t>(i < 128 ? i : 0);
                splitLast[c][p] = static_cast<uint8_t>(i < 128 ? 0 : i - 128);
                // For red, p = 42 reads byte 126 from the first two vectors, while p = 43 needs
                // byte 129: its bit is set and splitLast holds 1. The 0 stored in split for such a
                // lane is only a filler.
                if (i >= 128) splitMask[c] |= uint64_t{1} << p;
            }
    }
};
const WideMasks wideMasks;

// The list must match the features tested for hasVbmi, or a CPU could be sent to instructions it
// lacks.
#define XIMG_BMP_PY_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

XIMG_BMP_PY_VBMI_TARGET void interleaveRowVbmi(const uint8_t* red, const uint8_t* green,
                                               const uint8_t* blue, uint8_t* out, int32_t width) {
    __m512i join[3], last[3];
    for (int v = 0; v < 3; ++v) {
        join[v] = _mm512_load_si512(wideMasks.join[v]);
        last[v] = _mm512_load_si512(wideMasks.joinLast[v]);
    }
    int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m512i r = _mm512_loadu_si512(red + x);
        const __m512i g = _mm512_loadu_si512(green + x);
        const __m512i b = _mm512_loadu_si512(blue + x);
        for (int v = 0; v < 3; ++v) {
            const __m512i two = _mm512_permutex2var_epi8(r, join[v], g);
            _mm512_storeu_si512(out + 3 * x + 64 * v,
                                _mm512_mask_permutexvar_epi8(two, wideMasks.joinMask[v], last[v], b));
        }
    }
    interleaveRowPlain(red, green, blue, out, x, width);
}

XIMG_BMP_PY_VBMI_TARGET void splitRowVbmi(const uint8_t* in, uint8_t* red, uint8_t* green,
                                          uint8_t* blue, int32_t width) {
    __m512i split[3], last[3];
    for (int c = 0; c < 3; ++c) {
        split[c] = _mm512_load_si512(wideMasks.split[c]);
        last[c] = _mm512_load_si512(wideMasks.splitLast[c]);
    }
    uint8_t* planes[3] = {red, green, blue};
    int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m512i a = _mm512_loadu_si512(in + 3 * x);
        const __m512i b = _mm512_loadu_si512(in + 3 * x + 64);
        const __m512i c = _mm512_loadu_si512(in + 3 * x + 128);
        for (int p = 0; p < 3; ++p) {
            const __m512i two = _mm512_permutex2var_epi8(a, split[p], b);
            _mm512_storeu_si512(planes[p] + x,
                                _mm512_mask_permutexvar_epi8(two, wideMasks.splitMask[p], last[p], c));
        }
    }
    splitRowPlain(in, red, green, blue, x, width);
}

const bool hasSsse3 = __builtin_cpu_supports("ssse3");
const bool hasVbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                     __builtin_cpu_supports("avx512vbmi");
#endif

}  // namespace

// A form whose code is not compiled in falls to the default, so the answer covers both the build
// and the CPU.
bool rowFormAvailable(RowForm form) {
    switch (form) {
    case RowForm::plain: return true;
#if defined(XIMG_BMP_PY_X86)
    case RowForm::ssse3: return hasSsse3;
    case RowForm::vbmi: return hasVbmi;
#endif
    default: return false;
    }
}

// The form is not checked against the CPU here, so callers ask rowFormAvailable first. In a build
// without the x86 code, every form runs the plain loop.
void interleaveRowWith(RowForm form, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                       uint8_t* out, int32_t width) {
    switch (form) {
#if defined(XIMG_BMP_PY_X86)
    case RowForm::vbmi: return interleaveRowVbmi(red, green, blue, out, width);
    case RowForm::ssse3: return interleaveRowSsse3(red, green, blue, out, width);
#endif
    default: return interleaveRowPlain(red, green, blue, out, 0, width);
    }
}

void splitRowWith(RowForm form, const uint8_t* in, uint8_t* red, uint8_t* green, uint8_t* blue,
                  int32_t width) {
    switch (form) {
#if defined(XIMG_BMP_PY_X86)
    case RowForm::vbmi: return splitRowVbmi(in, red, green, blue, width);
    case RowForm::ssse3: return splitRowSsse3(in, red, green, blue, width);
#endif
    default: return splitRowPlain(in, red, green, blue, 0, width);
    }
}

namespace {

RowForm bestRowForm() {
    // Set once, on the first call, while other threads making that call wait for it; the order of
    // the tests makes the widest form win.
    static const RowForm best = rowFormAvailable(RowForm::vbmi)    ? RowForm::vbmi
                                : rowFormAvailable(RowForm::ssse3) ? RowForm::ssse3
                                                                   : RowForm::plain;
    return best;
}

}  // namespace

// A width of zero or less writes nothing in whichever form is chosen, since every loop tests its
// bound first.
void interleaveRow(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* out,
                   int32_t width) {
    interleaveRowWith(bestRowForm(), red, green, blue, out, width);
}

void splitRow(const uint8_t* in, uint8_t* red, uint8_t* green, uint8_t* blue, int32_t width) {
    splitRowWith(bestRowForm(), in, red, green, blue, width);
}

}  // namespace ximg_bmp_py
