// SPDX-License-Identifier: MIT
// GoogleTest's own Notification (it holds back the threads it starts) is
// built on std::mutex, which GCC's win32 thread model does not have. This one,
// on a Win32 event, takes its place: it is force-included before GoogleTest's
// headers, which then leave theirs out (GTEST_HAS_NOTIFICATION_).
#ifndef TESTS_GTEST_NOTIFICATION_WIN32_H
#define TESTS_GTEST_NOTIFICATION_WIN32_H

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
    Notification();
    ~Notification();
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify();
    void WaitForNotification();

private:
    void* event_;  // a manual-reset event handle
};

}  // namespace testing::internal

#endif
