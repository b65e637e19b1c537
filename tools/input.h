// SPDX-License-Identifier: MIT
// Where a command reads: a regular file through the path loaders, or
// standard input, a pipe or a socket read whole into memory first.
#ifndef XIMG_BMP_TOOL_INPUT_H
#define XIMG_BMP_TOOL_INPUT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "images.h"
#include "text.h"

namespace tool {

// The most a non-seekable input may hold: the memory loader's size limit.
inline constexpr int64_t kMaxInputBytes = INT32_MAX;

struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
};

class Input {
public:
    // Takes IN: "-" is standard input; a regular (or missing) file is read
    // by path when loaded; a pipe or socket is read whole by read(). Devices
    // and directories are refused. A result code; on failure `why` holds the
    // diagnostic.
    int32_t open(const Argument& in, std::string* why);
    // Reads standard input or a pipe to its end, at most kMaxInputBytes;
    // nothing for a file read by path. A result code, with `why` as above.
    int32_t read(std::string* why);
    const Argument& name() const { return name_; }

    // Result codes of the library's probe and loaders.
    int32_t probe(ImageSize* size) const;
    int32_t loadGrey(GreyImage& image) const;
    int32_t loadColour(ColourImage& image) const;
    // Up to `count` bytes from the start, for what the probe does not report.
    Bytes head(size_t count) const;
    // The whole input; a result code.
    int32_t readAll(Bytes* bytes) const;
    // What a failed load or probe means for this input, with its code:
    // the bit count that does not load, an old OS/2 header.
    std::string describeFailure(int32_t rc) const;

private:
    int32_t readStream(std::FILE* stream, std::string* why);
    int32_t openBytes(std::FILE** file) const;

    Argument name_;
    bool inMemory_ = false;
    Bytes bytes_;
};

// The platform halves (input_posix.cpp, input_win32.cpp): a FILE opened for
// reading over a copy of `bytes` (fmemopen; an unnamed temporary file).
int32_t openFileOverBytes(const Bytes& bytes, std::FILE** file);
// Standard input in binary mode on Windows; nothing elsewhere.
void setStandardInputBinary();

}  // namespace tool

#endif
