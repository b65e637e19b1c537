// SPDX-License-Identifier: MIT
#include "text.h"

#include <cstdint>
#include <optional>

#include "xsys_utf8.h"

namespace tool {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int sequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms; leads above 0xF4
    // would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes one code point at `at`, advancing it; nullopt for malformed input
// (bad lead, missing or bad continuation, overlong form, surrogate).
std::optional<char32_t> decodeOne(std::string_view utf8, size_t& at) {
    // at must be inside the text. It moves only on success, so after nullopt the caller still
    // stands on the offending byte.
    const auto lead = static_cast<uint8_t>(utf8[at]);
    const int length = sequenceLength(lead);
    if (length == 0 || at + static_cast<size_t>(length) > utf8.size()) return std::nullopt;
    if (length == 1) {
        ++at;
        return lead;
    }
    // The shift drops the length bits of the lead: for length 3 the mask is 0x0F. E2 82 AC thus
    // grows from 0x2 to 0x82 to 0x20AC.
    char32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(utf8[at + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by length, the smallest value that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || !xsys::isScalarValue(value)) return std::nullopt;
    at += static_cast<size_t>(length);
    return value;
}

void appendWide(char32_t c, std::wstring& out) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(c);
}

// One code point from wide text, joining UTF-16 surrogate pairs.
char32_t nextWide(std::wstring_view wide, size_t& at) {
    // at always moves past one unit, and past a second only when that completes a pair. A
    // surrogate left alone becomes kReplacement, and the unit after it is read on its own.
    const auto unit = static_cast<char32_t>(wide[at++]);
    if (unit >= 0xD800 && unit <= 0xDBFF && at < wide.size()) {
        const auto low = static_cast<char32_t>(wide[at]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++at;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return xsys::isScalarValue(unit) ? unit : kReplacement;
}

}  // namespace

// Malformed input does not fail: one bad byte becomes one wide character offset by
// kEscapedByteBase, and decoding resumes at the next byte.
std::wstring wideFromUtf8(std::string_view utf8) {
    std::wstring out;
    size_t at = 0;
    while (at < utf8.size()) {
        if (const std::optional<char32_t> c = decodeOne(utf8, at)) {
            appendWide(*c, out);
        } else {
            // Never a byte below 0x80: ASCII always decodes.
            out += static_cast<wchar_t>(xsys::kEscapedByteBase + static_cast<uint8_t>(utf8[at++]));
        }
    }
    return out;
}

std::string utf8FromWide(std::wstring_view wide) {
    std::string out;
    size_t at = 0;
    while (at < wide.size()) xsys::appendUtf8(nextWide(wide, at), out);
    return out;
}

Argument argumentFromUtf8(std::string_view utf8) {
    Argument argument;
    argument.text = std::string(utf8);
    argument.path = wideFromUtf8(utf8);
    return argument;
}

// path keeps the wide string exactly, so a name with an unpaired surrogate still reaches the
// system unchanged although text shows a replacement.
Argument argumentFromWide(std::wstring_view wide) {
    Argument argument;
    argument.text = utf8FromWide(wide);
    argument.path = std::wstring(wide);
    return argument;
}

// An empty dir gets no separator, so the result stays relative: "" and "a" give "a", while "out"
// gives "out/a".
Argument joinPath(const Argument& dir, std::string_view name) {
    Argument joined = dir;
    const bool needsSeparator = !dir.text.empty() && dir.text.back() != '/' && dir.text.back() != '\\';
    if (needsSeparator) {
        joined.text += '/';
        joined.path += L'/';
    }
    joined.text += name;
    // Widens byte by byte without decoding, so name must be ASCII for text and path to agree.
    for (char c : name) joined.path += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return joined;
}

}  // namespace tool
