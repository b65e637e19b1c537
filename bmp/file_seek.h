// SPDX-License-Identifier: MIT
// Internal: moves a FILE's position by 64-bit offsets, so that moves past
// 2 GiB are one call on every host (a 32-bit long cannot carry them), and
// tells what kind of position the FILE has without moving it.
#ifndef BMP_FILE_SEEK_H
#define BMP_FILE_SEEK_H

#include <cstdint>
#include <cstdio>

// fseek with a 64-bit offset: true on success.
bool bmpSeekFile(std::FILE* file, int64_t offset, int origin);

// ftell with a 64-bit result: true and *position set on success.
bool bmpTellFile(std::FILE* file, int64_t* position);

// What a FILE stands on, learnt without moving it.
struct BmpFileKind {
    bool positioned = false;  // has a position to move (false for a pipe)
    int64_t length = -1;      // the disk file's length; -1 for any other kind
};

// Whether the FILE has a position to move and, over a disk file, that file's
// length, from one question about the file's kind: no seek, so that stdio
// keeps what it has read ahead. On POSIX any FILE that is neither a disk file
// nor a block device asks the C library where it stands; on Windows only a
// disk file has a position.
BmpFileKind bmpDescribeFile(std::FILE* file);

// The length of the disk file under the FILE; false when there is none.
bool bmpFileLength(std::FILE* file, int64_t* length);

// Moves a FILE that has a position `bytes` on (0 moves nothing): small moves
// by reading, so stdio keeps its buffer; a move past the end of a disk file
// that the file system cannot make leaves the FILE at the end, where a read
// finds nothing as it would at the target. False when the move fails.
bool bmpMoveForward(std::FILE* file, int64_t bytes);

// Clears the FILE's end mark and keeps its error mark: clearerr where the
// FILE has no error mark, else a move of 0 bytes, the one call that clears the
// end mark alone (a FILE that cannot move keeps it).
void bmpClearEndMark(std::FILE* file);

#endif
