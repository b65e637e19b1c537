// SPDX-License-Identifier: MIT
// Image records, storage assignment and windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "result_text.h"
#include "ximg.h"
#include "xstd.h"
#include "xsys.h"

namespace {

xstd_rect32 rectOf(int32_t width, int32_t height) {
    // Filled directly so that sizes the initialiser refuses can reach the assign calls.
    return xstd_rect32{0, 0, width, height};
}

// Expects rows packed without padding (stride equals width), which is why width times height
// covers the whole storage. An empty rectangle such as 0 x 5 must still be bound and have non-null
// storage, though no byte of it is read. The ASSERT in the loop leaves this helper at the first
// wrong byte, so a bad block gives one message and not thousands.
void expectBoundAs(const ximg_image8& image, int32_t width, int32_t height, const char* what) {
    EXPECT_EQ(image.isBound, 1) << what;
    EXPECT_EQ(image.width, width) << what;
    EXPECT_EQ(image.height, height) << what;
    EXPECT_EQ(image.stride, width) << what;
    EXPECT_NE(image.storage, nullptr) << what;
    // Widened before multiplying, so that the product of two 32-bit sides cannot overflow.
    const int64_t bytes = int64_t{width} * height;
    for (int64_t i = 0; i < bytes; ++i)
        ASSERT_EQ(image.storage[i], 0) << what << ": byte " << i << " not zero-filled";
}

// Frees the storage when a test leaves early. Tests may also destruct the image themselves, so the
// destructor relies on destruct accepting an image that is already unbound.
struct Image8Owner {
    ximg_image8 image{};
    Image8Owner() { EXPECT_EQ(ximg_image8_construct(&image), 0); }
    ~Image8Owner() { ximg_image8_destruct(&image); }
};

struct Image3Owner {
    ximg_image3Plane8 image{};
    Image3Owner() { EXPECT_EQ(ximg_image3Plane8_construct(&image), 0); }
    ~Image3Owner() { ximg_image3Plane8_destruct(&image); }
};

TEST(Image8, ConstructGivesAnUnboundEmptyImage) {
    ximg_image8 image;
    // Fills the record with a non-zero pattern, so that every zero checked below must come from
    // construct. The owner type is not used because it would have constructed the image already.
    std::memset(&image, 0x5A, sizeof image);
    ASSERT_EQ(ximg_image8_construct(&image), 0);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.userWord0, 0u);
    EXPECT_EQ(image.userWord1, 0u);
    EXPECT_EQ(image.storage, nullptr);
    EXPECT_EQ(image.isBound, 0);
    int32_t isBound = -1;
    EXPECT_EQ(ximg_image_getIsBound(&image, &isBound), 0);
    EXPECT_EQ(isBound, 0);
    ximg_image8_destruct(&image);  // harmless without storage
    ximg_image8_destruct(nullptr);
    EXPECT_RESULT(ximg_image8_construct(nullptr), XIMG_E_INVALIDARG);
}

TEST(Image8, AssignGivesZeroFilledStorageOfTheRectangle) {
    struct Size {
        int32_t width, height;
    };
    const Size sizes[] = {{3, 2}, {1, 1}, {1000, 3}, {0, 5}, {5, 0}, {0, 0}};
    for (const Size& size : sizes) {
        Image8Owner owner;
        // Set before the assign to show that it replaces the size and storage but keeps the
        // caller's two words.
        owner.image.userWord0 = 0x11223344;
        owner.image.userWord1 = 0x55667788;
        const xstd_rect32 rect = rectOf(size.width, size.height);
        ASSERT_EQ(ximg_image8_assignNewRect(&owner.image, &rect), 0) << size.width << " x " << size.height;
        expectBoundAs(owner.image, size.width, size.height, "first assign");
        EXPECT_EQ(owner.image.userWord0, 0x11223344u);
        EXPECT_EQ(owner.image.userWord1, 0x55667788u);
        int32_t isBound = 0;
        EXPECT_EQ(ximg_image_getIsBound(&owner.image, &isBound), 0);
        EXPECT_NE(isBound, 0);
    }
}

TEST(Image8, ReassignReplacesWrittenStorageWithFreshZeros) {
    Image8Owner owner;
    const xstd_rect32 small = rectOf(4, 4);
    ASSERT_EQ(ximg_image8_assignNewRect(&owner.image, &small), 0);
    // Dirties all 4 x 4 = 16 bytes. The next image needs 7 x 3 = 21, and each of them must read 0
    // even if the heap hands the same memory out again.
    std::memset(owner.image.storage, 0xFF, 16);
    const xstd_rect32 larger = rectOf(7, 3);
    ASSERT_EQ(ximg_image8_assignNewRect(&owner.image, &larger), 0);
    expectBoundAs(owner.image, 7, 3, "reassigned");
}

TEST(Image8, RefusedAssignLeavesTheImageAsItWas) {
    Image8Owner owner;
    const xstd_rect32 first = rectOf(2, 2);
    ASSERT_EQ(ximg_image8_assignNewRect(&owner.image, &first), 0);
    // Marks the last byte of the 2 x 2 image, so that storage which was kept can be told from
    // storage that was zeroed again.
    owner.image.storage[3] = 9;
    // Copies the record but not the pixels: before.storage points to the owner's block. It serves
    // for comparing pointers only and must not be destructed.
    const ximg_image8 before = owner.image;
    struct Case {
        const char* what;
        xstd_rect32 rect;
        int32_t want;
    };
    // The first case is one row past the limit: 131072 x 131073 pixels, where 131072 x 131072 is
    // still allowed. In the second each side is valid by itself and only the product is too large.
    const Case cases[] = {
        {"over the plane limit", rectOf(1 << 17, (1 << 17) + 1), XIMG_E_TOOLARGE},
        {"largest 32-bit sides", rectOf(INT32_MAX, INT32_MAX), XIMG_E_TOOLARGE},
        {"negative width", rectOf(-1, 2), XIMG_E_INVALIDARG},
        {"negative height", rectOf(2, -1), XIMG_E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_RESULT(ximg_image8_assignNewRect(&owner.image, &c.rect), c.want) << c.what;
        EXPECT_EQ(owner.image.storage, before.storage) << c.what;
        EXPECT_EQ(owner.image.width, 2) << c.what;
        EXPECT_EQ(owner.image.storage[3], 9) << c.what;
    }
    EXPECT_RESULT(ximg_image8_assignNewRect(&owner.image, nullptr), XIMG_E_INVALIDARG);
    EXPECT_RESULT(ximg_image8_assignNewRect(nullptr, &first), XIMG_E_INVALIDARG);
}

// 65536 x 65537 is within the plane limit but past 4 GiB: a 32-bit host
// cannot hold it, and a size cut to 32 bits would be a 64 KiB block.
TEST(Image8, StoragePastTheAddressSpaceIsOutOfMemory) {
    if (sizeof(size_t) >= sizeof(int64_t))
        GTEST_SKIP() << "every plane within the limit fits this host's address space";
    const xstd_rect32 past = rectOf(1 << 16, (1 << 16) + 1);
    Image8Owner grey;
    EXPECT_RESULT(ximg_image8_assignNewRect(&grey.image, &past), XSYS_E_OUTOFMEMORY);
    EXPECT_EQ(grey.image.isBound, 0);
    Image3Owner colour;
    EXPECT_RESULT(ximg_image3Plane8_assignNewRect(&colour.image, &past), XSYS_E_OUTOFMEMORY);
    // When storage runs out, no plane may be left bound, or the record would be half assigned.
    for (const ximg_image8& plane : colour.image.planes) EXPECT_EQ(plane.isBound, 0);
}

TEST(Image8, DestructLeavesAnUnboundImage) {
    Image8Owner owner;
    const xstd_rect32 rect = rectOf(3, 3);
    ASSERT_EQ(ximg_image8_assignNewRect(&owner.image, &rect), 0);
    // Destructs ahead of the owner, whose destructor then does it a second time on the emptied
    // record.
    ximg_image8_destruct(&owner.image);
    EXPECT_EQ(owner.image.isBound, 0);
    EXPECT_EQ(owner.image.storage, nullptr);
    EXPECT_EQ(owner.image.width, 0);
    ximg_window window{};
    EXPECT_RESULT(ximg_window_init(&window, &owner.image), XIMG_E_NOTBOUND);
}

TEST(Image3Plane8, AssignBindsEveryPlaneAlike) {
    Image3Owner owner;
    owner.image.planes[0].userWord0 = 42;
    const xstd_rect32 rect = rectOf(5, 3);
    ASSERT_EQ(ximg_image3Plane8_assignNewRect(&owner.image, &rect), 0);
    for (const ximg_image8& plane : owner.image.planes) expectBoundAs(plane, 5, 3, "plane");
    // Each plane needs a block of its own; with a shared one, writing one colour would change
    // another.
    EXPECT_NE(owner.image.planes[0].storage, owner.image.planes[1].storage);
    EXPECT_NE(owner.image.planes[1].storage, owner.image.planes[2].storage);
    EXPECT_EQ(owner.image.planes[0].userWord0, 42u);
    int32_t isBound = 0;
    EXPECT_EQ(ximg_image_getIsBound(&owner.image, &isBound), 0);
    EXPECT_NE(isBound, 0);
}

TEST(Image3Plane8, RefusedAssignChangesNoPlane) {
    Image3Owner owner;
    const xstd_rect32 rect = rectOf(2, 2);
    ASSERT_EQ(ximg_image3Plane8_assignNewRect(&owner.image, &rect), 0);
    const ximg_image3Plane8 before = owner.image;
    // 2^20 x 2^15 is 2^35 pixels per plane, twice the limit of 2^34, although both sides are
    // modest.
    const xstd_rect32 tooLarge = rectOf(1 << 20, 1 << 15);
    EXPECT_RESULT(ximg_image3Plane8_assignNewRect(&owner.image, &tooLarge), XIMG_E_TOOLARGE);
    // All three planes are checked because a refusal that came after the first plane was replaced
    // would leave planes of different sizes.
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(owner.image.planes[plane].storage, before.planes[plane].storage) << "plane " << plane;
        EXPECT_EQ(owner.image.planes[plane].width, 2) << "plane " << plane;
    }
}

TEST(Image3Plane8, UnboundUntilAssigned) {
    Image3Owner owner;
    int32_t isBound = -1;
    // The same getter takes the three-plane record here and the single image in the tests above.
    EXPECT_EQ(ximg_image_getIsBound(&owner.image, &isBound), 0);
    EXPECT_EQ(isBound, 0);
    EXPECT_RESULT(ximg_image_getIsBound(nullptr, &isBound), XIMG_E_INVALIDARG);
    EXPECT_RESULT(ximg_image_getIsBound(&owner.image, nullptr), XIMG_E_INVALIDARG);
}

TEST(Window, CoversTheWholeBoundImage) {
    Image8Owner owner;
    const xstd_rect32 rect = rectOf(6, 4);
    ASSERT_EQ(ximg_image8_assignNewRect(&owner.image, &rect), 0);
    ximg_window window{};
    ASSERT_EQ(ximg_window_init(&window, &owner.image), 0);
    EXPECT_EQ(window.width, 6);
    EXPECT_EQ(window.height, 4);
    EXPECT_EQ(window.stride, 6);
    // The window borrows the image's storage and owns nothing, so it is usable only until the
    // image is reassigned or destructed.
    EXPECT_EQ(window.data, owner.image.storage);
    ximg_window readOnly{};
    ASSERT_EQ(ximg_windowConst_init(&readOnly, &owner.image), 0);
    EXPECT_EQ(readOnly.width, 6);
    EXPECT_EQ(readOnly.height, 4);
    EXPECT_EQ(readOnly.stride, 6);
    EXPECT_EQ(readOnly.data, owner.image.storage);
}

TEST(Window, UnboundImageGivesAnEmptyWindowAndNotBound) {
    Image8Owner owner;
    using Init = int32_t (*)(ximg_window*, const ximg_image8*);
    // Wraps the writable initialiser so that both fit the one function type and run through the
    // same checks. The const_cast is sound because the image passed in is not itself const.
    const auto writable = [](ximg_window* window, const ximg_image8* image) {
        return ximg_window_init(window, const_cast<ximg_image8*>(image));
    };
    const Init inits[] = {writable, ximg_windowConst_init};
    for (const Init init : inits) {
        uint8_t stale = 0;
        // Starts as a window that looks usable. A refused init must clear it, so that a caller who
        // misses the status finds no old pointer or size.
        ximg_window window{9, 9, 9, &stale};
        EXPECT_RESULT(init(&window, &owner.image), XIMG_E_NOTBOUND);
        EXPECT_EQ(window.width, 0);
        EXPECT_EQ(window.height, 0);
        EXPECT_EQ(window.data, nullptr);
        // Filled again because the call before has just cleared it; otherwise the null check below
        // would prove nothing.
        window = ximg_window{9, 9, 9, &stale};
        EXPECT_RESULT(init(&window, nullptr), XIMG_E_INVALIDARG);
        EXPECT_EQ(window.data, nullptr);
        EXPECT_RESULT(init(nullptr, &owner.image), XIMG_E_INVALIDARG);
    }
}

}  // namespace
