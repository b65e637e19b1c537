// SPDX-License-Identifier: MIT
// ximg_bmp._core: the library's entry points for Python. Each function takes
// a source already sorted by the package (a path, an open descriptor at a
// position, or a block of memory), runs the library with the GIL released and
// returns the result code beside what it made; the package turns negative
// codes into exceptions. Loaded pixels stay in the image's own storage: each
// array views it, and the array's base object owns the image and destructs it
// when the last view goes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cerrno>
#include <initializer_list>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_bytes.h"
#include "rows.h"
#include "storage_pool.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"
#include "xsys.h"

namespace py = pybind11;
using ximg_bmp_py::FileBytes;
using ximg_bmp_py::interleaveRow;
using ximg_bmp_py::splitRow;
using ximg_bmp_py::StorageBlock;

namespace {

// ---- images owned by Python objects ----

// One 8-bit image and its storage, the image library's or a block lent from
// the package's pool; the array's base object. Its buffer is the image's
// rows, stride apart.
class Image {
public:
    Image(const ximg_image8& image, StorageBlock block) : image_(image), block_(std::move(block)) {}
    ~Image() {
        if (!block_) ximg_image8_destruct(&image_);  // a lent block goes back with block_
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    py::buffer_info buffer() const {
        return py::buffer_info(image_.storage, 1, py::format_descriptor<uint8_t>::format(), 2,
                               {static_cast<py::ssize_t>(image_.height), static_cast<py::ssize_t>(image_.width)},
                               {static_cast<py::ssize_t>(image_.stride), py::ssize_t{1}}, true);
    }

private:
    ximg_image8 image_;
    StorageBlock block_;
};

// An array of the given shape and strides over an image that it owns from now on.
py::array arrayOwning(const ximg_image8& image, StorageBlock block, std::vector<py::ssize_t> shape,
                      std::vector<py::ssize_t> strides) {
    py::object owner = py::cast(new Image(image, std::move(block)), py::return_value_policy::take_ownership);
    return py::array(py::dtype::of<uint8_t>(), std::move(shape), std::move(strides), image.storage,
                     owner);
}

py::array greyArray(const ximg_image8& image, StorageBlock block) {
    return arrayOwning(image, std::move(block), {image.height, image.width}, {image.stride, 1});
}

// ---- sources ----

enum class Kind { path = 0, descriptor = 1, memory = 2 };

// A path as a wide string, code point for code point: the lone surrogates
// U+DC80..U+DCFF that os.fsdecode makes of a name's undecodable bytes reach
// the library, which turns them back into those bytes.
std::wstring widePath(const py::handle& text) {
    Py_ssize_t length = 0;
    wchar_t* wide = PyUnicode_AsWideCharString(text.ptr(), &length);
    if (wide == nullptr) throw py::error_already_set();
    std::wstring path(wide, static_cast<size_t>(length));
    PyMem_Free(wide);
    if (path.find(L'\0') != std::wstring::npos) throw py::value_error("embedded null character in path");
    return path;
}

void releaseBuffer(Py_buffer* view) {
    PyBuffer_Release(view);
    delete view;
}

// What a call reads from: taken apart while the GIL is held, used without it.
struct Source {
    Kind kind = Kind::path;
    std::wstring path;
    int descriptor = -1;
    int64_t position = 0;  // of the descriptor: where the BMP begins
    const uint8_t* data = nullptr;
    int64_t size = 0;
    std::unique_ptr<Py_buffer, void (*)(Py_buffer*)> held{nullptr, releaseBuffer};  // with the GIL
};

Source sourceOf(int kind, const py::object& object, int64_t position) {
    Source source;
    source.kind = static_cast<Kind>(kind);
    switch (source.kind) {
    case Kind::path: source.path = widePath(object); break;
    case Kind::descriptor:
        source.descriptor = object.cast<int>();
        source.position = position;
        break;
    case Kind::memory: {
        // One contiguous run of bytes, read in place; held until the call ends.
        auto* view = new Py_buffer{};
        if (PyObject_GetBuffer(object.ptr(), view, PyBUF_SIMPLE) != 0) {
            delete view;
            throw py::error_already_set();
        }
        source.held.reset(view);
        source.data = static_cast<const uint8_t*>(view->buf);
        source.size = view->len;
        break;
    }
    default: throw py::value_error("unknown source kind");
    }
    return source;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A FILE of its own over a copy of the descriptor, standing at the position
// given, so that the caller's descriptor is not closed with it.
int32_t openDescriptor(int descriptor, int64_t position, const char* mode, File* file) {
    const int copy = ::dup(descriptor);
    if (copy < 0) return xsys_errorFromErrno(errno);
    std::FILE* opened = ::fdopen(copy, mode);
    if (opened == nullptr) {
        const int error = errno;
        ::close(copy);
        return xsys_errorFromErrno(error);
    }
    file->reset(opened);
    if (::fseeko(opened, static_cast<off_t>(position), SEEK_SET) != 0) return BMP_E_POSITION;
    return 0;
}

// Keeps the caller's descriptor offset for a call: the package's file object
// reads through the descriptor with a position of its own, which it sets
// itself once the call is done.
class OffsetKept {
public:
    explicit OffsetKept(const Source& source)
        : descriptor_(source.kind == Kind::descriptor ? source.descriptor : -1),
          offset_(descriptor_ >= 0 ? ::lseek(descriptor_, 0, SEEK_CUR) : -1) {}
    ~OffsetKept() {
        if (offset_ >= 0) (void)::lseek(descriptor_, offset_, SEEK_SET);
    }
    OffsetKept(const OffsetKept&) = delete;
    OffsetKept& operator=(const OffsetKept&) = delete;

private:
    int descriptor_;
    off_t offset_;
};

// A FILE reading the memory in place, which seeks as a file does: to any
// position from 0 on, past the end too, where reads give nothing. A stdio
// memory stream (fmemopen) refuses seeks past its end, so rows or a trailer
// sought there would fail otherwise where the same bytes load from a file.
struct MemoryReader {
    const uint8_t* data;
    int64_t size;
    int64_t at = 0;
};

ssize_t readMemory(void* cookie, char* out, size_t count) {
    auto* reader = static_cast<MemoryReader*>(cookie);
    const int64_t left = reader->at < reader->size ? reader->size - reader->at : 0;
    const size_t taken = static_cast<int64_t>(count) < left ? count : static_cast<size_t>(left);
    if (taken > 0) std::memcpy(out, reader->data + reader->at, taken);
    reader->at += static_cast<int64_t>(taken);
    return static_cast<ssize_t>(taken);
}

int seekMemory(void* cookie, off64_t* offset, int whence) {
    auto* reader = static_cast<MemoryReader*>(cookie);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? reader->at : reader->size;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    if (*offset < -base || *offset > std::numeric_limits<int64_t>::max() - base) {
        errno = EINVAL;
        return -1;
    }
    reader->at = base + *offset;
    *offset = reader->at;
    return 0;
}

int closeMemory(void* cookie) {
    delete static_cast<MemoryReader*>(cookie);
    return 0;
}

int32_t openMemory(const Source& source, File* file) {
    auto* reader = new (std::nothrow) MemoryReader{source.data, source.size};
    if (reader == nullptr) return XSYS_E_OUTOFMEMORY;
    const cookie_io_functions_t functions{readMemory, nullptr, seekMemory, closeMemory};
    std::FILE* opened = ::fopencookie(reader, "rb", functions);
    if (opened == nullptr) {
        const int error = errno;
        delete reader;
        return xsys_errorFromErrno(error);
    }
    file->reset(opened);
    return 0;
}

// A readable FILE over any source, standing where the BMP begins.
int32_t openSource(const Source& source, File* file) {
    switch (source.kind) {
    case Kind::path: {
        std::FILE* opened = nullptr;
        const int32_t rc = xsys_fileOpenW(source.path.c_str(), L"rb", &opened);
        file->reset(opened);
        return rc;
    }
    case Kind::descriptor: return openDescriptor(source.descriptor, source.position, "rb", file);
    case Kind::memory: return openMemory(source, file);
    }
    return XSYS_E_INVALIDARG;
}

// ---- the trailer's user words ----

uint32_t readU32le(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads count bytes at offset from where the BMP begins; false when they are not all there.
bool readAt(const Source& source, std::FILE* file, int64_t offset, size_t count, uint8_t* out) {
    if (source.kind == Kind::memory) {
        if (offset < 0 || offset > source.size || static_cast<int64_t>(count) > source.size - offset)
            return false;
        std::memcpy(out, source.data + offset, count);
        return true;
    }
    const int64_t base = source.kind == Kind::descriptor ? source.position : 0;
    return ::fseeko(file, static_cast<off_t>(base + offset), SEEK_SET) == 0 &&
           std::fread(out, 1, count, file) == count;
}

// The source opened once more for the trailer, without waiting: a path only
// when it names a regular file, a descriptor only when it has a position.
// BMP_E_POSITION otherwise: the bytes of a FIFO, pipe or device are gone once
// the load has read them, and opening a FIFO again would wait for a writer.
int32_t openAgain(const Source& source, File* file) {
    // A descriptor without a position fails the seek: BMP_E_POSITION.
    if (source.kind == Kind::descriptor) return openDescriptor(source.descriptor, source.position, "rb", file);
    std::string name;
    if (!ximg_bmp_py::nativeName(source.path, &name)) return BMP_E_POSITION;
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return xsys_errorFromErrno(errno);
    struct stat status {};
    std::FILE* opened = nullptr;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        opened = ::fdopen(descriptor, "rb");
    if (opened == nullptr) {
        (void)::close(descriptor);
        return BMP_E_POSITION;
    }
    file->reset(opened);
    return 0;
}

// Whether the trailer can be read once the load is done, asked before it, so
// that a stream the load would use up is not read for nothing.
bool canReadAgain(const Source& source) {
    if (source.kind == Kind::memory) return true;
    if (source.kind == Kind::descriptor) return ::lseek(source.descriptor, 0, SEEK_CUR) >= 0;
    std::string name;
    struct stat status {};
    return ximg_bmp_py::nativeName(source.path, &name) && ::stat(name.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode);
}

// The user words of the image trailer right after the pixel rows, where the
// loaders find it; (0, 0) when none is there. Run after a successful load,
// so the headers are known to be good.
int32_t userWords(const Source& source, std::pair<uint32_t, uint32_t>* words) {
    *words = {0, 0};
    File file;
    if (source.kind != Kind::memory) {
        const int32_t rc = openAgain(source, &file);
        if (rc < 0) return rc;
    }
    std::array<uint8_t, 30> header{};
    if (!readAt(source, file.get(), 0, header.size(), header.data())) return 0;
    const int64_t offBits = readU32le(&header[10]);
    const int64_t width = static_cast<int32_t>(readU32le(&header[18]));
    const int64_t height = static_cast<int32_t>(readU32le(&header[22]));
    const int64_t bits = header[28] | header[29] << 8;
    const int64_t stride = (width * bits + 31) / 32 * 4;
    const int64_t rowsEnd = offBits + (height < 0 ? -height : height) * stride;
    std::array<uint8_t, 20> trailer{};
    if (!readAt(source, file.get(), rowsEnd, trailer.size(), trailer.data())) return 0;
    if (readU32le(&trailer[0]) == BMP_TRAILER_TAG) *words = {readU32le(&trailer[12]), readU32le(&trailer[16])};
    return 0;
}

// ---- probe ----

py::tuple probe(int kind, const py::object& object, int64_t position) {
    Source source = sourceOf(kind, object, position);
    int32_t width = 0, height = 0;
    uint32_t bits = 0;
    int32_t rc = 0;
    {
        py::gil_scoped_release released;
        const OffsetKept kept(source);
        File file;
        rc = openSource(source, &file);
        if (rc >= 0) rc = ximg_bmpGetImageSize(file.get(), &width, &height, &bits);
    }
    return py::make_tuple(rc, width, height, bits);
}

// ---- loading ----

enum class Form { grey = 0, planes = 1, rgb = 2 };

// Where a FILE load left the descriptor's source: the position after the BMP.
int64_t endOf(std::FILE* file, int64_t fallback) {
    const off_t at = ::ftello(file);
    return at < 0 ? fallback : static_cast<int64_t>(at);
}

// The picture's width and height from the first header bytes, read without
// moving the FILE (pread on its descriptor; in place for memory), only to
// size lent storage: the loader reads and checks the headers itself, and
// fills no more than the overlap of the picture and the storage. False for
// anything but an uncompressed one-plane "BM" file of a depth the loaders take.
bool peekSize(const Source& source, std::FILE* file, int32_t* width, int32_t* height) {
    std::array<uint8_t, 34> header{};
    if (source.kind == Kind::memory) {
        if (source.size < static_cast<int64_t>(header.size())) return false;
        std::memcpy(header.data(), source.data, header.size());
    } else {
        const int descriptor = ::fileno(file);
        const off_t base = source.kind == Kind::descriptor ? static_cast<off_t>(source.position) : 0;
        if (descriptor < 0 ||
            ::pread(descriptor, header.data(), header.size(), base) != static_cast<ssize_t>(header.size()))
            return false;
    }
    const uint32_t planes = header[26] | header[27] << 8;
    const uint32_t bits = header[28] | header[29] << 8;
    if (header[0] != 'B' || header[1] != 'M' || planes != 1 || readU32le(&header[30]) != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return false;
    *width = static_cast<int32_t>(readU32le(&header[18]));
    *height = static_cast<int32_t>(readU32le(&header[22]));
    return true;
}

// What one load made; the records its form fills hold storage. When `lent`,
// that storage is the blocks' (one a record), which the records never free.
struct Loaded {
    ximg_image8 grey{};
    ximg_image3Plane8 planes{};
    ximg_image8 rgb{};
    StorageBlock blocks[3];
    bool lent = false;
    std::pair<uint32_t, uint32_t> words{0, 0};
    int64_t end = 0;  // of a descriptor's source: the position after the BMP

    Loaded() { constructAll(); }
    // Everything given back: the image library's storage or the blocks.
    void release() {
        if (lent) {
            for (StorageBlock& block : blocks) block = StorageBlock();
            lent = false;
        } else {
            ximg_image8_destruct(&grey);
            ximg_image3Plane8_destruct(&planes);
            ximg_image8_destruct(&rgb);
        }
        constructAll();
    }

private:
    void constructAll() {
        (void)ximg_image8_construct(&grey);
        (void)ximg_image3Plane8_construct(&planes);
        (void)ximg_image8_construct(&rgb);
    }
};

// Lends `image` a pool block of rows rowBytes long (a stride apart) for the
// picture's width x |height|, when the pool covers its size; false leaves the
// image without storage, and the loader gives it the image library's.
bool lendRows(int32_t width, int32_t height, int64_t rowBytes, ximg_image8* image, StorageBlock* block) {
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    if (width <= 0 || rows <= 0 || rows > std::numeric_limits<int32_t>::max() ||
        rowBytes > std::numeric_limits<int32_t>::max() || !StorageBlock::covers(rowBytes * rows))
        return false;
    *block = StorageBlock::take(static_cast<size_t>(rowBytes * rows));
    if (!*block) return false;
    image->width = width;
    image->height = static_cast<int32_t>(rows);
    image->stride = static_cast<int32_t>(rowBytes);
    image->storage = block->data();
    image->isBound = 1;
    return true;
}

// Three planes of width x |height| lent from the pool, or none: false leaves
// the planes without storage and the blocks empty.
bool lendPlanes(int32_t width, int32_t height, ximg_image3Plane8* planes, StorageBlock (&blocks)[3]) {
    for (int plane = 0; plane < 3; ++plane) {
        if (!lendRows(width, height, width, &planes->planes[plane], &blocks[plane])) {
            for (StorageBlock& block : blocks) block = StorageBlock();
            (void)ximg_image3Plane8_construct(planes);
            return false;
        }
    }
    return true;
}

// Lent storage for the grey image or the three planes, sized from the headers.
void lendStorage(const Source& source, std::FILE* file, Form form, Loaded* loaded) {
    int32_t width = 0, height = 0;
    if (!peekSize(source, file, &width, &height)) return;
    loaded->lent = form == Form::grey ? lendRows(width, height, width, &loaded->grey, &loaded->blocks[0])
                                      : lendPlanes(width, height, &loaded->planes, loaded->blocks);
}

int32_t loadGrey(const Source& source, Loaded* loaded) {
    if (source.kind == Kind::path) return ximg_bmpLoadFilename8(source.path.c_str(), &loaded->grey);
    if (source.kind == Kind::memory && source.size <= std::numeric_limits<int32_t>::max()) {
        lendStorage(source, nullptr, Form::grey, loaded);
        return ximg_bmpLoadFromMemory8(source.data, static_cast<int32_t>(source.size), &loaded->grey);
    }
    // A descriptor, or a block past the memory loader's 32-bit size: as a FILE.
    File file;
    int32_t rc = openSource(source, &file);
    if (rc < 0) return rc;
    lendStorage(source, file.get(), Form::grey, loaded);
    rc = ximg_bmpLoad8(file.get(), &loaded->grey);
    if (rc >= 0) loaded->end = endOf(file.get(), loaded->end);
    return rc;
}

int32_t loadPlanes(const Source& source, std::FILE* file, Loaded* loaded) {
    lendStorage(source, file, Form::planes, loaded);
    const int32_t rc = ximg_bmpLoad3Plane8(file, &loaded->planes);
    if (rc >= 0) loaded->end = endOf(file, loaded->end);
    return rc;
}

// ---- interleaving ----

// The three planes as one (height, width, 3) image in storage of the image
// library's own.
int32_t interleave(const ximg_image3Plane8& planes, ximg_image8* rgb) {
    const ximg_image8& red = planes.planes[0];
    const int64_t rowBytes = int64_t{3} * red.width;
    if (rowBytes > std::numeric_limits<int32_t>::max()) return BMP_E_SIZE;
    xstd_rect32 rect{};
    int32_t rc = xstd_rect32_init(&rect, 0, 0, static_cast<int32_t>(rowBytes), red.height);
    if (rc >= 0) rc = ximg_image8_assignNewRect(rgb, &rect);
    if (rc < 0) return rc;
    const ximg_image8& green = planes.planes[1];
    const ximg_image8& blue = planes.planes[2];
    for (int32_t y = 0; y < red.height; ++y)
        interleaveRow(red.storage + int64_t{y} * red.stride, green.storage + int64_t{y} * green.stride,
                      blue.storage + int64_t{y} * blue.stride, rgb->storage + int64_t{y} * rgb->stride,
                      red.width);
    return 0;
}

// RGB without planes of their own: the three planes are lent as the thirds of
// each row of one image of 3 x width bytes a row (red, green, blue side by
// side), which the loader fills as it fills any image with storage of the
// picture's size; then each row is interleaved in place through a row buffer
// that stays in the cache. One image of storage instead of four, and one pass
// over it. The image is a pool block where the pool covers its size, else
// the image library's storage. Returns 1, with nothing read from the FILE,
// when this form does not apply (headers the loaders may refuse, sizes one
// image cannot hold, a FILE without a position): the planes' way then gives
// the loader's own answer.
int32_t loadRgbInPlace(const Source& source, std::FILE* file, Loaded* loaded) {
    int32_t width = 0, height = 0;
    if (!peekSize(source, file, &width, &height)) return 1;
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    const int64_t rowBytes = int64_t{3} * width;
    if (width <= 0 || rows <= 0 || rows > std::numeric_limits<int32_t>::max() ||
        rowBytes > std::numeric_limits<int32_t>::max())
        return 1;
    ximg_image8* rgb = &loaded->rgb;
    // The record's width counts bytes: three a pixel.
    loaded->lent = lendRows(static_cast<int32_t>(rowBytes), height, rowBytes, rgb, &loaded->blocks[0]);
    if (!loaded->lent) {
        xstd_rect32 rect{};
        int32_t rc = xstd_rect32_init(&rect, 0, 0, static_cast<int32_t>(rowBytes), static_cast<int32_t>(rows));
        // One image three planes wide meets the per-plane storage limit three
        // times as early: the planes' own way answers such sizes.
        if (rc >= 0) rc = ximg_image8_assignNewRect(rgb, &rect);
        if (rc < 0) return 1;
    }
    ximg_image3Plane8 thirds{};
    (void)ximg_image3Plane8_construct(&thirds);
    for (int plane = 0; plane < 3; ++plane) {
        ximg_image8& third = thirds.planes[plane];
        third.width = width;
        third.height = rgb->height;
        third.storage = rgb->storage + int64_t{plane} * width;
        third.stride = rgb->stride;
        third.isBound = 1;
    }
    const int32_t rc = ximg_bmpLoad3Plane8(file, &thirds);  // lent: never destructed
    if (rc < 0) return rc;
    loaded->end = endOf(file, loaded->end);
    const std::unique_ptr<uint8_t[]> row(new uint8_t[static_cast<size_t>(rowBytes)]);
    for (int32_t y = 0; y < rgb->height; ++y) {
        uint8_t* at = rgb->storage + int64_t{y} * rgb->stride;
        std::memcpy(row.get(), at, static_cast<size_t>(rowBytes));
        interleaveRow(row.get(), row.get() + width, row.get() + 2 * int64_t{width}, at, width);
    }
    return rc;
}

// Interleaved RGB: in place where that applies, else through three planes of
// their own read from the same FILE, interleaved into a new image.
int32_t loadRgb(const Source& source, std::FILE* file, Loaded* loaded) {
    const int32_t rc = loadRgbInPlace(source, file, loaded);
    if (rc != 1) return rc;
    loaded->release();
    Loaded planes;
    planes.end = loaded->end;
    const int32_t planesRc = loadPlanes(source, file, &planes);
    const int32_t joined = planesRc < 0 ? planesRc : interleave(planes.planes, &loaded->rgb);
    loaded->end = planes.end;
    planes.release();
    return joined < 0 ? joined : planesRc;
}

// The load itself, run without the GIL. On failure nothing is kept: no
// partial image reaches Python.
int32_t loadSource(const Source& source, Form form, bool wantWords, Loaded* loaded) {
    if (wantWords && !canReadAgain(source)) return BMP_E_POSITION;
    const OffsetKept kept(source);
    // For grey, a regular file is read here and loaded as memory: one
    // status, one open and one read, where the library's grey path loader
    // opens a FILE, finds its size and reads through it. The three-plane
    // loader reads a FILE in pieces of rows that stay in the cache, so for
    // planes and RGB only a small file is read here (it saves system calls);
    // a larger one is opened once and read by the loader (a second opening
    // would lose what a FIFO's writer sent to the first): the whole file read
    // into memory first would be one more pass over it.
    FileBytes bytes;
    Source inMemory;
    const Source* from = &source;
    const int64_t largest = form == Form::grey ? std::numeric_limits<int32_t>::max() : FileBytes::kSmallUpTo - 1;
    if (source.kind == Kind::path && bytes.take(source.path, largest)) {
        inMemory.kind = Kind::memory;
        inMemory.data = bytes.data();
        inMemory.size = bytes.size();
        from = &inMemory;
    }
    int32_t rc = 0;
    if (form == Form::grey) {
        rc = loadGrey(*from, loaded);
    } else {
        File file;
        rc = openSource(*from, &file);
        if (rc >= 0) rc = form == Form::rgb ? loadRgb(*from, file.get(), loaded) : loadPlanes(*from, file.get(), loaded);
    }
    if (rc >= 0 && wantWords) {
        const int32_t wordsRc = userWords(*from, &loaded->words);
        if (wordsRc < 0) rc = wordsRc;
    }
    if (rc < 0) loaded->release();
    return rc;
}

// Returns (code, result or None, (word0, word1) or None, end position).
py::tuple load(int kind, const py::object& object, int64_t position, int form, bool wantWords) {
    Source source = sourceOf(kind, object, position);
    Loaded loaded;
    loaded.end = position;
    int32_t rc = 0;
    {
        py::gil_scoped_release released;
        rc = loadSource(source, static_cast<Form>(form), wantWords, &loaded);
    }
    source.held.reset();
    if (rc < 0) return py::make_tuple(rc, py::none(), py::none(), position);
    py::object result;
    switch (static_cast<Form>(form)) {
    case Form::grey: result = greyArray(loaded.grey, std::move(loaded.blocks[0])); break;
    case Form::planes:
        result = py::make_tuple(greyArray(loaded.planes.planes[0], std::move(loaded.blocks[0])),
                                greyArray(loaded.planes.planes[1], std::move(loaded.blocks[1])),
                                greyArray(loaded.planes.planes[2], std::move(loaded.blocks[2])));
        break;
    case Form::rgb:
        result = arrayOwning(loaded.rgb, std::move(loaded.blocks[0]), {loaded.rgb.height, loaded.rgb.width / 3, 3},
                             {loaded.rgb.stride, 3, 1});
        break;
    }
    py::object wordsObject = wantWords ? py::object(py::make_tuple(loaded.words.first, loaded.words.second)) : py::none();
    return py::make_tuple(rc, result, wordsObject, loaded.end);
}

// ---- storing ----

// An image record that lends the array's rows: the writers only read it, and
// it is never destructed. The package hands over 2-D uint8 arrays whose rows
// are contiguous and stride apart, with sizes that fit 32 bits.
ximg_image8 lentImage(const py::buffer_info& rows, uint32_t word0, uint32_t word1) {
    ximg_image8 image{};
    (void)ximg_image8_construct(&image);
    image.height = static_cast<int32_t>(rows.shape[0]);
    image.width = static_cast<int32_t>(rows.shape[1]);
    // A single row's stride is whatever numpy chose; the record wants at least a row.
    image.stride = rows.shape[0] <= 1 ? image.width : static_cast<int32_t>(rows.strides[0]);
    image.storage = static_cast<uint8_t*>(rows.ptr);
    image.isBound = 1;
    image.userWord0 = word0;
    image.userWord1 = word1;
    return image;
}

// The layouts the package hands over; anything else would be read out of bounds.
void checkRows(const py::buffer_info& rows, bool interleaved) {
    const py::ssize_t ndim = interleaved ? 3 : 2;
    const py::ssize_t pixel = interleaved ? 3 : 1;
    const py::ssize_t limit = std::numeric_limits<int32_t>::max();
    const bool good = rows.itemsize == 1 && rows.ndim == ndim && rows.shape[0] <= limit &&
                      rows.shape[1] <= limit && rows.strides[1] == pixel &&
                      (!interleaved || (rows.shape[2] == 3 && rows.strides[2] == 1)) &&
                      rows.strides[0] >= 0 && rows.strides[0] <= limit &&
                      (rows.shape[0] <= 1 || rows.strides[0] >= rows.shape[1] * pixel);
    if (!good) throw py::value_error("rows must be uint8, contiguous and a non-negative stride apart");
}

// The red, green and blue of interleaved rows, in planes of the image
// library's storage (fresh pages, as the loaders get), destructed by the caller.
// Where the pool covers their size, the planes are pool blocks (in `blocks`,
// given back by the caller) instead.
int32_t splitRgb(const py::buffer_info& rgb, ximg_image3Plane8* planes, StorageBlock (&blocks)[3]) {
    xstd_rect32 rect{};
    int32_t rc = xstd_rect32_init(&rect, 0, 0, static_cast<int32_t>(rgb.shape[1]),
                                  static_cast<int32_t>(rgb.shape[0]));
    if (rc < 0) return rc;
    if (!lendPlanes(rect.width, rect.height, planes, blocks)) rc = ximg_image3Plane8_assignNewRect(planes, &rect);
    if (rc < 0) return rc;
    const auto* in = static_cast<const uint8_t*>(rgb.ptr);
    ximg_image8* p = planes->planes;
    for (int32_t y = 0; y < rect.height; ++y) {
        const int64_t at = int64_t{y} * p[0].stride;
        splitRow(in + int64_t{y} * rgb.strides[0], p[0].storage + at, p[1].storage + at,
                 p[2].storage + at, rect.width);
    }
    return 0;
}

// Stores grey (one array) or colour (three planes, or one interleaved array)
// to a wide path, or into a new bytes object when path is None. Returns
// (code, bytes or None).
py::tuple store(int form, const py::list& arrays, const py::object& path, uint32_t word0, uint32_t word1) {
    std::vector<py::buffer_info> rows;
    for (const py::handle& array : arrays) {
        rows.push_back(py::reinterpret_borrow<py::buffer>(array).request());
        checkRows(rows.back(), static_cast<Form>(form) == Form::rgb);
    }
    if (rows.size() != (static_cast<Form>(form) == Form::planes ? 3u : 1u))
        throw py::value_error("wrong number of arrays");
    const bool toPath = !path.is_none();
    const std::wstring wide = toPath ? widePath(path) : std::wstring();
    ximg_image8 grey{};
    ximg_image3Plane8 split{};
    StorageBlock blocks[3];  // the split planes, when the pool lends them
    (void)ximg_image3Plane8_construct(&split);
    const bool isGrey = static_cast<Form>(form) == Form::grey;
    if (isGrey) {
        grey = lentImage(rows.at(0), word0, word1);
    } else if (static_cast<Form>(form) == Form::planes) {
        for (int plane = 0; plane < 3; ++plane) split.planes[plane] = lentImage(rows.at(plane), word0, word1);
    }
    const ximg_image8& first = isGrey ? grey : split.planes[0];
    int32_t size = 0;
    const bool needsSplit = static_cast<Form>(form) == Form::rgb;
    const int32_t width = needsSplit ? static_cast<int32_t>(rows.at(0).shape[1]) : first.width;
    const int32_t height = needsSplit ? static_cast<int32_t>(rows.at(0).shape[0]) : first.height;
    int32_t rc = ximg_bmpGetStorageSize(width, height, isGrey ? 8 : 24, &size);
    if (rc < 0) return py::make_tuple(rc, py::none());
    py::object block = toPath ? py::none() : py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(nullptr, size));
    if (!toPath && block.ptr() == nullptr) throw py::error_already_set();
    char* out = toPath ? nullptr : PyBytes_AS_STRING(block.ptr());
    // A large bytes object is fresh memory from the system: faulted in 4 KiB
    // at a time it costs more than writing the file into it.
    if (out != nullptr) ximg_bmp_py::adviseHugePages(out, static_cast<size_t>(size));
    {
        py::gil_scoped_release released;
        if (needsSplit) {
            rc = splitRgb(rows.at(0), &split, blocks);
            for (ximg_image8& plane : split.planes) {
                plane.userWord0 = word0;
                plane.userWord1 = word1;
            }
        }
        if (rc >= 0 && isGrey)
            rc = toPath ? ximg_bmpStoreFilename8(wide.c_str(), &grey) : ximg_bmpStoreToMemory8(out, &grey);
        else if (rc >= 0)
            rc = toPath ? ximg_bmpStoreFilename3Plane8(wide.c_str(), &split)
                        : ximg_bmpStoreToMemory24(out, &split);
        // Planes lent from the array or the pool are not destructed.
        if (needsSplit && !blocks[0]) ximg_image3Plane8_destruct(&split);
    }
    rows.clear();
    if (rc < 0) return py::make_tuple(rc, py::none());
    return py::make_tuple(rc, block);
}

py::tuple storageSize(int64_t width, int64_t height, uint32_t bits) {
    int32_t size = 0;
    const int64_t limit = std::numeric_limits<int32_t>::max();
    if (width > limit || height > limit) return py::make_tuple(BMP_E_SIZE, 0);
    const int32_t rc = ximg_bmpGetStorageSize(static_cast<int32_t>(width), static_cast<int32_t>(height), bits, &size);
    return py::make_tuple(rc, size);
}

py::object resultName(int32_t code) {
    const char* name = ximg_bmpResultName(code);
    return name != nullptr ? py::object(py::str(name)) : py::object(py::none());
}

py::object resultMessage(int32_t code) {
    const char* message = ximg_bmpResultMessage(code);
    return message != nullptr ? py::object(py::str(message)) : py::object(py::none());
}

// ---- the row forms, for the tests ----

constexpr std::array<std::pair<const char*, ximg_bmp_py::RowForm>, 3> kRowForms{{
    {"plain", ximg_bmp_py::RowForm::plain},
    {"ssse3", ximg_bmp_py::RowForm::ssse3},
    {"vbmi", ximg_bmp_py::RowForm::vbmi},
}};

// The interleave and split forms this CPU runs, by name.
py::list rowForms() {
    py::list names;
    for (const auto& [name, form] : kRowForms)
        if (ximg_bmp_py::rowFormAvailable(form)) names.append(name);
    return names;
}

ximg_bmp_py::RowForm rowFormNamed(const std::string& name) {
    for (const auto& [known, form] : kRowForms)
        if (name == known && ximg_bmp_py::rowFormAvailable(form)) return form;
    throw py::value_error("no such row form on this CPU: " + name);
}

using Bytes1d = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>;

// One row of three planes interleaved by the named form.
py::bytes interleaveWith(const std::string& name, const Bytes1d& red, const Bytes1d& green,
                         const Bytes1d& blue) {
    const py::ssize_t width = red.size();
    if (green.size() != width || blue.size() != width) throw py::value_error("planes differ in width");
    std::string out(static_cast<size_t>(3 * width), '\0');
    ximg_bmp_py::interleaveRowWith(rowFormNamed(name), red.data(), green.data(), blue.data(),
                                   reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(width));
    return py::bytes(out);
}

// One interleaved row split by the named form: (red, green, blue).
py::tuple splitWith(const std::string& name, const Bytes1d& rgb) {
    if (rgb.size() % 3 != 0) throw py::value_error("a row of whole pixels");
    const auto width = static_cast<size_t>(rgb.size() / 3);
    std::string planes[3] = {std::string(width, '\0'), std::string(width, '\0'), std::string(width, '\0')};
    ximg_bmp_py::splitRowWith(rowFormNamed(name), rgb.data(), reinterpret_cast<uint8_t*>(planes[0].data()),
                              reinterpret_cast<uint8_t*>(planes[1].data()),
                              reinterpret_cast<uint8_t*>(planes[2].data()), static_cast<int32_t>(width));
    return py::make_tuple(py::bytes(planes[0]), py::bytes(planes[1]), py::bytes(planes[2]));
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The ximg_bmp library's entry points; use the ximg_bmp package.";
    py::class_<Image>(m, "Image", py::buffer_protocol(),
                      "The loaded image that owns the storage its arrays view.")
        .def_buffer([](const Image& image) { return image.buffer(); });
    m.def("probe", &probe, py::arg("kind"), py::arg("source"), py::arg("position"));
    m.def("load", &load, py::arg("kind"), py::arg("source"), py::arg("position"), py::arg("form"),
          py::arg("words"));
    m.def("store", &store, py::arg("form"), py::arg("arrays"), py::arg("path"), py::arg("word0"),
          py::arg("word1"));
    m.def("storage_size", &storageSize, py::arg("width"), py::arg("height"), py::arg("bits"));
    m.def("result_name", &resultName, py::arg("code"));
    m.def("result_message", &resultMessage, py::arg("code"));
    m.def("error_from_errno", &xsys_errorFromErrno, py::arg("errno"));
    m.def("row_forms", &rowForms);
    m.def("interleave_with", &interleaveWith, py::arg("form"), py::arg("red"), py::arg("green"),
          py::arg("blue"));
    m.def("split_with", &splitWith, py::arg("form"), py::arg("rgb"));
    // Every code the library's functions return, by name.
    py::dict codes;
    for (const auto& [name, code] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"BMP_E_WRITE", BMP_E_WRITE},
             {"BMP_E_FORMAT", BMP_E_FORMAT},
             {"BMP_E_POSITION", BMP_E_POSITION},
             {"BMP_E_READ", BMP_E_READ},
             {"BMP_E_DEPTH", BMP_E_DEPTH},
             {"BMP_E_COMPRESSION", BMP_E_COMPRESSION},
             {"BMP_E_SIZE", BMP_E_SIZE},
             {"BMP_E_TEXTMODE", BMP_E_TEXTMODE},
             {"XSYS_E_OUTOFMEMORY", XSYS_E_OUTOFMEMORY},
             {"XSYS_E_INVALIDARG", XSYS_E_INVALIDARG},
             {"XSYS_E_NOTFOUND", XSYS_E_NOTFOUND},
             {"XSYS_E_ACCESSDENIED", XSYS_E_ACCESSDENIED},
             {"XSYS_E_READFAULT", XSYS_E_READFAULT},
             {"XSYS_E_WRITEFAULT", XSYS_E_WRITEFAULT},
             {"XSYS_E_SEEK", XSYS_E_SEEK},
             {"XSYS_E_FILETOOLARGE", XSYS_E_FILETOOLARGE},
             {"XSYS_E_EXISTS", XSYS_E_EXISTS},
             {"XSYS_E_NAMEINVALID", XSYS_E_NAMEINVALID},
             {"XSYS_E_ISDIRECTORY", XSYS_E_ISDIRECTORY},
             {"XSYS_E_FAIL", XSYS_E_FAIL},
             {"XSTD_E_POSITION", XSTD_E_POSITION},
             {"XIMG_E_NOTBOUND", XIMG_E_NOTBOUND},
             {"XIMG_E_TOOLARGE", XIMG_E_TOOLARGE},
         })
        codes[name] = code;
    m.attr("codes") = codes;
    m.attr("TRAILER_TAG") = BMP_TRAILER_TAG;
}
