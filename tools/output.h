// SPDX-License-Identifier: MIT
// Where a command writes: standard output, a pipe or device written straight,
// or a new file beside OUT that replaces it only once it is complete.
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
enum class PathUse { Input, Output };
// Why `path` cannot serve as an input or output, as a diagnostic message;
// empty when it can. "-" is standard output; inputs may be regular files or
// pipes, outputs anything but a directory.
std::string pathProblem(const Argument& path, PathUse use);
// The path as the system's file functions take it.
std::filesystem::path nativePath(const Argument& path);

class Output {
public:
    Output() = default;
    ~Output();  // an unfinished output is closed and its temporary removed
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens `out`: "-" is standard output (binary); a pipe or device is
    // opened "wb" and written straight; a regular or missing path gets a new
    // temporary file in the same folder. A result code.
    int32_t open(const Argument& out);
    std::FILE* file() const { return file_; }
    // Flushes and closes (standard output is only flushed), then puts the
    // temporary in place of OUT. On failure OUT is as it was and the
    // temporary is gone. A result code; BMP_E_WRITE when a flush or close
    // fails.
    int32_t finish();
    // True when OUT was replaced by a regular file, whose length is then in
    // `length()`.
    bool replacedFile() const { return replaced_; }
    std::uintmax_t length() const { return length_; }

private:
    int32_t closeFile();
    void discard();

    Argument out_;
    Argument temporary_;
    std::FILE* file_ = nullptr;
    bool isStandardOutput_ = false;
    bool hasTemporary_ = false;
    bool replaced_ = false;
    std::uintmax_t length_ = 0;
};

// The platform halves (output_posix.cpp, output_win32.cpp).
// Creates a new, empty file in the folder of `beside`, opened "wb"; its path
// goes to `created`. An existing `beside` lends it its permissions.
int32_t createFileBeside(const Argument& beside, Argument* created, std::FILE** file);
// Renames `from` over `to`, replacing what is there in one step.
int32_t replaceFile(const Argument& from, const Argument& to);
void removeFile(const Argument& path);
// Binary mode on Windows, so no byte is translated; nothing elsewhere.
void setBinaryMode(std::FILE* file);

}  // namespace tool

#endif
