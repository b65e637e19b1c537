// SPDX-License-Identifier: MIT
#include "result_text.h"

#include <cstdio>

#include "ximg_bmp_results.h"

namespace test {

// Turns a result code into its library name and number, which sameResult uses for both codes of a
// failure message.
std::string resultText(int32_t code) {
    char value[16];
    // Negative codes print in hex, so -1 gives 0xFFFFFFFF; either form needs at most ten
    // characters.
    std::snprintf(value, sizeof value, code < 0 ? "0x%08X" : "%u", static_cast<uint32_t>(code));
    return std::string(ximg_bmpResultName(code)) + " (" + value + ")";
}

testing::AssertionResult sameResult(const char* haveExpression, const char*, int32_t have,
                                    int32_t want) {
    if (have == want) return testing::AssertionSuccess();
    return testing::AssertionFailure() << haveExpression << ": have " << resultText(have)
                                       << ", want " << resultText(want);
}

}  // namespace test
