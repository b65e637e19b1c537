#!/usr/bin/env bash
# Installs the library to a temporary prefix and builds the examples against the
# installed result, through the CMake package and through pkg-config.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --preset release >/dev/null
cmake --build --preset release
cmake --install build/release --prefix "$prefix"

test -f "$prefix/include/ximg_bmp.h"
test -f "$prefix/lib/cmake/ximg_bmp/ximg_bmpConfig.cmake"
test -f "$prefix/lib/pkgconfig/ximg_bmp.pc"
readelf -d "$prefix/lib/libximg_bmp.so" | grep -q 'SONAME.*libximg_bmp.so.1'

"$prefix/bin/ximg-bmp" demo "$work/demo" >/dev/null
input=$(ls "$work"/demo/*.bmp | head -1)

echo "-- examples through find_package"
cmake -S examples -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/examples"
for program in invert_grey_c invert_grey_cpp; do
  LD_LIBRARY_PATH="$prefix/lib" "$work/examples/$program" "$input" "$work/$program.bmp"
  "$prefix/bin/ximg-bmp" info "$work/$program.bmp"
done

echo "-- examples through pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/pc_c" examples/invert_grey.c $(pkg-config --cflags --libs ximg_bmp)
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Wextra -Werror -o "$work/pc_cpp" examples/invert_grey.cpp $(pkg-config --cflags --libs ximg_bmp)
for program in pc_c pc_cpp; do
  LD_LIBRARY_PATH="$prefix/lib" "$work/$program" "$input" "$work/$program.bmp"
done
cmp "$work/invert_grey_c.bmp" "$work/pc_cpp.bmp"
echo "install and examples ok"
