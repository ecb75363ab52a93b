#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them; each prints its figure beside a
# baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVINA_TESTS=OFF > build/bench.configure.log 2>&1 \
  || { cat build/bench.configure.log; exit 1; }
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
