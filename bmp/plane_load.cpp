// SPDX-License-Identifier: MIT
// The three-plane loader: a BMP read from a stdio FILE, in pieces of whole rows,
// into the red, green and blue planes of a colour image. A small disk file is
// read whole in one read and its rows converted where they lie.
#include <array>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "bmp_format.h"
#include "file_mode.h"
#include "file_seek.h"
#include "header_decode.h"
#include "header_read.h"
#include "path_file.h"
#include "plane_input.h"
#include "plane_rows.h"
#include "release_list.h"
#include "ximg.h"
#include "ximg_bmp.h"
#include "xstd.h"
#include "xsys.h"

namespace {

constexpr int kPlaneCount = 3;
constexpr int32_t kMaxSeek = std::numeric_limits<int32_t>::max();

// What the headers say, once checked, and the palette read after them.
struct PlaneSource {
    BmpHeaderRecord header{};
    BmpPlanePalette palette;
    int64_t consumed = 0;  // bytes read or passed over from where the BMP begins
};

// The windows that receive pixels, all w x h, each with its own stride.
struct PlaneTarget {
    std::array<ximg_window, kPlaneCount> windows{};
    int32_t width = 0;
    int32_t height = 0;
};

// Byte counts of the stored rows: those of one row fit signed 32 bits, those
// of many rows are formed in 64 bits, since together they may pass 2^31.
struct RowGeometry {
    int32_t stride = 0;        // length of every stored row
    int32_t readBytes = 0;     // the part of each row that reaches the windows
    int32_t gap = 0;           // stride - readBytes, passed over after each read
    int64_t skippedBytes = 0;  // the rows that do not fit, passed over at once
    int64_t loadedBytes = 0;   // stride x h, the rows that reach the windows
};

// Offsets reach fseek as signed 32-bit values, as every host's long holds them.
bool seekFile(std::FILE* file, int32_t offset, int origin) {
    return std::fseek(file, offset, origin) == 0;
}

// Moves `bytes` on from the current position in one 64-bit move, so moves
// past 2 GiB reach the same place on every host; small ones by reading, so
// stdio keeps what it holds. Every move fails where the FILE has no position
// (a pipe), a move of 0 too, though it asks nothing of the FILE.
bool moveForward(BmpPlaneInput& input, int64_t bytes) {
    return input.positioned() && input.moveForward(bytes);
}

bool seekBy(BmpPlaneInput& input, int64_t bytes) {
    if (bytes >= 0) return moveForward(input, bytes);
    return input.positioned() && input.moveBack(-bytes);
}

bool skipForward(BmpPlaneInput& input, int64_t bytes) {
    return bytes <= 0 || moveForward(input, bytes);
}

// The pixel rows start bfOffBits bytes after the position the load began at,
// where the BMP begins, as for the grey FILE loader and the probe: a move
// from where the headers and palette left the FILE, which needs no start
// position. An offset of 2^31 or more is a position no 32-bit offset names:
// refused.
bool seekToPixels(BmpPlaneInput& input, const PlaneSource& source) {
    const uint32_t pixelOffset = source.header.pixelOffset;
    if (pixelOffset > static_cast<uint32_t>(kMaxSeek)) return false;
    return seekBy(input, int64_t{pixelOffset} - source.consumed);
}

int32_t readHeaders(BmpPlaneInput& input, PlaneSource* source) {
    BmpFileHeader fileHeader{};
    BmpInfoHeader info{};
    int32_t status = bmpReadFileHeader(&fileHeader, input.byteSource());
    if (status < 0) return status;
    status = bmpReadInfoHeader(&info, input.byteSource());
    if (status < 0) return status;
    source->consumed = kBmpHeadersBytes;
    return bmpDecodeHeaders(fileHeader, info, &source->header);
}

// The stored entries (blue, green, red, reserved) in one read: the bytes and
// the place the FILE is left are those of four one-byte reads per entry, and
// a palette cut short still ends the load with BMP_E_READ, without a call
// per byte.
int32_t readPaletteEntries(BmpPlaneInput& input, uint32_t stored, BmpPlanePalette* palette) {
    std::array<uint8_t, size_t{256} * kBmpPaletteEntryBytes> buffer{};
    const size_t wanted = size_t{stored} * kBmpPaletteEntryBytes;
    size_t delivered = 0;
    const uint8_t* entries = input.take(wanted, buffer.data(), &delivered);
    if (delivered != wanted) return BMP_E_READ;
    for (uint32_t index = 0; index < stored; ++index) {
        const uint8_t* entry = entries + size_t{index} * kBmpPaletteEntryBytes;
        palette->blue[index] = entry[0];
        palette->green[index] = entry[1];
        palette->red[index] = entry[2];
    }
    return 0;
}

// Bit counts 1 to 8 carry a palette after the info header, whose longer forms
// are passed over first so the entries read are the real ones. Unlike the grey
// loader, this one passes over a longer header only when a palette follows,
// since it finds the rows through bfOffBits. biClrUsed, when not 0, limits the
// entries stored.
int32_t readPalette(BmpPlaneInput& input, PlaneSource* source) {
    const BmpHeaderRecord& header = source->header;
    if (header.bitCount < 1 || header.bitCount > 8) return 0;
    if (header.infoSize > static_cast<uint32_t>(kBmpInfoHeaderBytes)) {
        const uint32_t extension = header.infoSize - static_cast<uint32_t>(kBmpInfoHeaderBytes);
        if (extension > static_cast<uint32_t>(kMaxSeek)) return BMP_E_SIZE;
        if (!moveForward(input, extension)) return BMP_E_POSITION;
        source->consumed += extension;
    }
    const uint32_t indices = 1u << header.bitCount;
    const uint32_t stored =
        (header.coloursUsed != 0 && header.coloursUsed < indices) ? header.coloursUsed : indices;
    const int32_t status = readPaletteEntries(input, stored, &source->palette);
    if (status < 0) return status;
    source->consumed += int64_t{stored} * kBmpPaletteEntryBytes;
    return 0;
}

// The decoded row geometry and what the windows take of each row. BMP_E_DEPTH
// for a bit count without a row rule, left to the caller to report once the
// rows are sought; BMP_E_SIZE for counts that leave signed 32 bits.
int32_t computeGeometry(PlaneSource* source, int32_t width, int32_t height,
                        RowGeometry* geometry) {
    BmpHeaderRecord& header = source->header;
    if (int32_t rc = bmpDecodeRowGeometry(&header); rc < 0) return rc;
    if (header.depthStatus < 0) return header.depthStatus;
    geometry->stride = header.stride;
    const int32_t status = bmpRowBytes(header.bitCount, width, &geometry->readBytes);
    if (status < 0) return status;
    geometry->gap = geometry->stride - geometry->readBytes;
    geometry->skippedBytes = int64_t{header.rows - height} * geometry->stride;
    geometry->loadedBytes = int64_t{height} * geometry->stride;
    return 0;
}

// The pixels every plane receives: the whole file for an image without
// storage, else the overlap with plane 0, whose size all planes must share
// since each window is written w x h.
int32_t chooseTargetSize(const ximg_image3Plane8* image, bool bound, const PlaneSource& source,
                         PlaneTarget* target) {
    const BmpHeaderRecord& header = source.header;
    if (!bound) {
        target->width = header.width;
        target->height = header.rows;
        return 0;
    }
    const ximg_image8& first = image->planes[0];
    for (const ximg_image8& plane : image->planes) {
        if (plane.width != first.width || plane.height != first.height) return BMP_E_SIZE;
    }
    target->width = first.width < header.width ? first.width : header.width;
    target->height = first.height < header.rows ? first.height : header.rows;
    if (target->width < 0 || target->height < 0) return BMP_E_SIZE;
    return 0;
}

int32_t assignStorage(ximg_image3Plane8* image, const PlaneSource& source) {
    xstd_rect32 rect{};
    const int32_t status = xstd_rect32_init(&rect, 0, 0, source.header.width, source.header.rows);
    if (status < 0) return status;
    return ximg_image3Plane8_assignNewRect(image, &rect);
}

// Windows over planes 0, 1 and 2 in turn, narrowed to w x h. A window smaller
// than that would be written out of bounds, so it is refused.
int32_t openWindows(ximg_image3Plane8* image, PlaneTarget* target) {
    for (int plane = 0; plane < kPlaneCount; ++plane) {
        ximg_window& window = target->windows[static_cast<size_t>(plane)];
        const int32_t status = ximg_window_init(&window, &image->planes[plane]);
        if (status < 0) return status;
        if (window.width < target->width || window.height < target->height) return BMP_E_SIZE;
        window.width = target->width;
        window.height = target->height;
    }
    return 0;
}

// Row `row` of the windows, counted from the top.
BmpPlaneRowTargets rowTargets(const PlaneTarget& target, int32_t row) {
    std::array<uint8_t*, kPlaneCount> rows{};
    for (size_t plane = 0; plane < rows.size(); ++plane) {
        const ximg_window& window = target.windows[plane];
        rows[plane] = window.data + static_cast<ptrdiff_t>(row) * window.stride;
    }
    return BmpPlaneRowTargets{rows[0], rows[1], rows[2]};
}

// Rows go through stdio in pieces of up to kPieceBytes: with no more than a
// row's padding between the read parts, a piece spans whole rows, their
// padding read with them; a wider gap (a window narrower than the file) is
// sought over after every row. The buffer stays under 128 KiB, above which
// common allocators map fresh memory for every block.
constexpr auto kPieceBytes = static_cast<int32_t>(BmpPlaneInput::kLeadBytes);
constexpr int32_t kMaxReadGap = 3;

int32_t rowsPerPiece(const RowGeometry& geometry, int32_t height) {
    if (geometry.gap > kMaxReadGap || geometry.stride == 0 || height <= 1) return 1;
    const int32_t rows = kPieceBytes / geometry.stride;
    if (rows < 1) return 1;
    return rows < height ? rows : height;
}

// Bytes one piece of `rows` rows is read with: every row's stride but the
// last's gap, which is sought over.
int32_t pieceReadBytes(const RowGeometry& geometry, int32_t rows) {
    return (rows - 1) * geometry.stride + geometry.readBytes;
}

// The piece buffer: the read part alone when a piece is one row.
int64_t pieceBufferBytes(const RowGeometry& geometry, int32_t rows) {
    return rows == 1 ? geometry.readBytes : int64_t{rows} * geometry.stride;
}

// Rows of a piece whose read part arrived whole in `delivered` bytes.
int32_t wholeRows(const RowGeometry& geometry, int32_t rows, size_t delivered) {
    const auto readBytes = static_cast<size_t>(geometry.readBytes);
    if (delivered < readBytes) return 0;
    const size_t arrived = (delivered - readBytes) / static_cast<size_t>(geometry.stride) + 1;
    return arrived < static_cast<size_t>(rows) ? static_cast<int32_t>(arrived) : rows;
}

// Converts rows first to first + count - 1 of the file from the piece: file
// rows run down the planes, or up them for a bottom-up file.
void expandPiece(const PlaneSource& source, const PlaneTarget& target, const RowGeometry& geometry,
                 const uint8_t* piece, int32_t first, int32_t count) {
    if (count <= 0) return;
    const bool down = source.header.topDown;
    const int32_t targetRow = down ? first : target.height - 1 - first;
    const auto step = [&target, down](size_t plane) {
        const auto stride = static_cast<ptrdiff_t>(target.windows[plane].stride);
        return down ? stride : -stride;
    };
    bmpExpandPlaneRows(source.header.bitCount, piece, geometry.stride, count, target.width,
                       source.palette, rowTargets(target, targetRow),
                       BmpPlaneRowSteps{step(0), step(1), step(2)});
}

// One read per piece and a gap seek after it; a piece read ahead already is
// converted where it lies. The load ends at the first piece that reads short,
// once the rows of it that arrived whole are converted: rows not reached keep
// what the planes held, and a file that promises more rows than it holds
// costs no more than the bytes it has.
int32_t readRows(BmpPlaneInput& input, const PlaneSource& source, const PlaneTarget& target,
                 const RowGeometry& geometry, int32_t pieceRows, uint8_t* buffer,
                 int32_t result) {
    for (int32_t row = 0; row < target.height; row += pieceRows) {
        const int32_t rows = pieceRows < target.height - row ? pieceRows : target.height - row;
        const auto wanted = static_cast<size_t>(pieceReadBytes(geometry, rows));
        size_t delivered = 0;
        const uint8_t* piece = input.take(wanted, buffer, &delivered);
        if (delivered != wanted) {
            expandPiece(source, target, geometry, piece, row, wholeRows(geometry, rows, delivered));
            return BMP_E_READ;
        }
        // With no gap the position is already right; a seek would make stdio
        // drop what it has read ahead.
        if (geometry.gap != 0 && !moveForward(input, geometry.gap)) return BMP_E_POSITION;
        result = 0;
        expandPiece(source, target, geometry, piece, row, rows);
    }
    return result;
}

// Rows of which no byte reaches the windows (a width of 0) are passed over
// with one seek instead of one per row.
int32_t passOverRows(BmpPlaneInput& input, const PlaneTarget& target, const RowGeometry& geometry,
                     int32_t result) {
    if (target.height == 0) return result;
    return skipForward(input, geometry.loadedBytes) ? 0 : BMP_E_POSITION;
}

// Whether the FILE holds the `count` bytes of the first read, learnt by
// reading the last of them and going back: a header promising a row longer
// than the file holds costs no large row buffer, since its read would fall short
// and convert nothing all the same. The FILE's marks are left as they were.
// A row that large is never read ahead whole.
static_assert(BmpPlaneInput::kLeadBytes < kBmpUncheckedBlockBytes);
int32_t expectRow(BmpPlaneInput& input, int32_t count) {
    if (count <= kBmpUncheckedBlockBytes) return 0;
    std::FILE* file = input.file();
    if (file == nullptr) return BMP_E_POSITION;
    std::fpos_t start{};
    if (std::fgetpos(file, &start) != 0) return BMP_E_POSITION;
    const bool hadEnd = std::feof(file) != 0;
    const bool hadError = std::ferror(file) != 0;
    uint8_t last = 0;
    const bool there =
        seekFile(file, count - 1, SEEK_CUR) && std::fread(&last, 1, 1, file) == 1;
    if (!there && !hadEnd && !hadError) std::clearerr(file);
    if (std::fsetpos(file, &start) != 0) return BMP_E_POSITION;
    return there ? 0 : BMP_E_READ;
}

// Whether every byte the rows are read with is read ahead already, so no
// piece needs a buffer: all rows but the last one's gap, which is moved over.
bool rowsReadAhead(const BmpPlaneInput& input, const PlaneTarget& target,
                   const RowGeometry& geometry) {
    return target.height > 0 && input.holds(geometry.loadedBytes - geometry.gap);
}

// From the pixel rows on, every way out runs the release list. With no row to
// read the result is the status of the buffer's allocation, or 0 where the
// rows need none.
int32_t loadRows(BmpPlaneInput& input, const PlaneSource& source, const PlaneTarget& target,
                 const RowGeometry& geometry, int32_t geometryStatus) {
    BmpReleaseList releases;
    void* buffer = nullptr;
    int32_t result = geometryStatus;
    if (result >= 0 && source.header.rows > target.height &&
        !skipForward(input, geometry.skippedBytes))
        result = BMP_E_POSITION;
    const int32_t pieceRows = rowsPerPiece(geometry, target.height);
    // A piece of several rows is small; a single row may be as long as the
    // header says.
    if (result >= 0 && pieceRows == 1 && target.height > 0)
        result = expectRow(input, geometry.readBytes);
    if (result >= 0 && !rowsReadAhead(input, target, geometry))
        result = xsys_memory_alloc_internal(pieceBufferBytes(geometry, pieceRows), &buffer);
    if (result >= 0) {
        releases.addHandle(&buffer, xsys_memory_free_internal);
        result = geometry.readBytes == 0
                     ? passOverRows(input, target, geometry, result)
                     : readRows(input, source, target, geometry, pieceRows,
                                static_cast<uint8_t*>(buffer), result);
    }
    return releases.run(result);
}

// After a read of the trailer probe's that fell short: the marks it set go,
// and an error mark the caller's FILE already had stays.
void clearProbeMarks(std::FILE* file, bool hadError) {
    if (hadError)
        bmpClearEndMark(file);
    else
        std::clearerr(file);
}

// Over the rest of an image trailer whose tag was just read, by reading it, so
// that stdio keeps what it holds; a trailer cut short is passed over all the
// same, past the end, as a move of 20 bytes from its start would go.
int32_t passOverTrailer(std::FILE* file, bool hadError) {
    std::array<uint8_t, kBmpTrailerBytes - 4> rest{};
    const size_t delivered = std::fread(rest.data(), 1, rest.size(), file);
    if (delivered == rest.size()) return 0;
    clearProbeMarks(file, hadError);
    return seekFile(file, static_cast<int32_t>(rest.size() - delivered), SEEK_CUR) ? 0
                                                                                    : BMP_E_POSITION;
}

// Peeks at the 4 bytes after the rows and steps over an image trailer. The
// first byte alone tells most files without a trailer: it is put back, which
// keeps stdio's buffer (where the caller's FILE has an error mark, which some
// C runtimes clear in ungetc, it is moved back over instead). The bytes of a
// peek that read further and found no trailer are gone back over with a move
// from the current position, and a peek that delivers nothing (the end, a
// failed read) has not moved the FILE: no saved position is needed, and the
// end of a file costs stdio neither a seek nor a second read.
int32_t stepOverTrailerInFile(std::FILE* file, int32_t result) {
    std::array<uint8_t, 4> tag{};
    const bool hadError = std::ferror(file) != 0;
    const int first = std::fgetc(file);
    if (first == EOF) {
        clearProbeMarks(file, hadError);
        return result;
    }
    tag[0] = static_cast<uint8_t>(first);
    if (tag[0] != (BMP_TRAILER_TAG & 0xFFu) && !hadError && std::ungetc(first, file) != EOF)
        return result;
    size_t delivered = 1;
    if (tag[0] == (BMP_TRAILER_TAG & 0xFFu))
        delivered += std::fread(tag.data() + 1, 1, tag.size() - 1, file);
    if (delivered < tag.size()) {
        tag.fill(0);
        clearProbeMarks(file, hadError);
    }
    if (bmpReadU32le(tag.data()) == BMP_TRAILER_TAG) return passOverTrailer(file, hadError);
    if (!seekFile(file, -static_cast<int32_t>(delivered), SEEK_CUR)) return BMP_E_POSITION;
    return result;
}

// The same where the bytes after the rows are read ahead already: a trailer
// is moved over, as reading it would go (past the end when cut short); fewer
// than 4 bytes before the end are no trailer. Otherwise the FILE is asked.
int32_t stepOverTrailer(BmpPlaneInput& input, int32_t result) {
    std::array<uint8_t, 4> tag{};
    switch (input.peek4(&tag)) {
        case BmpPlaneInput::Peek::Bytes:
            if (bmpReadU32le(tag.data()) != BMP_TRAILER_TAG) return result;
            return input.moveForward(kBmpTrailerBytes) ? 0 : BMP_E_POSITION;
        case BmpPlaneInput::Peek::FileEnds:
            return result;
        case BmpPlaneInput::Peek::Unknown:
            break;
    }
    std::FILE* file = input.file();
    return file != nullptr ? stepOverTrailerInFile(file, result) : BMP_E_POSITION;
}

int32_t loadPlanes(BmpPlaneInput& input, ximg_image3Plane8* image) {
    PlaneSource source;
    int32_t status = readHeaders(input, &source);
    if (status < 0) return status;
    status = readPalette(input, &source);
    if (status < 0) return status;
    int32_t bound = 0;
    status = ximg_image_getIsBound(image, &bound);
    if (status < 0) return status;
    PlaneTarget target;
    status = chooseTargetSize(image, bound != 0, source, &target);
    if (status < 0) return status;
    // Sizes are refused before storage is given; an unsupported bit count only
    // once the rows are reached. Unlike the grey loader, this one asks about
    // the image's storage and the planes' sizes before the row geometry.
    RowGeometry geometry;
    const int32_t geometryStatus = computeGeometry(&source, target.width, target.height, &geometry);
    if (geometryStatus < 0 && geometryStatus != BMP_E_DEPTH) return geometryStatus;
    if (bound == 0) {
        status = assignStorage(image, source);
        if (status < 0) return status;
    }
    status = openWindows(image, &target);
    if (status < 0) return status;
    if (!seekToPixels(input, source)) return BMP_E_POSITION;
    const int32_t result = loadRows(input, source, target, geometry, geometryStatus);
    if (result < 0) return result;
    return stepOverTrailer(input, result);
}

}  // namespace

extern "C" int32_t ximg_bmpLoad3Plane8(FILE* file, ximg_image3Plane8* image) {
    if (file == nullptr || image == nullptr) return XSYS_E_INVALIDARG;
    if (const int32_t mode = bmpRefuseTextMode(file); mode < 0) return mode;
    BmpPlaneInput input(file);
    if (const int32_t status = input.open(); status < 0) return status;
    return input.finish(loadPlanes(input, image));
}

extern "C" int32_t ximg_bmpLoadFilename3Plane8(const wchar_t* path, ximg_image3Plane8* image) {
    if (path == nullptr || image == nullptr) return XSYS_E_INVALIDARG;
    return bmpWithPathFile(path, L"rb",
                           [image](FILE* file) { return ximg_bmpLoad3Plane8(file, image); });
}
