#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Windows x64 check: cross-compiles the DLLs, the program and the tests with
# MinGW-w64 against the Universal C Runtime, checks each binary's imports and
# version resource, builds a program for the MSVC ABI against the .lib import
# libraries and runs it and the test suite under Wine. Runs as root on Debian.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=.ci/ensure-packages.sh
source .ci/ensure-packages.sh
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 wine64 googletest \
  binutils clang llvm lld g++ libgtest-dev python3 python3-pil imagemagick

wine_dir=/usr/lib/wine
# Wine's programs with address randomisation off, as the toolchain file runs
# the tests (see cmake/mingw-w64-x86_64.cmake): a randomised heap can take
# the address Wine needs and end a start with status 1.
wine64() { setarch x86_64 -R "$wine_dir/wine64" "$@"; }
# The same prefix and settings as the windows test preset.
export WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

echo "== configure"
cmake --preset windows

# One prefix, made once; wineboot returns before the prefix is complete, so
# wait for its server to finish. A server kept up for the run then spares each
# test program the server's start-up; it is stopped at exit if started here.
# Wine's own background processes are started at once, with no terminal or
# pipe: started by the first test program they would inherit its output pipe
# and hold test discovery open until its timeout.
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "== wine prefix $WINEPREFIX"
  wine64 wineboot --init </dev/null >/dev/null 2>&1
  "$wine_dir/wineserver" -w
fi
if "$wine_dir/wineserver" -p 2>/dev/null; then
  trap '"$wine_dir/wineserver" -k 2>/dev/null || true' EXIT
fi
wine64 wineboot </dev/null >/dev/null 2>&1

echo "== build"
cmake --build --preset windows

build=build/windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
binaries=("$build"/bin/{ximg_bmp,ximg,xstd,xsys}.dll "$build/bin/ximg-bmp.exe")

echo "== imports: the Universal C Runtime, never msvcrt.dll"
for binary in "${binaries[@]}"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\tDLL Name: //p')
  if grep -qi -e '^msvcr' -e '^libwinpthread' -e '^libstdc' -e '^libgcc' <<<"$imports"; then
    echo "$binary imports a run-time it must not:"; echo "$imports"; exit 1
  fi
  grep -qi '^api-ms-win-crt-' <<<"$imports" || { echo "$binary does not import the UCRT"; exit 1; }
done

echo "== version resources ($version)"
for binary in "${binaries[@]}"; do
  texts=$(strings -el "$binary")
  for key in FileVersion ProductVersion ProductName FileDescription CompanyName LegalCopyright; do
    grep -qx "$key" <<<"$texts" || { echo "$binary: no $key in its version resource"; exit 1; }
  done
  grep -qx "$version" <<<"$texts" || { echo "$binary: version $version missing"; exit 1; }
done

echo "== MSVC-ABI program against the .lib import libraries"
# clang in MSVC mode with MinGW-w64's UCRT headers (no MSVC headers here),
# lld-link with the .lib files and MinGW-w64's UCRT import library.
consumer=$build/msvc_consumer
prefix=$consumer/prefix
# Built as a user would: against an installed copy, headers and .lib files.
cmake --install "$build" --prefix "$prefix" >/dev/null
clang --target=x86_64-pc-windows-msvc -D_UCRT -isystem /usr/share/mingw-w64/include \
  -I"$prefix/include/ximg_bmp" -Wall -Wextra -Werror -c tests/msvc/file_consumer.c \
  -o "$consumer/file_consumer.obj"
lld-link /nologo /subsystem:console /entry:consumerMain /out:"$build/bin/msvc_file_consumer.exe" \
  "$consumer/file_consumer.obj" "$prefix"/lib/{ximg_bmp,ximg,xstd}.lib \
  /usr/x86_64-w64-mingw32/lib/libucrt.a
(cd "$consumer" && wine64 "../bin/msvc_file_consumer.exe")

echo "== release build: no DWARF in the DLLs and the program"
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release
for binary in build/windows-release/bin/{ximg_bmp,ximg,xstd,xsys}.dll build/windows-release/bin/ximg-bmp.exe; do
  if x86_64-w64-mingw32-objdump -h "$binary" | grep -q ' \.debug_'; then
    echo "$binary carries debug sections"; exit 1
  fi
done

echo "== peer files from the host"
# Pillow and ImageMagick do not run inside Wine. The host's own build of the
# interop test runs them and keeps each case's peer files in a folder, from
# which the Windows build's test then reads them (XIMG_BMP_PEER_FILES); the
# Windows build's test leaves the files its writers made in another folder,
# which the host's peers decode after the Wine run (XIMG_BMP_OUR_FILES).
peer_files=$PWD/$build/peer-files
our_files=$PWD/$build/our-files
rm -rf "$peer_files" "$our_files"
cmake --preset dev >/dev/null
cmake --build --preset dev --target interop_test
XIMG_BMP_PEER_FILES=$peer_files build/dev/bin/interop_test --gtest_filter='Peers/PeerFile*' \
  --gtest_brief=1
export XIMG_BMP_PEER_FILES=$peer_files XIMG_BMP_OUR_FILES=$our_files

echo "== tests under wine"
# A failed test is run once more only when its first run shows a fault of
# Wine with this host rather than of the code under test, and each such test
# is printed with its reason:
# - no output at all: the test program never reached main (GoogleTest
#   prints, and flushes, before the first test), so Wine's start failed;
# - "Inconsistency detected by ld.so": the host's loader asserted as the
#   Wine process exited, after the test itself had run.
# Any other failure fails the stage at once, and so does a second failure.
results=$build/ctest-first-run.xml
rm -f "$results"
if timeout 480 ctest --preset windows --output-junit "$PWD/$results"; then
  echo "no test needed a second run"
else
  if ! wine_faults=$(/usr/bin/python3 - "$results" <<'PYTHON'
import sys
import xml.etree.ElementTree as tree

unexplained = []
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") not in ("fail", "failed"):
        continue
    output = case.findtext("system-out") or ""
    name = case.get("name")
    if not output.strip():
        print(f"{name}: no output in {float(case.get('time')):.2f} s, Wine did not start it")
    elif "Inconsistency detected by ld.so" in output:
        print(f"{name}: the host's ld.so asserted as Wine exited")
    else:
        unexplained.append(name)
for name in unexplained:
    print(f"{name}: failed", file=sys.stderr)
sys.exit(1 if unexplained else 0)
PYTHON
  ); then
    echo "tests failed for reasons of their own: no second run"
    exit 1
  fi
  echo "== run once more, for Wine's faults:"
  echo "$wine_faults"
  timeout 240 ctest --preset windows --rerun-failed
  echo "$(grep -c . <<<"$wine_faults") test(s) needed a second run"
fi
echo "== the Windows build's files in the host's peers"
XIMG_BMP_OUR_FILES=$our_files build/dev/bin/interop_test --gtest_filter='Writers/OurFileInPeer*' \
  --gtest_brief=1

echo "windows CI passed"
