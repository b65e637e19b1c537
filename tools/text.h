// SPDX-License-Identifier: MIT
// Command-line text: arguments as the UTF-8 the program prints and compares,
// paths as the wide strings the codec takes.
#ifndef XIMG_BMP_TOOL_TEXT_H
#define XIMG_BMP_TOOL_TEXT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

struct Argument {
    std::string text;    // UTF-8, for messages and option names
    std::wstring path;   // the same text as a wide path
    bool pathValid = true;  // false when the text has no wide form
};

// UTF-8 to wide (UTF-32 or UTF-16, as wchar_t is); empty for malformed input.
std::optional<std::wstring> wideFromUtf8(std::string_view utf8);
// Wide to UTF-8; unpaired surrogates and values beyond U+10FFFF become U+FFFD.
std::string utf8FromWide(std::wstring_view wide);

Argument argumentFromUtf8(std::string_view utf8);
Argument argumentFromWide(std::wstring_view wide);

// A path inside `dir`, both as text and as a wide path.
Argument joinPath(const Argument& dir, std::string_view name);

}  // namespace tool

#endif
