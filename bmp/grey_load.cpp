// SPDX-License-Identifier: MIT
// Grey loading: every entry point puts a stream in front of its input and runs
// the stream loader, which reads the headers and palette in file order, sizes
// or clips the image, reads the rows that fit in one block, converts them and
// steps over an image trailer that follows them. The memory and path entry
// points also hand over the bytes under their stream, so the palette and rows
// are taken where they lie instead of being read or copied piece by piece.
#include <algorithm>
#include <array>
#include <cstdint>

#include "bmp_format.h"
#include "file_mode.h"
#include "grey_convert.h"
#include "header_decode.h"
#include "release_list.h"
#include "ximg.h"
#include "ximg_bmp.h"
#include "xstd.h"
#include "xsys.h"

namespace {


// The bytes a memory stream reads, as the entry point that attached it knows
// them; null for a stream the caller made.
struct StreamBytes {
    const uint8_t* data = nullptr;
    int64_t size = 0;
};

// Working state of one stream load. The pixel block lives here because the
// release list holds the address of the variable that points to it.
struct GreyLoad {
    xstd_stream stream = nullptr;
    StreamBytes lent{};
    ximg_image8* image = nullptr;
    BmpHeaderRecord header{};
    BmpGreyTable table{};
    ximg_window window{};
    void* block = nullptr;
};

// A read counts only when it delivers every byte asked for.
bool readExactly(xstd_stream stream, int64_t count, void* destination) {
    int64_t bytesRead = 0;
    const int32_t status = xstd_stream_readBytes(stream, count, destination, &bytesRead);
    return status >= 0 && bytesRead == count;
}

// The 14 bytes in one read: unlike the stdio reader, which tests the signature
// first, a short read here decides before the signature is looked at.
int32_t readFileHeader(xstd_stream stream, BmpFileHeader* header) {
    std::array<uint8_t, kBmpFileHeaderBytes> bytes{};
    if (!readExactly(stream, kBmpFileHeaderBytes, bytes.data())) return BMP_E_READ;
    *header = bmpParseFileHeader(bytes);
    return header->bfType == kBmpSignature ? 0 : BMP_E_FORMAT;
}

// Reads the 40 bytes every info header starts with and checks their coding.
// Unlike the three-plane loader, this one passes over the rest of a longer
// header for every bit count, before the sizes are judged, so that the
// palette, if any, is read next.
int32_t readInfoHeader(xstd_stream stream, BmpInfoHeader* info) {
    std::array<uint8_t, kBmpInfoHeaderBytes> bytes{};
    if (!readExactly(stream, kBmpInfoHeaderBytes, bytes.data())) return BMP_E_READ;
    *info = bmpParseInfoHeader(bytes);
    if (int32_t rc = bmpCheckInfoCoding(*info); rc < 0) return rc;
    if (info->biSize <= static_cast<uint32_t>(kBmpInfoHeaderBytes)) return 0;
    const int64_t extraBytes = int64_t{info->biSize} - kBmpInfoHeaderBytes;
    const int32_t status = xstd_stream_seek(stream, extraBytes, XSTD_SEEK_CUR);
    return status < 0 ? status : 0;
}

int32_t readHeaders(GreyLoad& load) {
    BmpFileHeader file{};
    BmpInfoHeader info{};
    if (int32_t rc = readFileHeader(load.stream, &file); rc < 0) return rc;
    if (int32_t rc = readInfoHeader(load.stream, &info); rc < 0) return rc;
    return bmpDecodeHeaders(file, info, &load.header);
}

uint8_t greyOfEntry(const uint8_t* entry) {  // blue, green, red, reserved
    return greyMean(uint32_t{entry[0]} + entry[1] + entry[2]);
}

// Under a memory stream, the next `count` bytes where they lie, taken only
// when all of them are there: a short input fails as a short read would, and
// the stream moves over them as the read would. A read of 0 bytes succeeds
// wherever the stream stands, past the end too, as it does from a FILE.
int32_t takeLentBytes(GreyLoad& load, int64_t count, const uint8_t** bytes) {
    int64_t start = 0;
    if (int32_t rc = xstd_stream_tell(load.stream, &start); rc < 0) return rc;
    if (count == 0) {
        *bytes = load.lent.data;
        return 0;
    }
    if (start > load.lent.size || load.lent.size - start < count) return BMP_E_READ;
    if (xstd_stream_seek(load.stream, count, XSTD_SEEK_CUR) < 0) return BMP_E_READ;
    *bytes = load.lent.data + start;
    return 0;
}

// The stored entries under a memory stream, as their reads would give them.
int32_t readLentEntries(GreyLoad& load, uint32_t storedEntries) {
    const uint8_t* entry = nullptr;
    const int64_t bytes = int64_t{storedEntries} * kBmpPaletteEntryBytes;
    if (int32_t rc = takeLentBytes(load, bytes, &entry); rc < 0) return rc;
    for (uint32_t index = 0; index < storedEntries; ++index, entry += kBmpPaletteEntryBytes)
        load.table[index] = greyOfEntry(entry);
    return 0;
}

// Other streams give the stored entries in one read: the bytes and the place
// the stream is left are those of one read per entry, and a palette cut
// short still fails as the read of its first missing entry would.
int32_t readStreamEntries(GreyLoad& load, uint32_t storedEntries) {
    std::array<uint8_t, size_t{256} * kBmpPaletteEntryBytes> entries{};
    const int64_t bytes = int64_t{storedEntries} * kBmpPaletteEntryBytes;
    if (!readExactly(load.stream, bytes, entries.data())) return BMP_E_READ;
    const uint8_t* entry = entries.data();
    for (uint32_t index = 0; index < storedEntries; ++index, entry += kBmpPaletteEntryBytes)
        load.table[index] = greyOfEntry(entry);
    return 0;
}

// Entries at or above a non-zero biClrUsed are not stored and stay 0.
int32_t readGreyTable(GreyLoad& load) {
    const uint32_t bitCount = load.header.bitCount;
    if (bitCount < 1 || bitCount > 8) return 0;
    const uint32_t entries = 1u << bitCount;
    const uint32_t coloursUsed = load.header.coloursUsed;
    const uint32_t storedEntries = coloursUsed != 0 ? std::min(entries, coloursUsed) : entries;
    return load.lent.data != nullptr ? readLentEntries(load, storedEntries)
                                     : readStreamEntries(load, storedEntries);
}

int32_t assignStorage(GreyLoad& load) {
    xstd_rect32 rect{};
    if (int32_t rc = xstd_rect32_init(&rect, 0, 0, load.header.width, load.header.rows); rc < 0)
        return rc;
    if (int32_t rc = ximg_image8_assignNewRect(load.image, &rect); rc < 0) return rc;
    if (int32_t rc = ximg_window_init(&load.window, load.image); rc < 0) return rc;
    // The loops read w pixels of h stored rows: never more than the file has.
    load.window.width = std::min(load.window.width, load.header.width);
    load.window.height = std::min(load.window.height, load.header.rows);
    return 0;
}

// An image with storage receives the overlap and keeps its other pixels.
int32_t clipToStorage(GreyLoad& load) {
    const int32_t imageWidth = load.image->width;
    const int32_t imageHeight = load.image->height;
    if (int32_t rc = ximg_window_init(&load.window, load.image); rc < 0) return rc;
    load.window.width = std::min(load.header.width, imageWidth);
    load.window.height = std::min(load.header.rows, imageHeight);
    return 0;
}

int32_t prepareWindow(GreyLoad& load) {
    int32_t isBound = 0;
    if (int32_t rc = ximg_image_getIsBound(load.image, &isBound); rc < 0) return rc;
    const int32_t status = isBound != 0 ? clipToStorage(load) : assignStorage(load);
    if (status < 0) return status;
    if (load.window.width < 0 || load.window.height < 0) return BMP_E_SIZE;
    return 0;
}

// Stands the stream at the first stored row that reaches the window: rows
// that do not fit come first in the file and are passed over with one move.
int32_t seekToRows(GreyLoad& load) {
    if (xstd_stream_seek(load.stream, int64_t{load.header.pixelOffset}, XSTD_SEEK_SET) < 0)
        return BMP_E_POSITION;
    if (load.header.depthStatus < 0) return load.header.depthStatus;
    const int32_t skippedRows = load.header.rows - load.window.height;
    if (skippedRows <= 0) return 0;
    const int64_t skippedBytes = int64_t{skippedRows} * load.header.stride;
    if (xstd_stream_seek(load.stream, skippedBytes, XSTD_SEEK_CUR) < 0) return BMP_E_POSITION;
    return 0;
}

// `source` holds the h stored rows, one stride apart.
void convertRows(const GreyLoad& load, const uint8_t* source) {
    const BmpGreyRowConverter convert = greyRowConverter(load.header.bitCount, load.table);
    const int32_t height = load.window.height;
    for (int32_t row = 0; row < height; ++row) {
        const int32_t imageRow = load.header.topDown ? row : height - 1 - row;
        uint8_t* destination = load.window.data + int64_t{imageRow} * load.window.stride;
        convert(source + int64_t{row} * load.header.stride, destination, load.window.width, load.table);
    }
}

// Rows under a memory stream: nothing is converted unless all of them are
// there, as when the block read falls short.
int32_t convertLentRows(GreyLoad& load, int64_t rowsBytes) {
    const uint8_t* rows = nullptr;
    if (int32_t rc = takeLentBytes(load, rowsBytes, &rows); rc < 0) return rc;
    convertRows(load, rows);
    return 0;
}

// Whether the stream holds `count` more bytes, learnt by reading the last of
// them and going back, so that a header promising more rows than the input
// holds costs no large block: the read of them would fall short all the same.
int32_t expectBytes(xstd_stream stream, int64_t count) {
    if (count <= kBmpUncheckedBlockBytes) return 0;
    int64_t start = 0;
    if (xstd_stream_tell(stream, &start) < 0) return BMP_E_POSITION;
    uint8_t last = 0;
    const bool there = xstd_stream_seek(stream, start + (count - 1), XSTD_SEEK_SET) >= 0 &&
                       readExactly(stream, 1, &last);
    if (!there) {
        const int32_t cleared = xstd_stream_clearError(stream);
        return cleared < 0 ? cleared : BMP_E_READ;
    }
    return xstd_stream_seek(stream, start, XSTD_SEEK_SET) < 0 ? BMP_E_POSITION : 0;
}

int32_t readAndConvertRows(GreyLoad& load, BmpReleaseList& releases) {
    const int64_t blockBytes = int64_t{load.window.height} * load.header.stride;
    if (load.lent.data != nullptr) return convertLentRows(load, blockBytes);
    if (int32_t rc = expectBytes(load.stream, blockBytes); rc < 0) return rc;
    if (int32_t rc = xsys_memory_alloc64_internal(blockBytes, &load.block); rc < 0) return rc;
    releases.addHandle(&load.block, xsys_memory_free_internal);
    if (!readExactly(load.stream, blockBytes, load.block)) return BMP_E_READ;
    convertRows(load, static_cast<const uint8_t*>(load.block));
    return 0;
}

// Reads the 4 bytes after the rows; a short or failed read gives tag 0.
int32_t readTag(xstd_stream stream, uint32_t* tag) {
    std::array<uint8_t, 4> bytes{};
    *tag = 0;
    if (readExactly(stream, 4, bytes.data())) {
        *tag = bmpReadU32le(bytes.data());
        return 0;
    }
    const int32_t status = xstd_stream_clearError(stream);
    return status < 0 ? status : 0;
}

// Leaves the stream after an image trailer that follows the rows, otherwise
// at the end of the rows. Returns the status of the last stream call. A
// trailer found is passed over with one move on from its tag, to where a move
// back to its start and over its 20 bytes would go: a FILE stream moves only
// forward, within what stdio holds.
int32_t stepOverTrailer(xstd_stream stream) {
    int32_t atEnd = 0;
    const int32_t endStatus = xstd_stream_isEOF(stream, &atEnd);
    if (endStatus < 0 || atEnd != 0) return endStatus;
    int64_t rowsEnd = 0;
    if (xstd_stream_tell(stream, &rowsEnd) < 0) return BMP_E_POSITION;
    uint32_t tag = 0;
    if (int32_t rc = readTag(stream, &tag); rc < 0) return rc;
    const int64_t target = tag == BMP_TRAILER_TAG ? rowsEnd + kBmpTrailerBytes : rowsEnd;
    const int32_t moveStatus = xstd_stream_seek(stream, target, XSTD_SEEK_SET);
    return moveStatus < 0 ? BMP_E_POSITION : moveStatus;
}

int32_t loadGrey(GreyLoad& load, BmpReleaseList& releases) {
    if (int32_t rc = readHeaders(load); rc < 0) return rc;
    if (int32_t rc = readGreyTable(load); rc < 0) return rc;
    // Sizes are refused before storage is given, the bit count only once the
    // rows are sought.
    if (int32_t rc = bmpDecodeRowGeometry(&load.header); rc < 0) return rc;
    if (int32_t rc = prepareWindow(load); rc < 0) return rc;
    if (int32_t rc = seekToRows(load); rc < 0) return rc;
    if (int32_t rc = readAndConvertRows(load, releases); rc < 0) return rc;
    return stepOverTrailer(load.stream);
}

int32_t loadStream(xstd_stream stream, ximg_image8* image, StreamBytes lent) {
    GreyLoad load;
    load.stream = stream;
    load.lent = lent;
    load.image = image;
    BmpReleaseList releases;
    return releases.run(loadGrey(load, releases));
}

int32_t loadFromPath(const wchar_t* path, ximg_image8* image, xstd_vector8& contents,
                     xstd_stream& stream, BmpReleaseList& releases) {
    if (int32_t rc = xstd_vector8_construct(&contents, 0); rc < 0) return rc;
    releases.addObject(&contents, xstd_vector8_destruct);
    if (int32_t rc = xsys_fileReadFileBinaryW(path, &contents); rc < 0) return rc;
    // The vector's own 64-bit size: its 32-bit accessor refuses the files past
    // 2 GiB that load from a FILE.
    uint8_t* begin = contents.data;
    const int64_t size = contents.size;
    if (int32_t rc =
            xstd_stream_newAttachMemoryFixedBuffer(&stream, XSTD_STREAM_READ, begin, size);
        rc < 0)
        return rc;
    // Entered after the vector it reads, so it is deleted first.
    releases.addHandle(&stream, xstd_stream_delete, 1);
    return loadStream(stream, image, StreamBytes{begin, size});
}

}  // namespace

// Each entry point refuses a null argument before it touches any input.
extern "C" int32_t ximg_bmpLoadStream8(xstd_stream stream, ximg_image8* image) {
    if (stream == nullptr || image == nullptr) return XSYS_E_INVALIDARG;
    return loadStream(stream, image, StreamBytes{});
}

extern "C" int32_t ximg_bmpLoad8(FILE* file, ximg_image8* image) {
    if (file == nullptr || image == nullptr) return XSYS_E_INVALIDARG;
    if (const int32_t mode = bmpRefuseTextMode(file); mode < 0) return mode;
    xstd_stream stream = nullptr;
    BmpReleaseList releases;
    int32_t result = xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file);
    if (result >= 0) {
        releases.addHandle(&stream, xstd_stream_delete);
        result = ximg_bmpLoadStream8(stream, image);
    }
    return releases.run(result);
}

extern "C" int32_t ximg_bmpLoadFromMemory8(const void* data, int32_t size, ximg_image8* image) {
    // No block and no bytes is an empty input, as an empty vector hands it
    // over: it reads short like an empty file.
    if ((data == nullptr && size != 0) || image == nullptr) return XSYS_E_INVALIDARG;
    xstd_stream stream = nullptr;
    BmpReleaseList releases;
    int32_t result =
        xstd_stream_newAttachMemoryFixedBuffer(&stream, XSTD_STREAM_READ, data, int64_t{size});
    if (result >= 0) {
        releases.addHandle(&stream, xstd_stream_delete);
        result = loadStream(stream, image, StreamBytes{static_cast<const uint8_t*>(data), size});
    }
    return releases.run(result);
}

extern "C" int32_t ximg_bmpLoadFilename8(const wchar_t* path, ximg_image8* image) {
    if (path == nullptr || image == nullptr) return XSYS_E_INVALIDARG;
    xstd_vector8 contents{};
    xstd_stream stream = nullptr;
    BmpReleaseList releases;
    return releases.run(loadFromPath(path, image, contents, stream, releases));
}
