#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time under AddressSanitizer and UBSan.
#   scripts/fuzz.sh TARGET [SECONDS]     e.g. scripts/fuzz.sh section 60
# Targets are tests/fuzz/fuzz_TARGET.cpp. The corpus grows in fuzz-corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}"
seconds="${2:-60}"
bash scripts/setup.sh
mkdir -p build/fuzz-artifacts "fuzz-corpus/$target"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVINA_FUZZ=ON -DQUORVINA_TESTS=OFF -DQUORVINA_BENCH=OFF > build/fuzz.configure.log 2>&1 \
  || { cat build/fuzz.configure.log; exit 1; }
cmake --build build/fuzz -j "$(nproc)" --target "fuzz_$target"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "build/fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 \
  -artifact_prefix=build/fuzz-artifacts/ "fuzz-corpus/$target"
