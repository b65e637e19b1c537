#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package from a clean copy of the tracked tree: builds the wheel
# (which builds the library from these sources), installs it into a fresh
# virtual environment of Debian's Python, checks that it carries its
# libraries, runs the tests against the installed package with no
# LD_LIBRARY_PATH, installs once more with the README's command, and runs the
# benchmark's smoke mode.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(python3-numpy python3-setuptools python3-wheel python3-dev pybind11-dev python3-pytest
          python3-pil python3-opencv python3-venv python3-pip cmake ninja-build g++ binutils)
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH PYTHONPATH
export CMAKE_BUILD_PARALLEL_LEVEL=6
python=/usr/bin/python3  # Debian's, with the packages above; not the first on PATH

git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$work" --one-top-level=src
"$python" -m venv --system-site-packages "$work/venv"
venv=$work/venv/bin
"$venv/pip" wheel --no-build-isolation --no-deps -w "$work/wheels" "$work/src/python"
wheel=$(ls "$work"/wheels/ximg_bmp-*.whl)
"$venv/pip" install --no-index --no-deps "$wheel"

# The wheel carries the four libraries beside the extension, found by $ORIGIN.
listing=$("$python" -m zipfile -l "$wheel")
for library in libximg_bmp.so.1 libximg.so.1 libxstd.so.1 libxsys.so.1 _core.pyi __init__.pyi py.typed; do
  grep -q "ximg_bmp/$library" <<<"$listing" || { echo "wheel lacks ximg_bmp/$library"; exit 1; }
done
site=$("$venv/python" -c 'import ximg_bmp, os; print(os.path.dirname(ximg_bmp.__file__))')
case $site in "$work/venv/"*) ;; *) echo "ximg_bmp imported from $site, not the venv"; exit 1 ;; esac
readelf -d "$site"/_core*.so | grep -q 'RUNPATH.*\[\$ORIGIN\]' || { echo "extension without RUNPATH \$ORIGIN"; exit 1; }

(cd "$work" && "$venv/python" -m pytest -q -p no:cacheprovider "$work/src/python/tests")

# The README's command, into a second fresh environment.
"$python" -m venv --system-site-packages "$work/venv2"
(cd "$work/src" && "$work/venv2/bin/pip" install -q --no-build-isolation ./python)
(cd "$work" && "$work/venv2/bin/python" -c 'import ximg_bmp, numpy; ximg_bmp.load_grey(ximg_bmp.store_grey(numpy.zeros((2, 2), numpy.uint8)))')

(cd "$work" && "$venv/python" "$work/src/bench/python_bench.py" --quick)

# The tests once more against a copy built with AddressSanitizer (extension
# and libraries), loaded into Debian's Python with the runtime preloaded
# (libstdc++ too, so that the sanitizer finds the exceptions it intercepts).
"$python" -m venv --system-site-packages "$work/venv-asan"
rm -rf "$work/src/python/build"  # no object of the plain build is reused
(cd "$work/src" && CFLAGS="-fsanitize=address -fno-omit-frame-pointer" \
  CXXFLAGS="-fsanitize=address -fno-omit-frame-pointer" LDFLAGS="-fsanitize=address" \
  "$work/venv-asan/bin/pip" install -q --no-cache-dir --no-build-isolation ./python)
asan_site=$("$work/venv-asan/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')/ximg_bmp
for built in "$asan_site"/_core*.so "$asan_site"/libximg_bmp.so.1; do
  symbols=$(nm -D "$built")  # not piped into grep -q: under pipefail nm's SIGPIPE would fail it
  grep -q __asan_init <<<"$symbols" || { echo "$built was built without AddressSanitizer"; exit 1; }
done
preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
(cd "$work" && LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  "$work/venv-asan/bin/python" -m pytest -q -p no:cacheprovider "$work/src/python/tests")
