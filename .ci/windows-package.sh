#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Windows x64 packages and consumers, cross-built with MinGW-w64 and run under
# Wine:
#   - the .zip of a RelWithDebInfo build made by CPack: its layout, and the
#     split .debug file beside each binary that names it;
#   - MSVC-ABI programs built against the unpacked .zip (clang for
#     x86_64-pc-windows-msvc, lld-link, the .lib files): the FILE consumer,
#     and a consumer built with /Gv, /Gz and /Zp1 in turn that checks the
#     records' layout and calls the DLLs; the FILE consumer again through the
#     .zip's CMake package, which must give it the .lib files;
#   - the examples built through the .zip's CMake package with MinGW (the
#     .dll.a import libraries);
#   - the static libraries (BUILD_SHARED_LIBS=OFF), installed, with the
#     examples built against them (also by a project that enables C alone):
#     programs that import no ximg DLL;
#   - a RelWithDebInfo build by clang and lld (clang-mingw-w64-x86_64.cmake),
#     installed: a PDB beside each binary, which names it, no DWARF left in
#     the binaries, and the program's demo run.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=.ci/ensure-packages.sh
source .ci/ensure-packages.sh
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 wine64 \
  clang llvm lld unzip

wine_dir=/usr/lib/wine
wine=$wine_dir/wine64
export WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  "$wine_dir/wineserver" -w
fi
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
}
trap cleanup EXIT
if "$wine_dir/wineserver" -p 2>/dev/null; then
  trap '"$wine_dir/wineserver" -k 2>/dev/null || true; cleanup' EXIT
fi
"$wine" wineboot </dev/null >/dev/null 2>&1

toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
objdump=x86_64-w64-mingw32-objdump
libraries=(ximg_bmp ximg xstd xsys)

# Runs a Windows program under Wine from the folder it is in, with the
# arguments given (paths relative to that folder).
run_in() {
  local dir=$1 program=$2
  shift 2
  (cd "$dir" && "$wine" "$program" "$@")
}

echo "== zip of a RelWithDebInfo build"
build=build/windows-package
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXIMG_BMP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
unzip -q "$build/ximg_bmp-$version-win64.zip" -d "$work"
zip=$work/ximg_bmp-$version-win64
for file in bin/ximg-bmp.exe bin/ximg-bmp.debug share/doc/ximg_bmp/LICENSE \
  share/doc/ximg_bmp/CHANGELOG.md lib/cmake/ximg_bmp/ximg_bmpConfig.cmake \
  lib/cmake/ximg_bmp/ximg_bmpMsvcImportLibraries.cmake include/ximg_bmp/ximg_bmp.h \
  include/ximg_bmp/xsys.h lib/pkgconfig/ximg_bmp.pc; do
  test -f "$zip/$file" || { echo "the zip has no $file"; exit 1; }
done
for lib in "${libraries[@]}"; do
  for file in "bin/$lib.dll" "bin/$lib.debug" "lib/$lib.lib" "lib/$lib.dll.a" "lib/$lib.def"; do
    test -f "$zip/$file" || { echo "the zip has no $file"; exit 1; }
  done
done
# Each binary is stripped and names, by .gnu_debuglink, the .debug file
# beside it, which holds its DWARF.
for binary in "$zip"/bin/*.dll "$zip/bin/ximg-bmp.exe"; do
  link=$("$objdump" -s -j .gnu_debuglink "$binary" | sed -n 's/^ [0-9a-f]* [0-9a-f ]*  \([^ ]*\.debug\).*/\1/p' | head -1)
  [[ -n $link && -f "$zip/bin/$link" ]] || { echo "$binary: debug link '$link' not beside it"; exit 1; }
  if "$objdump" -h "$binary" | grep -q ' \.debug_info'; then
    echo "$binary carries DWARF itself"; exit 1
  fi
  "$objdump" -h "$zip/bin/$link" | grep -q ' \.debug_info' || { echo "$link has no DWARF"; exit 1; }
done
run_in "$zip/bin" ximg-bmp.exe --version | tr -d '\r' | grep -qx "ximg-bmp $version"

echo "== MSVC-ABI programs against the zip"
msvc=$work/msvc
mkdir "$msvc"
cp "$zip"/bin/*.dll "$msvc/"
# clang in MSVC mode with MinGW-w64's UCRT headers, as .ci/windows.sh builds
# the FILE consumer; no security cookie and no default libraries, which
# MSVC's run-time would supply.
link_msvc() {
  local object=$1 program=$2
  lld-link /nologo /subsystem:console /entry:consumerMain /out:"$msvc/$program" "$object" \
    "$zip"/lib/{ximg_bmp,ximg,xstd,xsys}.lib /usr/x86_64-w64-mingw32/lib/libucrt.a
}
clang --target=x86_64-pc-windows-msvc -D_UCRT -isystem /usr/share/mingw-w64/include \
  -I"$zip/include/ximg_bmp" -Wall -Wextra -Werror -c tests/msvc/file_consumer.c \
  -o "$msvc/file_consumer.obj"
link_msvc "$msvc/file_consumer.obj" file_consumer.exe
run_in "$msvc" file_consumer.exe
for flag in /Gv /Gz /Zp1; do
  name=abi_flags_${flag#/}
  echo "-- consumer built with $flag"
  clang --driver-mode=cl --target=x86_64-pc-windows-msvc "$flag" /GS- /Zl /W4 /WX /D_UCRT \
    -imsvc /usr/share/mingw-w64/include /I"$zip/include/ximg_bmp" /c tests/msvc/abi_flags_consumer.c \
    /Fo"$msvc/$name.obj"
  link_msvc "$msvc/$name.obj" "$name.exe"
  run_in "$msvc" "$name.exe"
done

echo "-- the FILE consumer through the zip's CMake package, for the MSVC ABI"
msvc_cmake=$work/msvc_cmake
cmake -S tests/msvc -B "$msvc_cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/tests/msvc/clang-msvc.cmake" \
  -DCMAKE_BUILD_TYPE=Release -Dximg_bmp_DIR="$zip/lib/cmake/ximg_bmp" >/dev/null
cmake --build "$msvc_cmake"
if ! grep -q 'lib/ximg_bmp\.lib' "$msvc_cmake/build.ninja" || grep -q '\.dll\.a' "$msvc_cmake/build.ninja"; then
  echo "the CMake package gave an MSVC-ABI consumer no .lib import libraries"; exit 1
fi
cp "$zip"/bin/*.dll "$msvc_cmake/"
run_in "$msvc_cmake" file_consumer.exe

echo "== MinGW examples through the zip's CMake package"
mingw_examples=$work/mingw_examples
cmake -S examples -B "$mingw_examples" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -Dximg_bmp_DIR="$zip/lib/cmake/ximg_bmp" >/dev/null
cmake --build "$mingw_examples"
grep -q 'ximg_bmp\.dll\.a' "$mingw_examples/build.ninja" || { echo "MinGW examples not linked with .dll.a"; exit 1; }
cp "$zip"/bin/*.dll "$mingw_examples/"
mkdir "$mingw_examples/pixels"
run_in "$mingw_examples" write_pixels.exe pixels
run_in "$mingw_examples" invert_grey_c.exe pixels/grey.bmp pixels/inverted_c.bmp
run_in "$mingw_examples" invert_grey_cpp.exe pixels/grey.bmp pixels/inverted_cpp.bmp
cmp "$mingw_examples/pixels/grey.bmp" "$mingw_examples/pixels/grey-memory.bmp"
cmp "$mingw_examples/pixels/inverted_c.bmp" "$mingw_examples/pixels/inverted_cpp.bmp"

echo "== static libraries and their consumers"
static_build=build/windows-static
static_prefix=$work/static
cmake -S . -B "$static_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DXIMG_BMP_BUILD_TESTS=OFF >/dev/null
cmake --build "$static_build"
cmake --install "$static_build" --prefix "$static_prefix" >/dev/null
for lib in "${libraries[@]}"; do
  test -f "$static_prefix/lib/lib$lib.a" || { echo "lib$lib.a missing"; exit 1; }
done
if ls "$static_prefix"/bin/*.dll >/dev/null 2>&1; then
  echo "a static build installed DLLs"; exit 1
fi
static_examples=$work/static_examples
cmake -S examples -B "$static_examples" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -Dximg_bmp_DIR="$static_prefix/lib/cmake/ximg_bmp" >/dev/null
cmake --build "$static_examples"
for program in "$static_examples"/{write_pixels,invert_grey_c,invert_grey_cpp}.exe "$static_prefix/bin/ximg-bmp.exe"; do
  if "$objdump" -p "$program" | grep -qi 'DLL Name: \(ximg\|xstd\|xsys\)'; then
    echo "$program imports an ximg DLL"; exit 1
  fi
done
mkdir "$static_examples/pixels"
run_in "$static_examples" write_pixels.exe pixels
run_in "$static_examples" invert_grey_c.exe pixels/grey.bmp pixels/inverted_c.bmp
for image in grey grey-memory colour colour-memory inverted_c; do
  cmp "$mingw_examples/pixels/$image.bmp" "$static_examples/pixels/$image.bmp"
done
# A project that enables C alone, linked by gcc, which knows no C++ run-time.
static_c=$work/static_c
cmake -S tests/c_consumer -B "$static_c" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -Dximg_bmp_DIR="$static_prefix/lib/cmake/ximg_bmp" >/dev/null
cmake --build "$static_c"
grep -q '^build write_pixels\.exe: C_EXECUTABLE_LINKER' "$static_c/build.ninja" \
  || { echo "the C consumer is not linked by the C driver"; exit 1; }
mkdir "$static_c/pixels"
run_in "$static_c" write_pixels.exe pixels
for image in grey grey-memory colour colour-memory; do
  cmp "$mingw_examples/pixels/$image.bmp" "$static_c/pixels/$image.bmp"
done
echo "== PDB files from a clang and lld build"
pdb_build=build/windows-pdb
pdb_prefix=$work/pdb
cmake -S . -B "$pdb_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/clang-mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXIMG_BMP_BUILD_TESTS=OFF >/dev/null
cmake --build "$pdb_build"
cmake --install "$pdb_build" --prefix "$pdb_prefix" >/dev/null
for binary in "$pdb_prefix"/bin/{ximg_bmp,ximg,xstd,xsys}.dll "$pdb_prefix/bin/ximg-bmp.exe"; do
  name=$(basename "${binary%.*}")
  test -s "$pdb_prefix/bin/$name.pdb" || { echo "no $name.pdb beside $binary"; exit 1; }
  "$objdump" -p "$binary" | grep -q "RSDS.* pdb .*/$name\.pdb" || { echo "$binary names no $name.pdb"; exit 1; }
  if "$objdump" -h "$binary" | grep -q ' \.debug_'; then
    echo "$binary keeps DWARF"; exit 1
  fi
done
run_in "$pdb_prefix/bin" ximg-bmp.exe demo demo >/dev/null
echo "windows packages and consumers ok"
