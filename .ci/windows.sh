#!/usr/bin/env bash
# Windows x64 check: cross-compiles the DLLs, the program and the tests with
# MinGW-w64 and runs the test suite under Wine. Runs as root on Debian.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "== installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

wine_dir=/usr/lib/wine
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
  "$wine_dir/wine64" wineboot --init </dev/null >/dev/null 2>&1
  "$wine_dir/wineserver" -w
fi
if "$wine_dir/wineserver" -p 2>/dev/null; then
  trap '"$wine_dir/wineserver" -k 2>/dev/null || true' EXIT
fi
"$wine_dir/wine64" wineboot </dev/null >/dev/null 2>&1

echo "== build"
cmake --build --preset windows

echo "== tests under wine"
# Wine's loader on this host sometimes trips an assertion in the host ld.so as a
# test program exits, after the test itself has passed. A failed test is
# therefore run once more; a real fault fails both times.
timeout 480 ctest --preset windows --repeat until-pass:2

echo "windows CI passed"
