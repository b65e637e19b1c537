// SPDX-License-Identifier: MIT
// ximg-bmp info FILE...: one line per file whose headers read: its size, row
// order, depth (and compression or OS/2 form), and whether grey and colour
// load it; why it does not load on standard error.
#include <cstdio>
#include <string>

#include "commands.h"
#include "describe.h"
#include "images.h"
#include "input.h"
#include "ximg_bmp.h"

namespace tool {

namespace {

std::string verdict(const CommandAnswer& grey, const CommandAnswer& colour) {
    auto refusal = [](const CommandAnswer& a, const char* family) {
        return std::string(a.tooLarge ? "too large for " : "not as ") + family;
    };
    if (grey.rc >= 0 && colour.rc >= 0) return "loads as grey and colour";
    if (grey.rc >= 0) return "loads as grey, " + refusal(colour, "colour");
    if (colour.rc >= 0) return "loads as colour, " + refusal(grey, "grey");
    return "does not load";
}

// Probes one file and asks both commands; false after a diagnostic.
bool describeFile(const Argument& path) {
    Input input;
    std::string why;
    if (input.open(path, &why) < 0 || input.read(&why) < 0) {
        reportProblem(path.text, why);
        return false;
    }
    const Header header = input.header();
    ImageSize size;
    if (int32_t rc = input.probe(&size); rc < 0) {
        if (header.complete) std::printf("%s: %s, does not load\n", path.text.c_str(), headerSummary(header).c_str());
        reportProblem(path.text, refusalText(header, rc));
        return false;
    }
    const CommandAnswer grey = answerOf(input, size, ImageFamily::Grey);
    const CommandAnswer colour = answerOf(input, size, ImageFamily::Colour);
    std::printf("%s: %s, %s\n", path.text.c_str(), headerSummary(header).c_str(), verdict(grey, colour).c_str());
    if (grey.rc >= 0 || colour.rc >= 0) return true;
    reportProblem(path.text, grey.why);
    return false;
}

}  // namespace

int runInfo(const Arguments& arguments) {
    CommandLine parsed;
    int status = kExitOk;
    if (!parseCommandLine("info", arguments, {}, &parsed, &status)) return status;
    if (parsed.operands.empty()) return usageError("info needs at least one FILE");
    for (const Argument& path : parsed.operands) {
        if (!describeFile(path)) status = kExitFailed;
    }
    return status;
}

}  // namespace tool
