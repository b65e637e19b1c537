// SPDX-License-Identifier: MIT
// ximg-bmp info FILE...: one line per file, from the probe.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "images.h"
#include "output.h"
#include "ximg_bmp.h"

namespace tool {

namespace {

struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
};

int32_t probeFile(const Argument& path, ImageSize* size) {
    std::FILE* opened = nullptr;
    if (int32_t rc = openFile(path.path, L"rb", &opened); rc < 0) return rc;
    FilePtr file(opened);
    return ximg_bmpGetImageSize(file.get(), &size->width, &size->height, &size->bits);
}

// "WIDTHxROWS, ROW ORDER, BITS bpp": a negative height marks a top-down file.
void printSize(const Argument& path, const ImageSize& size) {
    const int64_t rows = std::llabs(int64_t{size.height});
    std::printf("%s: %dx%lld, %s, %u bpp\n", path.text.c_str(), static_cast<int>(size.width),
                static_cast<long long>(rows), size.height < 0 ? "top-down" : "bottom-up",
                static_cast<unsigned>(size.bits));
}

// Probes one file; false after a diagnostic.
bool describeFile(const Argument& path) {
    if (std::string problem = pathProblem(path, PathUse::Input); !problem.empty()) {
        reportProblem(path.text, problem);
        return false;
    }
    ImageSize size;
    if (int32_t rc = probeFile(path, &size); rc < 0) {
        reportFailure(path.text, rc);
        return false;
    }
    printSize(path, size);
    return true;
}

}  // namespace

int runInfo(const Arguments& arguments) {
    CommandLine parsed;
    int status = kExitOk;
    if (!parseCommandLine("info", arguments, {}, &parsed, &status)) return status;
    if (parsed.operands.empty()) return usageError("info needs at least one FILE");
    for (const Argument& path : parsed.operands) {
        if (path.text == "-") return usageError("info: FILE cannot be standard input");
    }
    for (const Argument& path : parsed.operands) {
        if (!describeFile(path)) status = kExitFailed;
    }
    return status;
}

}  // namespace tool
