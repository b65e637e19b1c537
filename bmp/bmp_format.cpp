// SPDX-License-Identifier: MIT
#include "bmp_format.h"

#include <cmath>
#include <limits>

#include "ximg_bmp.h"

namespace {

// Row, stride and file-size arithmetic is formed in 64 bits or double precision and checked
// against the int32 range before it is narrowed. Each function returns 0 on success or a negative
// BMP_E_ code, and writes its output only on success. The row-byte and stride rules feed the row
// layout, which in turn feeds the store geometry.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

bool fitsInt32(int64_t value) { return value >= kInt32Min && value <= kInt32Max; }

// Rounds a product formed in double precision the way the format asks:
// positive fractions up, negative ones toward zero.
int32_t roundPackedBytes(double product) {
    // At 1 bit, width 9 gives 1.125 and so 2 bytes, while width -9 gives -1. Products are at most
    // half the int32 range, so the cast cannot overflow.
    const double rounded = product > 0.0 ? std::ceil(product) : std::trunc(product);
    return static_cast<int32_t>(rounded);
}

}  // namespace

int32_t bmpRowBytes(uint32_t bitCount, int32_t width, int32_t* rowBytes) {
    switch (bitCount) {
        case 1:
            *rowBytes = roundPackedBytes(static_cast<double>(width) * 0.125);
            return 0;
        case 4:
            *rowBytes = roundPackedBytes(static_cast<double>(width) * 0.5);
            return 0;
        case 8:
            *rowBytes = width;
            return 0;
        case 24: {
            // Width 715827883 gives 2147483649, one of the values refused here.
            const int64_t bytes = int64_t{3} * width;
            if (!fitsInt32(bytes)) return BMP_E_SIZE;
            *rowBytes = static_cast<int32_t>(bytes);
            return 0;
        }
        default:
            return BMP_E_DEPTH;
    }
}

// 5 bytes give 4 / 4 * 4 + 4 = 8. A count near INT32_MAX can round up to 2147483648, hence the
// range check.
int32_t bmpRowStride(int32_t rowBytes, int32_t* stride) {
    // Truncating division, as the format's rule is written for signed values.
    const int64_t value = (static_cast<int64_t>(rowBytes) - 1) / 4 * 4 + 4;
    if (!fitsInt32(value)) return BMP_E_SIZE;
    *stride = static_cast<int32_t>(value);
    return 0;
}

int32_t bmpMultiply32(int32_t a, int32_t b, int32_t* product) {
    const int64_t value = static_cast<int64_t>(a) * b;
    if (!fitsInt32(value)) return BMP_E_SIZE;
    *product = static_cast<int32_t>(value);
    return 0;
}

int32_t bmpStoredSize(int32_t stride, int32_t height, int32_t overhead, int32_t* size) {
    const int64_t value = static_cast<int64_t>(stride) * height + overhead;
    if (!fitsInt32(value)) return BMP_E_SIZE;
    *size = static_cast<int32_t>(value);
    return 0;
}

int32_t bmpRowCount(int32_t biHeight, int32_t* rows) {
    // Negating INT32_MIN would overflow, so it is refused first.
    if (biHeight == std::numeric_limits<int32_t>::min()) return BMP_E_SIZE;
    *rows = biHeight < 0 ? -biHeight : biHeight;
    return 0;
}

int32_t bmpRowLayout(uint32_t bitCount, int32_t width, BmpRowLayout* layout) {
    BmpRowLayout result{};
    if (int32_t rc = bmpRowBytes(bitCount, width, &result.rowBytes); rc < 0) return rc;
    if (int32_t rc = bmpRowStride(result.rowBytes, &result.stride); rc < 0) return rc;
    *layout = result;
    return 0;
}

int32_t bmpStoreGeometry(int32_t width, int32_t height, uint32_t bitCount, int32_t overhead,
                         BmpStoreGeometry* geometry) {
    // The row rules accept negative widths, so they must be stopped here.
    if (width < 0 || height < 0) return BMP_E_SIZE;
    BmpRowLayout layout{};
    const int32_t layoutStatus = bmpRowLayout(bitCount, width, &layout);
    // With no row the size rule's product is 0 before anything can overflow,
    // so any width stores as the overhead alone.
    if (layoutStatus == BMP_E_SIZE && height == 0) {
        *geometry = BmpStoreGeometry{width, 0, 0, 0, overhead};
        return 0;
    }
    // An unsupported bit count fails even when height is 0.
    if (layoutStatus < 0) return layoutStatus;
    int32_t fileSize = 0;
    // For 5 x 2 pixels at 24 bits with overhead 74, rows are 15 bytes, stride 16 and padding 1, so
    // the size is 16 * 2 + 74 = 106.
    if (int32_t rc = bmpStoredSize(layout.stride, height, overhead, &fileSize); rc < 0) return rc;
    *geometry = BmpStoreGeometry{width, height, layout.rowBytes, layout.stride - layout.rowBytes,
                              fileSize};
    return 0;
}
