// SPDX-License-Identifier: MIT
// Read-only byte streams over a caller's FILE or memory block.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "xstd.h"
#include "xsys_internal.h"

// A FILE stream counts its position from where the FILE stood when it was
// attached, as it reads and moves, so that it never asks the FILE where it
// stands: while attached, the FILE moves only through the stream.
struct xstd_streamImpl {
    FILE* file = nullptr;          // null for a memory stream
    bool fileSeekable = false;     // false for a pipe: sequential reads only
    int64_t fileAt = 0;            // where the FILE stands, from where it was attached
    const uint8_t* data = nullptr; // memory stream
    int64_t size = 0;
    // Stream position. A FILE stream's is fileAt, except after a move past
    // the end of a disk file that the file system could not make: the FILE
    // then stands at the end, and reads find nothing, as they would there.
    int64_t position = 0;
    bool error = false;            // set by a short or failed read
    // The FILE's error mark was set when it was attached: the caller's, it
    // stays when the stream's own error is cleared.
    bool callerError = false;
};

namespace {

// sum = a + b, false when it does not fit in 64 bits.
bool addChecked(int64_t a, int64_t b, int64_t* sum) {
    if ((b > 0 && a > INT64_MAX - b) || (b < 0 && a < INT64_MIN - b)) return false;
    *sum = a + b;
    return true;
}

int32_t newStream(xstd_stream* stream, const xstd_streamImpl& init) {
    auto* created = new (std::nothrow) xstd_streamImpl(init);
    if (created == nullptr) return XSYS_E_OUTOFMEMORY;
    *stream = created;
    return 0;
}

int32_t fileTell(const xstd_streamImpl& stream, int64_t* position) {
    if (!stream.fileSeekable) return XSTD_E_POSITION;
    *position = stream.position;
    return 0;
}

// The stream position that offset from origin names, refused before 0 and on overflow.
int32_t seekTarget(const xstd_streamImpl& stream, int64_t offset, int32_t origin, int64_t* target) {
    int64_t current = 0;
    if (origin == XSTD_SEEK_CUR) {
        if (stream.file == nullptr) {
            current = stream.position;
        } else if (fileTell(stream, &current) < 0) {
            return XSTD_E_SEEK;
        }
    }
    if (!addChecked(current, offset, target) || *target < 0) return XSTD_E_SEEK;
    return 0;
}

// Gaps up to this size are read over: stdio most often holds them already,
// and a seek would make it drop what it holds and read it again.
constexpr int64_t kReadOverBytes = 4096;

// Over `bytes` bytes by reading them; where the file ends sooner, the rest is
// a move past the end, so the FILE stands where a seek would have put it,
// its marks as the seek would have left them.
bool readOver(FILE* file, int64_t bytes) {
    unsigned char scratch[kReadOverBytes];
    const bool hadError = std::ferror(file) != 0;
    const auto wanted = static_cast<size_t>(bytes);
    const size_t got = std::fread(scratch, 1, wanted, file);
    if (got == wanted) return true;
    if (!hadError) std::clearerr(file);
    return xsys_osFileSeek64(file, static_cast<int64_t>(wanted - got), SEEK_CUR) >= 0;
}

// After a forward move the file system refused: whether the target lies past
// the end of a disk file, and if so the FILE goes to the end (fileAt set).
bool moveToEndWhenPast(xstd_streamImpl& stream, int64_t bytes) {
    int64_t length = 0;
    int64_t here = 0;
    if (xsys_osFileLength64(stream.file, &length) < 0 || xsys_osFileTell64(stream.file, &here) < 0)
        return false;
    if (here <= length && bytes <= length - here) return false;
    if (xsys_osFileSeek64(stream.file, 0, SEEK_END) < 0) return false;
    stream.fileAt += length - here;
    return true;
}

// Moves from where the FILE stands to `target`: small forward moves by
// reading, the rest with one move from the current position.
int32_t fileSeek(xstd_streamImpl& stream, int64_t target) {
    if (!stream.fileSeekable) return XSTD_E_SEEK;
    const int64_t bytes = target - stream.fileAt;
    bool moved = bytes == 0;
    if (bytes > 0 && bytes <= kReadOverBytes) moved = readOver(stream.file, bytes);
    else if (bytes != 0) moved = xsys_osFileSeek64(stream.file, bytes, SEEK_CUR) >= 0;
    if (moved) {
        stream.fileAt = target;
    } else if (bytes < 0 || !moveToEndWhenPast(stream, bytes)) {
        return XSTD_E_SEEK;
    }
    stream.position = target;
    return 0;
}

bool pastFileEnd(const xstd_streamImpl& stream) { return stream.position != stream.fileAt; }

int64_t readMemory(xstd_streamImpl& stream, int64_t count, void* destination) {
    const int64_t available = stream.position < stream.size ? stream.size - stream.position : 0;
    const int64_t got = count < available ? count : available;
    if (got > 0) std::memcpy(destination, stream.data + stream.position, static_cast<size_t>(got));
    stream.position += got;
    return got;
}

// Puts back the byte a peek read: ungetc keeps stdio's buffer, but some C
// runtimes clear the error mark in it, so a FILE that has one is moved back
// over the byte where it can move.
bool putBack(FILE* file, int byte, bool hadError, bool seekable) {
    if (hadError && seekable) return xsys_osFileSeek64(file, -1, SEEK_CUR) >= 0;
    return std::ungetc(byte, file) != EOF;
}

// Whether the FILE has no byte left, by reading one and putting it back. The
// FILE's end flag is left as it was before the peek: where the caller's error
// mark rules out clearerr, a move of 0 bytes clears it.
int32_t fileAtEnd(FILE* file, bool seekable, int32_t* atEnd) {
    const bool hadEnd = std::feof(file) != 0;
    const bool hadError = std::ferror(file) != 0;
    const int peeked = std::getc(file);
    if (peeked != EOF) {
        if (!putBack(file, peeked, hadError, seekable)) return XSTD_E_READ;
        *atEnd = 0;
        return 0;
    }
    if (!hadError && std::ferror(file)) return XSTD_E_READ;
    if (!hadEnd && !hadError) std::clearerr(file);
    if (!hadEnd && hadError && seekable) (void)xsys_osFileSeek64(file, 0, SEEK_CUR);
    *atEnd = 1;
    return 0;
}

}  // namespace

extern "C" {

int32_t xstd_stream_newAttachFileUnowned(xstd_stream* stream, int32_t mode, FILE* file) {
    XSYS_FAULT_POINT();
    if (stream == nullptr || file == nullptr || mode != XSTD_STREAM_READ) return XSTD_E_INVALIDARG;
    // Translated reads are not the file's bytes.
    if (xsys_osFileTranslates(file)) return XSTD_E_TEXTMODE;
    xstd_streamImpl init;
    init.file = file;
    init.fileSeekable = xsys_osFileHasPosition(file);
    init.callerError = std::ferror(file) != 0;
    return newStream(stream, init);
}

int32_t xstd_stream_newAttachMemoryFixedBuffer(xstd_stream* stream, int32_t mode, const void* data,
                                               int64_t size) {
    XSYS_FAULT_POINT();
    if (stream == nullptr || mode != XSTD_STREAM_READ || size < 0) return XSTD_E_INVALIDARG;
    if (data == nullptr && size > 0) return XSTD_E_INVALIDARG;
    xstd_streamImpl init;
    init.data = static_cast<const uint8_t*>(data);
    init.size = size;
    return newStream(stream, init);
}

int32_t xstd_stream_readBytes(xstd_stream stream, int64_t count, void* destination,
                              int64_t* bytesRead) {
    XSYS_FAULT_POINT();
    if (stream == nullptr || bytesRead == nullptr || count < 0) return XSTD_E_INVALIDARG;
    if (count > 0 && destination == nullptr) return XSTD_E_INVALIDARG;
    *bytesRead = 0;
    if (stream->file == nullptr) {
        *bytesRead = readMemory(*stream, count, destination);
    } else if (count > 0 && !pastFileEnd(*stream)) {
        const size_t got = std::fread(destination, 1, static_cast<size_t>(count), stream->file);
        *bytesRead = static_cast<int64_t>(got);
        stream->fileAt += *bytesRead;
        stream->position = stream->fileAt;
        if (got < static_cast<size_t>(count) && std::ferror(stream->file)) {
            stream->error = true;
            return XSTD_E_READ;
        }
    }
    if (*bytesRead < count) stream->error = true;
    return 0;
}

int32_t xstd_stream_seek(xstd_stream stream, int64_t offset, int32_t origin) {
    XSYS_FAULT_POINT();
    if (stream == nullptr || (origin != XSTD_SEEK_SET && origin != XSTD_SEEK_CUR))
        return XSTD_E_INVALIDARG;
    int64_t target = 0;
    const int32_t status = seekTarget(*stream, offset, origin, &target);
    if (status < 0) return status;
    if (stream->file != nullptr) return fileSeek(*stream, target);
    // Past the end is allowed, as stdio allows it: reads there deliver nothing.
    stream->position = target;
    return 0;
}

int32_t xstd_stream_tell(xstd_stream stream, int64_t* position) {
    XSYS_FAULT_POINT();
    if (stream == nullptr || position == nullptr) return XSTD_E_INVALIDARG;
    if (stream->file != nullptr) return fileTell(*stream, position);
    *position = stream->position;
    return 0;
}

int32_t xstd_stream_isEOF(xstd_stream stream, int32_t* atEnd) {
    XSYS_FAULT_POINT();
    if (stream == nullptr || atEnd == nullptr) return XSTD_E_INVALIDARG;
    if (stream->file != nullptr) {
        if (!pastFileEnd(*stream)) return fileAtEnd(stream->file, stream->fileSeekable, atEnd);
        *atEnd = 1;
        return 0;
    }
    *atEnd = stream->position >= stream->size ? 1 : 0;
    return 0;
}

int32_t xstd_stream_clearError(xstd_stream stream) {
    XSYS_FAULT_POINT();
    if (stream == nullptr) return XSTD_E_INVALIDARG;
    stream->error = false;
    if (stream->file != nullptr && !stream->callerError) std::clearerr(stream->file);
    return 0;
}

void xstd_stream_delete(void* stream) { delete static_cast<xstd_streamImpl*>(stream); }

}  // extern "C"
