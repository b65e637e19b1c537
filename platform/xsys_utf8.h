// SPDX-License-Identifier: MIT
// Internal to the build, never installed: the UTF-8 encoder of one code
// point, header-only, that xsys's POSIX path conversion and the ximg-bmp
// program share. Reached through the xsys_utf8 target, which declares it.
#ifndef XSYS_UTF8_H
#define XSYS_UTF8_H

#include <string>

namespace xsys {

// A Unicode scalar value: at most U+10FFFF and not a surrogate. Only these
// have a UTF-8 form.
constexpr bool isScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Appends the UTF-8 form of a scalar value.
inline void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace xsys

#endif
