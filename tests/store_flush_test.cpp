// SPDX-License-Identifier: MIT
// The path writers' last step: the bytes still in the stdio buffer are
// flushed before the close, and a flush the system refuses is BMP_E_WRITE.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#if !defined(_WIN32)
#  include <unistd.h>
#endif

#include "child_process.h"
#include "result_text.h"
#include "test_files.h"
#include "tool_targets.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace {

// A picture small enough that the whole file sits in the stdio buffer until
// the flush: only the flush can notice that the system refused it.
constexpr int32_t kSide = 8;

struct PathWriter {
    const char* name;
    std::function<int32_t(const std::wstring&)> store;
};

std::ostream& operator<<(std::ostream& out, const PathWriter& writer) {
    return out << writer.name;
}

int32_t storeGrey(const std::wstring& path) {
    test::Image8 image(kSide, kSide);
    return ximg_bmpStoreFilename8(path.c_str(), &image.image);
}

int32_t storeColour(const std::wstring& path) {
    test::Image3Plane8 image(kSide, kSide);
    return ximg_bmpStoreFilename3Plane8(path.c_str(), &image.image);
}

const PathWriter kWriters[] = {{"grey", storeGrey}, {"colour", storeColour}};

// A full device to write to, in `dir` or the system's, or empty with the
// reason in `skip`. A fault that made a writer replace what it names must not
// reach the system's /dev/full: as root the device is a node of the test's
// own, and the system's is used only by a user who cannot replace it.
std::wstring fullDevice(const test::TempDir& dir, std::string* skip) {
#if defined(_WIN32)
    // Under Wine the host's device, which std::filesystem does not see there.
    // Opened for reading, so that nothing is made where it is missing.
    (void)dir;
    FILE* device = std::fopen("/dev/full", "rb");
    if (device == nullptr) {
        *skip = "no /dev/full here";
        return {};
    }
    std::fclose(device);
    return L"/dev/full";
#else
    if (::geteuid() != 0 && ::access("/dev", W_OK) != 0 && std::filesystem::exists("/dev/full")) return L"/dev/full";
    return std::filesystem::path(test::makeDeviceNode(dir.path(), "full", test::Device::Full, skip)).wstring();
#endif
}

class StoreFlush : public testing::TestWithParam<PathWriter> {};

TEST_P(StoreFlush, FileSizeLimitBelowTheFileGivesWriteFailure) {
    if (!test::childProcessesSupported()) GTEST_SKIP() << "needs fork and setrlimit";
    test::TempDir dir;
    const std::wstring path = dir.widePath(L"limited.bmp");
    test::ChildOptions options;
    options.fileSizeLimit = 1024;  // below the 1098-byte headers and palette
    const test::ChildOutcome outcome =
        test::runInChild([&] { return GetParam().store(path); }, options);
    ASSERT_TRUE(outcome.finished);
    EXPECT_RESULT(outcome.result, BMP_E_WRITE);
    EXPECT_LE(std::filesystem::file_size(dir.file(L"limited.bmp")), 1024u);
}

TEST_P(StoreFlush, FullDeviceGivesWriteFailure) {
    test::TempDir dir;
    std::string skip;
    const std::wstring full = fullDevice(dir, &skip);
    if (full.empty()) GTEST_SKIP() << skip;
    EXPECT_RESULT(GetParam().store(full), BMP_E_WRITE);
}

TEST_P(StoreFlush, WritableFileSucceedsAndHoldsEveryByte) {
    test::TempDir dir;
    const std::wstring path = dir.widePath(L"whole.bmp");
    ASSERT_RESULT(GetParam().store(path), 0);
    test::Image8 loaded;
    EXPECT_GE(ximg_bmpLoadFilename8(path.c_str(), &loaded.image), 0);
    EXPECT_EQ(loaded.image.width, kSide);
}

#if defined(XIMG_BMP_FAULT_INJECTION)
// The flush is the writer's last platform call; its failure, whatever the
// platform's code, is a failed write.
TEST_P(StoreFlush, FailingFlushGivesWriteFailure) {
    test::TempDir dir;
    const std::wstring path = dir.widePath(L"fault.bmp");
    xsys_faultArm(0, 0);
    ASSERT_RESULT(GetParam().store(path), 0);
    const int32_t lastCall = xsys_faultCallCount();
    xsys_faultArm(lastCall, XSYS_E_WRITEFAULT);
    const int32_t result = GetParam().store(path);
    xsys_faultArm(0, 0);
    EXPECT_RESULT(result, BMP_E_WRITE);
}
#endif

std::string writerName(const testing::TestParamInfo<PathWriter>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(PathWriters, StoreFlush, testing::ValuesIn(kWriters), writerName);

// The platform call itself.
TEST(FileFlush, NullFileIsRefused) { EXPECT_RESULT(xsys_fileFlush(nullptr), XSYS_E_INVALIDARG); }

TEST(FileFlush, RefusedBufferedBytesGiveTheSystemsCode) {
    test::TempDir dir;
    std::string skip;
    const std::wstring full = fullDevice(dir, &skip);
    if (full.empty()) GTEST_SKIP() << skip;
    FILE* file = nullptr;
    ASSERT_EQ(xsys_fileOpenW(full.c_str(), L"wb", &file), 0);
    ASSERT_EQ(std::fputc('x', file), 'x');
    EXPECT_LT(xsys_fileFlush(file), 0);
    xsys_fileCloseNoFail(file);
}

}  // namespace
