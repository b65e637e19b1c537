// SPDX-License-Identifier: MIT
// Result names and messages: every failure code that a public header defines
// has its name and a one-line message, read from the headers themselves so a
// code added without a table entry is caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ximg_bmp_results.h"

namespace {

// Reads the public headers as text, collects the failure codes they define and checks the name and
// message lookups against that list. Working from the headers means a new code is tested without
// any edit here, provided its define has the form the pattern matches. Two tests walk the
// collected list, one for presence and one for uniqueness. The other two use fixed codes for
// success, unknown values and shared values.
struct DefinedCode {
    std::string name;
    int32_t value = 0;
};

// Every "#define XXX_E_NAME XXX_CONSTANT_(int32_t, 0x...)" of the public headers.
std::vector<DefinedCode> definedCodes() {
    const std::filesystem::path source(XIMG_BMP_SOURCE_DIR);
    const std::vector<std::filesystem::path> headers = {
        source / "bmp" / "ximg_bmp.h", source / "platform" / "xsys.h",
        source / "platform" / "xstd.h", source / "platform" / "ximg.h"};
    const std::regex define(
        R"(#define\s+((?:BMP|XSYS|XSTD|XIMG)_E_\w+)\s+\w+_CONSTANT_\(int32_t, (0x[0-9A-Fa-f]+)\))");
    std::vector<DefinedCode> codes;
    for (const auto& header : headers) {
        std::ifstream in(header);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value
        // and cannot be used in a function that returns one.
        EXPECT_TRUE(in) << "cannot read " << header;
        std::stringstream text;
        text << in.rdbuf();
        // The match iterators point into this string, so it needs a name and must live as long as
        // the loop.
        const std::string content = text.str();
        for (std::sregex_iterator it(content.begin(), content.end(), define), end; it != end; ++it) {
            // Failure codes have the top bit set, so they are parsed as unsigned and then
            // converted: 0x80000621 does not fit a positive int32_t and becomes -2147482079.
            const auto bits = static_cast<uint32_t>(std::stoul((*it)[2].str(), nullptr, 16));
            codes.push_back({(*it)[1].str(), static_cast<int32_t>(bits)});
        }
    }
    return codes;
}

TEST(ResultNames, EveryDefinedCodeHasItsNameAndAOneLineMessage) {
    const std::vector<DefinedCode> codes = definedCodes();
    // Guards against a silent pass: if the pattern stopped matching, the loops below would run
    // over an empty list.
    ASSERT_GE(codes.size(), 25u) << "the headers' code definitions were not found";
    // Libraries share some values (XSTD_E_INVALIDARG is XSYS_E_INVALIDARG):
    // the name given must be one of the names that value has.
    std::map<int32_t, std::set<std::string>> namesOf;
    for (const DefinedCode& code : codes) namesOf[code.value].insert(code.name);

    for (const DefinedCode& code : codes) {
        const std::string name = ximg_bmpResultName(code.value);
        const std::string message = ximg_bmpResultMessage(code.value);
        // A code without a table entry gets the name "unknown", which is in no set, so the count
        // is 0 and the check fails.
        EXPECT_EQ(namesOf[code.value].count(name), 1u)
            << code.name << ": have name \"" << name << "\"";
        EXPECT_NE(message, "unknown result code") << code.name << " has no message";
        EXPECT_FALSE(message.empty()) << code.name;
        EXPECT_EQ(message.find('\n'), std::string::npos) << code.name << ": " << message;
    }
}

TEST(ResultNames, DistinctCodesGetDistinctNamesAndMessages) {
    std::map<std::string, int32_t> byName;
    std::map<std::string, int32_t> byMessage;
    for (const DefinedCode& code : definedCodes()) {
        // When the name is already present, emplace leaves the old entry and reports false. That
        // is accepted only if the old entry has the same value, as with two macros for one code.
        const auto [name, newName] = byName.emplace(ximg_bmpResultName(code.value), code.value);
        EXPECT_TRUE(newName || name->second == code.value) << code.name << " shares its name";
        const auto [message, newMessage] = byMessage.emplace(ximg_bmpResultMessage(code.value), code.value);
        EXPECT_TRUE(newMessage || message->second == code.value) << code.name << " shares its message";
    }
}

TEST(ResultNames, SuccessAndUnknownCodes) {
    struct Case {
        int32_t code;
        const char* name;
        const char* message;
    };
    // The expected rule follows the sign: 0 and above is success, and a negative value without an
    // entry is unknown.
    const Case cases[] = {
        {0, "OK", "success"},
        {1, "OK", "success"},
        {INT32_MAX, "OK", "success"},
        {-1, "unknown", "unknown result code"},
        {INT32_MIN, "unknown", "unknown result code"},
        {static_cast<int32_t>(0x80000621), "unknown", "unknown result code"},  // below BMP_E_WRITE
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ximg_bmpResultName(c.code), c.name) << c.code;
        EXPECT_STREQ(ximg_bmpResultMessage(c.code), c.message) << c.code;
    }
}

TEST(ResultNames, NamesOfCodesTheCodecReturns) {
    EXPECT_STREQ(ximg_bmpResultName(BMP_E_READ), "BMP_E_READ");
    EXPECT_STREQ(ximg_bmpResultName(BMP_E_TEXTMODE), "BMP_E_TEXTMODE");
    // Both macros have one value, so the lookup cannot tell them apart and answers with the XSYS
    // name.
    EXPECT_STREQ(ximg_bmpResultName(XSTD_E_INVALIDARG), "XSYS_E_INVALIDARG");
    EXPECT_STREQ(ximg_bmpResultName(XIMG_E_NOTBOUND), "XIMG_E_NOTBOUND");
}

}  // namespace
