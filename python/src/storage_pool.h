// SPDX-License-Identifier: MIT
// Blocks of 128 KiB to 64 MiB that the package lends to the loaders as image
// storage (and to the RGB store's split, and reads files into), kept for the
// next load once their arrays go: at most 128 MiB in all, the oldest given
// back to the system first.
// The image library gives each image storage of its own: from the C heap,
// which glibc hands back to the system as soon as a few MiB lie free at its
// top, or mapped for 2 MiB or more; either way the next load of the same
// size faults its pages in and has them zeroed again, which at 1024² costs
// several times the load itself. A kept block is handed out as it was left:
// the loaders fill every pixel of an image of the picture's size when they
// succeed, and a block whose load failed never reaches Python.
#ifndef XIMG_BMP_PY_STORAGE_POOL_H
#define XIMG_BMP_PY_STORAGE_POOL_H

#include <cstddef>
#include <cstdint>
#include <utility>

namespace ximg_bmp_py {

class StorageBlock {
public:
    StorageBlock() = default;
    ~StorageBlock();
    StorageBlock(StorageBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}
    StorageBlock& operator=(StorageBlock&& other) noexcept;
    StorageBlock(const StorageBlock&) = delete;
    StorageBlock& operator=(const StorageBlock&) = delete;

    // Whether storage of `bytes` is lent from the pool; other sizes take the
    // image library's own storage.
    static bool covers(int64_t bytes);
    // At least `bytes` bytes: a kept block, or a new mapping; empty when the
    // system has no room. A block of a size the pool does not cover is
    // unmapped when it is given back.
    static StorageBlock take(size_t bytes);

    uint8_t* data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    StorageBlock(uint8_t* data, size_t length) : data_(data), length_(length) {}
    void giveBack();

    uint8_t* data_ = nullptr;
    size_t length_ = 0;
};

// Asks for huge pages for the whole 2 MiB extents inside a block of fresh
// memory, as the image library's storage does; a refusal changes nothing.
void adviseHugePages(void* block, size_t bytes);

}  // namespace ximg_bmp_py

#endif
