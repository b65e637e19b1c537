// SPDX-License-Identifier: MIT
// The catalogue of the library's fourteen entry points, and each kind of
// them run the one way every test runs it: loaders over the bytes of a file,
// FILE and path entry points over a FILE or a path the test made. A test that
// holds a rule for every entry point takes its list from here, so an entry
// point added to the library is added to every such test at once.
#ifndef TESTS_ENTRY_POINTS_H
#define TESTS_ENTRY_POINTS_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "bmp_builder.h"
#include "ximg.h"

namespace test {

// What an entry point reads or writes.
enum class Medium { None, File, Stream, Memory, Path };

enum class Family { Probe, SizeQuery, GreyLoad, PlaneLoad, GreyStore, ColourStore };

struct EntryPointName {
    const char* name;  // "ximg_bmpLoad8"
    Family family;
    Medium medium;
};

// All fourteen, in the header's order.
const std::array<EntryPointName, 14>& entryPoints();

// The name without its "ximg_bmp" prefix: "Load8".
std::string shortName(const char* name);

// ---- loaders over the bytes of one file ----

// What a load leaves: its result, and the input's position after it counted
// from where the BMP begins (-1 where the input shows none: memory, a path).
struct Loaded {
    int32_t result = 0;
    int64_t position = -1;
};

template <typename Image>
struct Loader {
    const char* name;      // the way, as test names use it: "StreamOverFile", "Path", ...
    const char* function;  // the entry point: "ximg_bmpLoadStream8"
    Medium medium;         // File for a FILE or a stream attached to one
    Loaded (*load)(const Bytes& file, Image* image);  // a path one writes a temporary file
};

template <typename Image>
void PrintTo(const Loader<Image>& loader, std::ostream* out) {
    *out << loader.function << " (" << loader.name << ")";
}

using GreyLoader = Loader<ximg_image8>;
using PlaneLoader = Loader<ximg_image3Plane8>;

// The grey loaders: a stream over a FILE, a stream over memory, a FILE,
// memory and a path; the three-plane ones: a FILE and a path.
const std::array<GreyLoader, 5>& greyLoaders();
const std::array<PlaneLoader, 2>& planeLoaders();

// ---- entry points over a FILE or a path the caller made ----

// Every entry point that takes a FILE, the stream loader over a stream
// attached to it among them; each runs on an image of its own (a new one to
// load into, a bound 6 x 4 one to store).
struct FileEntryPoint {
    const char* name;
    bool writes;
    int32_t (*call)(std::FILE* file);
};
const std::array<FileEntryPoint, 6>& fileEntryPoints();

// Every entry point that takes a path, with the images a test hands it.
struct PathEntryPoint {
    const char* name;
    bool writes;
    int32_t (*call)(const wchar_t* path, ximg_image8* grey, ximg_image3Plane8* colour);
};
const std::array<PathEntryPoint, 4>& pathEntryPoints();

// ---- one answer per file ----

// Loads `file` through every grey and three-plane loader above, into new
// images, images with small storage and images of 0 x 0, and succeeds when
// each family gives one result code, one image size and the same pixels.
testing::AssertionResult oneAnswerFromEveryEntryPoint(const Bytes& file);

}  // namespace test

#endif
