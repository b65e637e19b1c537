// SPDX-License-Identifier: MIT
// ximg-bmp info FILE...: one line per file, from the probe, and which of the
// loaders load it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "images.h"
#include "input.h"
#include "ximg_bmp.h"

namespace tool {

namespace {

// "WIDTHxROWS, ROW ORDER, BITS bpp": a negative height marks a top-down file.
std::string sizeText(const ImageSize& size) {
    const int64_t rows = std::llabs(int64_t{size.height});
    return std::to_string(size.width) + "x" + std::to_string(rows) + ", " +
           (size.height < 0 ? "top-down" : "bottom-up") + ", " + std::to_string(size.bits) + " bpp";
}

// Probes one file and tries both loaders; false after a diagnostic.
bool describeFile(const Argument& path) {
    Input input;
    std::string why;
    if (input.open(path, &why) < 0 || input.read(&why) < 0) {
        reportProblem(path.text, why);
        return false;
    }
    ImageSize size;
    if (int32_t rc = input.probe(&size); rc < 0) {
        reportProblem(path.text, input.describeFailure(rc));
        return false;
    }
    GreyImage grey;
    ColourImage colour;
    const int32_t greyResult = input.loadGrey(grey);
    const int32_t colourResult = input.loadColour(colour);
    const char* loads = greyResult >= 0 ? (colourResult >= 0 ? "loads as grey and colour"
                                                             : "loads as grey, not as colour")
                                        : (colourResult >= 0 ? "loads as colour, not as grey"
                                                             : "does not load");
    std::printf("%s: %s, %s\n", path.text.c_str(), sizeText(size).c_str(), loads);
    if (greyResult >= 0 || colourResult >= 0) return true;
    reportProblem(path.text, input.describeFailure(greyResult));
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
