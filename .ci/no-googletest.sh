#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A machine without GoogleTest. In a mount namespace of its own, /usr is
# overlaid with a copy in which every file of the installed GoogleTest
# packages is gone (overlay whiteouts), so neither find_package(GTest) nor
# the source tree in /usr/src finds it; the system outside is untouched.
# There, in a copy of the tree:
#   - the plain configure, build and install, the packager's and the
#     embedder's first line, build and install the libraries and the program
#     (into DESTDIR), saying in one line that the tests are off;
#   - the README's test command fails at its configure step, naming
#     GoogleTest, and runs no test.
# Runs as root (unshare, mount).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} != inside ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/upper" "$work/overlay-work" "$work/src"
  packages=()
  for package in googletest libgtest-dev libgmock-dev; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
      packages+=("$package")
    fi
  done
  hidden=0
  if ((${#packages[@]})); then
    while IFS= read -r path; do
      [[ $path == /usr/* && ! -d $path ]] || continue
      mkdir -p "$work/upper/$(dirname "${path#/usr/}")"
      mknod "$work/upper/${path#/usr/}" c 0 0
      hidden=$((hidden + 1))
    done < <(dpkg -L "${packages[@]}")
  fi
  echo "== hiding $hidden files of: ${packages[*]:-no GoogleTest package installed}"
  # The tree as the other stages see it: tracked and new files, no build/.
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$work/src"
  # shellcheck disable=SC2016
  unshare --mount --propagation private bash -c '
    mount -t overlay overlay -o "lowerdir=/usr,upperdir=$1/upper,workdir=$1/overlay-work" /usr
    exec bash "$1/src/.ci/no-googletest.sh" inside "$1"' bash "$work"
  exit
fi

work=$2
[[ $(findmnt -n -o FSTYPE /usr) == overlay ]] || { echo "/usr is not the overlay"; exit 1; }
for path in /usr/include/gtest/gtest.h /usr/src/googletest/CMakeLists.txt \
  /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake; do
  if [[ -e $path ]]; then
    echo "$path is still there"; exit 1
  fi
done

echo "== plain configure, build and install"
cd "$work/src"
cmake -S . -B build -G Ninja | tee "$work/configure.log"
cmake --build build
DESTDIR=$work/root cmake --install build >/dev/null
lines=$(grep -c 'tests are off: configure with -DXIMG_BMP_BUILD_TESTS=ON' "$work/configure.log" || true)
if [[ $lines != 1 ]]; then
  echo "the configure said $lines times that the tests are off; want once"; exit 1
fi
if grep -qi 'gtest\|googletest' build/build.ninja; then
  echo "a plain configure builds tests"; exit 1
fi
root=$work/root/usr/local
for file in bin/ximg-bmp lib/libximg_bmp.so.1 lib/libxsys.so.1 include/ximg_bmp/ximg_bmp.h \
  lib/cmake/ximg_bmp/ximg_bmpConfig.cmake lib/pkgconfig/ximg_bmp.pc share/man/man1/ximg-bmp.1; do
  test -e "$root/$file" || { echo "the plain install has no $file"; exit 1; }
done
grep -qx 'prefix=/usr/local' "$root/lib/pkgconfig/ximg_bmp.pc"
"$root/bin/ximg-bmp" --version
"$root/bin/ximg-bmp" demo "$work/demo" >/dev/null

echo "== the README's test command must fail"
if cmake --workflow --preset test >"$work/test.log" 2>&1; then
  cat "$work/test.log"
  echo "cmake --workflow --preset test passed without GoogleTest"; exit 1
fi
grep -q 'GoogleTest not found' "$work/test.log" || { cat "$work/test.log"; echo "no word of GoogleTest"; exit 1; }
if grep -q 'Test project\|tests passed' "$work/test.log"; then
  echo "tests ran without GoogleTest"; exit 1
fi
grep -B3 -A3 'GoogleTest not found' "$work/test.log"
echo "no googletest ok"
