// ximg-bmp info FILE...: one line per file, from the probe.
#include <cstdio>
#include <string>

#include "commands.h"
#include "images.h"
#include "result_names.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace tool {

namespace {

struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
};

int32_t probeFile(const Argument& path, ImageSize* size) {
    if (!path.pathValid) return XSYS_E_NAMEINVALID;
    std::FILE* opened = nullptr;
    if (int32_t rc = openFile(path.path, L"rb", &opened); rc < 0) return rc;
    FilePtr file(opened);
    return ximg_bmpGetImageSize(file.get(), &size->width, &size->height, &size->bits);
}

}  // namespace

int runInfo(const Arguments& arguments) {
    if (arguments.empty()) return usageError("info needs at least one FILE");
    int status = kExitOk;
    for (const Argument& path : arguments) {
        ImageSize size;
        const int32_t rc = probeFile(path, &size);
        if (rc < 0) {
            std::printf("%s: error %s\n", path.text.c_str(), describeResult(rc).c_str());
            status = kExitFailed;
            continue;
        }
        std::printf("%s: %dx%d, %u bpp\n", path.text.c_str(), static_cast<int>(size.width),
                    static_cast<int>(size.height), static_cast<unsigned>(size.bits));
    }
    return status;
}

}  // namespace tool
