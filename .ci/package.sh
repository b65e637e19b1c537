#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian packages: builds them with CPack, installs them with dpkg -i on this
# machine, builds the examples against /usr with no prefix given (CMake
# package and pkg-config), runs them with no LD_LIBRARY_PATH and the program
# from PATH, and purges the packages again, also when a step failed. Runs as
# root on Debian; refuses to start if the packages are installed already.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=.ci/ensure-packages.sh
source .ci/ensure-packages.sh
ensure_packages cmake ninja-build g++ pkg-config dpkg-dev

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DXIMG_BMP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
major=${version%%.*}
runtime=libximg-bmp$major
names=("$runtime" libximg-bmp-dev ximg-bmp)
debs=()
for name in "${names[@]}"; do
  deb=$(ls "$build/${name}_${version}_"*.deb)
  debs+=("$deb")
  if [[ $(dpkg-query -W -f='${Status}' "$name" 2>/dev/null) == *" installed" ]]; then
    echo "$name is installed already: remove it before this check"
    exit 1
  fi
done

echo "== package fields"
for deb in "${debs[@]}"; do
  dpkg-deb -f "$deb" Package Version Section Depends
  echo
done
dpkg-deb -f "${debs[1]}" Depends | grep -q "$runtime (= $version)"
dpkg-deb -f "${debs[2]}" Depends | grep -q "$runtime (= $version)"
dpkg-deb -f "${debs[0]}" Depends | grep -q 'libstdc++6'
contents=$(dpkg-deb -c "${debs[0]}")  # captured: grep -q ending a pipe early fails it under pipefail
grep -q "usr/share/doc/ximg_bmp/LICENSE" <<<"$contents"
contents=$(dpkg-deb -c "${debs[2]}")
grep -q "usr/share/doc/ximg-bmp/LICENSE" <<<"$contents"
dpkg-deb -c "${debs[2]}" | grep -q "usr/share/doc/ximg-bmp/CHANGELOG.md"
dpkg-deb -c "${debs[2]}" | grep -q "usr/share/man/man1/ximg-bmp.1"
if dpkg-deb -c "${debs[0]}" | grep -q -e '/include/' -e '\.so$'; then
  echo "$runtime carries development files"; exit 1
fi

work=$(mktemp -d)
remove_packages() {
  dpkg -P "${names[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap remove_packages EXIT
unset LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH

echo "== dpkg -i"
dpkg -i "${debs[@]}"

echo "== run paths and pkg-config paths"
# The program finds the libraries through \$ORIGIN/../<libdir>, each library
# its siblings through \$ORIGIN: no search path outside the installed tree.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p'; }
want_runpath() {
  local have
  have=$(runpath "$1")
  [[ $have == "$2" ]] || { echo "$1 carries the run path '$have'; want '$2'"; exit 1; }
  echo "$1: RUNPATH $have"
}
want_runpath /usr/bin/ximg-bmp "\$ORIGIN/../lib/$multiarch"
for lib in ximg_bmp ximg xstd xsys; do
  want_runpath "/usr/lib/$multiarch/lib$lib.so.1" "\$ORIGIN"
done
flags=$(pkg-config --cflags --libs ximg_bmp)
if [[ $flags == */../* || $flags != *"-I/usr/include/ximg_bmp"* ]]; then
  echo "pkg-config gives '$flags'"; exit 1
fi
echo "pkg-config --cflags --libs ximg_bmp: $flags"

echo "== the program from PATH"
[[ $(command -v ximg-bmp) == /usr/bin/ximg-bmp ]]
[[ $(ximg-bmp --version) == "ximg-bmp $version" ]]
ximg-bmp demo "$work/demo" >/dev/null
input=$(ls "$work"/demo/*.bmp | head -1)

echo "== examples against /usr through the CMake package"
cmake -S examples -B "$work/examples" -G Ninja >/dev/null
cmake --build "$work/examples"
"$work/examples/invert_grey_c" "$input" "$work/c.bmp"
"$work/examples/invert_grey_cpp" "$input" "$work/cpp.bmp"
cmp "$work/c.bmp" "$work/cpp.bmp"
mkdir "$work/pixels"
"$work/examples/write_pixels" "$work/pixels"
ximg-bmp info "$work"/pixels/*.bmp

echo "== examples against /usr through pkg-config"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/pc_c" examples/invert_grey.c $(pkg-config --cflags --libs ximg_bmp)
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Wextra -Werror -o "$work/pc_cpp" examples/invert_grey.cpp $(pkg-config --cflags --libs ximg_bmp)
"$work/pc_c" "$input" "$work/pc_c.bmp"
"$work/pc_cpp" "$input" "$work/pc_cpp.bmp"
cmp "$work/c.bmp" "$work/pc_c.bmp"
cmp "$work/c.bmp" "$work/pc_cpp.bmp"
[[ $(pkg-config --variable=license ximg_bmp) == MIT ]]

echo "== dpkg -P"
dpkg -P "${names[@]}"
for path in /usr/bin/ximg-bmp /usr/include/ximg_bmp /usr/share/doc/ximg_bmp; do
  if [[ -e $path ]]; then
    echo "$path is left after removal"; exit 1
  fi
done
for name in "${names[@]}"; do
  if dpkg-query -W "$name" >/dev/null 2>&1; then
    echo "dpkg still knows $name after the purge"; exit 1
  fi
done
echo "debian packages ok"
