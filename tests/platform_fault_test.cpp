// SPDX-License-Identifier: MIT
// The fault switch: the chosen call fails with the armed code and does nothing,
// every tested platform call counts once, and the setting is per thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "result_text.h"
#include "test_files.h"
#include "thread_runner.h"
#include "ximg.h"
#include "xstd.h"
#include "xsys.h"

#if defined(XIMG_BMP_FAULT_INJECTION)

namespace {

// The top bit is set, so this is negative as an int32_t and is handed back unchanged. A code of 0
// or above would be replaced by XSYS_E_INJECTED.
constexpr int32_t armedCode = static_cast<int32_t>(0x8000BEEF);
const std::vector<uint8_t> fileBytes{1, 2, 3, 4, 5};

// Everything a platform call may touch, with values that tell whether it did.
struct World {
    // Declared first because the paths below are built from it, and members are destroyed in
    // reverse order, so it goes last.
    test::TempDir dir;
    std::filesystem::path existing = dir.file(L"in.bin");
    std::wstring existingWide = dir.widePath(L"in.bin");
    std::wstring newWide = dir.widePath(L"new.bin");
    // The stream attached to this FILE does not own it. The FILE closes when this member is
    // destroyed, after the destructor body has deleted the stream.
    test::FilePtr file = test::fileWithBytes(fileBytes);
    xstd_stream fileStream = nullptr;
    xstd_stream memoryStream = nullptr;
    ximg_image8 image{};
    ximg_image3Plane8 planes{};
    xstd_vector8 vector{};
    // Starts with a size of 3 and no data, so a construct call that really ran would show by
    // changing the size.
    xstd_vector8 unbuiltVector{nullptr, 3, 3};
    // Its address marks output pointers that no call has written. The destructor compares against
    // it to decide what needs releasing.
    uint8_t sentinelByte = 0;
    void* block = &sentinelByte;
    // A non-null marker, so that a faulted open which merely nulls its output is caught too.
    FILE* opened = stderr;
    xstd_stream attached = reinterpret_cast<xstd_stream>(&sentinelByte);
    xstd_rect32 rect{7, 7, 7, 7};
    ximg_window window{9, 9, 9, &sentinelByte};
    uint8_t destination[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    int64_t count64 = -7;
    int32_t flag = -7;
    uint8_t* begin = &sentinelByte;

    // Runs before the switch is armed, so these platform calls cannot use up the fault. The file
    // must be written before it is read into the vector, and images must be constructed before a
    // rectangle is assigned.
    World() {
        test::writeFileBytes(existing, fileBytes);
        EXPECT_EQ(xstd_stream_newAttachFileUnowned(&fileStream, XSTD_STREAM_READ, file.get()), 0);
        EXPECT_EQ(xstd_stream_newAttachMemoryFixedBuffer(&memoryStream, XSTD_STREAM_READ,
                                                         fileBytes.data(), 5), 0);
        ximg_image8_construct(&image);
        ximg_image3Plane8_construct(&planes);
        xstd_rect32 small{0, 0, 2, 2};
        EXPECT_EQ(ximg_image8_assignNewRect(&image, &small), 0);
        EXPECT_EQ(ximg_image3Plane8_assignNewRect(&planes, &small), 0);
        EXPECT_EQ(xstd_vector8_construct(&vector, 0), 0);
        EXPECT_EQ(xsys_fileReadFileBinaryW(existingWide.c_str(), &vector), 0);
    }
    ~World() {
        // Turns the switch off for this thread, so the setting does not leak into the next test.
        xsys_faultArm(0, 0);
        // Only values that differ from their markers were produced by a call, so only those are
        // released. Closing stderr or freeing the sentinel's address would be an error.
        if (opened != stderr) xsys_fileCloseNoFail(opened);
        if (block != &sentinelByte) xsys_memory_free_internal(block);
        if (attached != reinterpret_cast<xstd_stream>(&sentinelByte)) xstd_stream_delete(attached);
        xstd_stream_delete(fileStream);
        xstd_stream_delete(memoryStream);
        ximg_image8_destruct(&image);
        ximg_image3Plane8_destruct(&planes);
        xstd_vector8_destruct(&vector);
    }
    // A copy would release the same streams and buffers twice, and its markers would point at the
    // other object's sentinelByte.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Telling the position is itself a counted platform call. Use it only after the call count has
    // been checked; with the fault set on call 1, it then passes because that call is already
    // spent.
    int64_t position(xstd_stream stream) {
        int64_t at = -1;
        EXPECT_EQ(xstd_stream_tell(stream, &at), 0);
        return at;
    }
};

// The call runs twice on the same World, first faulted and then for real, so it has to be
// repeatable.
struct FaultCase {
    const char* name;
    std::function<int32_t(World&)> call;
    // Checks, after a faulted call, that nothing was done.
    std::function<void(World&)> expectUntouched;
};

// Compares every output marker, not just the one the call would write, so a stray write to another
// output is caught as well.
void untouchedOutputs(World& w) {
    EXPECT_EQ(w.block, &w.sentinelByte);
    EXPECT_EQ(w.opened, stderr);
    EXPECT_EQ(w.attached, reinterpret_cast<xstd_stream>(&w.sentinelByte));
    EXPECT_EQ(w.count64, -7);
    EXPECT_EQ(w.flag, -7);
    EXPECT_EQ(w.begin, &w.sentinelByte);
}

// The list is a function-local static because test registration already needs its size before
// main() runs. Tests refer to cases by index.
const std::vector<FaultCase>& faultCases() {
    static const std::vector<FaultCase> cases = {
        {"memory_alloc", [](World& w) { return xsys_memory_alloc_internal(8, &w.block); }, untouchedOutputs},
        {"memory_alloc64", [](World& w) { return xsys_memory_alloc64_internal(8, &w.block); }, untouchedOutputs},
        {"fileOpenW",
         [](World& w) { return xsys_fileOpenW(w.newWide.c_str(), L"wb", &w.opened); },
         [](World& w) {
             // Opening with "wb" creates the file, so its absence shows that the open never
             // reached the file system.
             untouchedOutputs(w);
             EXPECT_FALSE(std::filesystem::exists(w.dir.file(L"new.bin")));
         }},
        {"fileReadFileBinaryW",
         [](World& w) {
             // Shrinks the file to two bytes after the World has loaded five. A vector size still
             // at 5 then means that the file was not read again.
             test::writeFileBytes(w.existing, {9, 9});
             return xsys_fileReadFileBinaryW(w.existingWide.c_str(), &w.vector);
         },
         [](World& w) { EXPECT_EQ(w.vector.size, 5); }},
        {"rect32_init", [](World& w) { return xstd_rect32_init(&w.rect, 0, 0, 1, 1); },
         [](World& w) { EXPECT_EQ(w.rect.width, 7); }},
        {"vector8_construct", [](World& w) { return xstd_vector8_construct(&w.unbuiltVector, 0); },
         [](World& w) { EXPECT_EQ(w.unbuiltVector.size, 3); }},
        {"vector8_getBeginSize",
         [](World& w) { return xstd_vector8_getBeginSize(&w.vector, &w.begin, &w.flag); }, untouchedOutputs},
        {"stream_newAttachFileUnowned",
         [](World& w) { return xstd_stream_newAttachFileUnowned(&w.attached, XSTD_STREAM_READ, w.file.get()); },
         untouchedOutputs},
        {"stream_newAttachMemoryFixedBuffer",
         [](World& w) {
             // The stream uses the World's own buffer, which is still alive when the destructor
             // deletes the stream.
             return xstd_stream_newAttachMemoryFixedBuffer(&w.attached, XSTD_STREAM_READ, w.destination, 4);
         },
         untouchedOutputs},
        {"stream_readBytes file",
         [](World& w) { return xstd_stream_readBytes(w.fileStream, 2, w.destination, &w.count64); },
         [](World& w) {
             untouchedOutputs(w);
             EXPECT_EQ(w.destination[0], 0xAA);
             // A real read of two bytes would have moved the position to 2.
             EXPECT_EQ(w.position(w.fileStream), 0);
         }},
        {"stream_readBytes memory",
         [](World& w) { return xstd_stream_readBytes(w.memoryStream, 2, w.destination, &w.count64); },
         [](World& w) {
             untouchedOutputs(w);
             EXPECT_EQ(w.destination[0], 0xAA);
             EXPECT_EQ(w.position(w.memoryStream), 0);
         }},
        {"stream_seek", [](World& w) { return xstd_stream_seek(w.memoryStream, 3, XSTD_SEEK_SET); },
         [](World& w) { EXPECT_EQ(w.position(w.memoryStream), 0); }},
        {"stream_tell", [](World& w) { return xstd_stream_tell(w.fileStream, &w.count64); }, untouchedOutputs},
        {"stream_isEOF", [](World& w) { return xstd_stream_isEOF(w.fileStream, &w.flag); },
         [](World& w) {
             untouchedOutputs(w);
             EXPECT_EQ(w.position(w.fileStream), 0);
         }},
        {"stream_clearError",
         [](World& w) {
             // Seeking to the end does not set the end flag; only the failed fgetc does. Both act
             // on the FILE directly, so the platform call count stays at 0 until the clear.
             std::fseek(w.file.get(), 0, SEEK_END);
             (void)std::fgetc(w.file.get());  // sets the FILE's end flag
             return xstd_stream_clearError(w.fileStream);
         },
         [](World& w) { EXPECT_NE(std::feof(w.file.get()), 0); }},
        {"image_getIsBound", [](World& w) { return ximg_image_getIsBound(&w.image, &w.flag); }, untouchedOutputs},
        {"image8_assignNewRect",
         [](World& w) {
             // Larger than the 2 by 2 image the World set up, so an assignment that took place
             // would change the width from 2 to 3.
             const xstd_rect32 rect{0, 0, 3, 3};
             return ximg_image8_assignNewRect(&w.image, &rect);
         },
         [](World& w) { EXPECT_EQ(w.image.width, 2); }},
        {"image3Plane8_assignNewRect",
         [](World& w) {
             const xstd_rect32 rect{0, 0, 3, 3};
             return ximg_image3Plane8_assignNewRect(&w.planes, &rect);
         },
         [](World& w) {
             // Checks each plane, since a failure partway could leave some resized and others not.
             for (const ximg_image8& plane : w.planes.planes) EXPECT_EQ(plane.width, 2);
         }},
        {"window_init", [](World& w) { return ximg_window_init(&w.window, &w.image); },
         [](World& w) { EXPECT_EQ(w.window.width, 9); }},
        {"windowConst_init", [](World& w) { return ximg_windowConst_init(&w.window, &w.image); },
         [](World& w) { EXPECT_EQ(w.window.width, 9); }},
    };
    return cases;
}

// The parameter is an index into faultCases().
class FaultPointTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultPointTest, ArmedCallFailsWithTheCodeAndDoesNothing) {
    const FaultCase& c = faultCases()[GetParam()];
    World world;
    // Arming restarts the call count, so the many calls made while building the World do not
    // matter and the next one is call 1.
    xsys_faultArm(1, armedCode);
    EXPECT_EQ(c.call(world), armedCode);
    // The failed call counts too. This check must come before expectUntouched, whose position
    // checks add calls of their own.
    EXPECT_EQ(xsys_faultCallCount(), 1);
    c.expectUntouched(world);
    xsys_faultArm(0, 0);
    // The same call goes through once the switch is off.
    EXPECT_GE(c.call(world), 0);
    // Disarming set the count back to 0, so this 1 belongs to the real call alone. Calls that do
    // larger work, such as reading a whole file, must not count any inner steps.
    EXPECT_EQ(xsys_faultCallCount(), 1) << "one platform call counts once";
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultPointTest, ::testing::Range(size_t{0}, faultCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& callInfo) {
                             std::string name = faultCases()[callInfo.param].name;
                             // Test names may hold only letters, digits and underscores, so
                             // "stream_readBytes file" becomes "stream_readBytes_file".
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// With the fault on call 3, calls 1 and 2 pass, call 3 fails and call 4 passes again. The count
// reaches 4 because the failed call is included.
TEST(FaultSwitch, CountsOnlyTestedCallsAndFailsExactlyTheChosenOne) {
    xstd_rect32 rect{};
    const auto rectInit = [&] { return xstd_rect32_init(&rect, 0, 0, 1, 1); };
    xsys_faultArm(3, armedCode);
    EXPECT_EQ(rectInit(), 0);
    EXPECT_EQ(rectInit(), 0);
    EXPECT_EQ(rectInit(), armedCode);
    EXPECT_EQ(rectInit(), 0);
    EXPECT_EQ(xsys_faultCallCount(), 4);

    // Calls that never fail do not count.
    uint8_t byte = 1;
    uint8_t copy = 0;
    ximg_image8 image{};
    xstd_vector8 vector{};
    int32_t count = 0;
    int32_t result = 0;
    // Sets the count from 4 back to 0, so the check below sees only the calls that follow.
    xsys_faultArm(0, 0);
    (void)xsys_memory_copy(1, &byte, &copy);
    (void)xsys_cleanupExecute_(nullptr, &count, &result, -1);
    (void)xsys_errorFromErrno(0);
    (void)ximg_image8_construct(&image);
    ximg_image8_destruct(&image);
    xstd_vector8_destruct(&vector);
    xstd_stream_delete(nullptr);
    xsys_fileCloseNoFail(nullptr);
    xsys_memory_free_internal(nullptr);
    EXPECT_EQ(xsys_faultCallCount(), 0);
    // Shows that the copy really ran, and so was left out of the count rather than skipped.
    EXPECT_EQ(copy, 1);
}

// Callers treat 0 and above as success, so a fault armed with 0 or 1 would go unnoticed. The
// switch reports XSYS_E_INJECTED instead.
TEST(FaultSwitch, NonNegativeCodeStillFails) {
    xstd_rect32 rect{};
    const int32_t codes[] = {0, 1};
    for (const int32_t code : codes) {
        xsys_faultArm(1, code);
        EXPECT_RESULT(xstd_rect32_init(&rect, 0, 0, 1, 1), XSYS_E_INJECTED) << "code " << code;
    }
    xsys_faultArm(0, 0);
}

TEST(FaultSwitch, SettingIsPerThread) {
    xstd_rect32 rect{};
    xsys_faultArm(1, armedCode);
    // Neither value can be mistaken for the expected status of 0 or count of 1 if the thread body
    // does not run.
    int32_t otherStatus = -1;
    int32_t otherCount = -1;
    test::runTogether(1, [&](int) {
        otherStatus = xstd_rect32_init(&rect, 0, 0, 1, 1);
        otherCount = xsys_faultCallCount();
    });
    EXPECT_EQ(otherStatus, 0);
    EXPECT_EQ(otherCount, 1);
    // The other thread's call neither raised this thread's count nor used up its fault, so the
    // next call here is still call 1 and fails.
    EXPECT_EQ(xsys_faultCallCount(), 0);
    EXPECT_EQ(xstd_rect32_init(&rect, 0, 0, 1, 1), armedCode);
    xsys_faultArm(0, 0);
}

}  // namespace

#else

// Keeps the suite visible as skipped in builds where the switch is not compiled in, instead of
// letting it vanish from the report.
TEST(FaultSwitch, AbsentFromThisBuild) { GTEST_SKIP() << "built without XIMG_BMP_FAULT_INJECTION"; }

#endif
