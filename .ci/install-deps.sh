#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the checks use, when missing: the build tools,
# GoogleTest and Google Benchmark, clang with its sanitizer and fuzzer runtimes,
# clang-tidy, stb (benchmark peer), Pillow and ImageMagick (interop peers),
# qemu-user (kernel-set detection on emulated x86-64 processors), man and groff
# (the manual page check).
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-tidy-14 pkg-config qemu-user
          libgtest-dev libbenchmark-dev libstb-dev python3-pil imagemagick man-db groff-base)
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  apt-get install -y -qq "${missing[@]}"
fi
