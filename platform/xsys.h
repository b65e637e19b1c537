// SPDX-License-Identifier: MIT
/* xsys: system services — memory, files by wide path, the per-call release list,
 * and (in test builds only) a switch that makes the N-th platform call fail. */
#ifndef XSYS_H
#define XSYS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

/* Exported functions: dllexport while the DLL is built, dllimport for its
 * users, nothing for the static libraries (XIMG_BMP_STATIC, set by the
 * static CMake targets and pkg-config files). XSYS_CALL fixes the calling
 * convention whatever a Windows caller's default (/Gz, /Gv). */
#if defined(XIMG_BMP_STATIC)
#  define XSYS_API
#elif defined(_WIN32)
#  if defined(XSYS_BUILD)
#    define XSYS_API __declspec(dllexport)
#  else
#    define XSYS_API __declspec(dllimport)
#  endif
#else
#  define XSYS_API __attribute__((visibility("default")))
#endif
#if defined(_WIN32)
#  define XSYS_CALL __cdecl
#else
#  define XSYS_CALL
#endif
/* Typed constants, without an old-style cast in C++. */
#if defined(__cplusplus)
#  define XSYS_CONSTANT_(type, value) static_cast<type>(value)
#else
#  define XSYS_CONSTANT_(type, value) ((type)(value))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Failure codes shared by the platform libraries (HRESULT-style, negative). */
#define XSYS_E_OUTOFMEMORY   XSYS_CONSTANT_(int32_t, 0x8007000E)
#define XSYS_E_INVALIDARG    XSYS_CONSTANT_(int32_t, 0x80070057)
#define XSYS_E_NOTFOUND      XSYS_CONSTANT_(int32_t, 0x80070002) /* file or path missing */
#define XSYS_E_ACCESSDENIED  XSYS_CONSTANT_(int32_t, 0x80070005)
#define XSYS_E_READFAULT     XSYS_CONSTANT_(int32_t, 0x8007001E)
#define XSYS_E_WRITEFAULT    XSYS_CONSTANT_(int32_t, 0x8007001D)
#define XSYS_E_SEEK          XSYS_CONSTANT_(int32_t, 0x80070019)
#define XSYS_E_FILETOOLARGE  XSYS_CONSTANT_(int32_t, 0x800700DF)
#define XSYS_E_EXISTS        XSYS_CONSTANT_(int32_t, 0x80070050)
#define XSYS_E_NAMEINVALID   XSYS_CONSTANT_(int32_t, 0x8007007B) /* path not representable */
/* the path names a directory, not a file */
#define XSYS_E_ISDIRECTORY   XSYS_CONSTANT_(int32_t, 0x80070150)
#define XSYS_E_FAIL          XSYS_CONSTANT_(int32_t, 0x80004005) /* any other OS failure */
/* default code of the fault switch */
#define XSYS_E_INJECTED      XSYS_CONSTANT_(int32_t, 0x8000FFF1)

/* Maps an errno value to one of the codes above. */
XSYS_API int32_t XSYS_CALL xsys_errorFromErrno(int errnoValue);

/* ---- memory ---- */
XSYS_API int32_t XSYS_CALL xsys_memory_alloc_internal(int64_t size, void** block);
XSYS_API int32_t XSYS_CALL xsys_memory_alloc64_internal(int64_t size, void** block);
XSYS_API void XSYS_CALL xsys_memory_free_internal(void* block);
/* Copies size bytes; never fails. The status is always 0. */
XSYS_API int32_t XSYS_CALL xsys_memory_copy(int64_t size, const void* source, void* destination);

/* ---- files ---- */
/* Opens a wide path with a wide stdio mode: L"rb", L"wb", L"r", L"w", L"ab" or
 * one of their "+" forms; any other mode is XSYS_E_INVALIDARG. A path with no
 * native form (a lone surrogate, a value above U+10FFFF) is XSYS_E_NAMEINVALID;
 * on POSIX, U+DC80..U+DCFF stand for the bytes 0x80..0xFF of a name that is
 * not valid UTF-8, and a path the system would refuse as too long is
 * XSYS_E_NAMEINVALID too;
 * a path that names a directory is XSYS_E_ISDIRECTORY in every mode. Devices
 * and FIFOs open as files. *file is null on failure. */
XSYS_API int32_t XSYS_CALL xsys_fileOpenW(const wchar_t* path, const wchar_t* mode, FILE** file);
/* Closes a FILE; a null file is ignored. Usable as a release function. */
XSYS_API void XSYS_CALL xsys_fileCloseNoFail(void* file);
/* Hands the FILE's buffered output to the system, so that a write the system
 * refuses (a full disk, a file-size limit) is seen before the close, whose
 * status xsys_fileCloseNoFail drops. XSYS_E_INVALIDARG for a null file, else
 * the mapped errno of the failed write. */
XSYS_API int32_t XSYS_CALL xsys_fileFlush(FILE* file);

/* Replaces the vector's contents with the whole file (opened "rb", so a
 * directory is XSYS_E_ISDIRECTORY; a FIFO is read to its end). On 32-bit
 * hosts a file larger than INT32_MAX bytes is refused with
 * XSYS_E_FILETOOLARGE, unread; on 64-bit hosts any size is read, and one the
 * memory cannot hold is XSYS_E_OUTOFMEMORY. Sizes past INT32_MAX are in the
 * vector's 64-bit size field (xstd_vector8_getBeginSize refuses them). The
 * vector's storage comes from xsys_memory_alloc_internal, as
 * xstd_vector8_destruct expects. */
struct xstd_vector8;
XSYS_API int32_t XSYS_CALL xsys_fileReadFileBinaryW(const wchar_t* path,
                                                    struct xstd_vector8* vector);

/* ---- release list ---- */
typedef void(XSYS_CALL* xsys_releaseFunction)(void* object);

enum {
    XSYS_CLEANUP_HANDLE = 49, /* target is a variable holding a handle or pointer */
    XSYS_CLEANUP_OBJECT = 50  /* target is the object itself */
};

/* Records keep the default packing whatever the caller's (/Zp, -fpack-struct). */
#pragma pack(push, 8)
typedef struct xsys_cleanupEntry {
    int32_t flags;                /* caller's tag, not interpreted */
    int32_t kind;                 /* XSYS_CLEANUP_HANDLE or XSYS_CLEANUP_OBJECT */
    void* target;
    xsys_releaseFunction release;
} xsys_cleanupEntry;
#pragma pack(pop)

/* Releases entries last-in first-out, each exactly once, and sets *count to 0.
 * For a handle entry the handle held in the target variable is released (when
 * not null) and the variable is nulled; for an object entry the object at the
 * target address is released. mode must be -1 (release all). A malformed list
 * (negative count, unknown kind, null target or function, another mode) turns a
 * non-negative *result into XSYS_E_INVALIDARG, after releasing every entry that
 * can be released; otherwise *result is left as it is. */
XSYS_API int32_t XSYS_CALL xsys_cleanupExecute_(xsys_cleanupEntry* entries, int32_t* count,
                                                int32_t* result, int32_t mode);

/* ---- fault switch (test builds only) ----
 * Every tested platform call of xsys, xstd and ximg counts itself; the call whose
 * number is failAt (1-based) fails with code without side effects. failAt 0
 * disarms the switch; arming resets the counter. A non-negative code would read
 * as success, so it is replaced by XSYS_E_INJECTED. The counter and setting
 * are per thread. */
#if defined(XIMG_BMP_FAULT_INJECTION)
XSYS_API void XSYS_CALL xsys_faultArm(int32_t failAt, int32_t code);
XSYS_API int32_t XSYS_CALL xsys_faultCallCount(void);
/* Used by the platform libraries at the top of each tested call: 0 or the code. */
XSYS_API int32_t XSYS_CALL xsys_faultCheck_(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
