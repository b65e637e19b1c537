// SPDX-License-Identifier: MIT
// Internal to the platform libraries: the rules behind xsys_osAllocateStorage
// with the system's answer as an argument, so that a test can give it any
// answer, and what the table of mapped blocks holds. Systems with madvise only.
#ifndef XSYS_MEMORY_STORAGE_H
#define XSYS_MEMORY_STORAGE_H

#include <cstddef>

// Whether transparent huge pages are on, from the text of the system's
// setting ("always [madvise] never"): the setting exists (`setting` is not
// null), says something, and does not choose "never".
bool xsysHugePagesEnabled(const char* setting);

// xsys_osAllocateStorage as it is when the system's setting says
// `systemGivesHugePages`; the process's own switch (PR_SET_THP_DISABLE) is
// asked as the block is given. Freed by xsys_osFreeStorage.
void* xsysAllocateStorageWith(size_t bytes, bool systemGivesHugePages);

// The length `block` was mapped with, guard page included, while it is
// handed out; 0 for a block from the heap or one already freed.
size_t xsysMappedLength(const void* block);

// Whether the table of mapped blocks was made, with its fork handlers, and
// the system's setting read before anything asked for storage: true from the
// moment the library is loaded.
bool xsysStorageMadeAtLoad();

#endif
