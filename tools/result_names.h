// Names of the result codes the codec and the platform libraries give.
#ifndef XIMG_BMP_TOOL_RESULT_NAMES_H
#define XIMG_BMP_TOOL_RESULT_NAMES_H

#include <cstdint>
#include <string>

namespace tool {

// The code's name, or "unknown" for a value no library defines.
const char* resultName(int32_t code);
// "NAME (0x........)".
std::string describeResult(int32_t code);

}  // namespace tool

#endif
