#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library to a temporary prefix, moves the prefix, and builds the
# examples against the moved copy through the CMake package (run with no
# LD_LIBRARY_PATH: the run paths must do) and through pkg-config. Then builds
# the examples in a parent project that embeds the source tree with
# add_subdirectory, and the static libraries with a consumer of each form,
# among them projects that enable C alone (tests/c_consumer).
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
# pkg-config gives the installed paths as they stand, normalised.
flags=$(PKG_CONFIG_PATH="$installed/lib/pkgconfig" pkg-config --cflags --libs ximg_bmp)
want="-I$installed/include/ximg_bmp -L$installed/lib -lximg_bmp -lximg -lxstd -lxsys"
read -ra flags <<<"$flags"
if [ "${flags[*]}" != "$want" ]; then
  echo "pkg-config gives '${flags[*]}'; want '$want'"; exit 1
fi
# Everything below must work from wherever the tree was moved.
mv "$installed" "$prefix"

# Headers in the project's own folder, none loose in include/.
for header in ximg_bmp.h ximg_bmp_results.h ximg_bmp_version.h xsys.h xstd.h ximg.h; do
  test -f "$prefix/include/ximg_bmp/$header" || { echo "include/ximg_bmp/$header missing"; exit 1; }
done
loose=$(find "$prefix/include" -maxdepth 1 -type f)
[ -z "$loose" ] || { echo "headers outside include/ximg_bmp: $loose"; exit 1; }
# The licence and changelog with the libraries and with the program.
for doc in share/doc/ximg_bmp share/doc/ximg-bmp; do
  cmp LICENSE "$prefix/$doc/LICENSE"
  cmp CHANGELOG.md "$prefix/$doc/CHANGELOG.md"
done
test -f "$prefix/lib/cmake/ximg_bmp/ximg_bmpConfig.cmake"
test -f "$prefix/lib/pkgconfig/ximg_bmp.pc"
readelf -d "$prefix/lib/libximg_bmp.so" | grep -q 'SONAME.*libximg_bmp.so.1'
for lib in ximg_bmp ximg xstd xsys; do
  readelf -d "$prefix/lib/lib$lib.so" | grep -q 'RUNPATH.*\[\$ORIGIN\]$' \
    || { echo "lib$lib.so does not carry the run path \$ORIGIN"; exit 1; }
done
# shellcheck disable=SC2016
readelf -d "$prefix/bin/ximg-bmp" | grep -q 'RUNPATH.*\[\$ORIGIN/\.\./lib\]$' \
  || { echo "ximg-bmp does not carry the run path \$ORIGIN/../lib"; exit 1; }

# One version: the header's macros, the package's version file and the program.
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$prefix/lib/cmake/ximg_bmp/ximg_bmpConfigVersion.cmake")
header=$(sed -n 's/^#define XIMG_BMP_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/ximg_bmp/ximg_bmp_version.h")
program=$("$prefix/bin/ximg-bmp" --version)
if [ "$header" != "$version" ] || [ "$program" != "ximg-bmp $version" ]; then
  echo "versions differ: package $version, header $header, program '$program'"
  exit 1
fi

"$prefix/bin/ximg-bmp" demo "$work/demo" >/dev/null
input=$(ls "$work"/demo/*.bmp | head -1)

echo "-- examples through find_package, no LD_LIBRARY_PATH"
cmake -S examples -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/examples_configure.log"
cmake --build "$work/examples"
for program in invert_grey_c invert_grey_cpp; do
  "$work/examples/$program" "$input" "$work/$program.bmp"
  "$prefix/bin/ximg-bmp" info "$work/$program.bmp"
done
# The package names its licence.
grep -q "licence MIT: $prefix/share/doc/ximg_bmp/LICENSE" "$work/examples_configure.log"

echo "-- writing your own pixels"
mkdir "$work/pixels"
"$work/examples/write_pixels" "$work/pixels"
"$prefix/bin/ximg-bmp" info "$work"/pixels/{grey,grey-memory,colour,colour-memory}.bmp
cmp "$work/pixels/grey.bmp" "$work/pixels/grey-memory.bmp"
"$prefix/bin/ximg-bmp" colour "$work/pixels/colour-memory.bmp" "$work/pixels/colour-again.bmp" >/dev/null
cmp "$work/pixels/colour.bmp" "$work/pixels/colour-again.bmp"

echo "-- paths as UTF-8 in the C locale"
name="$work/pixels/grüße-ﬁle.bmp"
cp "$work/pixels/grey.bmp" "$name"
for program in invert_grey_c invert_grey_cpp; do
  LC_ALL=C "$work/examples/$program" "$name" "$name.$program.bmp"
  test -s "$name.$program.bmp"
done
cmp "$name.invert_grey_c.bmp" "$name.invert_grey_cpp.bmp"

echo "-- examples through pkg-config, run with LD_LIBRARY_PATH"
# A moved tree: pkg-config takes the prefix from the .pc file's place when asked.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
pkg-config() { command pkg-config --define-prefix "$@"; }
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/pc_c" examples/invert_grey.c $(pkg-config --cflags --libs ximg_bmp)
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Wextra -Werror -o "$work/pc_cpp" examples/invert_grey.cpp $(pkg-config --cflags --libs ximg_bmp)
for program in pc_c pc_cpp; do
  LD_LIBRARY_PATH="$prefix/lib" "$work/$program" "$input" "$work/$program.bmp"
done
cmp "$work/invert_grey_c.bmp" "$work/pc_cpp.bmp"

unset -f pkg-config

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

echo "-- static libraries (BUILD_SHARED_LIBS=OFF), through find_package and pkg-config --static"
static_build=build/static
static_prefix=$work/static
cmake -S . -B "$static_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DXIMG_BMP_BUILD_TESTS=OFF >/dev/null
cmake --build "$static_build"
cmake --install "$static_build" --prefix "$static_prefix" >/dev/null
for lib in ximg_bmp ximg xstd xsys; do
  test -f "$static_prefix/lib/lib$lib.a" || { echo "lib$lib.a missing"; exit 1; }
done
if ls "$static_prefix"/lib/*.so* >/dev/null 2>&1; then
  echo "a static build installed shared libraries"; exit 1
fi
static_flags=$(PKG_CONFIG_PATH="$static_prefix/lib/pkgconfig" pkg-config --static --cflags --libs ximg_bmp)
case " $static_flags " in
  *" -DXIMG_BMP_STATIC "*" -lxsys "*-lstdc++*) ;;
  *) echo "pkg-config --static gives no XIMG_BMP_STATIC or no C++ run-time after -lxsys: $static_flags"; exit 1 ;;
esac
if [[ $static_flags == */../* ]]; then
  echo "pkg-config --static gives unnormalised paths: $static_flags"; exit 1
fi
cmake -S examples -B "$work/static_examples" -G Ninja -DCMAKE_PREFIX_PATH="$static_prefix" >/dev/null
cmake --build "$work/static_examples"
# Consumers that enable C alone, linked by the C driver, which knows no C++
# run-time: through the CMake package, through add_subdirectory (the tree
# built static inside the parent) and through pkg-config --static.
c_package=$work/static_c_package
c_embedded=$work/static_c_embedded
cmake -S tests/c_consumer -B "$c_package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$static_prefix" >/dev/null
cmake -S tests/c_consumer -B "$c_embedded" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DXIMG_BMP_SOURCE_DIR="$PWD" -DBUILD_SHARED_LIBS=OFF >/dev/null
if grep -q '^CMAKE_CXX_COMPILER:' "$c_package/CMakeCache.txt"; then
  echo "the C consumer of the package enabled C++"; exit 1
fi
for dir in "$c_package" "$c_embedded"; do
  cmake --build "$dir"
  for program in invert_grey_c write_pixels; do
    grep -q "^build $program: C_EXECUTABLE_LINKER" "$dir/build.ninja" \
      || { echo "$dir: $program is not linked by the C driver"; exit 1; }
  done
done
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror -o "$work/static_pc" examples/write_pixels.c $static_flags
for program in "$work/static_examples/write_pixels" "$work/static_pc" "$static_prefix/bin/ximg-bmp" \
  "$c_package/write_pixels" "$c_embedded/write_pixels"; do
  if readelf -d "$program" | grep -q 'NEEDED.*lib\(ximg\|xstd\|xsys\)'; then
    echo "$program needs a shared ximg library"; exit 1
  fi
done
if readelf -d "$static_prefix/bin/ximg-bmp" | grep -q 'RUNPATH\|RPATH'; then
  echo "the static ximg-bmp carries a run path it does not need"; exit 1
fi
for program in "$work/static_examples/write_pixels" "$work/static_pc" "$c_package/write_pixels" \
  "$c_embedded/write_pixels"; do
  out=$work/pixels_$(basename "$(dirname "$program")")_$(basename "$program")
  mkdir "$out"
  "$program" "$out"
  for image in grey grey-memory colour colour-memory; do
    cmp "$work/pixels/$image.bmp" "$out/$image.bmp"
  done
done
for program in "$work/static_examples/invert_grey_cpp" "$work/static_examples/invert_grey_c" \
  "$c_package/invert_grey_c" "$c_embedded/invert_grey_c"; do
  "$program" "$input" "$work/static_invert.bmp"
  cmp "$work/invert_grey_c.bmp" "$work/static_invert.bmp"
done
"$static_prefix/bin/ximg-bmp" info "$work/static_invert.bmp"
echo "install and examples ok"
