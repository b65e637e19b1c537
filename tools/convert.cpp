// SPDX-License-Identifier: MIT
// ximg-bmp grey|colour [--to-memory] [-f] IN OUT: load IN as the Input class
// reads it and write through a FILE writer, or through a memory block of the
// computed size, into OUT as the Output class places it.
#include <cstdio>
#include <string>

#include "commands.h"
#include "images.h"
#include "input.h"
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
    static int32_t load(const Input& in, Image& image) { return in.loadGrey(image); }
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
    static int32_t load(const Input& in, Image& image) { return in.loadColour(image); }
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
    if (!parseCommandLine(command, arguments, {"--to-memory", "-f"}, parsed, status)) return false;
    if (parsed->operands.size() != 2) {
        *status = usageError(std::string(command) + " needs IN and OUT");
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

// Takes IN, opens OUT, then reads IN if it is a pipe: a target that cannot
// be written is refused before anything is read or converted.
bool openBoth(const Argument& in, const Argument& out, bool toTerminal, Input* input,
              Output* output) {
    std::string why;
    if (input->open(in, &why) < 0) {
        reportProblem(in.text, why);
        return false;
    }
    if (output->open(out, toTerminal, &why) < 0) {
        reportProblem(out.text, why);
        return false;
    }
    if (input->read(&why) < 0) {
        reportProblem(in.text, why);
        return false;
    }
    return true;
}

template <typename Family>
int runConvert(const Arguments& arguments) {
    CommandLine parsed;
    int status = kExitOk;
    if (!parseConvert(Family::kCommand, arguments, &parsed, &status)) return status;
    const Argument& in = parsed.operands[0];
    const Argument& out = parsed.operands[1];
    Input input;
    Output output;
    if (!openBoth(in, out, parsed.has("-f"), &input, &output)) return kExitFailed;
    typename Family::Image image;
    if (int32_t rc = Family::load(input, image); rc < 0) {
        reportProblem(in.text, input.describeFailure(rc));
        return kExitFailed;
    }
    if (int32_t rc = writeOutput<Family>(image, parsed.has("--to-memory"), output); rc < 0) {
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
