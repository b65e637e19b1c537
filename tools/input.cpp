// SPDX-License-Identifier: MIT
#include "input.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "commands.h"
#include "output.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"
#include "xsys.h"

namespace tool {

namespace fs = std::filesystem;

namespace {

constexpr size_t kReadChunk = size_t{64} * 1024;

// The info header's length field, at offset 14.
uint32_t infoHeaderLength(const Bytes& head) {
    // The field takes bytes 14 to 17, so 18 bytes are needed. A shorter head gives 0, which
    // describeFailure treats as no known old header.
    return head.size() < 18 ? 0 : readU32le(head, 14);
}

}  // namespace

// Only decides how the input will be read and opens nothing; read() must follow before any probe
// or load, or an in-memory input would look empty.
int32_t Input::open(const Argument& in, std::string* why) {
    name_ = in;
    if (in.text == "-") {
        inMemory_ = true;
        return 0;
    }
    std::error_code error;
    // status follows symbolic links, so a link is judged by its target.
    const fs::file_type type = fs::status(nativePath(in), error).type();
    if (type == fs::file_type::directory) {
        *why = "is a directory";
        return XSYS_E_ISDIRECTORY;
    }
    if (type != fs::file_type::fifo && type != fs::file_type::socket) {
        // A missing file or a failed query is let through on purpose: opening it later gives the
        // precise result code.
        if (type == fs::file_type::regular || type == fs::file_type::not_found || error) return 0;
        // A device may never end (/dev/zero): no input.
        *why = "is not a regular file or a pipe";
        return XSYS_E_INVALIDARG;
    }
    // A pipe gives its bytes only once, yet probing and loading each start from the beginning, so
    // the content has to be kept.
    inMemory_ = true;
    return 0;
}

int32_t Input::read(std::string* why) {
    if (!inMemory_) return 0;
    if (name_.text == "-") {
        setStandardInputBinary();
        return readStream(stdin, why);
    }
    std::FILE* opened = nullptr;
    if (int32_t rc = openFile(name_.path, L"rb", &opened); rc < 0) {
        *why = describeResult(rc);
        return rc;
    }
    const FilePtr stream(opened);
    return readStream(stream.get(), why);
}

// Reads a stream to its end into memory, refusing more than any BMP the
// loaders take.
int32_t Input::readStream(std::FILE* stream, std::string* why) {
    Bytes chunk(kReadChunk);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
        // Tested before the bytes are added, so bytes_ stays within INT32_MAX and its size fits
        // the int32_t that loadGrey passes on.
        if (static_cast<int64_t>(bytes_.size() + got) > kMaxInputBytes) {
            *why = "holds more than " + std::to_string(kMaxInputBytes) +
                   " bytes, the largest BMP the program reads from a pipe";
            return XSYS_E_FILETOOLARGE;
        }
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
        // fread returns a short count at the end of the stream and on an error alike; ferror below
        // tells them apart.
        if (got < chunk.size()) break;
    }
    if (std::ferror(stream) == 0) return 0;
    *why = describeResult(XSYS_E_READFAULT);
    return XSYS_E_READFAULT;
}

// Each call gives a new FILE at the start of the input, owned by the caller, so a probe does not
// move the position for a later load.
int32_t Input::openBytes(std::FILE** file) const {
    if (inMemory_) return openFileOverBytes(bytes_, file);
    return openFile(name_.path, L"rb", file);
}

int32_t Input::probe(ImageSize* size) const {
    std::FILE* opened = nullptr;
    if (int32_t rc = openBytes(&opened); rc < 0) return rc;
    const FilePtr file(opened);
    return ximg_bmpGetImageSize(file.get(), &size->width, &size->height, &size->bits);
}

int32_t Input::loadGrey(GreyImage& image) const {
    if (!inMemory_) return ximg_bmpLoadFilename8(name_.path.c_str(), image.get());
    // An empty input is a block of no bytes, not a missing one.
    static const uint8_t none = 0;
    // data() of an empty vector may be null, so the address of a real byte is passed with size 0.
    const uint8_t* data = bytes_.empty() ? &none : bytes_.data();
    return ximg_bmpLoadFromMemory8(data, static_cast<int32_t>(bytes_.size()), image.get());
}

int32_t Input::loadColour(ColourImage& image) const {
    if (!inMemory_) return ximg_bmpLoadFilename3Plane8(name_.path.c_str(), image.get());
    std::FILE* opened = nullptr;
    // Bytes in memory reach the colour loader through a FILE. That FILE may read straight from
    // bytes_, which must stay unchanged until it is closed on return.
    if (int32_t rc = openFileOverBytes(bytes_, &opened); rc < 0) return rc;
    const FilePtr file(opened);
    return ximg_bmpLoad3Plane8(file.get(), image.get());
}

Bytes Input::head(size_t count) const {
    if (inMemory_) return Bytes(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(std::min(count, bytes_.size())));
    std::FILE* opened = nullptr;
    if (openFile(name_.path, L"rb", &opened) < 0) return {};
    const FilePtr file(opened);
    Bytes bytes(count);
    // Cuts the buffer to what was read, so a file shorter than count gives a shorter result. A
    // file that does not open gives an empty one.
    bytes.resize(std::fread(bytes.data(), 1, count, file.get()));
    return bytes;
}

int32_t Input::readAll(Bytes* bytes) const {
    if (inMemory_) {
        *bytes = bytes_;
        return 0;
    }
    return readWholeFile(name_.path, bytes);
}

std::string Input::describeFailure(int32_t rc) const {
    // The header length is looked at first, whatever the code, because an old header explains the
    // failure better than the code alone.
    const uint32_t headerLength = infoHeaderLength(head(18));
    if (headerLength == 12 || headerLength == 16)
        return "an OS/2 bitmap with a " + std::to_string(headerLength) +
               "-byte info header; only the 40-byte Windows form loads (" +
               ximg_bmpResultName(rc) + ")";
    ImageSize size;
    // The code does not carry the bit count, so the input is probed again for it: a 16-bit file
    // gives "16 bits per pixel; ...". If that probe fails, the general text is used.
    if (rc == BMP_E_DEPTH && probe(&size) >= 0)
        return std::to_string(size.bits) +
               " bits per pixel; the loaders take 1, 4, 8 and 24 (BMP_E_DEPTH)";
    return describeResult(rc);
}

}  // namespace tool
