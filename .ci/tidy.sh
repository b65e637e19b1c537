#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Static analysis: clang-tidy 14 with the checks of .clang-tidy over the codec
# and the platform libraries, using the compile commands of a clang build in
# build/tidy. Any warning fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tidy
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DXIMG_BMP_FAULT_INJECTION=ON -DXIMG_BMP_BUILD_TESTS=OFF -DXIMG_BMP_BUILD_TOOLS=OFF >/dev/null

mapfile -t sources < <(find bmp platform -name '*.cpp' | sort)
# Sources for another platform are not in this build's compile commands.
mapfile -t sources < <(for source in "${sources[@]}"; do
  if grep -q "\"file\": \"$PWD/$source\"" "$build/compile_commands.json"; then echo "$source"; fi
done)

clang-tidy-14 -p "$build" --quiet --warnings-as-errors='*' "${sources[@]}" 2>&1 \
  | { grep -v ' warnings generated\.$' || true; }
echo "clang-tidy clean (${#sources[@]} sources)"
