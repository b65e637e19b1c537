// SPDX-License-Identifier: MIT
// Command-line text: arguments as the UTF-8 the program prints and compares,
// paths as the wide strings the codec takes.
#ifndef XIMG_BMP_TOOL_TEXT_H
#define XIMG_BMP_TOOL_TEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace tool {

struct Argument {
    std::string text;    // UTF-8, for messages and option names
    std::wstring path;   // the same text as a wide path
};

// UTF-8 to wide (UTF-32 or UTF-16, as wchar_t is). Each byte that is not part
// of valid UTF-8 becomes U+DC00 + byte, as the platform's path conversion
// takes it back, so names that are not UTF-8 reach the file they name.
std::wstring wideFromUtf8(std::string_view utf8);
// Wide to UTF-8; unpaired surrogates and values beyond U+10FFFF become U+FFFD.
std::string utf8FromWide(std::wstring_view wide);

Argument argumentFromUtf8(std::string_view utf8);
Argument argumentFromWide(std::wstring_view wide);

// A path inside `dir`, both as text and as a wide path.
Argument joinPath(const Argument& dir, std::string_view name);

}  // namespace tool

#endif
