// SPDX-License-Identifier: MIT
// The MinGW libstdc++ on this toolchain was built for msvcrt, where mbstate_t
// is an int; with the Universal C Runtime's headers (_UCRT) it is a struct,
// so the wide/narrow conversion facets that std::filesystem::path uses for
// narrow strings have no definitions in the library. These take their place
// for the tests, with UTF-8 as the narrow form on both (UTF-16 wide side);
// an invalid sequence is an error, which std::filesystem turns into an
// exception rather than a wrong path.
#include <codecvt>
#include <cstdint>
#include <cwchar>
#include <locale>

namespace {

using Result = std::codecvt_base::result;

// Bytes in the UTF-8 sequence that starts with lead; 0 for a bad lead byte.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    // Leads from F5 up would encode values beyond 10FFFF.
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    // What remains is 80 to C1, continuation bytes and the two overlong leads, and F5 to FF.
    return 0;
}

// Decodes one complete sequence; false when it is malformed.
bool decodeUtf8(const unsigned char* bytes, int length, uint32_t& codePoint) {
    // Indexed by sequence length: the bits of the lead byte that carry data. Length must be 1 to 4
    // and that many bytes readable; narrowToWide checks both first.
    static constexpr unsigned char leadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    codePoint = bytes[0] & leadMasks[length];
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 82, then 20AC.
        codePoint = (codePoint << 6) | (bytes[i] & 0x3Fu);
    }
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past the Unicode range and surrogates. E0 80 80, for example,
    // decodes to 0, below the 800 required of three bytes.
    return codePoint >= smallest[length] && codePoint <= 0x10FFFF &&
           (codePoint < 0xD800 || codePoint > 0xDFFF);
}

Result narrowToWide(const char* from, const char* fromEnd, const char*& fromNext, wchar_t* to,
                    wchar_t* toEnd, wchar_t*& toNext) {
    Result result = std::codecvt_base::ok;
    while (from != fromEnd) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(from);
        const int length = sequenceLength(bytes[0]);
        uint32_t codePoint = 0;
        if (length == 0) { result = std::codecvt_base::error; break; }
        // A sequence cut off by the end of the input is partial, not an error: the caller can
        // supply the rest and try again.
        if (fromEnd - from < length) { result = std::codecvt_base::partial; break; }
        if (!decodeUtf8(bytes, length, codePoint)) { result = std::codecvt_base::error; break; }
        const int units = codePoint >= 0x10000 ? 2 : 1;
        // Checked before anything is stored, so a surrogate pair is never split across two output
        // buffers.
        if (toEnd - to < units) { result = std::codecvt_base::partial; break; }
        // 1F600 less 10000 is F600; its upper ten bits, 3D, give D83D and its lower ten, 200, give
        // DE00.
        if (units == 2) {
            *to++ = static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            *to++ = static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            *to++ = static_cast<wchar_t>(codePoint);
        }
        from += length;
    }
    // Both positions move past whole characters only, so after partial or error they mark the
    // first character not converted.
    fromNext = from;
    toNext = to;
    return result;
}

int encodeUtf8(uint32_t codePoint, char (&out)[4]) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    const int length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    static constexpr unsigned leadBits[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Fills from the last byte, taking six bits each time: 20AC stores AC, then 82, and leaves 2
    // for the lead E2.
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = static_cast<char>(leadBits[length] | codePoint);
    return length;
}

Result wideToNarrow(const wchar_t* from, const wchar_t* fromEnd, const wchar_t*& fromNext, char* to,
                    char* toEnd, char*& toNext) {
    Result result = std::codecvt_base::ok;
    while (from != fromEnd) {
        auto codePoint = static_cast<uint32_t>(from[0]);
        int units = 1;
        // A low surrogate here has no high one before it.
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) { result = std::codecvt_base::error; break; }
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            // The other half of the pair may come with the next call, so this is partial rather
            // than an error.
            if (fromEnd - from < 2) { result = std::codecvt_base::partial; break; }
            const auto low = static_cast<uint32_t>(from[1]);
            if (low < 0xDC00 || low > 0xDFFF) { result = std::codecvt_base::error; break; }
            // The reverse of the split above: D83D DE00 gives 10000 + F400 + 200 = 1F600. The
            // largest pair gives 10FFFF, which still fits four bytes.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            units = 2;
        }
        // Encoded aside first, so a character that does not fit leaves the output untouched.
        char encoded[4];
        const int length = encodeUtf8(codePoint, encoded);
        if (toEnd - to < length) { result = std::codecvt_base::partial; break; }
        for (int i = 0; i < length; ++i) *to++ = encoded[i];
        from += units;
    }
    fromNext = from;
    toNext = to;
    return result;
}

int narrowLength(const char* from, const char* end, size_t max) {
    const char* at = from;
    for (size_t count = 0; at != end && count < max; ++count) {
        const int length = sequenceLength(static_cast<unsigned char>(*at));
        // Stops before a bad lead byte or a sequence cut off by the end; the result counts the
        // bytes up to there.
        if (length == 0 || end - at < length) break;
        at += length;
    }
    return static_cast<int>(at - from);
}

}  // namespace

// NOLINTBEGIN(cert-dcl58-cpp): definitions the library lacks, not additions
namespace std {

// refs goes to the facet base, which uses it to decide whether the locale deletes the facet. The C
// locale handle stays null, as the conversions here use none.
codecvt<wchar_t, char, mbstate_t>::codecvt(size_t refs)
    : __codecvt_abstract_base<wchar_t, char, mbstate_t>(refs), _M_c_locale_codecvt(nullptr) {}

codecvt<wchar_t, char, mbstate_t>::~codecvt() = default;

// The mbstate_t goes unused: nothing is carried between calls, since an incomplete character is
// left unconsumed in the input.
codecvt_base::result codecvt<wchar_t, char, mbstate_t>::do_out(
    mbstate_t&, const wchar_t* from, const wchar_t* fromEnd, const wchar_t*& fromNext, char* to,
    char* toEnd, char*& toNext) const {
    return wideToNarrow(from, fromEnd, fromNext, to, toEnd, toNext);
}

codecvt_base::result codecvt<wchar_t, char, mbstate_t>::do_unshift(mbstate_t&, char* to, char*,
                                                                   char*& toNext) const {
    // UTF-8 has no shift state to close, so nothing is written.
    toNext = to;
    return noconv;
}

codecvt_base::result codecvt<wchar_t, char, mbstate_t>::do_in(
    mbstate_t&, const char* from, const char* fromEnd, const char*& fromNext, wchar_t* to,
    wchar_t* toEnd, wchar_t*& toNext) const {
    return narrowToWide(from, fromEnd, fromNext, to, toEnd, toNext);
}

int codecvt<wchar_t, char, mbstate_t>::do_encoding() const throw() { return 1; }
// False keeps callers from skipping the conversion and copying the characters unchanged.
bool codecvt<wchar_t, char, mbstate_t>::do_always_noconv() const throw() { return false; }
// Four bytes is the longest sequence that sequenceLength accepts.
int codecvt<wchar_t, char, mbstate_t>::do_max_length() const throw() { return 4; }
int codecvt<wchar_t, char, mbstate_t>::do_length(mbstate_t&, const char* from, const char* end,
                                                 size_t max) const {
    return narrowLength(from, end, max);
}

// This second facet family shares the same helpers, so both give the same results and stop at the
// same places.
codecvt_base::result __codecvt_utf8_utf16_base<wchar_t>::do_out(
    mbstate_t&, const wchar_t* from, const wchar_t* fromEnd, const wchar_t*& fromNext, char* to,
    char* toEnd, char*& toNext) const {
    return wideToNarrow(from, fromEnd, fromNext, to, toEnd, toNext);
}

codecvt_base::result __codecvt_utf8_utf16_base<wchar_t>::do_unshift(mbstate_t&, char* to, char*,
                                                                    char*& toNext) const {
    toNext = to;
    return noconv;
}

codecvt_base::result __codecvt_utf8_utf16_base<wchar_t>::do_in(
    mbstate_t&, const char* from, const char* fromEnd, const char*& fromNext, wchar_t* to,
    wchar_t* toEnd, wchar_t*& toNext) const {
    return narrowToWide(from, fromEnd, fromNext, to, toEnd, toNext);
}

int __codecvt_utf8_utf16_base<wchar_t>::do_length(mbstate_t&, const char* from, const char* end,
                                                  size_t max) const {
    return narrowLength(from, end, max);
}

}  // namespace std
// NOLINTEND(cert-dcl58-cpp)
