#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's test command in a clean clone inside a folder only its owner
# can enter (mode 0700, as /root and mktemp -d folders are), run as root: the
# way containers and many CI systems build. Tests that run the program as
# another user must reach what they run from there, or say why they skip.
# The clone holds what is committed: changes not yet committed are not in it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) != 0 ]]; then
  echo "runs as root, as the builds it stands for do"; exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
git clone --quiet "$PWD" "$work/ximg_bmp"
cd "$work/ximg_bmp"
echo "== $(git log -1 --format='%h %s' | cut -c1-72) in $work (mode $(stat -c %a "$work"))"
cmake --workflow --preset test
echo "private checkout ok"
