// Short writes: the grey FILE writer cut at every byte, and the limited FILE
// used to cut it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bmp_builder.h"
#include "grey_store_support.h"
#include "limited_file.h"
#include "test_files.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;

// The limited FILE itself: each fwrite reaches the device once, a cut write
// reports the bytes taken, and later writes report 0 and are logged.
TEST(GreyStoreShortWrite, LimitedFileReportsShortCounts) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no cookie FILEs here";
    test::WriteLog log;
    test::FilePtr file = test::limitedWriter(6, &log);
    ASSERT_NE(file, nullptr);
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::fwrite(data, 1, 4, file.get()), 4u);
    EXPECT_EQ(log.refusedWrites, 0u);
    EXPECT_EQ(std::fwrite(data, 1, 4, file.get()), 2u) << "a cut write reports what it stored";
    EXPECT_EQ(log.refusedWrites, 1u);
    EXPECT_EQ(log.writesAfterRefusal, 0u);
    EXPECT_EQ(std::fwrite(data, 1, 4, file.get()), 0u) << "a refused write reports nothing";
    EXPECT_EQ(std::fwrite(data, 1, 1, file.get()), 0u);
    EXPECT_EQ(log.refusedWrites, 3u);
    EXPECT_EQ(log.writesAfterRefusal, 2u);
    EXPECT_EQ(log.accepted, (Bytes{1, 2, 3, 4, 1, 2}));
}

// One fwrite of the writer, and the group whose writes are tested together.
struct Write {
    size_t bytes;
    int group;
};

// The writes the grey FILE writer makes for a padded image, in order: the two
// header groups, one group per palette entry, per row and per padding run,
// and the trailer group.
std::vector<Write> greyWrites(size_t width, size_t height) {
    std::vector<Write> writes;
    int group = 0;
    for (size_t bytes : {2u, 4u, 4u, 4u}) writes.push_back({bytes, group});
    ++group;
    for (size_t bytes : {4u, 4u, 4u, 2u, 2u, 4u, 4u, 4u, 4u, 4u, 4u}) writes.push_back({bytes, group});
    for (int entry = 0; entry < 256; ++entry) writes.push_back({4, ++group});
    const size_t padding = (width + 3) / 4 * 4 - width;
    for (size_t row = 0; row < height; ++row) {
        writes.push_back({width, ++group});
        writes.push_back({padding, ++group});
    }
    ++group;
    for (int field = 0; field < 5; ++field) writes.push_back({4, group});
    return writes;
}

// Writes still attempted after the one that crosses byte `limit`: the rest of
// its group, since a group's counts are tested only once all are made.
size_t writesAllowedAfterCut(const std::vector<Write>& writes, size_t limit) {
    size_t end = 0;
    for (size_t index = 0; index < writes.size(); ++index) {
        end += writes[index].bytes;
        if (end <= limit) continue;
        size_t rest = 0;
        for (size_t later = index + 1; later < writes.size(); ++later)
            if (writes[later].group == writes[index].group) ++rest;
        return rest;
    }
    return 0;
}

TEST(GreyStoreShortWrite, EveryCutFailsAndStopsAsTheGroupsAllow) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no cookie FILEs here";
    constexpr int32_t kWidth = 5;
    constexpr int32_t kHeight = 3;
    const test::Picture picture = test::randomPicture(kWidth, kHeight, 17);
    test::Image8 owner(kWidth, kHeight);
    greytest::fill(owner, picture);
    const Bytes full = greytest::expectedFile(kWidth, picture);
    const std::vector<Write> writes = greyWrites(kWidth, kHeight);

    for (size_t limit = 0; limit < full.size(); ++limit) {
        test::WriteLog log;
        test::FilePtr file = test::limitedWriter(limit, &log);
        ASSERT_NE(file, nullptr);
        const int32_t result = ximg_bmpStore8(file.get(), &owner.image);
        ASSERT_EQ(result, BMP_E_WRITE) << "cut at " << limit << ": have " << std::hex << result;
        ASSERT_EQ(log.accepted, Bytes(full.begin(), full.begin() + static_cast<long>(limit)))
            << "cut at " << limit;
        ASSERT_EQ(log.writesAfterRefusal, writesAllowedAfterCut(writes, limit))
            << "cut at " << limit;
    }
}

TEST(GreyStoreShortWrite, RoomForTheWholeFileSucceeds) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no cookie FILEs here";
    const test::Picture picture = test::randomPicture(5, 3, 17);
    test::Image8 owner(5, 3);
    greytest::fill(owner, picture);
    const Bytes full = greytest::expectedFile(5, picture);
    for (size_t limit : {full.size(), full.size() + 1}) {
        test::WriteLog log;
        test::FilePtr file = test::limitedWriter(limit, &log);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ximg_bmpStore8(file.get(), &owner.image), 0) << "limit " << limit;
        EXPECT_EQ(log.accepted, full);
        EXPECT_EQ(log.refusedWrites, 0u);
    }
}

}  // namespace
