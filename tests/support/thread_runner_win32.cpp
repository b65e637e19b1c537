// SPDX-License-Identifier: MIT
#include "thread_runner.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

namespace test {
namespace {

struct ThreadTask {
    const std::function<void(int)>* body;
    int index;
};

DWORD WINAPI runTask(void* argument) {
    const ThreadTask& task = *static_cast<const ThreadTask*>(argument);
    (*task.body)(task.index);
    return 0;
}

}  // namespace

// The threads are created suspended and resumed one after another, so their
// bodies start as close together as the system allows.
void runTogether(int count, const std::function<void(int)>& body) {
    std::vector<ThreadTask> tasks;
    for (int index = 0; index < count; ++index) tasks.push_back({&body, index});
    std::vector<HANDLE> threads;
    for (ThreadTask& task : tasks) {
        HANDLE thread = ::CreateThread(nullptr, 0, runTask, &task, CREATE_SUSPENDED, nullptr);
        if (thread == nullptr) {
            ADD_FAILURE() << "CreateThread failed: " << ::GetLastError();
            continue;
        }
        threads.push_back(thread);
    }
    for (HANDLE thread : threads) ::ResumeThread(thread);
    for (HANDLE thread : threads) {
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
}

}  // namespace test
