#!/usr/bin/env bash
# The test command: installs what the project needs, builds, starts the peers (a MariaDB
# server and the HTTP, FTP and SMTP servers, all on 127.0.0.1) and runs every test suite,
# first in the normal build, then under AddressSanitizer and UndefinedBehaviorSanitizer
# (which leaves out the tests labelled "heavy": kill loops and other long trials in child
# processes). Exits non-zero on any failure.
#
#   scripts/test.sh              both builds
#   scripts/test.sh --fast       the normal build only
#   scripts/test.sh --sanitize   the sanitizer build only
set -euo pipefail
cd "$(dirname "$0")/.."

configs=(normal sanitize)
case "${1:-}" in
  --fast) configs=(normal) ;;
  --sanitize) configs=(sanitize) ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--fast|--sanitize]" >&2; exit 2 ;;
esac

bash scripts/setup.sh

# The peers the tests talk to, on 127.0.0.1, for the whole run.
# A short path: the server's socket name must stay under the system's limit.
peers="$(mktemp -d "${TMPDIR:-/tmp}/quorvina-peers.XXXXXX")"
stop_peers() {
  bash tests/peers/mariadb.sh stop "$peers/mariadb" >/dev/null 2>&1 || true
  bash tests/peers/network.sh stop "$peers/network" >/dev/null 2>&1 || true
  rm -rf "$peers"
}
trap stop_peers EXIT
if bash tests/peers/mariadb.sh start "$peers/mariadb"; then
  # shellcheck disable=SC1091
  source "$peers/mariadb/env"
elif [ "${CI:-}" = true ]; then
  echo "test: the MariaDB peer did not start" >&2
  exit 1
else
  echo "test: the MariaDB peer did not start; its cases are skipped" >&2
fi
if bash tests/peers/network.sh start "$peers/network"; then
  # shellcheck disable=SC1091
  source "$peers/network/env"
elif [ "${CI:-}" = true ]; then
  echo "test: a network peer did not start" >&2
  exit 1
else
  echo "test: not every network peer started; the cases of those missing are skipped" >&2
  # shellcheck disable=SC1091
  [ -f "$peers/network/env" ] && source "$peers/network/env"
fi

jobs=$(nproc)
status=0
for config in "${configs[@]}"; do
  dir="build/$config"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  select=()
  if [ "$config" = sanitize ]; then
    flags+=(-DQUORVINA_SANITIZE=ON -DQUORVINA_BENCH=OFF)
    select=(-LE heavy)
  fi
  echo "== $config build"
  mkdir -p build
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
  echo "== $config tests"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 "${select[@]}"; then
    status=1
  fi
done
exit $status
