#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time under AddressSanitizer and UBSan, from its
# seeds in tests/fuzz/corpus/TARGET (inputs up to 1 MiB, larger than the demo tests).
#   scripts/fuzz.sh TARGET [SECONDS]   e.g. scripts/fuzz.sh testfile 600
#   scripts/fuzz.sh --seeds            makes tests/fuzz/corpus anew from the golden files and
#                                      the demo tests
# Targets are tests/fuzz/fuzz_TARGET.cpp: section, testfile, testjson, storagefiles,
# datafiles, archive. What a run finds new goes into build/fuzz-corpus/TARGET, what fails
# into build/fuzz-artifacts/. The targets write their inputs into a folder of the run's own
# (QUORVINA_FUZZ_SCRATCH, also the temporary folder of the run), which is removed when the
# run ends, so nothing stays behind in shared memory or the temporary folders.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/fuzz.sh TARGET [SECONDS] | scripts/fuzz.sh --seeds" >&2; exit 2; }
[ $# -ge 1 ] || usage

bash scripts/setup.sh
mkdir -p build
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVINA_FUZZ=ON -DQUORVINA_TESTS=OFF -DQUORVINA_BENCH=OFF > build/fuzz.configure.log 2>&1 \
  || { cat build/fuzz.configure.log; exit 1; }

# The run's own folder, memory-backed when the system has one.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$base/quorvina-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export QUORVINA_FUZZ_SCRATCH="$scratch" TMPDIR="$scratch"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ "$1" = --seeds ]; then
  cmake --build build/fuzz -j "$(nproc)" --target quorvina-fuzz-seeds
  build/fuzz/tests/fuzz/quorvina-fuzz-seeds tests/fuzz/corpus
  exit 0
fi

target="$1"
seconds="${2:-60}"
[ -f "tests/fuzz/fuzz_$target.cpp" ] || { echo "fuzz: no target $target" >&2; usage; }
cmake --build build/fuzz -j "$(nproc)" --target "fuzz_$target"
mkdir -p "build/fuzz-corpus/$target" build/fuzz-artifacts
corpora=("build/fuzz-corpus/$target")
[ -d "tests/fuzz/corpus/$target" ] && corpora+=("tests/fuzz/corpus/$target")
"build/fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="build/fuzz-artifacts/$target-" "${corpora[@]}"
