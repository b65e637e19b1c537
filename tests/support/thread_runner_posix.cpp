// SPDX-License-Identifier: MIT
#include "thread_runner.h"

#include <latch>
#include <thread>
#include <vector>

namespace test {

// Every thread waits on one latch, so no body runs until all have been created; the joins keep
// body and start alive while threads use them.
void runTogether(int count, const std::function<void(int)>& body) {
    std::latch start(count);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index)
        threads.emplace_back([&body, &start, index] {
            start.arrive_and_wait();
            body(index);
        });
    for (std::thread& thread : threads) thread.join();
}

}  // namespace test
