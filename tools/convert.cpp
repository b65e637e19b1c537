// ximg-bmp grey|colour IN OUT [--to-memory]: load through a path loader and
// write through a path writer, or through a memory block of the computed size.
#include <cstdio>
#include <string>

#include "commands.h"
#include "images.h"
#include "result_names.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace tool {

namespace {

struct ConvertArguments {
    Argument in;
    Argument out;
    bool toMemory = false;
};

// Two paths and the optional flag, in any order; false after a usage error.
bool parseConvert(const char* command, const Arguments& arguments, ConvertArguments* parsed,
                  int* status) {
    Arguments paths;
    for (const Argument& argument : arguments) {
        if (argument.text == "--to-memory") {
            parsed->toMemory = true;
        } else if (argument.text.size() > 1 && argument.text[0] == '-') {
            *status = usageError(std::string(command) + ": unknown option '" + argument.text + "'");
            return false;
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2) {
        *status = usageError(std::string(command) + " needs IN and OUT");
        return false;
    }
    parsed->in = paths[0];
    parsed->out = paths[1];
    return true;
}

int failure(const Argument& path, int32_t rc) {
    std::fprintf(stderr, "ximg-bmp: %s: error %s\n", path.text.c_str(), describeResult(rc).c_str());
    return kExitFailed;
}

int reportWritten(const Argument& out) {
    int64_t length = 0;
    if (int32_t rc = fileLength(out.path, &length); rc < 0) return failure(out, rc);
    std::printf("wrote %s (%lld bytes)\n", out.text.c_str(), static_cast<long long>(length));
    return kExitOk;
}

// Block writer of either family: the size query for `bits`, then `store`.
template <typename Image, typename Store>
int32_t storeThroughMemory(const Image* image, const ximg_image8& plane0, uint32_t bits,
                           Store store, const std::wstring& path) {
    int32_t size = 0;
    if (int32_t rc = ximg_bmpGetStorageSize(plane0.width, plane0.height, bits, &size); rc < 0)
        return rc;
    Bytes block(static_cast<size_t>(size));
    if (int32_t rc = store(block.data(), image); rc < 0) return rc;
    return writeWholeFile(path, block);
}

}  // namespace

int runGrey(const Arguments& arguments) {
    ConvertArguments parsed;
    int status = kExitOk;
    if (!parseConvert("grey", arguments, &parsed, &status)) return status;
    if (!parsed.in.pathValid) return failure(parsed.in, XSYS_E_NAMEINVALID);
    if (!parsed.out.pathValid) return failure(parsed.out, XSYS_E_NAMEINVALID);

    GreyImage image;
    if (int32_t rc = ximg_bmpLoadFilename8(parsed.in.path.c_str(), image.get()); rc < 0)
        return failure(parsed.in, rc);
    const int32_t rc = parsed.toMemory
                           ? storeThroughMemory(image.get(), *image.get(), 8, ximg_bmpStoreToMemory8,
                                                parsed.out.path)
                           : ximg_bmpStoreFilename8(parsed.out.path.c_str(), image.get());
    if (rc < 0) return failure(parsed.out, rc);
    return reportWritten(parsed.out);
}

int runColour(const Arguments& arguments) {
    ConvertArguments parsed;
    int status = kExitOk;
    if (!parseConvert("colour", arguments, &parsed, &status)) return status;
    if (!parsed.in.pathValid) return failure(parsed.in, XSYS_E_NAMEINVALID);
    if (!parsed.out.pathValid) return failure(parsed.out, XSYS_E_NAMEINVALID);

    ColourImage image;
    if (int32_t rc = ximg_bmpLoadFilename3Plane8(parsed.in.path.c_str(), image.get()); rc < 0)
        return failure(parsed.in, rc);
    const int32_t rc =
        parsed.toMemory ? storeThroughMemory(image.get(), image.get()->planes[0], 24,
                                             ximg_bmpStoreToMemory24, parsed.out.path)
                        : ximg_bmpStoreFilename3Plane8(parsed.out.path.c_str(), image.get());
    if (rc < 0) return failure(parsed.out, rc);
    return reportWritten(parsed.out);
}

}  // namespace tool
