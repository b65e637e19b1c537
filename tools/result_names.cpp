/*
 * Turns an int32_t result code into text for diagnostics. resultName searches one constant table
 * from the top and returns the first match, so the order of entries decides the name of a value
 * that libraries share. describeResult puts that name before the code's bits in hex, so codes
 * missing from the table can still be told apart.
 */
#include "result_names.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "ximg.h"
#include "ximg_bmp.h"
#include "xstd.h"
#include "xsys.h"

namespace tool {

namespace {

struct NamedCode {
    int32_t code;
    const char* name;
};

// Where libraries share a value (XSTD_E_INVALIDARG is XSYS_E_INVALIDARG, for
// instance) the first entry names it.
constexpr NamedCode kNames[] = {
    {BMP_E_WRITE, "BMP_E_WRITE"},
    {BMP_E_FORMAT, "BMP_E_FORMAT"},
    {BMP_E_POSITION, "BMP_E_POSITION"},
    {BMP_E_READ, "BMP_E_READ"},
    {BMP_E_DEPTH, "BMP_E_DEPTH"},
    {BMP_E_COMPRESSION, "BMP_E_COMPRESSION"},
    {BMP_E_SIZE, "BMP_E_SIZE"},
    {XSYS_E_OUTOFMEMORY, "XSYS_E_OUTOFMEMORY"},
    {XSYS_E_INVALIDARG, "XSYS_E_INVALIDARG"},
    {XSYS_E_NOTFOUND, "XSYS_E_NOTFOUND"},
    {XSYS_E_ACCESSDENIED, "XSYS_E_ACCESSDENIED"},
    {XSYS_E_READFAULT, "XSYS_E_READFAULT"},
    {XSYS_E_WRITEFAULT, "XSYS_E_WRITEFAULT"},
    {XSYS_E_SEEK, "XSYS_E_SEEK"},
    {XSYS_E_FILETOOLARGE, "XSYS_E_FILETOOLARGE"},
    {XSYS_E_EXISTS, "XSYS_E_EXISTS"},
    {XSYS_E_NAMEINVALID, "XSYS_E_NAMEINVALID"},
    {XSYS_E_FAIL, "XSYS_E_FAIL"},
    {XSYS_E_INJECTED, "XSYS_E_INJECTED"},
    {XSTD_E_INVALIDARG, "XSTD_E_INVALIDARG"},
    {XSTD_E_READ, "XSTD_E_READ"},
    {XSTD_E_SEEK, "XSTD_E_SEEK"},
    {XSTD_E_POSITION, "XSTD_E_POSITION"},
    {XIMG_E_NOTBOUND, "XIMG_E_NOTBOUND"},
    {XIMG_E_INVALIDARG, "XIMG_E_INVALIDARG"},
    {XIMG_E_TOOLARGE, "XIMG_E_TOOLARGE"},
};

}  // namespace

// The result is never null and points to a string literal, so callers may keep it and need not
// free it.
const char* resultName(int32_t code) {
    for (const NamedCode& entry : kNames) {
        if (entry.code == code) return entry.name;
    }
    return "unknown";
}

std::string describeResult(int32_t code) {
    char hex[16];
    // The cast prints a negative code as its 32-bit pattern: -1 gives 0xffffffff. That is 10
    // characters and a terminator, which fits in 16.
    std::snprintf(hex, sizeof hex, "0x%08" PRIx32, static_cast<uint32_t>(code));
    return std::string(resultName(code)) + " (" + hex + ")";
}

}  // namespace tool
