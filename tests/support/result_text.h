// SPDX-License-Identifier: MIT
// Result codes in failure messages: a failing check names the code it had and
// the code it wanted through the library's own ximg_bmpResultName.
#ifndef TESTS_RESULT_TEXT_H
#define TESTS_RESULT_TEXT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace test {

// "BMP_E_READ (0x80000625)"; "OK (0)" for success.
std::string resultText(int32_t code);

// For EXPECT_PRED_FORMAT2: equal codes, else "have NAME (0x...), want NAME (0x...)".
testing::AssertionResult sameResult(const char* haveExpression, const char* wantExpression,
                                    int32_t have, int32_t want);

}  // namespace test

// A result code checked against the one wanted, both named on failure.
#define EXPECT_RESULT(have, want) EXPECT_PRED_FORMAT2(::test::sameResult, have, want)
#define ASSERT_RESULT(have, want) ASSERT_PRED_FORMAT2(::test::sameResult, have, want)

#endif
