#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Other CPUs and the shipped configuration: cross-builds the test build for
# 64-bit ARM (aarch64), big-endian IBM Z (s390x) and 32-bit x86 (i686) with
# Debian's cross compilers and runs the whole suite, aarch64 and s390x under
# qemu-user (the toolchain files set it as CMake's emulator), i686 natively;
# beside them the x86-64 release configuration with tests and warnings as
# errors. The builds run side by side, each with its own log; the stage's
# time and each build's are printed. Runs as root on Debian.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

# shellcheck source=.ci/ensure-packages.sh
source .ci/ensure-packages.sh
ensure_packages cmake ninja-build g++ googletest qemu-user \
  g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu \
  libc6-i386 lib32stdc++6 lib32gcc-s1 python3-pil imagemagick

# Each build gets a share of the machine's cores.
targets=(aarch64 s390x i686 release)
jobs=$(( ($(nproc) + ${#targets[@]} - 1) / ${#targets[@]} ))
common=(-G Ninja -DXIMG_BMP_BUILD_TESTS=ON -DXIMG_BMP_WERROR=ON -DXIMG_BMP_BUILD_FUZZ=OFF)

configure() {
  local target=$1 dir=build/cross-$1
  if [[ $target == release ]]; then
    cmake -S . -B "$dir" "${common[@]}" -DCMAKE_BUILD_TYPE=Release -DXIMG_BMP_FAULT_INJECTION=OFF
  else
    cmake -S . -B "$dir" "${common[@]}" -DCMAKE_BUILD_TYPE=Debug -DXIMG_BMP_FAULT_INJECTION=ON \
      -DCMAKE_TOOLCHAIN_FILE="cmake/$target-linux-gnu.cmake"
  fi
}

build_and_test() {
  local target=$1 dir=build/cross-$1
  local begin=$SECONDS status=0
  # Chained: errexit does not hold on the left of ||.
  configure "$target" && cmake --build "$dir" -j "$jobs" &&
    ctest --test-dir "$dir" -j "$jobs" --timeout 600 --output-on-failure --no-tests=error ||
    status=$?
  echo "== $target: $( ((status == 0)) && echo passed || echo FAILED ) in $((SECONDS - begin))s"
  return "$status"
}

mkdir -p build
echo "== building and testing ${targets[*]} side by side, $jobs jobs each"
declare -A pids
for target in "${targets[@]}"; do
  build_and_test "$target" >"build/cross-$target.log" 2>&1 &
  pids[$target]=$!
done
failed=()
for target in "${targets[@]}"; do
  wait "${pids[$target]}" || failed+=("$target")
  tail -n 1 "build/cross-$target.log"
done
for target in "${failed[@]}"; do
  echo "== $target failed; from build/cross-$target.log:"
  grep -E '^(FAILED|.*error:|.*\(Failed\)|.*\(Timeout\)|.*tests passed)' "build/cross-$target.log" |
    tail -n 40 || tail -n 40 "build/cross-$target.log"
done
echo "== cross stage took $((SECONDS - start))s"
((${#failed[@]} == 0)) || exit 1
echo "cross CI passed"
