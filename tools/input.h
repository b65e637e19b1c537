// SPDX-License-Identifier: MIT
// Where a command reads: a regular file through the path loaders, or
// standard input, a pipe, a socket or one of the program's own descriptors
// (/dev/stdin, /dev/fd/N) read whole into memory first, from where it stands.
#ifndef XIMG_BMP_TOOL_INPUT_H
#define XIMG_BMP_TOOL_INPUT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "describe.h"
#include "images.h"
#include "text.h"

namespace tool {

// The most a non-seekable input may hold: the memory loader's size limit.
inline constexpr int64_t kMaxInputBytes = INT32_MAX;

class Input {
public:
    // Takes IN: "-" is standard input; a link to a descriptor of the program
    // (/dev/stdin, /dev/fd/N) is that descriptor, read from where it stands,
    // as "-" is; a regular (or missing) file is read by path when loaded; a
    // pipe is read whole by read(). Devices, directories and sockets named
    // by path are refused. A result code; on failure `why` holds the
    // diagnostic.
    int32_t open(const Argument& in, std::string* why);
    // Reads standard input, a descriptor or a pipe to its end, at most
    // kMaxInputBytes; nothing for a file read by path. A result code, with
    // `why` as above.
    int32_t read(std::string* why);
    const Argument& name() const { return name_; }

    // Result codes of the library's probe and loaders. The colour loader
    // reads bytes in memory through a seekable file, as it reads a path, so
    // the same bytes give the same answer however they came in.
    int32_t probe(ImageSize* size) const;
    // A file whose image the command's writer could not store is refused
    // before it is loaded, with BMP_E_SIZE, as grey and colour would fail.
    int32_t loadGrey(GreyImage& image) const;
    int32_t loadColour(ColourImage& image) const;
    // The bytes the input holds; 0 when a path cannot be measured.
    uint64_t length() const;
    // The headers, as far as the input holds them.
    Header header() const;
    // Reads up to `count` bytes at `offset` into `bytes` (fewer at the end);
    // a result code.
    int32_t readAt(uint64_t offset, size_t count, Bytes* bytes) const;
    // What a failed load or probe means for this input, with its code and,
    // where there is one, the conversion that makes a file that loads.
    std::string describeFailure(int32_t rc) const;

private:
    int32_t readStream(std::FILE* stream, std::string* why);
    int32_t openBytes(std::FILE** file) const;

    int32_t refuseUnstorable(ImageFamily family) const;

    Argument name_;
    bool inMemory_ = false;
    mutable std::string unstorable_;  // why the last load was refused as too large
    int descriptor_ = -1;  // the program's own descriptor that IN names
    Bytes bytes_;
};

// What the grey or colour command does with an input: loads it, finds it
// too large for its writer (asked before loading), or is refused.
struct CommandAnswer {
    int32_t rc = 0;
    bool tooLarge = false;
    std::string why;  // for a failure: the diagnostic's words, with the code
};
// `size` is the probe's answer for `input`.
CommandAnswer answerOf(const Input& input, const ImageSize& size, ImageFamily family);

// The platform halves (input_posix.cpp, input_win32.cpp).
// A FILE opened for reading over a copy of `bytes` (fmemopen; an unnamed
// temporary file), for readers that never move past the end.
int32_t openFileOverBytes(const Bytes& bytes, std::FILE** file);
// A FILE over a copy of `bytes` that behaves as a file on disk does: a
// position past its end can be set, and reads from there find the end (a
// memory file descriptor or a temporary file).
int32_t openSeekableCopy(const Bytes& bytes, std::FILE** file);
// Moves a FILE to a 64-bit offset from its start; 0 or -1.
int seekFile64(std::FILE* file, uint64_t offset);
// The program's descriptor that `path` names through links such as
// /dev/stdin and /proc/self/fd/N; -1 when it names none (always on Windows).
int descriptorNamedBy(const Argument& path);
// What a descriptor holds: 'f' a regular file, 'p' a pipe or socket, 'd' a
// directory, 'o' anything else.
char descriptorKind(int descriptor);
// A FILE that reads `descriptor` from where it stands (a duplicate).
int32_t openDescriptor(int descriptor, std::FILE** file);
// Standard input in binary mode on Windows; nothing elsewhere.
void setStandardInputBinary();

}  // namespace tool

#endif
