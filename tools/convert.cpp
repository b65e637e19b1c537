// SPDX-License-Identifier: MIT
// ximg-bmp grey|colour [--to-memory] IN OUT: load through a path loader and
// write through a FILE writer, or through a memory block of the computed
// size, into OUT as the Output class places it.
#include <cstdio>
#include <string>
#include <utility>

#include "commands.h"
#include "images.h"
#include "output.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace tool {

namespace {

// What the conversion needs of each image family.
struct GreyFamily {
    using Image = GreyImage;
    static constexpr const char* kCommand = "grey";
    static constexpr uint32_t kMemoryBits = 8;
    static int32_t load(const Argument& in, Image& image) {
        return ximg_bmpLoadFilename8(in.path.c_str(), image.get());
    }
    static int32_t store(std::FILE* file, const Image& image) { return ximg_bmpStore8(file, image.get()); }
    static int32_t storeToMemory(void* block, const Image& image) {
        return ximg_bmpStoreToMemory8(block, image.get());
    }
    static const ximg_image8& sizeSource(const Image& image) { return *image.get(); }
};

struct ColourFamily {
    using Image = ColourImage;
    static constexpr const char* kCommand = "colour";
    static constexpr uint32_t kMemoryBits = 24;
    static int32_t load(const Argument& in, Image& image) {
        return ximg_bmpLoadFilename3Plane8(in.path.c_str(), image.get());
    }
    static int32_t store(std::FILE* file, const Image& image) {
        return ximg_bmpStore3Plane8(file, image.get());
    }
    static int32_t storeToMemory(void* block, const Image& image) {
        return ximg_bmpStoreToMemory24(block, image.get());
    }
    static const ximg_image8& sizeSource(const Image& image) { return image.get()->planes[0]; }
};

// IN and OUT, checked; false after a diagnostic, with the exit status set.
bool parseConvert(const char* command, const Arguments& arguments, CommandLine* parsed,
                  int* status) {
    if (!parseCommandLine(command, arguments, {"--to-memory"}, parsed, status)) return false;
    if (parsed->operands.size() != 2) {
        *status = usageError(std::string(command) + " needs IN and OUT");
        return false;
    }
    if (parsed->operands[0].text == "-") {
        *status = usageError(std::string(command) + ": IN cannot be standard input");
        return false;
    }
    return true;
}

template <typename Family>
int32_t storeThroughMemory(const typename Family::Image& image, std::FILE* file) {
    const ximg_image8& size = Family::sizeSource(image);
    int32_t bytes = 0;
    if (int32_t rc = ximg_bmpGetStorageSize(size.width, size.height, Family::kMemoryBits, &bytes);
        rc < 0)
        return rc;
    Bytes block(static_cast<size_t>(bytes));
    if (int32_t rc = Family::storeToMemory(block.data(), image); rc < 0) return rc;
    return std::fwrite(block.data(), 1, block.size(), file) == block.size() ? 0 : BMP_E_WRITE;
}

template <typename Family>
int32_t writeOutput(const typename Family::Image& image, bool toMemory, Output& output) {
    const int32_t rc = toMemory ? storeThroughMemory<Family>(image, output.file())
                                : Family::store(output.file(), image);
    return rc < 0 ? rc : output.finish();
}

template <typename Family>
int runConvert(const Arguments& arguments) {
    CommandLine parsed;
    int status = kExitOk;
    if (!parseConvert(Family::kCommand, arguments, &parsed, &status)) return status;
    const Argument& in = parsed.operands[0];
    const Argument& out = parsed.operands[1];
    for (const auto& [path, use] : {std::pair{&in, PathUse::Input}, std::pair{&out, PathUse::Output}}) {
        if (std::string problem = pathProblem(*path, use); !problem.empty()) {
            reportProblem(path->text, problem);
            return kExitFailed;
        }
    }
    typename Family::Image image;
    if (int32_t rc = Family::load(in, image); rc < 0) {
        reportFailure(in.text, rc);
        return kExitFailed;
    }
    Output output;
    int32_t rc = output.open(out);
    if (rc >= 0) rc = writeOutput<Family>(image, parsed.has("--to-memory"), output);
    if (rc < 0) {
        reportFailure(out.text, rc);
        return kExitFailed;
    }
    if (output.replacedFile())
        std::printf("wrote %s (%llu bytes)\n", out.text.c_str(),
                    static_cast<unsigned long long>(output.length()));
    return kExitOk;
}

}  // namespace

int runGrey(const Arguments& arguments) { return runConvert<GreyFamily>(arguments); }
int runColour(const Arguments& arguments) { return runConvert<ColourFamily>(arguments); }

}  // namespace tool
