#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the ABI of the four shared libraries against the descriptions kept in
# abi/ (written by abidw from an optimised build with debug information), and
# fails on a change the version does not allow:
#   - a removed or changed function, variable or type needs a new major
#     version (and with it a new SONAME);
#   - an addition needs at least a new minor version;
#   - anything else, any version not below the stored one.
# abi/VERSION is the version the descriptions were taken at.
#
#   bash .ci/abi.sh            check this tree against abi/
#   bash .ci/abi.sh --update   rewrite abi/ from this tree (on a release)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=check
if [[ ${1-} == --update ]]; then
  mode=update
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--update]" >&2
  exit 2
fi

# shellcheck source=.ci/ensure-packages.sh
source .ci/ensure-packages.sh
ensure_packages abigail-tools cmake ninja-build g++

build=build/abi
prefix=$build/prefix
# Source paths relative to the tree, so the descriptions do not depend on
# where the tree was checked out.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_C_FLAGS="-ffile-prefix-map=$PWD/=" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$PWD/=" \
  -DXIMG_BMP_BUILD_TESTS=OFF -DXIMG_BMP_BUILD_TOOLS=OFF -DXIMG_BMP_FAULT_INJECTION=OFF >/dev/null
cmake --build "$build"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" --component runtime >/dev/null
cmake --install "$build" --prefix "$prefix" --component development >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
libraries=(ximg_bmp ximg xstd xsys)

# The description of one installed library: its exported functions and the
# types its installed headers declare, without paths or source lines.
describe() {
  abidw --headers-dir "$prefix/include/ximg_bmp" --drop-private-types --exported-interfaces-only \
    --no-corpus-path --no-comp-dir-path --no-show-locs "$prefix/lib/lib$1.so"
}

if [[ $mode == update ]]; then
  mkdir -p abi
  for lib in "${libraries[@]}"; do
    # abidiff knows the file by its first line, so the licence line comes second.
    describe "$lib" | sed '1a\  <!-- SPDX-License-Identifier: MIT -->' >"abi/lib$lib.abi"
  done
  printf '# SPDX-License-Identifier: MIT\n# The version abi/*.abi describe (.ci/abi.sh --update).\n%s\n' "$version" >abi/VERSION
  echo "abi/ now describes version $version"
  exit 0
fi

stored=$(grep -v '^#' abi/VERSION)
IFS=. read -r major minor patch <<<"$version"
IFS=. read -r stored_major stored_minor stored_patch <<<"$stored"
if ((major * 1000000 + minor * 1000 + patch < stored_major * 1000000 + stored_minor * 1000 + stored_patch)); then
  echo "version $version is older than the stored ABI's $stored"
  exit 1
fi

# The sum of abidiff's summary counts "N Removed" or "N Changed"; in
# "N Changed (M filtered out)" the M harmless changes are not among the N.
count() {
  local word=$1 report=$2
  grep -oE "[0-9]+ $word" "$report" | awk '{ n += $1 } END { print n + 0 }'
}

needed=none
for lib in "${libraries[@]}"; do
  report=$build/lib$lib.abidiff
  describe "$lib" >"$build/lib$lib.abi"
  status=0
  abidiff "abi/lib$lib.abi" "$build/lib$lib.abi" >"$report" || status=$?
  if ((status & 3)); then
    cat "$report"
    echo "abidiff failed on lib$lib (status $status)"
    exit 1
  fi
  if ((status == 0)); then
    echo "lib$lib: ABI as stored"
    continue
  fi
  cat "$report"
  if ((status & 8)) || (($(count Removed "$report") > 0)) || (($(count Changed "$report") > 0)) ||
    grep -q 'SONAME changed' "$report"; then
    echo "lib$lib: incompatible ABI change"
    needed=major
  else
    echo "lib$lib: ABI additions"
    [[ $needed == major ]] || needed=minor
  fi
done

case $needed in
  major)
    if ((major <= stored_major)); then
      echo "the ABI broke since $stored: the version $version needs a new major number"
      exit 1
    fi ;;
  minor)
    if ((major == stored_major && minor <= stored_minor)); then
      echo "the ABI grew since $stored: the version $version needs at least a new minor number"
      exit 1
    fi ;;
esac
echo "ABI check passed: version $version against the stored $stored (change: $needed)"
