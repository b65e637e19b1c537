// SPDX-License-Identifier: MIT
// The fault switch of test builds: a per-thread call counter and the number of
// the call that is to fail.
#include "xsys.h"

#if defined(XIMG_BMP_FAULT_INJECTION)

namespace {

struct FaultSetting {
    int32_t callCount = 0;
    int32_t failAt = 0;  // 0: disarmed
    int32_t code = XSYS_E_INJECTED;
};

thread_local FaultSetting faultSetting;

}  // namespace

extern "C" {

void xsys_faultArm(int32_t failAt, int32_t code) {
    faultSetting.callCount = 0;
    faultSetting.failAt = failAt > 0 ? failAt : 0;
    // A fault must read as a failure, so a non-negative code becomes the default.
    faultSetting.code = code < 0 ? code : XSYS_E_INJECTED;
}

int32_t xsys_faultCallCount(void) { return faultSetting.callCount; }

int32_t xsys_faultCheck_(void) {
    if (faultSetting.callCount < INT32_MAX) ++faultSetting.callCount;
    if (faultSetting.failAt != 0 && faultSetting.callCount == faultSetting.failAt)
        return faultSetting.code;
    return 0;
}

}  // extern "C"

#endif
