// SPDX-License-Identifier: MIT
// Internal: the three-plane loader's input, a caller's FILE. From a disk file
// the first bytes are read ahead in one read (the whole of a small file), so
// that the headers, palette and rows are taken where they lie and a small file
// costs the reads its bytes need; whatever the load did not use is given back
// to the FILE when it ends. Other FILEs (pipes, FILEs without a descriptor)
// are read as they come.
#ifndef BMP_PLANE_INPUT_H
#define BMP_PLANE_INPUT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "header_read.h"

class BmpPlaneInput {
public:
    // At most this much is read ahead; the loader's row pieces are as large.
    static constexpr int64_t kLeadBytes = int64_t{120} * 1024;

    explicit BmpPlaneInput(std::FILE* file) : file_(file) {}
    ~BmpPlaneInput();
    BmpPlaneInput(const BmpPlaneInput&) = delete;
    BmpPlaneInput& operator=(const BmpPlaneInput&) = delete;

    // Learns what the FILE stands on and reads ahead from a disk file. Fails
    // only with the status of the read-ahead block's allocation.
    int32_t open();
    // Whether the FILE has a position to move (false for a pipe).
    bool positioned() const { return positioned_; }

    // Up to `count` bytes, as one fread from where the input stands gives them.
    size_t read(void* destination, size_t count);
    BmpByteSource byteSource() { return BmpByteSource{this, readInto}; }
    // The next `count` bytes: where they lie when read ahead, otherwise read
    // into `buffer`, which holds `count`. `*delivered` of them arrived.
    const uint8_t* take(size_t count, uint8_t* buffer, size_t* delivered);
    // Whether the next `count` bytes are read ahead already.
    bool holds(int64_t count) const { return unread() >= count; }

    // Moves `bytes` (0 or more) on, as bmpMoveForward does from a FILE that
    // has a position.
    bool moveForward(int64_t bytes);
    // Moves `bytes` (more than 0) back, as a relative fseek does.
    bool moveBack(int64_t bytes);

    // What the 4 bytes from where the input stands show without a read.
    enum class Peek {
        Bytes,     // all 4 are read ahead, in `bytes`
        FileEnds,  // the file ends before 4 more: fewer follow
        Unknown    // the FILE must be asked
    };
    Peek peek4(std::array<uint8_t, 4>* bytes) const;

    // The FILE, standing where the input stands, the bytes read ahead and not
    // used given back to it; null when the FILE cannot move back to there.
    std::FILE* file();
    // Ends the load with `result`: what was read ahead and not used goes back
    // to the FILE, and an end mark that only the read-ahead set is cleared.
    // BMP_E_POSITION when the FILE cannot move back.
    int32_t finish(int32_t result);

private:
    static size_t readInto(void* input, uint8_t* destination, size_t count);
    int64_t unread() const { return ahead_ ? static_cast<int64_t>(size_ - used_) : 0; }
    // The read-ahead block is used up: from here the FILE stands where the input does.
    void leaveBlock();
    // Gives back what was read ahead and not used; false when the FILE cannot move.
    bool giveBack();

    std::FILE* file_;
    bool positioned_ = false;
    uint8_t* block_ = nullptr;  // the bytes read ahead
    size_t size_ = 0;           // how many arrived
    size_t used_ = 0;           // how many the load has taken
    bool ahead_ = false;        // the FILE stands at the block's end, not where the input does
    bool endsFile_ = false;     // the file ends where the block does
    bool markedEnd_ = false;    // ...and it set the FILE's end mark
};

#endif
