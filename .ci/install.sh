#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library to a temporary prefix, moves the prefix, and builds the
# examples against the moved copy through the CMake package (run with no
# LD_LIBRARY_PATH: the run paths must do) and through pkg-config. Then builds
# the examples in a parent project that embeds the source tree with
# add_subdirectory.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
installed=$work/installed
prefix=$work/prefix
unset LD_LIBRARY_PATH

cmake --preset release >/dev/null
cmake --build --preset release
cmake --install build/release --prefix "$installed"
# Everything below must work from wherever the tree was moved.
mv "$installed" "$prefix"

test -f "$prefix/include/ximg_bmp.h"
test -f "$prefix/include/ximg_bmp_results.h"
test -f "$prefix/lib/cmake/ximg_bmp/ximg_bmpConfig.cmake"
test -f "$prefix/lib/pkgconfig/ximg_bmp.pc"
readelf -d "$prefix/lib/libximg_bmp.so" | grep -q 'SONAME.*libximg_bmp.so.1'
for lib in ximg_bmp ximg xstd xsys; do
  readelf -d "$prefix/lib/lib$lib.so" | grep -q 'RUNPATH.*\[\$ORIGIN\]' \
    || { echo "lib$lib.so does not carry the run path \$ORIGIN"; exit 1; }
done

# One version: the header's macros, the package's version file and the program.
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$prefix/lib/cmake/ximg_bmp/ximg_bmpConfigVersion.cmake")
header=$(sed -n 's/^#define XIMG_BMP_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/ximg_bmp_version.h")
program=$("$prefix/bin/ximg-bmp" --version)
if [ "$header" != "$version" ] || [ "$program" != "ximg-bmp $version" ]; then
  echo "versions differ: package $version, header $header, program '$program'"
  exit 1
fi

"$prefix/bin/ximg-bmp" demo "$work/demo" >/dev/null
input=$(ls "$work"/demo/*.bmp | head -1)

echo "-- examples through find_package, no LD_LIBRARY_PATH"
cmake -S examples -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/examples"
for program in invert_grey_c invert_grey_cpp; do
  "$work/examples/$program" "$input" "$work/$program.bmp"
  "$prefix/bin/ximg-bmp" info "$work/$program.bmp"
done

echo "-- examples through pkg-config, run with LD_LIBRARY_PATH"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/pc_c" examples/invert_grey.c $(pkg-config --cflags --libs ximg_bmp)
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Wextra -Werror -o "$work/pc_cpp" examples/invert_grey.cpp $(pkg-config --cflags --libs ximg_bmp)
for program in pc_c pc_cpp; do
  LD_LIBRARY_PATH="$prefix/lib" "$work/$program" "$input" "$work/$program.bmp"
done
cmp "$work/invert_grey_c.bmp" "$work/pc_cpp.bmp"

echo "-- examples in a parent project, through add_subdirectory"
embedded=$work/embedded
cmake -S examples/add_subdirectory -B "$embedded" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >/dev/null
cmake --build "$embedded"
tests=$(ctest --test-dir "$embedded" -N | sed -n 's/^Total Tests: //p')
if [ "$tests" != 0 ]; then
  echo "the embedding project has $tests tests of ximg_bmp; want 0"
  exit 1
fi
for program in invert_grey_c invert_grey_cpp; do
  "$embedded/programs/$program" "$input" "$work/embedded_$program.bmp"
done
cmp "$work/invert_grey_c.bmp" "$work/embedded_invert_grey_cpp.bmp"
echo "install and examples ok"
