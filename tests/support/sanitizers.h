// SPDX-License-Identifier: MIT
// Whether the tests run under AddressSanitizer, which keeps shadow memory for
// every allocation and holds freed blocks in quarantine: resident memory and
// address space then say nothing about the code under test.
#ifndef TESTS_SANITIZERS_H
#define TESTS_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#  define TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define TEST_ADDRESS_SANITIZER 1
#  endif
#endif
#if defined(__SANITIZE_THREAD__)
#  define TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(thread_sanitizer)
#    define TEST_THREAD_SANITIZER 1
#  endif
#endif

namespace test {

#if defined(TEST_ADDRESS_SANITIZER)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#if defined(TEST_THREAD_SANITIZER)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

}  // namespace test

#endif
