#!/usr/bin/env bash
# Installs the Debian packages the checks use, when missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libgtest-dev libbenchmark-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
