#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzz stage: builds the fuzz targets with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, then runs every target for FUZZ_SECONDS
# (default 60) on a working copy of its seed corpus, all targets at once.
# Every input is loaded, however large a picture its header promises, under
# libFuzzer's limits: more than RSS_LIMIT_MB (default 4096) resident, an
# allocation the library could never need (16 GiB, the image library's largest
# plane, or more), or more than TIMEOUT seconds (default 30) for one input is
# a finding. Storage that a header asks for but whose rows never arrive is
# allocated and left untouched, so it costs address space, not resident
# memory. Storage of 1 GiB or more is mapped as in a release build (with a
# guard page after it), so it costs the sanitizer nothing; it bypasses the
# allocation limit, but the image library refuses planes over 16 GiB itself.
# Smaller storage comes from AddressSanitizer's heap, which writes an eighth
# of a block's size as shadow memory when the block is freed and keeps that
# shadow resident in its quarantine: the slowest input, three planes just
# under 1 GiB each, takes under a second, and no target passed 400 MiB
# resident in a run here (an input claiming three 12 GiB planes took 5-11 s of
# system time and 1.6 GiB while all storage came from the heap). The time
# limit leaves room for a busy machine, the resident limit headroom above
# libFuzzer's default of 2048.
# A crash, leak, out-of-memory, timeout or failed round-trip check fails the
# stage; the input that caused it is kept as build/fuzz/artifacts/<target>-*.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
rss_limit=${RSS_LIMIT_MB:-4096}
timeout=${TIMEOUT:-30}
malloc_limit=16384
build=build/fuzz
targets=(probe grey_load plane_load round_trip plane_read_ahead)

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DXIMG_BMP_SANITIZE=address,undefined \
  -DXIMG_BMP_BUILD_FUZZ=ON -DXIMG_BMP_BUILD_TESTS=OFF -DXIMG_BMP_BUILD_TOOLS=OFF \
  -DXIMG_BMP_WERROR=ON
cmake --build "$build" --target fuzz_corpus "${targets[@]/%/_fuzzer}"

mkdir -p "$build/artifacts"
declare -A pids
for target in "${targets[@]}"; do
  work="$build/work/$target"
  mkdir -p "$work"
  # New inputs go to the working directory; the generated seeds stay as they are.
  "$build/bin/${target}_fuzzer" "$work" "$build/fuzz/corpus/$target" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout="$timeout" \
    -rss_limit_mb="$rss_limit" -malloc_limit_mb="$malloc_limit" \
    -artifact_prefix="$build/artifacts/$target-" >"$build/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || echo '?')
  echo "$target: $status, $runs executions in ${seconds}s (log: $build/$target.log)"
  if [ "$status" = FAILED ]; then tail -n 40 "$build/$target.log"; fi
done
exit "$failed"
