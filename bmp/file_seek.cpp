// SPDX-License-Identifier: MIT
#include "file_seek.h"

#include <array>

namespace {

// Gaps up to this size are read over: stdio most often holds them already,
// and a seek would make it drop what it holds and read it again.
constexpr int64_t kReadOverBytes = 4096;

// Over `bytes` bytes by reading them. Where the file ends sooner, the rest is
// a move past the end, so the FILE stands where the seek would have put it,
// its marks as the seek would have left them.
bool readOver(std::FILE* file, int64_t bytes) {
    std::array<unsigned char, kReadOverBytes> scratch;
    const bool hadError = std::ferror(file) != 0;
    const auto wanted = static_cast<size_t>(bytes);
    const size_t got = std::fread(scratch.data(), 1, wanted, file);
    if (got == wanted) return true;
    if (!hadError) std::clearerr(file);
    return bmpSeekFile(file, static_cast<int64_t>(wanted - got), SEEK_CUR);
}

// A move that the file system refuses (beyond the largest file it can hold)
// but that would end past the end of a disk file finds no bytes there, as any
// move past the end does: the FILE is left at the end.
bool moveToEndWhenPast(std::FILE* file, int64_t bytes) {
    int64_t length = 0;
    int64_t position = 0;
    if (!bmpFileLength(file, &length) || !bmpTellFile(file, &position)) return false;
    if (position <= length && bytes <= length - position) return false;
    return bmpSeekFile(file, 0, SEEK_END);
}

}  // namespace

bool bmpFileLength(std::FILE* file, int64_t* length) {
    const BmpFileKind kind = bmpDescribeFile(file);
    if (kind.length < 0) return false;
    *length = kind.length;
    return true;
}

bool bmpMoveForward(std::FILE* file, int64_t bytes) {
    if (bytes <= 0) return bytes == 0;
    if (bytes <= kReadOverBytes) return readOver(file, bytes);
    return bmpSeekFile(file, bytes, SEEK_CUR) || moveToEndWhenPast(file, bytes);
}

void bmpClearEndMark(std::FILE* file) {
    if (std::ferror(file) == 0)
        std::clearerr(file);
    else if (std::feof(file) != 0)
        (void)std::fseek(file, 0, SEEK_CUR);
}
