// SPDX-License-Identifier: MIT
// The release list executor: order, once only, handle nulling, malformed lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "result_text.h"
#include "xstd.h"
#include "xsys.h"

namespace {

// Each release appends the name of what it released.
std::vector<std::string> releaseLog;

struct Resource {
    std::string name;
};

// Receives the Resource itself for both entry kinds. For a handle entry the executor must
// therefore pass the pointer stored in the variable, not the variable's address, or the cast would
// read the wrong memory.
void releaseResource(void* object) { releaseLog.push_back(static_cast<Resource*>(object)->name); }

class CleanupTest : public ::testing::Test {
protected:
    // The log outlives a single test, so names from an earlier test would otherwise show up in the
    // next one's comparison.
    void SetUp() override { releaseLog.clear(); }

    // Runs the executor over entries with the given count and starting result.
    int32_t run(std::vector<xsys_cleanupEntry>& entries, int32_t count, int32_t result,
                int32_t mode = -1) {
        // The count lives in the fixture because the executor writes to it, and tests check after
        // run() that it has dropped to 0.
        countLeft = count;
        int32_t resultVariable = result;
        // The executor's own return value is expected to be 0 even for malformed lists. Their
        // failure shows only in the result variable, which run() hands back.
        EXPECT_EQ(xsys_cleanupExecute_(entries.data(), &countLeft, &resultVariable, mode), 0);
        return resultVariable;
    }

    int32_t countLeft = -99;
};

// Takes the address of a pointer variable, so the executor can release what it points to and then
// set the variable to null.
xsys_cleanupEntry handleEntry(void* variable) {
    return xsys_cleanupEntry{0, XSYS_CLEANUP_HANDLE, variable, releaseResource};
}

// Takes the object directly. There is no variable to null, so only the release function can leave
// a trace in the object.
xsys_cleanupEntry objectEntry(Resource* object) {
    return xsys_cleanupEntry{0, XSYS_CLEANUP_OBJECT, object, releaseResource};
}

// The list is walked from the last index down: entry 2 gives "third", entry 1 "second", entry 0
// "first".
TEST_F(CleanupTest, ReleasesNewestFirstEachOnceAndNullsHandles) {
    Resource first{"first"}, second{"second"}, third{"third"};
    void* firstHandle = &first;
    void* thirdHandle = &third;
    std::vector<xsys_cleanupEntry> entries{handleEntry(&firstHandle), objectEntry(&second),
                                           handleEntry(&thirdHandle)};
    EXPECT_EQ(run(entries, 3, 0), 0);
    EXPECT_EQ(releaseLog, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(countLeft, 0);
    EXPECT_EQ(firstHandle, nullptr);
    EXPECT_EQ(thirdHandle, nullptr);
    // The list is spent: running it again releases nothing.
    xsys_cleanupExecute_(entries.data(), &countLeft, nullptr, -1);
    // The second call got the count of 0 left by the first run, so no entry was in range. It also
    // passed a null result pointer.
    EXPECT_EQ(releaseLog.size(), 3u);
}

// A null handle counts as already released, not as malformed: the result stays 0 and the entry is
// still used up.
TEST_F(CleanupTest, NullHandleIsNotReleased) {
    void* emptyHandle = nullptr;
    std::vector<xsys_cleanupEntry> entries{handleEntry(&emptyHandle)};
    EXPECT_EQ(run(entries, 1, 0), 0);
    EXPECT_TRUE(releaseLog.empty());
    EXPECT_EQ(countLeft, 0);
}

// Positive results such as 1 and 17 must come back exactly, not be folded into 0.
TEST_F(CleanupTest, ResultPassesThroughAWellFormedList) {
    const int32_t results[] = {0, 1, 17, XSYS_E_FAIL, XSYS_E_NOTFOUND};
    for (const int32_t result : results) {
        Resource object{"object"};
        std::vector<xsys_cleanupEntry> entries{objectEntry(&object)};
        EXPECT_EQ(run(entries, 1, result), result);
        // data() of an empty vector may be null, so a count of 0 has to work without touching the
        // entries.
        std::vector<xsys_cleanupEntry> none;
        EXPECT_EQ(run(none, 0, result), result) << "empty list";
    }
}

// With a count of 1 only index 0 is in range, so the walk starts at "released" and never reaches
// "kept".
TEST_F(CleanupTest, EntriesOnlyUpToTheCountAreReleased) {
    Resource kept{"kept"}, released{"released"};
    std::vector<xsys_cleanupEntry> entries{objectEntry(&released), objectEntry(&kept)};
    EXPECT_EQ(run(entries, 1, 0), 0);
    EXPECT_EQ(releaseLog, std::vector<std::string>{"released"});
}

TEST_F(CleanupTest, MalformedListTurnsSuccessIntoInvalidArgAndReleasesTheRest) {
    Resource below{"below"}, above{"above"};
    struct Case {
        const char* what;
        int32_t kind;      // kind of the middle entry
        int32_t count;
        int32_t mode;
        // Names in release order, so highest index first.
        std::vector<std::string> wantReleased;
    };
    // An unknown kind skips only its own entry. A negative count releases nothing, yet the count
    // still ends at 0. A wrong mode spoils the result but all three entries are released.
    const Case cases[] = {
        {"unknown kind", 51, 3, -1, {"above", "below"}},
        {"negative count", XSYS_CLEANUP_OBJECT, -1, -1, {}},
        {"mode other than -1", XSYS_CLEANUP_OBJECT, 3, 0, {"above", "middle", "below"}},
    };
    for (const Case& c : cases) {
        const int32_t startResults[] = {0, 5, XSYS_E_NOTFOUND};
        for (const int32_t start : startResults) {
            // SetUp runs once per test, not once per round, so each round clears the log itself.
            releaseLog.clear();
            Resource middle{"middle"};
            std::vector<xsys_cleanupEntry> entries{objectEntry(&below), objectEntry(&middle),
                                                   objectEntry(&above)};
            entries[1].kind = c.kind;
            // An existing failure wins over the list error. Starts of 0 and 5 both become
            // XSYS_E_INVALIDARG, while a negative start is kept.
            const int32_t want = start < 0 ? start : XSYS_E_INVALIDARG;
            EXPECT_RESULT(run(entries, c.count, start, c.mode), want) << c.what << ", result " << start;
            EXPECT_EQ(releaseLog, c.wantReleased) << c.what;
            EXPECT_EQ(countLeft, 0) << c.what;
        }
    }
}

// The walk meets the entry without a function first, then the one without a target, and must go on
// to the valid one. Both the first and last entries point at kept, so a single "kept" in the log
// shows that only the valid one released it.
TEST_F(CleanupTest, EntryWithoutTargetOrFunctionIsMalformed) {
    Resource kept{"kept"};
    std::vector<xsys_cleanupEntry> entries{objectEntry(&kept),
                                           xsys_cleanupEntry{0, XSYS_CLEANUP_OBJECT, nullptr, releaseResource},
                                           xsys_cleanupEntry{0, XSYS_CLEANUP_OBJECT, &kept, nullptr}};
    EXPECT_RESULT(run(entries, 3, 0), XSYS_E_INVALIDARG);
    EXPECT_EQ(releaseLog, std::vector<std::string>{"kept"});
}

TEST_F(CleanupTest, ReleasesThePlatformResourcesItIsGiven) {
    // A stream over a vector's bytes: the stream goes first, then the vector.
    xstd_vector8 vector{};
    ASSERT_EQ(xstd_vector8_construct(&vector, 0), 0);
    void* block = nullptr;
    ASSERT_EQ(xsys_memory_alloc_internal(16, &block), 0);
    // The vector takes over the block here. Nothing in this test frees it directly; that is left
    // to the vector's release entry.
    vector.data = static_cast<uint8_t*>(block);
    vector.size = vector.capacity = 16;
    xstd_stream stream = nullptr;
    ASSERT_EQ(xstd_stream_newAttachMemoryFixedBuffer(&stream, XSTD_STREAM_READ, vector.data, 16), 0);
    // The stream reads the vector's memory, so it is listed last in order to be released first.
    xsys_cleanupEntry entries[2] = {
        {1, XSYS_CLEANUP_OBJECT, &vector, xstd_vector8_destruct},
        {0, XSYS_CLEANUP_HANDLE, &stream, xstd_stream_delete},
    };
    int32_t count = 2;
    int32_t result = 0;
    EXPECT_EQ(xsys_cleanupExecute_(entries, &count, &result, -1), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(stream, nullptr);
    // The vector is an object entry, so the executor has nothing to null. These cleared fields
    // come from xstd_vector8_destruct.
    EXPECT_EQ(vector.data, nullptr);
    EXPECT_EQ(vector.size, 0);
}

// Even without a count the call returns 0 and reports the error through the result variable.
TEST_F(CleanupTest, NullCountIsRefused) {
    int32_t result = 0;
    EXPECT_EQ(xsys_cleanupExecute_(nullptr, nullptr, &result, -1), 0);
    EXPECT_RESULT(result, XSYS_E_INVALIDARG);
}

}  // namespace
