// SPDX-License-Identifier: MIT
// Internal to the build, never installed: the UTF-8 encoder of one code
// point and the escaped-byte rule, header-only, that xsys's POSIX path
// conversion and the ximg-bmp program share. Reached through the xsys_utf8
// target, which declares it.
#ifndef XSYS_UTF8_H
#define XSYS_UTF8_H

#include <cstddef>
#include <string>

namespace xsys {

// A Unicode scalar value: at most U+10FFFF and not a surrogate. Only these
// have a UTF-8 form.
constexpr bool isScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Writes the UTF-8 form of a scalar value to `out`; the number of bytes, 1 to 4.
constexpr size_t encodeUtf8(char32_t c, char (&out)[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    size_t count = 2;
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        count = 3;
    } else {
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        count = 4;
    }
    out[count - 1] = static_cast<char>(0x80 | (c & 0x3F));
    return count;
}

// Appends the UTF-8 form of a scalar value.
inline void appendUtf8(char32_t c, std::string& out) {
    char bytes[4] = {};
    out.append(bytes, encodeUtf8(c, bytes));
}

// A byte that is not part of valid UTF-8 travels in a wide name as the lone
// surrogate U+DC00 + byte (U+DC80..U+DCFF), and back as that byte: the
// convention that lets every name a POSIX system holds be named.
constexpr char32_t kEscapedByteBase = 0xDC00;
constexpr bool isEscapedByte(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace xsys

#endif
