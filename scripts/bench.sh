#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs every program; each runs its variants in
# processes of their own and prints one line per figure holding "ratio R" and its goal
# ("goal >= G" or "goal <= G"). The figures are repeated at the end with whether each goal
# is met; the exit status is 1 when a program failed or printed no figure.
#   scripts/bench.sh [BENCHMARK FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVINA_TESTS=OFF > build/bench.configure.log 2>&1 \
  || { cat build/bench.configure.log; exit 1; }
cmake --build build/bench -j "$(nproc)"

figures="$(mktemp)"
trap 'rm -f "$figures"' EXIT
status=0
for b in build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if ! "$b" "$@" | tee -a "$figures"; then
    echo "bench: $(basename "$b") failed" >&2
    status=1
  fi
done

echo "== figures"
if ! grep -E 'ratio [0-9.]+, goal (>=|<=) [0-9.]+' "$figures" \
    | awk '{
        match($0, /ratio [0-9.]+/); r = substr($0, RSTART + 6, RLENGTH - 6) + 0
        match($0, /goal (>=|<=) [0-9.]+/); g = substr($0, RSTART, RLENGTH); split(g, p, " ")
        met = (p[2] == ">=") ? (r >= p[3] + 0) : (r <= p[3] + 0)
        printf "%s  [%s]\n", $0, met ? "met" : "MISSED"
      }'; then
  echo "bench: no figure was printed" >&2
  status=1
fi
grep -E ': missing ' "$figures" && status=1
exit $status
