// SPDX-License-Identifier: MIT
// ximg-bmp demo [DIR]: draws a test picture, writes it through every writer
// and reads every file back through every loader that takes it, pixel for
// pixel.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "commands.h"
#include "images.h"
#include "output.h"
#include "ximg_bmp.h"

namespace tool {

namespace {

// Odd sizes, so that neither row length is a multiple of 4 and padding shows.
constexpr int32_t kWidth = 97;
// The width sets the padding: a grey row of 97 bytes pads to 100 and a colour row of 291 bytes
// pads to 292, so the two families need different amounts of it.
constexpr int32_t kHeight = 61;
// One palette of 256 entries at 4 bytes each, 1024 bytes; checkLength adds it to the expected size
// of some colour files.
constexpr int32_t kPaletteBytes = 256 * 4;

// The picture, row by row from the top: planes and their integer-mean grey.
struct Picture {
    Bytes red;
    Bytes green;
    Bytes blue;
    // The mean is rounded down, so the band colour 250, 200, 20 gives 470 / 3 = 156. The grey
    // loaders must return these same values from the colour files too, so their conversion has to
    // round the same way.
    Bytes grey;
};

// Channels are int so that drawPicture can add three of them without wrapping; pictureColour keeps
// each within 0 to 255.
struct Rgb {
    int red;
    int green;
    int blue;
};

// A gradient under a filled circle, a rectangle and a diagonal band.
Rgb pictureColour(int x, int y) {
    const int dx = x - 28;
    const int dy = y - 30;
    // The first test that matches wins, so the band lies over the rectangle: at (56, 20) the
    // difference 56 - 20 - 36 is 0 and the pixel takes the band colour although the rectangle
    // covers it too.
    if (std::abs(x - y - 36) <= 3) return {250, 200, 20};
    if (dx * dx + dy * dy <= 17 * 17) return {240, 240, 240};
    if (x >= 56 && x <= 88 && y >= 8 && y <= 26) return {30, 70, 200};
    // Dividing by the largest coordinate maps each range onto exactly 0 to 255. At the last pixel,
    // (96, 60), red and green reach 255 and blue falls to 255 - 156 * 255 / 156 = 0. Multiplying
    // before dividing keeps the integer steps fine.
    return {x * 255 / (kWidth - 1), y * 255 / (kHeight - 1),
            255 - (x + y) * 255 / (kWidth + kHeight - 2)};
}

// Pixels are appended row by row, so (x, y) lands at index y * kWidth + x, for example (5, 2) at
// 199. setPixels and comparePixels rely on this layout.
Picture drawPicture() {
    Picture picture;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = pictureColour(x, y);
            picture.red.push_back(static_cast<uint8_t>(c.red));
            picture.green.push_back(static_cast<uint8_t>(c.green));
            picture.blue.push_back(static_cast<uint8_t>(c.blue));
            picture.grey.push_back(static_cast<uint8_t>((c.red + c.green + c.blue) / 3));
        }
    }
    return picture;
}

// Stdio stores into a FILE the demo opened, Path hands the library a file name, and Memory has the
// library fill a block that the demo then writes to disk itself.
enum class Writer { Stdio, Path, Memory };

struct OutputFile {
    // Also the key under which runDemo keeps the file's bytes. referenceBytes looks up the two
    // stdio names literally, so renaming one of them here must be matched there, or the byte
    // comparison is silently skipped.
    const char* name;
    bool colour;
    Writer writer;
};

// The FILE writer of each family comes first: the others must match it.
constexpr OutputFile kOutputs[] = {
    {"grey-stdio.bmp", false, Writer::Stdio},   {"grey-path.bmp", false, Writer::Path},
    {"grey-memory.bmp", false, Writer::Memory}, {"colour-stdio.bmp", true, Writer::Stdio},
    {"colour-path.bmp", true, Writer::Path},    {"colour-memory.bmp", true, Writer::Memory},
};

// Filled in place through a pointer, because both members forbid copying.
struct Images {
    GreyImage grey;
    ColourImage colour;
};

// Each image must get its storage before its pixels: setPixels reports nothing and leaves an image
// without storage as it was. The plane numbers 0, 1, 2 for red, green, blue must agree with
// comparePlanes.
int32_t makeImages(const Picture& picture, Images* images) {
    if (int32_t rc = images->grey.assign(kWidth, kHeight); rc < 0) return rc;
    if (int32_t rc = images->colour.assign(kWidth, kHeight); rc < 0) return rc;
    images->grey.setPixels(picture.grey);
    images->colour.setPixels(0, picture.red);
    images->colour.setPixels(1, picture.green);
    images->colour.setPixels(2, picture.blue);
    return 0;
}

int32_t writeThroughFile(const OutputFile& output, const Images& images,
                         const std::wstring& path) {
    std::FILE* file = nullptr;
    if (int32_t rc = openFile(path, L"wb", &file); rc < 0) return rc;
    // The result is held rather than returned at once, so that the FILE is closed after a failed
    // store as well.
    const int32_t rc = output.colour ? ximg_bmpStore3Plane8(file, images.colour.get())
                                     : ximg_bmpStore8(file, images.grey.get());
    // Closing flushes the last bytes: a failed close is a failed write.
    const bool closed = std::fclose(file) == 0;
    // The writer's own code says more than a failed close, so it takes precedence.
    if (rc < 0) return rc;
    return closed ? 0 : BMP_E_WRITE;
}

int32_t writeThroughMemory(const OutputFile& output, const Images& images,
                           const std::wstring& path) {
    int32_t size = 0;
    const uint32_t bits = output.colour ? 24 : 8;
    // The store call is not told how large the block is, so the block has to be sized first, with
    // the same bit count as the store function chosen below: 24 for colour, 8 for grey.
    if (int32_t rc = ximg_bmpGetStorageSize(kWidth, kHeight, bits, &size); rc < 0) return rc;
    Bytes block(static_cast<size_t>(size));
    const int32_t rc = output.colour ? ximg_bmpStoreToMemory24(block.data(), images.colour.get())
                                     : ximg_bmpStoreToMemory8(block.data(), images.grey.get());
    if (rc < 0) return rc;
    return writeWholeFile(path, block);
}

int32_t writeOutput(const OutputFile& output, const Images& images, const std::wstring& path) {
    switch (output.writer) {
        case Writer::Stdio:
            return writeThroughFile(output, images, path);
        case Writer::Path:
            return output.colour ? ximg_bmpStoreFilename3Plane8(path.c_str(), images.colour.get())
                                 : ximg_bmpStoreFilename8(path.c_str(), images.grey.get());
        case Writer::Memory:
            return writeThroughMemory(output, images, path);
    }
    // Reached only if the writer holds a value outside the enum's three, since every case above
    // returns.
    return BMP_E_WRITE;
}

// Each check gives an empty string when it passes, else what went wrong.
std::string failed(const char* what, int32_t rc) {
    return std::string(what) + ": " + describeResult(rc);
}

std::string checkLength(const OutputFile& output, size_t length) {
    int32_t size = 0;
    if (int32_t rc = ximg_bmpGetStorageSize(kWidth, kHeight, output.colour ? 24 : 8, &size); rc < 0)
        return failed("size query", rc);
    // The colour FILE writers add the grey palette that the memory form leaves out.
    const bool withPalette = output.colour && output.writer != Writer::Memory;
    // The sum is made in 64 bits, so adding the palette cannot overflow the 32-bit size.
    const int64_t want = int64_t{size} + (withPalette ? kPaletteBytes : 0);
    if (static_cast<int64_t>(length) == want) return {};
    return "file is " + std::to_string(length) + " bytes, want " + std::to_string(want);
}

std::string checkProbe(const std::wstring& path, uint32_t wantBits) {
    std::FILE* opened = nullptr;
    if (int32_t rc = openFile(path, L"rb", &opened); rc < 0) return failed("open", rc);
    FilePtr file(opened);
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
    if (int32_t rc = ximg_bmpGetImageSize(file.get(), &width, &height, &bits); rc < 0)
        return failed("probe", rc);
    // The height is compared with its sign. A top-down file reports a negative height, so this
    // also requires the writers to store rows bottom-up.
    if (width != kWidth || height != kHeight || bits != wantBits)
        return "probe gave " + std::to_string(width) + "x" + std::to_string(height) + ", " +
               std::to_string(bits) + " bpp";
    return {};
}

std::string comparePixels(const char* loader, const Bytes& have, const Bytes& want) {
    // Equal sizes are required first, which keeps have[i] in range in the loop below.
    if (have.size() != want.size())
        return std::string(loader) + ": " + std::to_string(have.size()) + " pixels, want " +
               std::to_string(want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (have[i] != want[i]) {
            // Turns the index back into a position for the message: index 200 is 200 % 97 = 6 and
            // 200 / 97 = 2, so pixel (6, 2). Only the first difference is reported.
            const size_t x = i % kWidth;
            const size_t y = i / kWidth;
            return std::string(loader) + ": pixel (" + std::to_string(x) + ", " +
                   std::to_string(y) + ") is " + std::to_string(have[i]) + ", want " +
                   std::to_string(want[i]);
        }
    }
    return {};
}

// A FILE loader must leave the file after the trailer, i.e. at its end.
std::string checkAtEnd(const char* loader, std::FILE* file) {
    // Tries to read one more byte from where the loader stopped; getting one means that part of
    // the file was left unread. The FILE must therefore be the one the loader used, with nothing
    // else read from it in between.
    if (std::fgetc(file) == EOF) return {};
    return std::string(loader) + ": the FILE was not left after the image trailer";
}

std::string checkGreyFromFile(const std::wstring& path, const Bytes& want) {
    std::FILE* opened = nullptr;
    if (int32_t rc = openFile(path, L"rb", &opened); rc < 0) return failed("open", rc);
    FilePtr file(opened);
    GreyImage image;
    if (int32_t rc = ximg_bmpLoad8(file.get(), image.get()); rc < 0) return failed("grey FILE loader", rc);
    if (std::string problem = comparePixels("grey FILE loader", image.pixels(), want); !problem.empty())
        return problem;
    return checkAtEnd("grey FILE loader", file.get());
}

// Runs for grey and colour files alike. The FILE and path loaders read the file on disk, while the
// memory loader gets the bytes runDemo has already read back.
std::string checkGreyLoads(const std::wstring& path, const Bytes& bytes, const Bytes& want) {
    if (std::string problem = checkGreyFromFile(path, want); !problem.empty()) return problem;
    // Each loader gets an image of its own, so pixels left by an earlier load cannot pass for the
    // result of a later one.
    GreyImage fromMemory;
    // checkOutput has matched the length against the expected size before this runs, so the
    // narrowing loses nothing.
    const auto size = static_cast<int32_t>(bytes.size());
    if (int32_t rc = ximg_bmpLoadFromMemory8(bytes.data(), size, fromMemory.get()); rc < 0)
        return failed("grey memory loader", rc);
    if (std::string problem = comparePixels("grey memory loader", fromMemory.pixels(), want);
        !problem.empty())
        return problem;
    GreyImage fromPath;
    if (int32_t rc = ximg_bmpLoadFilename8(path.c_str(), fromPath.get()); rc < 0)
        return failed("grey path loader", rc);
    return comparePixels("grey path loader", fromPath.pixels(), want);
}

std::string comparePlanes(const char* loader, const ColourImage& image, const Picture& picture) {
    const Bytes* planes[3] = {&picture.red, &picture.green, &picture.blue};
    for (int plane = 0; plane < 3; ++plane) {
        std::string problem = comparePixels(loader, image.pixels(plane), *planes[plane]);
        if (!problem.empty()) return problem + " in plane " + std::to_string(plane);
    }
    return {};
}

// The first FILE stays open until the function returns, so the path loader opens the file a second
// time while it is still open for reading.
std::string checkColourLoads(const std::wstring& path, const Picture& picture) {
    std::FILE* opened = nullptr;
    if (int32_t rc = openFile(path, L"rb", &opened); rc < 0) return failed("open", rc);
    FilePtr file(opened);
    ColourImage fromFile;
    if (int32_t rc = ximg_bmpLoad3Plane8(file.get(), fromFile.get()); rc < 0)
        return failed("colour FILE loader", rc);
    if (std::string problem = comparePlanes("colour FILE loader", fromFile, picture); !problem.empty())
        return problem;
    if (std::string problem = checkAtEnd("colour FILE loader", file.get()); !problem.empty())
        return problem;
    ColourImage fromPath;
    if (int32_t rc = ximg_bmpLoadFilename3Plane8(path.c_str(), fromPath.get()); rc < 0)
        return failed("colour path loader", rc);
    return comparePlanes("colour path loader", fromPath, picture);
}

// Everything a written file must satisfy; `sameAs` holds the bytes the
// family's FILE writer produced, which the path writer must match exactly.
std::string checkOutput(const OutputFile& output, const std::wstring& path, const Bytes& bytes,
                        const Picture& picture, const Bytes* sameAs) {
    // The checks go from general to detailed and stop at the first problem, so a wrong length is
    // reported as such and not as a pixel difference.
    if (std::string problem = checkLength(output, bytes.size()); !problem.empty()) return problem;
    // A null sameAs means there is nothing to compare with, and the check is skipped.
    if (sameAs && *sameAs != bytes) return "bytes differ from the FILE writer's";
    if (std::string problem = checkProbe(path, output.colour ? 24 : 8); !problem.empty())
        return problem;
    if (std::string problem = checkGreyLoads(path, bytes, picture.grey); !problem.empty())
        return problem;
    return output.colour ? checkColourLoads(path, picture) : std::string();
}

// The written file that the given output must equal byte for byte: the FILE
// writer's of the same family, except for the colour memory form, which has
// no palette.
const Bytes* referenceBytes(const OutputFile& output, const std::map<std::string, Bytes>& written) {
    // A FILE writer's output is itself the reference, so it has none.
    if (output.writer == Writer::Stdio || (output.colour && output.writer == Writer::Memory))
        return nullptr;
    const auto found = written.find(output.colour ? "colour-stdio.bmp" : "grey-stdio.bmp");
    // The reference is absent when its own write or read back failed; the later file is then
    // judged by the remaining checks alone.
    return found == written.end() ? nullptr : &found->second;
}

}  // namespace

int runDemo(const Arguments& arguments) {
    CommandLine parsed;
    int status = kExitOk;
    if (!parseCommandLine("demo", arguments, {}, &parsed, &status)) return status;
    if (parsed.operands.size() > 1) return usageError("demo takes at most one DIR");
    const Argument dir =
        parsed.operands.empty() ? argumentFromUtf8("ximg-bmp-demo") : parsed.operands[0];
    const PathKind kind = pathKind(dir);
    // A missing path is accepted because makeDirectory creates it next.
    if (kind != PathKind::Missing && kind != PathKind::Directory) {
        reportProblem(dir.text, "exists and is not a directory: demo writes its files into one");
        return kExitFailed;
    }
    if (int32_t rc = makeDirectory(dir); rc < 0) {
        reportFailure(dir.text, rc);
        return kExitFailed;
    }
    const Picture picture = drawPicture();
    Images images;
    if (int32_t rc = makeImages(picture, &images); rc < 0) {
        reportFailure("demo picture", rc);
        return kExitFailed;
    }

    std::map<std::string, Bytes> written;
    for (const OutputFile& output : kOutputs) {
        const Argument file = joinPath(dir, output.name);
        Bytes bytes;
        int32_t rc = writeOutput(output, images, file.path);
        // Reads the file back from disk, so the checks see what was really stored and not the
        // block in memory.
        if (rc >= 0) rc = readWholeFile(file.path, &bytes);
        if (rc < 0) {
            reportFailure(file.text, rc);
            status = kExitFailed;
            // One failed output does not stop the others; status keeps the failure until the end.
            continue;
        }
        const std::string problem =
            checkOutput(output, file.path, bytes, picture, referenceBytes(output, written));
        if (problem.empty()) {
            std::printf("wrote %s (%zu bytes): round trip ok\n", file.text.c_str(), bytes.size());
        } else {
            reportProblem(file.text, "round trip failed: " + problem);
            status = kExitFailed;
        }
        // Kept even when the round trip failed, so later writers are still compared with what the
        // FILE writer produced. The move comes last because the checks and the message above still
        // use the bytes.
        written.emplace(output.name, std::move(bytes));
    }
    return status;
}

}  // namespace tool
