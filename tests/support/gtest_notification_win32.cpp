// SPDX-License-Identifier: MIT
#include "gtest_notification_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace testing::internal {

// Wraps an event that starts unsignalled. Being manual-reset, it stays set after Notify, so every
// waiter is released, including one that arrives later.
Notification::Notification() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Notification::~Notification() {
    if (event_ != nullptr) ::CloseHandle(event_);
}

void Notification::Notify() { ::SetEvent(event_); }

void Notification::WaitForNotification() { ::WaitForSingleObject(event_, INFINITE); }

}  // namespace testing::internal
