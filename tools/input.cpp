// SPDX-License-Identifier: MIT
#include "input.h"

#include <algorithm>
#include <cerrno>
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

// Takes a command's input from a file, standard input, a pipe or a descriptor and hands its bytes
// to the BMP probe and loaders. open() settles the source and read() must follow it: read() fills
// bytes_ when inMemory_ is set and does nothing for a file read by path. After that the const
// methods work from bytes_ or open the path afresh, so no read position passes from one to the
// next. The one link between them is unstorable_, which a load sets and describeFailure() reads.
// answerOf() runs the load and its explanation for one image family.
constexpr size_t kReadChunk = size_t{64} * 1024;

// The refusal of what IN names, by its type; 0 when it is read.
int32_t refuseType(fs::file_type type, std::string* why) {
    switch (type) {
        case fs::file_type::directory:
            *why = "is a directory";
            return XSYS_E_ISDIRECTORY;
        case fs::file_type::socket:
            // A socket is reached by connecting, not by opening its name.
            *why = "is a socket, which cannot be opened by name; send its bytes on standard input";
            return XSYS_E_INVALIDARG;
        case fs::file_type::block:
        case fs::file_type::character:
        case fs::file_type::unknown:
            // A device may never end (/dev/zero): no input.
            *why = "is not a regular file or a pipe";
            return XSYS_E_INVALIDARG;
        // Regular files and FIFOs pass, and so does a missing name, whose absence shows when it is
        // first opened.
        default:
            return 0;
    }
}

}  // namespace

int32_t Input::open(const Argument& in, std::string* why) {
    name_ = in;
    if (in.text == "-") {
        inMemory_ = true;
        return 0;
    }
    // Asked before the path's type, since opening /dev/stdin by name can start a redirected file
    // again at byte 0 instead of where the descriptor stands. A regular file reached this way is
    // therefore read into memory too.
    if (const int descriptor = descriptorNamedBy(in); descriptor >= 0) {
        const char kind = descriptorKind(descriptor);
        if (kind == 'd') return refuseType(fs::file_type::directory, why);
        if (kind == 'o') return refuseType(fs::file_type::character, why);
        descriptor_ = descriptor;
        inMemory_ = true;
        return 0;
    }
    std::error_code error;
    const fs::file_type type = fs::status(nativePath(in), error).type();
    if (int32_t rc = refuseType(type, why); rc < 0) return rc;
    inMemory_ = type == fs::file_type::fifo;
    return 0;
}

int32_t Input::read(std::string* why) {
    if (!inMemory_) return 0;
    if (name_.text == "-") {
        setStandardInputBinary();
        return readStream(stdin, why);
    }
    std::FILE* opened = nullptr;
    const int32_t rc = descriptor_ >= 0 ? openDescriptor(descriptor_, &opened) : openFile(name_.path, L"rb", &opened);
    if (rc < 0) {
        *why = describeResult(rc);
        return rc;
    }
    // Closes the FILE on return. Standard input above is read without such an owner, so it stays
    // open.
    const FilePtr stream(opened);
    return readStream(stream.get(), why);
}

// Reads a stream to its end into memory, refusing more than any BMP the
// loaders take.
int32_t Input::readStream(std::FILE* stream, std::string* why) {
    Bytes chunk(kReadChunk);
    for (;;) {
        errno = 0;
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
        // Checked before the bytes are added, so bytes_.size() fits the int32_t that loadGrey()
        // casts it to. After 32767 full chunks (2147418112 bytes) a last read of 65535 bytes just
        // reaches the limit, and one of 65536 is refused.
        if (static_cast<int64_t>(bytes_.size() + got) > kMaxInputBytes) {
            *why = "holds more than " + std::to_string(kMaxInputBytes) +
                   " bytes, the largest BMP the program reads from a pipe";
            return XSYS_E_FILETOOLARGE;
        }
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
        // A full chunk says nothing about the end, so another read follows: 150000 bytes come as
        // 65536, 65536 and 18928, and exactly 131072 bytes need a third read that returns 0.
        if (got == chunk.size()) continue;
        // A read a signal interrupted is no read error: the signal was
        // ignored or handled (emulators let such reads end early).
        if (std::ferror(stream) != 0 && errno == EINTR) {
            // Without this the error flag would stay set, and the check after the loop would
            // report a read fault.
            std::clearerr(stream);
            continue;
        }
        break;
    }
    if (std::ferror(stream) == 0) return 0;
    *why = describeResult(XSYS_E_READFAULT);
    return XSYS_E_READFAULT;
}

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

int32_t Input::refuseUnstorable(ImageFamily family) const {
    // Cleared first, so that words left by an earlier load cannot explain a later failure with the
    // same code.
    unstorable_.clear();
    ImageSize size;
    if (probe(&size) < 0) return 0;  // the loader gives its own answer
    return writerLimit(size, family, &unstorable_);
}

int32_t Input::loadGrey(GreyImage& image) const {
    if (int32_t rc = refuseUnstorable(ImageFamily::Grey); rc < 0) return rc;
    // The path loader reads the whole file into memory too.
    if (!inMemory_) return ximg_bmpLoadFilename8(name_.path.c_str(), image.get());
    // An empty input is a block of no bytes, not a missing one.
    static const uint8_t none = 0;
    const uint8_t* data = bytes_.empty() ? &none : bytes_.data();
    return ximg_bmpLoadFromMemory8(data, static_cast<int32_t>(bytes_.size()), image.get());
}

int32_t Input::loadColour(ColourImage& image) const {
    if (int32_t rc = refuseUnstorable(ImageFamily::Colour); rc < 0) return rc;
    if (!inMemory_) return ximg_bmpLoadFilename3Plane8(name_.path.c_str(), image.get());
    std::FILE* opened = nullptr;
    if (int32_t rc = openSeekableCopy(bytes_, &opened); rc < 0) return rc;
    const FilePtr file(opened);
    return ximg_bmpLoad3Plane8(file.get(), image.get());
}

uint64_t Input::length() const {
    if (inMemory_) return bytes_.size();
    std::error_code error;
    const std::uintmax_t size = fs::file_size(nativePath(name_), error);
    return error ? 0 : size;
}

// `bytes` is emptied before anything can fail, and an offset at or past the end of bytes in memory
// succeeds with none. With 100 bytes held, offset 90 and count 54 give the last 10.
int32_t Input::readAt(uint64_t offset, size_t count, Bytes* bytes) const {
    bytes->clear();
    if (inMemory_) {
        if (offset >= bytes_.size()) return 0;
        const size_t from = static_cast<size_t>(offset);
        const size_t take = std::min(count, bytes_.size() - from);
        bytes->assign(bytes_.begin() + static_cast<ptrdiff_t>(from),
                      bytes_.begin() + static_cast<ptrdiff_t>(from + take));
        return 0;
    }
    std::FILE* opened = nullptr;
    if (int32_t rc = openFile(name_.path, L"rb", &opened); rc < 0) return rc;
    const FilePtr file(opened);
    if (seekFile64(file.get(), offset) != 0) return XSYS_E_SEEK;
    bytes->resize(count);
    // Sized for the whole request, then cut to what fread delivered, so the size tells the caller
    // how much arrived.
    bytes->resize(std::fread(bytes->data(), 1, count, file.get()));
    return std::ferror(file.get()) == 0 ? 0 : XSYS_E_READFAULT;
}

Header Input::header() const {
    Bytes head;
    (void)readAt(0, kHeaderBytes, &head);
    return readHeader(head, length());
}

// Meant for right after the load that gave `rc`: the code alone does not settle the cause, but a
// filled unstorable_ means the writer's limit stopped the load before it began.
std::string Input::describeFailure(int32_t rc) const {
    if (rc == BMP_E_SIZE && !unstorable_.empty()) return unstorable_;
    return refusalText(header(), rc);
}

CommandAnswer answerOf(const Input& input, const ImageSize& size, ImageFamily family) {
    CommandAnswer answer;
    if ((answer.rc = writerLimit(size, family, &answer.why)) < 0) {
        answer.tooLarge = true;
        return answer;
    }
    if (family == ImageFamily::Grey) {
        GreyImage image;
        answer.rc = input.loadGrey(image);
    } else {
        ColourImage image;
        answer.rc = input.loadColour(image);
    }
    if (answer.rc < 0) answer.why = input.describeFailure(answer.rc);
    return answer;
}

}  // namespace tool
