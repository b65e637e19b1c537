// SPDX-License-Identifier: MIT
#include "plane_input.h"

#include <algorithm>
#include <cstring>

#include "file_seek.h"
#include "ximg_bmp.h"
#include "xsys.h"

BmpPlaneInput::~BmpPlaneInput() { xsys_memory_free_internal(block_); }

// One read of as much as the file holds, up to kLeadBytes: from the start of a
// small file that is the whole file in one read. Reading ahead from anywhere
// but a disk file would take bytes a failed load could not give back.
int32_t BmpPlaneInput::open() {
    const BmpFileKind kind = bmpDescribeFile(file_);
    positioned_ = kind.positioned;
    if (!positioned_ || kind.length <= 0) return 0;
    const int64_t wanted = std::min(kind.length, kLeadBytes);
    void* block = nullptr;
    if (const int32_t status = xsys_memory_alloc_internal(wanted, &block); status < 0) return status;
    block_ = static_cast<uint8_t*>(block);
    const bool hadEnd = std::feof(file_) != 0;
    size_ = std::fread(block_, 1, static_cast<size_t>(wanted), file_);
    // Short, or the file's whole length: nothing follows the block.
    endsFile_ = size_ < static_cast<size_t>(wanted) || wanted == kind.length;
    markedEnd_ = endsFile_ && !hadEnd && std::feof(file_) != 0;
    ahead_ = true;
    return 0;
}

size_t BmpPlaneInput::readInto(void* input, uint8_t* destination, size_t count) {
    return static_cast<BmpPlaneInput*>(input)->read(destination, count);
}

size_t BmpPlaneInput::read(void* destination, size_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    size_t got = 0;
    if (ahead_) {
        got = std::min(count, size_ - used_);
        if (got > 0) std::memcpy(out, block_ + used_, got);
        used_ += got;
        if (got == count) return got;
        leaveBlock();
    }
    return got + std::fread(out + got, 1, count - got, file_);
}

const uint8_t* BmpPlaneInput::take(size_t count, uint8_t* buffer, size_t* delivered) {
    if (ahead_ && holds(static_cast<int64_t>(count))) {
        const uint8_t* bytes = block_ + used_;
        used_ += count;
        *delivered = count;
        return bytes;
    }
    *delivered = read(buffer, count);
    return buffer;
}

bool BmpPlaneInput::moveForward(int64_t bytes) {
    if (ahead_) {
        const int64_t within = std::min(bytes, unread());
        used_ += static_cast<size_t>(within);
        bytes -= within;
        if (bytes == 0) return true;
        leaveBlock();
    }
    return bmpMoveForward(file_, bytes);
}

bool BmpPlaneInput::moveBack(int64_t bytes) {
    if (ahead_ && static_cast<int64_t>(used_) >= bytes) {
        used_ -= static_cast<size_t>(bytes);
        return true;
    }
    std::FILE* file = this->file();
    return file != nullptr && bmpSeekFile(file, -bytes, SEEK_CUR);
}

BmpPlaneInput::Peek BmpPlaneInput::peek4(std::array<uint8_t, 4>* bytes) const {
    if (!ahead_) return Peek::Unknown;
    if (holds(static_cast<int64_t>(bytes->size()))) {
        std::memcpy(bytes->data(), block_ + used_, bytes->size());
        return Peek::Bytes;
    }
    return endsFile_ ? Peek::FileEnds : Peek::Unknown;
}

std::FILE* BmpPlaneInput::file() { return giveBack() ? file_ : nullptr; }

int32_t BmpPlaneInput::finish(int32_t result) { return giveBack() ? result : BMP_E_POSITION; }

// The end mark the read-ahead set stands from here for a read the load makes
// past the end, as its own read there would have set it.
void BmpPlaneInput::leaveBlock() {
    ahead_ = false;
    markedEnd_ = false;
}

// The unused bytes go back with one move from the current position, which
// also clears the end mark; a block used up to the end of the file leaves the
// FILE there, its end mark cleared if the read-ahead alone set it (an error
// mark the caller's FILE had stays).
bool BmpPlaneInput::giveBack() {
    if (!ahead_) return true;
    const int64_t back = unread();
    const bool marked = markedEnd_;
    leaveBlock();
    if (back > 0) return bmpSeekFile(file_, -back, SEEK_CUR);
    if (marked) bmpClearEndMark(file_);
    return true;
}
