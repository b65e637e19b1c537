// SPDX-License-Identifier: MIT
// Entry point of ximg_bmp.dll. The codec keeps no global state, so there is
// nothing to set up or tear down; per-thread notifications are switched off
// because nothing listens for them.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
    (void)lpvReserved;
    if (fdwReason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(hinstDLL);
    return TRUE;
}
