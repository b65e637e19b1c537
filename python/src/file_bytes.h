// SPDX-License-Identifier: MIT
// A regular file's bytes for a load from a path, read by the package itself
// in one read so that the library's memory loaders take them.
#ifndef XIMG_BMP_PY_FILE_BYTES_H
#define XIMG_BMP_PY_FILE_BYTES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "storage_pool.h"

namespace ximg_bmp_py {

// The name's bytes as the library's POSIX half makes them: UTF-8, and
// U+DC80..U+DCFF as the byte they escape. False for a name it would refuse
// (other surrogates, values past U+10FFFF, PATH_MAX bytes or more): the
// library's own path loader then gives its answer.
inline bool nativeName(const std::wstring& path, std::string* out) {
    out->clear();
    for (const wchar_t unit : path) {
        const auto c = static_cast<char32_t>(unit);
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out->push_back(static_cast<char>(c - 0xDC00));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        } else if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out->size() < PATH_MAX;
}

// A regular file's bytes, read into a block of the process's own. Never
// mapped: a mapping of a file that another process cuts short meanwhile
// ends the process with SIGBUS, a read only comes up short.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // True when the bytes are in hand; false leaves the path to the library
    // (not there, not a regular file, past the memory loader's 32-bit size,
    // or any failure), whose answer is then the same as without this step.
    //
    // `largest` bounds the files taken: larger ones are left to the library too.
    bool take(const std::wstring& path, int64_t largest = std::numeric_limits<int32_t>::max()) {
        std::string name;
        if (!nativeName(path, &name)) return false;
        // Looked at before it is opened, not after: opening a FIFO waits for
        // its writer, whose bytes would be lost if the library then opened it
        // again, and a device may act on an open.
        struct stat status {};
        if (::stat(name.c_str(), &status) != 0 || !isLoadable(status) || status.st_size > largest)
            return false;
        // Without waiting, and only the file looked at: a name changed to a
        // FIFO meanwhile must not block here, and goes to the library.
        const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0) return false;
        struct stat opened {};
        // The read finds the end itself, also of a file changed meanwhile.
        const bool taken = ::fstat(descriptor, &opened) == 0 && isLoadable(opened) &&
                           opened.st_dev == status.st_dev && opened.st_ino == status.st_ino &&
                           readWhole(descriptor, opened.st_size);
        (void)::close(descriptor);
        return taken;
    }

    const uint8_t* data() const { return data_; }
    int64_t size() const { return size_; }

private:
    static bool isLoadable(const struct stat& status) {
        return S_ISREG(status.st_mode) && status.st_size <= std::numeric_limits<int32_t>::max();
    }

    // One read, asking for one byte more than the size: one that stops at
    // the size found the end there. Short of it, reads go on to the end (an
    // interrupted read, a file cut meanwhile); a file that grew meanwhile is
    // left to the library, which reads to the end.
    bool readWhole(int descriptor, int64_t expected) {
        const auto room = static_cast<size_t>(expected) + 1;
        uint8_t* const block = allocate(room);
        if (block == nullptr) return false;
        size_t got = 0;
        while (got < room) {
            const ssize_t count = ::read(descriptor, block + got, room - got);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return false;
            if (count == 0) break;
            got += static_cast<size_t>(count);
            if (got == room - 1) break;
        }
        if (got == room) return false;
        data_ = block;
        size_ = static_cast<int64_t>(got);
        return true;
    }

    // The block the file is read into. Fresh memory costs a fault per page
    // on every load, so small files go to a buffer each thread keeps, and
    // larger ones to a block of the storage pool, given back when the call
    // ends (kept for the next load where the pool covers its size).
    uint8_t* allocate(size_t size) {
        if (static_cast<int64_t>(size) < kSmallUpTo) {
            thread_local std::unique_ptr<uint8_t[]> small(new (std::nothrow) uint8_t[kSmallUpTo]);
            return small.get();
        }
        block_ = StorageBlock::take(size);
        return block_.data();
    }

public:
    // Files below this size are read into the buffer each thread keeps.
    static constexpr int64_t kSmallUpTo = int64_t{128} << 10;

private:
    StorageBlock block_;
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
};

}  // namespace ximg_bmp_py

#endif
