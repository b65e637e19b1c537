// SPDX-License-Identifier: MIT
// Where a command writes, decided once: standard output; a device, pipe,
// socket or descriptor written straight; or a new file beside the file OUT
// finally names (after its links), renamed over it only once complete.
#ifndef XIMG_BMP_TOOL_OUTPUT_H
#define XIMG_BMP_TOOL_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "text.h"

namespace tool {

enum class PathKind { Missing, Regular, Directory, Fifo, Other };

// What a path names, following symbolic links; Missing when nothing is there
// (or it cannot be told, which the open then reports).
PathKind pathKind(const Argument& path);
// The path as the system's file functions take it, and back.
std::filesystem::path nativePath(const Argument& path);
Argument argumentFromNative(const std::filesystem::path& path);

class Output {
public:
    Output() = default;
    ~Output();  // an unfinished output is closed and its temporary removed
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens `out`. "-" is standard output (binary); a path whose links end at
    // a device, FIFO, socket or descriptor is opened and written straight; a
    // regular or missing file at the end of the links gets a new temporary
    // file beside it, with its permission bits (and owner, where allowed).
    // A target that cannot be written is refused now, before anything is
    // converted, as is a terminal unless `toTerminal`. A result code; on
    // failure `why` holds the diagnostic.
    int32_t open(const Argument& out, bool toTerminal, std::string* why);
    std::FILE* file() const { return file_; }
    // Flushes and closes (standard output is only flushed), then renames the
    // temporary over the target. On failure the target is as it was and the
    // temporary is gone. A result code; BMP_E_WRITE when a flush or close
    // fails.
    int32_t finish();
    // True when a regular file was replaced, whose length is then `length()`.
    bool replacedFile() const { return replaced_; }
    std::uintmax_t length() const { return length_; }

private:
    int32_t refuseTerminal(const Argument& path, bool toTerminal, std::string* why);
    int32_t openReplacement(const Argument& target, bool targetExists, std::string* why);
    int32_t closeFile();
    void discard();

    Argument target_;
    Argument temporary_;
    std::FILE* file_ = nullptr;
    bool isStandardOutput_ = false;
    bool hasTemporary_ = false;
    bool replaced_ = false;
    std::uintmax_t length_ = 0;
};

// The platform halves (output_posix.cpp, output_win32.cpp).
// A link that stands for an open descriptor (/dev/fd/N, /proc/self/fd/N):
// written straight, never followed to the file behind it.
bool isDescriptorLink(const std::filesystem::path& link);
// A name in a folder of descriptors (/proc/self/fd/N), whether open or not.
bool isDescriptorFolder(const std::filesystem::path& path);
// XSYS_E_ACCESSDENIED, with the diagnostic in `why`, for a link the kernel
// would not follow either: one in a sticky folder anyone may write, owned by
// neither the user nor the folder's owner.
int32_t checkLinkMayBeFollowed(const std::filesystem::path& link, std::string* why);

// What opening a device, FIFO, socket or descriptor by its path gave: a FILE
// written straight, or (nothing left open) a regular file, to be replaced
// under `fileName` when a descriptor link led to it.
struct StraightTarget {
    std::FILE* file = nullptr;
    bool regular = false;
    std::string fileName;
};
// Opens `path` for writing without creating or truncating anything; the
// program's own descriptor (when `descriptorLink`) is duplicated, so writing
// goes on where it stands, as a redirection's does. A result code; `why`
// holds the diagnostic when the code alone would not say it.
int32_t openWithoutTruncating(const Argument& path, bool descriptorLink, StraightTarget* opened,
                              std::string* why);
// XSYS_E_ACCESSDENIED when the user may not write the existing `target`.
int32_t checkWritable(const Argument& target);
// Creates a new, empty file with a short name of its own in the folder of
// `target`, opened "wb"; its path goes to `created`. An existing target lends
// it its permission bits (without set-uid, set-gid and sticky) and, where the
// system allows, its owner and group. The file is removed if the program is
// interrupted before replaceFile or removeTemporary.
int32_t createTemporaryBeside(const Argument& target, bool targetExists, Argument* created,
                              std::FILE** file);
// Renames `temporary` over `target`, replacing what is there in one step.
int32_t replaceFile(const Argument& temporary, const Argument& target);
void removeTemporary(const Argument& temporary);
// Sets up the removal of a temporary when the program is interrupted.
void installInterruptCleanup();
// Binary mode on Windows, so no byte is translated; nothing elsewhere.
void setBinaryMode(std::FILE* file);
bool isTerminal(std::FILE* file);

}  // namespace tool

#endif
