// SPDX-License-Identifier: MIT
// Interop with two real peers, Pillow and ImageMagick. Files the peers write
// load through the grey and three-plane loaders to the peer's own decoding of
// them; every file our writers produce opens in both peers with the same
// pixels; and the peer files the codec does not decode (run-length encoded,
// bit fields, 16 and 32 bits) get the codec's refusal codes. The peers run at
// test time in a temporary directory; without them the cases are skipped.
// Where the peers cannot run (Windows, also under Wine), the files they write
// can come from a run on a host that has them: with XIMG_BMP_PEER_FILES
// naming a folder, a run with the peers keeps each case's peer files there,
// and a run without them takes them from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "bmp_builder.h"
#include "entry_points.h"
#include "reference_decoder.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;
namespace fs = std::filesystem;

// ---- running the peers ----

constexpr const char* kPython = "/usr/bin/python3";
// The full path: an unrelated `convert` may come earlier on PATH.
constexpr const char* kConvert = "/usr/bin/convert";

enum class Peer { pillow, imageMagick };

const char* peerName(Peer peer) { return peer == Peer::pillow ? "Pillow" : "ImageMagick"; }

fs::path pillowScript() {
    return fs::path(XIMG_BMP_SOURCE_DIR) / "tests" / "peers" / "pillow_peer.py";
}

struct CommandResult {
    int status = -1;
    std::string output;  // standard output and standard error
};

#if !defined(_WIN32)
CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
#else
CommandResult runCommand(const std::string&) { return {}; }
#endif

// A path as one word for sh; temporary paths hold no single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

#if !defined(_WIN32)
std::string checkPillow() {
    if (!fs::exists(kPython)) return std::string(kPython) + " is not installed";
    if (!fs::exists(pillowScript()))
        return "the Pillow script " + pillowScript().string() + " is missing";
    if (runCommand(std::string(kPython) + " -c 'import PIL.Image'").status != 0)
        return std::string("Pillow (python3-pil) is not installed for ") + kPython;
    return "";
}

std::string checkImageMagick() {
    if (!fs::exists(kConvert)) return std::string(kConvert) + " (ImageMagick) is not installed";
    if (runCommand(std::string(kConvert) + " -version").output.find("ImageMagick") ==
        std::string::npos)
        return std::string(kConvert) + " is not ImageMagick's convert";
    return "";
}
#endif

// Why the peer cannot run here; empty when it can. Asked once per process.
const std::string& peerUnavailable(Peer peer) {
#if defined(_WIN32)
    static const std::string reason = "the peers run on POSIX build hosts only";
    (void)peer;
    return reason;
#else
    if (peer == Peer::pillow) {
        static const std::string pillow = checkPillow();
        return pillow;
    }
    static const std::string imageMagick = checkImageMagick();
    return imageMagick;
#endif
}

// ---- peer files kept from a host run ----

constexpr const char* kKeptFilesVariable = "XIMG_BMP_PEER_FILES";

// The running case's folder under the folder `variable` names; empty when it
// is unset.
fs::path caseFolder(const char* variable) {
    const char* root = std::getenv(variable);
    if (root == nullptr || *root == '\0') return {};
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '.');
    return fs::path(root) / name;
}

fs::path keptFolder() { return caseFolder(kKeptFilesVariable); }

// Copies every file of one folder into another, which is made if need be.
testing::AssertionResult copyFolder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to, error);
    for (fs::directory_iterator entry(from, error), end; !error && entry != end;
         entry.increment(error))
        fs::copy_file(entry->path(), to / entry->path().filename(),
                      fs::copy_options::overwrite_existing, error);
    if (error)
        return testing::AssertionFailure() << "cannot copy " << from << " to " << to << ": "
                                           << error.message();
    return testing::AssertionSuccess();
}

// Where this case's peer files come from.
enum class PeerFiles { made, kept };

// Copies the named files between the case's temporary directory and its
// kept folder: out after the peer made them, in when it cannot run here.
testing::AssertionResult copyPeerFiles(const test::TempDir& dir,
                                       const std::vector<std::wstring>& names, bool out) {
    const fs::path kept = keptFolder();
    std::error_code error;
    if (out) fs::create_directories(kept, error);
    for (const std::wstring& name : names) {
        const fs::path from = out ? dir.file(name) : kept / name;
        const fs::path to = out ? kept / name : dir.file(name);
        if (!error) fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        if (error)
            return testing::AssertionFailure() << "cannot copy " << from << " to " << to << ": "
                                               << error.message();
    }
    return testing::AssertionSuccess();
}

// Makes the peer's files with `make` when the peer runs here, else takes the
// kept ones; nothing when neither can be, with the reason in `why`.
std::optional<PeerFiles> peerFiles(Peer peer, const test::TempDir& dir,
                                   const std::vector<std::wstring>& names,
                                   const std::function<testing::AssertionResult()>& make,
                                   std::string* why) {
    const bool keeps = !keptFolder().empty();
    if (peerUnavailable(peer).empty()) {
        testing::AssertionResult made = make();
        if (made && keeps) made = copyPeerFiles(dir, names, true);
        EXPECT_TRUE(made);
        if (!made) return std::nullopt;
        return PeerFiles::made;
    }
    *why = peerUnavailable(peer);
    if (!keeps) {
        *why += std::string(", and ") + kKeptFilesVariable + " names no folder of kept peer files";
        return std::nullopt;
    }
    if (!fs::exists(keptFolder() / names.front())) {
        *why += ", and no host run kept this case's files in " + keptFolder().string();
        return std::nullopt;
    }
    if (!copyPeerFiles(dir, names, false)) return std::nullopt;
    return PeerFiles::kept;
}

// ---- pictures ----

// 8-bit RGB, top row first: a source handed to a peer or a peer's decoding.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    Bytes rgb;
};

void writePpm(const fs::path& path, const RgbImage& image) {
    const std::string header =
        "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.rgb.begin(), image.rgb.end());
    test::writeFileBytes(path, bytes);
}

// The whole file, read in one go (the pictures run to megabytes).
std::optional<Bytes> readWholeFile(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) return std::nullopt;
    Bytes bytes(static_cast<size_t>(size));
    FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (got != bytes.size()) return std::nullopt;
    return bytes;
}

// A binary PPM with 8-bit samples and no comments, as both peers write it.
std::optional<RgbImage> readPpm(const fs::path& path) {
    const std::optional<Bytes> bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    const size_t headerEnd = std::min<size_t>(bytes->size(), 64);
    std::istringstream text(
        std::string(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(headerEnd)));
    std::string magic;
    long width = 0;
    long height = 0;
    long maxValue = 0;
    text >> magic >> width >> height >> maxValue;
    if (!text || magic != "P6" || maxValue != 255 || width < 0 || height < 0) return std::nullopt;
    const auto start = static_cast<size_t>(text.tellg()) + 1;  // one white-space byte
    const auto size = static_cast<size_t>(width * height * 3);
    if (bytes->size() != start + size) return std::nullopt;
    return RgbImage{static_cast<int32_t>(width), static_cast<int32_t>(height),
                    Bytes(bytes->begin() + static_cast<std::ptrdiff_t>(start), bytes->end())};
}

// A picture of `colours` distinct colours (2, 16 or 256), so that the peer
// keeps a palette of that many entries, or of random colours (colours 0).
// With no more pixels than colours every pixel has its own colour.
RgbImage sourcePicture(int32_t width, int32_t height, int colours, uint32_t seed) {
    const auto pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    RgbImage image{width, height, test::randomBytes(pixels * 3, seed)};
    if (colours == 0) return image;
    Bytes palette = test::randomBytes(static_cast<size_t>(colours) * 3, seed + 1);
    for (size_t entry = 0; entry < static_cast<size_t>(colours); ++entry)
        palette[entry * 3] = static_cast<uint8_t>(entry * 167 + 13);  // distinct reds
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        const size_t entry = (pixel * 97 + 5) % static_cast<size_t>(colours);
        std::copy_n(&palette[entry * 3], 3, &image.rgb[pixel * 3]);
    }
    return image;
}

// The grey loader's reading of each pixel: (blue + green + red) / 3, rounded down.
Bytes greyOf(const RgbImage& image) {
    Bytes grey(image.rgb.size() / 3);
    for (size_t pixel = 0; pixel < grey.size(); ++pixel) {
        const uint8_t* rgb = &image.rgb[pixel * 3];
        grey[pixel] = test::referenceGreyOf({rgb[2], rgb[1], rgb[0]});
    }
    return grey;
}

Bytes channelOf(const RgbImage& image, size_t channel) {
    Bytes values(image.rgb.size() / 3);
    for (size_t pixel = 0; pixel < values.size(); ++pixel)
        values[pixel] = image.rgb[pixel * 3 + channel];
    return values;
}

// An image's pixels, top row first, width bytes per row.
Bytes pixelsOf(const ximg_image8& image) {
    const auto width = static_cast<size_t>(image.width);
    Bytes pixels(width * static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height && width > 0; ++y)
        std::copy_n(image.storage + static_cast<std::ptrdiff_t>(y) * image.stride, width,
                    &pixels[static_cast<size_t>(y) * width]);
    return pixels;
}

// Empty when the pictures agree, else the first differing pixel, with
// `channels` values per pixel (1 for a plane, 3 for RGB).
std::string firstDifference(const std::string& what, const Bytes& have, const Bytes& want,
                            int32_t width, int32_t channels = 1) {
    if (have.size() != want.size())
        return what + ": have " + std::to_string(have.size()) + " values, want " +
               std::to_string(want.size());
    const auto mismatch = std::mismatch(have.begin(), have.end(), want.begin());
    if (mismatch.first == have.end()) return "";
    const auto index = mismatch.first - have.begin();
    const auto pixel = index / channels;
    std::string where = "(x " + std::to_string(width == 0 ? 0 : pixel % width) + ", y " +
                        std::to_string(width == 0 ? 0 : pixel / width) + ")";
    if (channels == 3) where += std::string(" in ") + "RGB"[index % 3];
    return what + ": first difference at " + where + ": have " + std::to_string(*mismatch.first) +
           ", want " + std::to_string(*mismatch.second);
}

// Checks a loaded grey image against the peer's decoding.
void expectGrey(const char* how, const test::Image8& image, const RgbImage& peer) {
    ASSERT_EQ(image.image.width, peer.width) << how;
    ASSERT_EQ(image.image.height, peer.height) << how;
    const std::string difference =
        firstDifference(how, pixelsOf(image.image), greyOf(peer), peer.width);
    EXPECT_TRUE(difference.empty()) << difference;
}

void expectPlanes(const char* how, const test::Image3Plane8& image, const RgbImage& peer) {
    static const char* const kPlaneNames[] = {"red plane", "green plane", "blue plane"};
    for (int plane = 0; plane < 3; ++plane) {
        const ximg_image8& record = image.image.planes[plane];
        ASSERT_EQ(record.width, peer.width) << how << ", " << kPlaneNames[plane];
        ASSERT_EQ(record.height, peer.height) << how << ", " << kPlaneNames[plane];
        const std::string difference =
            firstDifference(std::string(how) + ", " + kPlaneNames[plane], pixelsOf(record),
                            channelOf(peer, static_cast<size_t>(plane)), peer.width);
        EXPECT_TRUE(difference.empty()) << difference;
    }
}

// ---- the fields of a peer's file ----

struct StoredHeader {
    uint32_t offBits;
    uint32_t infoSize;
    int32_t width;
    int32_t height;
    uint16_t bits;
    uint32_t compression;
};

std::optional<StoredHeader> storedHeader(const Bytes& file) {
    if (file.size() < 54 || test::readU16(file, 0) != 0x4D42) return std::nullopt;
    return StoredHeader{test::readU32(file, 10),
                        test::readU32(file, 14),
                        static_cast<int32_t>(test::readU32(file, 18)),
                        static_cast<int32_t>(test::readU32(file, 22)),
                        test::readU16(file, 28),
                        test::readU32(file, 30)};
}

std::string describe(const StoredHeader& header) {
    std::ostringstream out;
    out << "biSize " << header.infoSize << ", " << header.width << " x " << header.height << ", "
        << header.bits << " bits, compression " << header.compression;
    return out.str();
}

// The same file stored top-down: rows in reverse order and biHeight negated.
// Nothing when the file does not hold all its rows.
std::optional<Bytes> turnedTopDown(const Bytes& file, const StoredHeader& header) {
    Bytes turned = file;
    const auto stride = static_cast<size_t>(test::rowStride(header.bits, header.width));
    const auto rows = static_cast<size_t>(header.height);
    if (header.height < 0 || file.size() < header.offBits + rows * stride) return std::nullopt;
    for (size_t row = 0; row < rows; ++row) {
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(header.offBits + row * stride);
        const auto to = header.offBits + (rows - 1 - row) * stride;
        std::copy_n(from, stride, turned.begin() + static_cast<std::ptrdiff_t>(to));
    }
    test::writeU32(turned, 22, static_cast<uint32_t>(-header.height));
    return turned;
}

// ---- files written by the peers ----

enum class Order { bottomUp, topDown };

struct PeerFileCase {
    Peer peer;
    const char* pillowMode;  // the Pillow image mode saved; unused for ImageMagick
    uint16_t bits;
    uint32_t infoSize;  // 40, 108 or 124
    int32_t width;
    int32_t height;
    Order order;
};

void PrintTo(const PeerFileCase& c, std::ostream* out) {
    *out << peerName(c.peer);
    if (c.peer == Peer::pillow) *out << " mode " << c.pillowMode;
    *out << ", " << c.bits << " bits, " << c.infoSize << "-byte info header, " << c.width << " x "
         << c.height << (c.order == Order::topDown ? ", turned top-down" : ", bottom-up");
}

std::string peerFileName(const testing::TestParamInfo<PeerFileCase>& info) {
    const PeerFileCase& c = info.param;
    std::string name = peerName(c.peer);
    if (c.peer == Peer::pillow) name += std::string("_") + c.pillowMode;
    name += "_" + std::to_string(c.bits) + "bit_V" + std::to_string(c.infoSize) + "_" +
            std::to_string(c.width) + "x" + std::to_string(c.height);
    return name + (c.order == Order::topDown ? "_TopDown" : "");
}

// Colours in the source, so that each peer writes the depth the case asks for.
int sourceColours(const PeerFileCase& c) {
    if (c.peer == Peer::pillow) {
        const std::string mode = c.pillowMode;
        return mode == "P" ? 256 : mode == "P16" ? 16 : 0;
    }
    return c.bits == 1 ? 2 : c.bits == 4 ? 16 : c.bits == 8 ? 256 : 0;
}

// ImageMagick: the header version comes from the format prefix (BMP3: gives 40
// bytes) and the rendering intent (BMP: gives 124 bytes with one, 108 without);
// the palette size picks the bit count (2 colours 1 bit, 16 colours 4 bits).
std::string imageMagickWrite(const PeerFileCase& c, const fs::path& source, const fs::path& bmp,
                             const fs::path& decoded) {
    std::string depth;
    switch (c.bits) {
        case 1: depth = "+dither -colors 2"; break;
        case 4: depth = "+dither -colors 16"; break;
        case 8: depth = "+dither -colors 256"; break;
        default: depth = "-type TrueColor"; break;
    }
    const std::string intent = c.infoSize == 108 ? " -intent Undefined" : "";
    const std::string format = c.infoSize == 40 ? "BMP3:" : "BMP:";
    // One run writes the file, then reads it back and saves its decoding.
    return std::string(kConvert) + " " + quoted(source) + " -alpha off " + depth + intent +
           " -compress None -write " + format + quoted(bmp) + " +delete +compress " + quoted(bmp) +
           " -depth 8 ppm:" + quoted(decoded);
}

std::string pillowWrite(const PeerFileCase& c, const fs::path& source, const fs::path& bmp,
                        const fs::path& decoded) {
    return std::string(kPython) + " " + quoted(pillowScript()) + " write " + quoted(source) + " " +
           c.pillowMode + " " + quoted(bmp) + " " + quoted(decoded);
}

struct PeerFile {
    Bytes bytes;
    RgbImage decoded;
};

// Has the peer write the case's file and decode it; a failure says why.
const std::vector<std::wstring> kPeerFileNames = {L"peer.bmp", L"peer-decoded.ppm"};

testing::AssertionResult writePeerFile(const test::TempDir& dir, const PeerFileCase& c) {
    const fs::path source = dir.file(L"source.ppm");
    const fs::path bmp = dir.file(L"peer.bmp");
    const fs::path decoded = dir.file(L"peer-decoded.ppm");
    const auto seed = static_cast<uint32_t>(c.width * 7919 + c.height * 31 + c.bits);
    writePpm(source, sourcePicture(c.width, c.height, sourceColours(c), seed));
    const std::string command = c.peer == Peer::pillow ? pillowWrite(c, source, bmp, decoded)
                                                       : imageMagickWrite(c, source, bmp, decoded);
    const CommandResult run = runCommand(command);
    if (run.status != 0)
        return testing::AssertionFailure() << command << "\nexited with " << run.status << ":\n"
                                           << run.output;
    return testing::AssertionSuccess();
}

testing::AssertionResult readPeerFile(const test::TempDir& dir, PeerFile* file) {
    const std::optional<RgbImage> image = readPpm(dir.file(L"peer-decoded.ppm"));
    const std::optional<Bytes> bytes = readWholeFile(dir.file(L"peer.bmp"));
    if (!image || !bytes) return testing::AssertionFailure() << "no peer file or no decoding";
    file->bytes = *bytes;
    file->decoded = *image;
    return testing::AssertionSuccess();
}

// A peer that wrote something else than the case asks for would make the
// case test that instead without saying so.
testing::AssertionResult isAsAsked(const std::optional<StoredHeader>& header,
                                   const PeerFileCase& c) {
    if (!header) return testing::AssertionFailure() << "the peer's file has no BMP headers";
    if (header->infoSize != c.infoSize || header->bits != c.bits || header->compression != 0 ||
        header->width != c.width || header->height != c.height)
        return testing::AssertionFailure()
               << "the peer wrote " << describe(*header) << "; the case wants biSize " << c.infoSize
               << ", " << c.width << " x " << c.height << ", " << c.bits << " bits, compression 0";
    return testing::AssertionSuccess();
}

class PeerFileLoad : public testing::TestWithParam<PeerFileCase> {};

TEST_P(PeerFileLoad, LoadsToThePeersOwnDecoding) {
    const PeerFileCase& c = GetParam();
    test::TempDir dir;
    std::string why;
    if (!peerFiles(c.peer, dir, kPeerFileNames, [&] { return writePeerFile(dir, c); }, &why)) {
        if (HasFailure()) return;
        GTEST_SKIP() << why;
    }
    PeerFile peer;
    ASSERT_TRUE(readPeerFile(dir, &peer));
    const std::optional<StoredHeader> header = storedHeader(peer.bytes);
    ASSERT_TRUE(isAsAsked(header, c));
    ASSERT_EQ(peer.decoded.width, c.width);
    ASSERT_EQ(peer.decoded.height, c.height);
    const std::optional<Bytes> turned =
        c.order == Order::topDown ? turnedTopDown(peer.bytes, *header) : peer.bytes;
    ASSERT_TRUE(turned.has_value()) << "the peer's file ends inside its pixel rows";
    const Bytes& file = *turned;
    const fs::path path = dir.file(L"load.bmp");
    test::writeFileBytes(path, file);

    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
    test::FilePtr stdioFile = test::fileWithBytes(file);
    EXPECT_RESULT(ximg_bmpGetImageSize(stdioFile.get(), &width, &height, &bits), 0);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.order == Order::topDown ? -c.height : c.height);
    EXPECT_EQ(bits, c.bits);

    test::Image8 fromMemory;
    EXPECT_GE(
        ximg_bmpLoadFromMemory8(file.data(), static_cast<int32_t>(file.size()), &fromMemory.image),
        0);
    expectGrey("grey loader from memory", fromMemory, peer.decoded);

    test::Image8 fromPath;
    EXPECT_GE(ximg_bmpLoadFilename8(path.wstring().c_str(), &fromPath.image), 0);
    expectGrey("grey loader from a path", fromPath, peer.decoded);

    // Palette files load into the palette's colours as well.
    test::Image3Plane8 planes;
    EXPECT_GE(ximg_bmpLoadFilename3Plane8(path.wstring().c_str(), &planes.image), 0);
    expectPlanes("three-plane loader from a path", planes, peer.decoded);
    EXPECT_TRUE(test::oneAnswerFromEveryEntryPoint(file));
}

struct Size {
    int32_t width;
    int32_t height;
};

// Widths 1 to 9 cover every row padding at each depth, with enough rows for
// at least 17 pixels, so that an 8-bit palette cannot shrink to 16 colours;
// 40 x 1 is a single row.
std::vector<Size> smallSizes(uint16_t bits, Peer peer) {
    std::vector<Size> sizes;
    for (int32_t width = 1; width <= 9; ++width)
        sizes.push_back({width, std::max(3, (20 + width - 1) / width)});
    sizes.push_back({40, 1});
    // ImageMagick writes a 1 x 1 picture at 1 bit whatever palette it is asked for.
    if (peer == Peer::pillow || bits == 1 || bits == 24) sizes.push_back({1, 1});
    return sizes;
}

constexpr Size k640x480{640, 480};
constexpr Size k1023x769{1023, 769};
constexpr uint16_t kPeerDepths[] = {1, 4, 8, 24};

struct PillowMode {
    const char* mode;
    uint16_t bits;
};

// Pillow writes 40-byte headers at 1, 8 and 24 bits (no 4-bit form): "L"
// with a grey palette, "P" with 256 entries, "P16" with 16.
constexpr PillowMode kPillowModes[] = {{"1", 1}, {"L", 8}, {"P", 8}, {"P16", 8}, {"RGB", 24}};

std::vector<PeerFileCase> peerFileCases() {
    std::vector<PeerFileCase> cases;
    // ImageMagick writes 1, 4, 8 and 24 bits under each header. The large
    // sizes, slow to quantise, are spread over the headers.
    for (uint32_t infoSize : {40u, 108u, 124u})
        for (uint16_t bits : kPeerDepths) {
            std::vector<Size> sizes = smallSizes(bits, Peer::imageMagick);
            sizes.push_back(infoSize == 108 ? k640x480 : k1023x769);
            for (Size size : sizes)
                cases.push_back({Peer::imageMagick, "", bits, infoSize, size.width, size.height,
                                 Order::bottomUp});
        }
    for (PillowMode mode : kPillowModes) {
        std::vector<Size> sizes = smallSizes(mode.bits, Peer::pillow);
        sizes.push_back(k1023x769);
        for (Size size : sizes)
            cases.push_back(
                {Peer::pillow, mode.mode, mode.bits, 40, size.width, size.height, Order::bottomUp});
    }
    // Neither peer writes top-down files: these are the peers' files with the
    // rows reversed and biHeight negated, which still decode as the peer did.
    for (uint16_t bits : kPeerDepths)
        for (Size size : {Size{1, 20}, Size{3, 7}, Size{9, 3}, k1023x769})
            cases.push_back(
                {Peer::imageMagick, "", bits, 124, size.width, size.height, Order::topDown});
    for (PillowMode mode : {kPillowModes[0], kPillowModes[3], kPillowModes[4]})
        for (Size size : {Size{5, 4}, k640x480})
            cases.push_back(
                {Peer::pillow, mode.mode, mode.bits, 40, size.width, size.height, Order::topDown});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerFileLoad, testing::ValuesIn(peerFileCases()), peerFileName);

// ---- peer files the codec refuses ----

struct RefusedCase {
    const char* name;
    Peer peer;
    const char* options;  // ImageMagick options, or the Pillow mode
    const char* format;   // ImageMagick's output prefix
    int colours;          // colours of the source picture, 0 for random
    uint32_t infoSize;
    uint16_t bits;
    uint32_t compression;
    int32_t loadCode;  // of both grey entry points and the three-plane loader
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name << " from " << peerName(c.peer) << " (" << c.options << "): biSize "
         << c.infoSize << ", " << c.bits << " bits, compression " << c.compression;
}

// ImageMagick writes every 16-bit file with bit fields and run-length encodes
// only at 8 bits (a 16-colour picture with -compress RLE becomes RLE8), and
// Pillow writes neither, so no uncompressed 16-bit or RLE4 file is in the table.
const RefusedCase kRefused[] = {
    {"Rle8V3", Peer::imageMagick, "-alpha off +dither -colors 256 -compress RLE", "BMP3:", 256, 40,
     8, 1, BMP_E_COMPRESSION},
    {"Rle8V5", Peer::imageMagick, "-alpha off +dither -colors 256 -compress RLE", "BMP:", 256, 124,
     8, 1, BMP_E_COMPRESSION},
    {"Rle8From16Colours", Peer::imageMagick, "-alpha off +dither -colors 16 -compress RLE",
     "BMP3:", 16, 40, 8, 1, BMP_E_COMPRESSION},
    {"BitFields16Rgb565V3", Peer::imageMagick, "-alpha off -define bmp:subtype=RGB565", "BMP3:", 0,
     40, 16, 3, BMP_E_COMPRESSION},
    {"BitFields16Rgb555V5", Peer::imageMagick, "-alpha off -define bmp:subtype=RGB555", "BMP:", 0,
     124, 16, 3, BMP_E_COMPRESSION},
    {"BitFields32V4", Peer::imageMagick, "-alpha set -type TrueColorAlpha -intent Undefined",
     "BMP:", 0, 108, 32, 3, BMP_E_COMPRESSION},
    {"BitFields32V5", Peer::imageMagick, "-alpha set -type TrueColorAlpha", "BMP:", 0, 124, 32, 3,
     BMP_E_COMPRESSION},
    {"Uncompressed32V3", Peer::imageMagick, "-alpha set -define bmp3:alpha=true", "BMP3:", 0, 40,
     32, 0, BMP_E_DEPTH},
    {"Uncompressed32Pillow", Peer::pillow, "RGBA", "", 0, 40, 32, 0, BMP_E_DEPTH},
};

class PeerFileRefusal : public testing::TestWithParam<RefusedCase> {};

constexpr int32_t kRefusedWidth = 7;
constexpr int32_t kRefusedHeight = 5;

testing::AssertionResult writeRefusedFile(const test::TempDir& dir, const RefusedCase& c) {
    const fs::path source = dir.file(L"source.ppm");
    const fs::path bmp = dir.file(L"peer.bmp");
    writePpm(source, sourcePicture(kRefusedWidth, kRefusedHeight, c.colours, 11));
    const std::string command = c.peer == Peer::pillow
                                    ? std::string(kPython) + " " + quoted(pillowScript()) +
                                          " write " + quoted(source) + " " + c.options + " " +
                                          quoted(bmp) + " " + quoted(dir.file(L"peer-decoded.ppm"))
                                    : std::string(kConvert) + " " + quoted(source) + " " +
                                          c.options + " " + c.format + quoted(bmp);
    const CommandResult run = runCommand(command);
    if (run.status != 0 || !fs::exists(bmp))
        return testing::AssertionFailure() << command << "\nexited with " << run.status << ":\n"
                                           << run.output;
    return testing::AssertionSuccess();
}

// A refusal for the bit count comes after storage of the file's size was
// given; a refusal for compression before any storage.
void expectStorageAfterRefusal(const char* how, const ximg_image8& image, int32_t code) {
    if (code == BMP_E_DEPTH) {
        EXPECT_EQ(image.width, kRefusedWidth) << how;
        EXPECT_EQ(image.height, kRefusedHeight) << how;
        EXPECT_NE(image.isBound, 0) << how;
    } else {
        EXPECT_EQ(image.isBound, 0) << how;
    }
}

TEST_P(PeerFileRefusal, GivesTheCodecsCode) {
    const RefusedCase& c = GetParam();
    test::TempDir dir;
    std::string why;
    if (!peerFiles(c.peer, dir, {L"peer.bmp"}, [&] { return writeRefusedFile(dir, c); }, &why)) {
        if (HasFailure()) return;
        GTEST_SKIP() << why;
    }
    const Bytes file = test::readFileBytes(dir.file(L"peer.bmp"));
    const std::optional<StoredHeader> header = storedHeader(file);
    ASSERT_TRUE(header.has_value());
    ASSERT_TRUE(header->infoSize == c.infoSize && header->bits == c.bits &&
                header->compression == c.compression && header->width == kRefusedWidth &&
                header->height == kRefusedHeight)
        << "the peer wrote " << describe(*header);
    const fs::path path = dir.file(L"peer.bmp");

    // The probe reports what it can read; a compressed file is refused.
    int32_t width = -1;
    int32_t height = -1;
    uint32_t bits = 1;
    test::FilePtr stdioFile = test::fileWithBytes(file);
    if (c.compression == 0) {
        EXPECT_RESULT(ximg_bmpGetImageSize(stdioFile.get(), &width, &height, &bits), 0);
        EXPECT_EQ(width, kRefusedWidth);
        EXPECT_EQ(height, kRefusedHeight);
        EXPECT_EQ(bits, c.bits);
    } else {
        EXPECT_RESULT(ximg_bmpGetImageSize(stdioFile.get(), &width, &height, &bits), BMP_E_COMPRESSION);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_EQ(bits, 0u);
    }

    test::Image8 fromMemory;
    EXPECT_EQ(
        ximg_bmpLoadFromMemory8(file.data(), static_cast<int32_t>(file.size()), &fromMemory.image),
        c.loadCode);
    expectStorageAfterRefusal("grey loader from memory", fromMemory.image, c.loadCode);
    test::Image8 fromPath;
    EXPECT_EQ(ximg_bmpLoadFilename8(path.wstring().c_str(), &fromPath.image), c.loadCode);
    expectStorageAfterRefusal("grey loader from a path", fromPath.image, c.loadCode);
    test::Image3Plane8 planes;
    EXPECT_EQ(ximg_bmpLoadFilename3Plane8(path.wstring().c_str(), &planes.image), c.loadCode);
    for (const ximg_image8& plane : planes.image.planes)
        expectStorageAfterRefusal("three-plane loader", plane, c.loadCode);
    EXPECT_TRUE(test::oneAnswerFromEveryEntryPoint(file));
}

std::string refusedName(const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Peers, PeerFileRefusal, testing::ValuesIn(kRefused), refusedName);

// ---- our files in the peers ----

// A FILE writer's case also runs its path form, which writes the same bytes.
enum class Writer { store8, storeToMemory8, store3Plane8, storeToMemory24 };

const char* writerName(Writer writer) {
    switch (writer) {
        case Writer::store8: return "Store8";
        case Writer::storeToMemory8: return "StoreToMemory8";
        case Writer::store3Plane8: return "Store3Plane8";
        default: return "StoreToMemory24";
    }
}

bool writesGrey(Writer writer) {
    return writer == Writer::store8 || writer == Writer::storeToMemory8;
}

bool writesMemory(Writer writer) {
    return writer == Writer::storeToMemory8 || writer == Writer::storeToMemory24;
}

struct WriterCase {
    Writer writer;
    Peer peer;
};

void PrintTo(const WriterCase& c, std::ostream* out) {
    *out << writerName(c.writer) << " read by " << peerName(c.peer);
}

// The pixels an image holds, as the RGB a peer should decode.
RgbImage expectedRgb(const ximg_image8& grey) {
    const Bytes levels = pixelsOf(grey);
    RgbImage image{grey.width, grey.height, Bytes(levels.size() * 3)};
    for (size_t pixel = 0; pixel < levels.size(); ++pixel)
        std::fill_n(&image.rgb[pixel * 3], 3, levels[pixel]);
    return image;
}

RgbImage expectedRgb(const ximg_image3Plane8& colour) {
    const ximg_image8& red = colour.planes[0];
    RgbImage image{red.width, red.height, Bytes(pixelsOf(red).size() * 3)};
    for (size_t plane = 0; plane < 3; ++plane) {
        const Bytes values = pixelsOf(colour.planes[plane]);
        for (size_t pixel = 0; pixel < values.size(); ++pixel)
            image.rgb[pixel * 3 + plane] = values[pixel];
    }
    return image;
}

testing::AssertionResult storeToFile(Writer writer, const fs::path& path, const void* image) {
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) return testing::AssertionFailure() << "cannot create " << path;
    const int32_t result =
        writer == Writer::store8
            ? ximg_bmpStore8(file, static_cast<const ximg_image8*>(image))
            : ximg_bmpStore3Plane8(file, static_cast<const ximg_image3Plane8*>(image));
    const bool closed = std::fclose(file) == 0;
    if (result != 0 || !closed)
        return testing::AssertionFailure() << writerName(writer) << " returned " << result;
    return testing::AssertionSuccess();
}

testing::AssertionResult storeToPath(Writer writer, const fs::path& path, const void* image) {
    const std::wstring widePath = path.wstring();
    const int32_t result =
        writer == Writer::store8
            ? ximg_bmpStoreFilename8(widePath.c_str(), static_cast<const ximg_image8*>(image))
            : ximg_bmpStoreFilename3Plane8(widePath.c_str(),
                                           static_cast<const ximg_image3Plane8*>(image));
    if (result != 0)
        return testing::AssertionFailure() << writerName(writer) << "'s path form returned " << result;
    return testing::AssertionSuccess();
}

testing::AssertionResult storeToMemory(Writer writer, const fs::path& path, int32_t width,
                                       int32_t height, const void* image) {
    int32_t size = 0;
    const uint32_t bits = writer == Writer::storeToMemory8 ? 8 : 24;
    if (ximg_bmpGetStorageSize(width, height, bits, &size) != 0)
        return testing::AssertionFailure() << "no storage size for " << width << " x " << height;
    Bytes block(static_cast<size_t>(size));
    const int32_t result =
        writer == Writer::storeToMemory8
            ? ximg_bmpStoreToMemory8(block.data(), static_cast<const ximg_image8*>(image))
            : ximg_bmpStoreToMemory24(block.data(), static_cast<const ximg_image3Plane8*>(image));
    if (result != 0)
        return testing::AssertionFailure() << writerName(writer) << " returned " << result;
    test::writeFileBytes(path, block);
    return testing::AssertionSuccess();
}

void fillRandom(ximg_image8& plane, uint32_t seed) {
    const auto width = static_cast<size_t>(plane.width);
    for (int32_t y = 0; y < plane.height; ++y) {
        const Bytes row = test::randomBytes(width, seed + static_cast<uint32_t>(y) * 7919u);
        std::copy(row.begin(), row.end(),
                  plane.storage + static_cast<std::ptrdiff_t>(y) * plane.stride);
    }
}

// Where the case's writer stores an image: one file, or for a FILE writer
// the FILE form and the path form.
struct OurFiles {
    fs::path file;
    fs::path pathForm;  // empty for the memory writers
};

testing::AssertionResult store(Writer writer, Size size, const OurFiles& files, const void* image) {
    if (writesMemory(writer)) return storeToMemory(writer, files.file, size.width, size.height, image);
    testing::AssertionResult stored = storeToFile(writer, files.file, image);
    if (!stored) return stored;
    return storeToPath(writer, files.pathForm, image);
}

// Writes an image of the size with the case's writer; `want` receives its pixels.
testing::AssertionResult writeOurFiles(Writer writer, Size size, uint32_t seed, const OurFiles& files,
                                       RgbImage* want) {
    if (writesGrey(writer)) {
        test::Image8 image(size.width, size.height);
        fillRandom(image.image, seed);
        *want = expectedRgb(image.image);
        return store(writer, size, files, &image.image);
    }
    test::Image3Plane8 image(size.width, size.height);
    for (uint32_t plane = 0; plane < 3; ++plane)
        fillRandom(image.image.planes[plane], seed * 3 + plane);
    *want = expectedRgb(image.image);
    return store(writer, size, files, &image.image);
}

// One peer run decodes every file: ImageMagick reads, writes and drops each in
// turn; the Pillow script takes the pairs.
std::string decodeAll(Peer peer, const std::vector<fs::path>& bmps,
                      const std::vector<fs::path>& ppms) {
    std::string command;
    if (peer == Peer::pillow) {
        command = std::string(kPython) + " " + quoted(pillowScript()) + " decode";
        for (size_t at = 0; at < bmps.size(); ++at)
            command += " " + quoted(bmps[at]) + " " + quoted(ppms[at]);
        return command;
    }
    command = kConvert;
    for (size_t at = 0; at < bmps.size(); ++at) {
        const bool last = at + 1 == bmps.size();
        command += " " + quoted(bmps[at]) + " -depth 8 " + (last ? "" : "-write ") +
                   "ppm:" + quoted(ppms[at]) + (last ? "" : " +delete");
    }
    return command;
}

class OurFileInPeer : public testing::TestWithParam<WriterCase> {};

// Files our writers made in a build whose tests cannot start the peers
// (Windows): with XIMG_BMP_OUR_FILES naming a folder, such a run leaves each
// case's files there with the pixels they hold ("-want.ppm"), and a run with
// the peers has them decode those files in place of files of its own.
constexpr const char* kOurFilesVariable = "XIMG_BMP_OUR_FILES";

TEST_P(OurFileInPeer, DecodesToTheImagesPixels) {
    const WriterCase& c = GetParam();
    const fs::path shared = caseFolder(kOurFilesVariable);
    const bool peerRuns = peerUnavailable(c.peer).empty();
    if (!peerRuns && shared.empty())
        GTEST_SKIP() << peerUnavailable(c.peer) << ", and " << kOurFilesVariable
                     << " names no folder to leave this build's files in for a host's peers";
    const bool fromShared = peerRuns && !shared.empty();
    const Size sizes[] = {{1, 1}, {2, 3},  {3, 2},  {4, 5},
                          {5, 4}, {7, 1}, {8, 2}, {9, 7}, {33, 9}, {1023, 769}};
    test::TempDir dir;
    if (fromShared) {
        ASSERT_TRUE(copyFolder(shared, dir.path())) << "another build's files";
    }
    std::vector<fs::path> bmps;
    std::vector<fs::path> ppms;
    std::vector<RgbImage> wants;
    for (const Size& size : sizes) {
        const std::wstring stem =
            L"ours-" + std::to_wstring(size.width) + L"x" + std::to_wstring(size.height);
        OurFiles files{dir.file(stem + L".bmp"), {}};
        if (!writesMemory(c.writer)) files.pathForm = dir.file(stem + L"-path.bmp");
        RgbImage want;
        const fs::path wantFile = dir.file(stem + L"-want.ppm");
        if (fromShared) {
            const std::optional<RgbImage> left = readPpm(wantFile);
            ASSERT_TRUE(left.has_value()) << "another build left no " << wantFile;
            want = *left;
        } else {
            ASSERT_TRUE(writeOurFiles(c.writer, size,
                                      static_cast<uint32_t>(size.width * 131 + size.height),
                                      files, &want));
            if (!peerRuns) writePpm(wantFile, want);
        }
        for (const fs::path& bmp : {files.file, files.pathForm}) {
            if (bmp.empty()) continue;
            bmps.push_back(bmp);
            ppms.push_back(fs::path(bmp).replace_extension(".ppm"));
            wants.push_back(want);
        }
    }
    if (!peerRuns) {
        ASSERT_TRUE(copyFolder(dir.path(), shared));
        GTEST_SKIP() << "this build's files are left in " << shared.string() << " for a host's "
                     << peerName(c.peer) << " to decode";
    }
    const std::string command = decodeAll(c.peer, bmps, ppms);
    const CommandResult run = runCommand(command);
    ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
    for (size_t at = 0; at < bmps.size(); ++at) {
        SCOPED_TRACE(bmps[at].filename().string());
        const std::optional<RgbImage> decoded = readPpm(ppms[at]);
        ASSERT_TRUE(decoded.has_value()) << peerName(c.peer) << " left no decoding";
        ASSERT_EQ(decoded->width, wants[at].width);
        ASSERT_EQ(decoded->height, wants[at].height);
        const std::string difference =
            firstDifference(peerName(c.peer), decoded->rgb, wants[at].rgb, wants[at].width, 3);
        EXPECT_TRUE(difference.empty()) << difference;
    }
}

std::vector<WriterCase> writerCases() {
    std::vector<WriterCase> cases;
    for (Writer writer :
         {Writer::store8, Writer::storeToMemory8, Writer::store3Plane8, Writer::storeToMemory24})
        for (Peer peer : {Peer::pillow, Peer::imageMagick}) cases.push_back({writer, peer});
    return cases;
}

std::string writerCaseName(const testing::TestParamInfo<WriterCase>& info) {
    return std::string(writerName(info.param.writer)) + "_" + peerName(info.param.peer);
}

INSTANTIATE_TEST_SUITE_P(Writers, OurFileInPeer, testing::ValuesIn(writerCases()), writerCaseName);

}  // namespace
