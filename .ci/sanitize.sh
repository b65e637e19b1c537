#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sanitizer stage: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak checking, then the threads suite under
# ThreadSanitizer. Any finding aborts its test, which fails this script.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== address,undefined"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

echo "== thread"
cmake --preset tsan
cmake --build --preset tsan
# The suite named Threads runs loads and stores from several threads at once.
ctest --preset tsan -R '^Threads\.'

echo "sanitizers clean"
