#!/usr/bin/env bash
# Runs the agent on the demo folder: installs what the project needs (scripts/setup.sh),
# builds the agent, the demo tests and the demo tool, lays out the demo folder
# (build/normal/demo: the data files with the demo tests registered, a tested person and
# a few peers, the registry store, the initial password of the default access account in
# a file only you can read) and starts quorvina-agent in the local mode on it.
#
#   scripts/run.sh                     build, lay out the demo folder and start the agent
#   scripts/run.sh --screenshot FILE   the same under Xvfb: saves the main window as FILE
#                                      (PNG), prints the tests it lists and ends
# Options:
#   --no-build          use the tree already built (no set-up, no build)
#   --build-dir DIR     the build tree (default build/normal)
#   --demo-folder DIR   the application folder to lay out and run on (default DIR/demo of
#                       the build tree); what is there already is kept
#
# The initial password: FOLDER/initial-password is made on the first run, from
# $QUORVINA_INITIAL_PASSWORD when set, else at random; the agent gives it to the default
# access account ("Wren") while that account has no password yet.
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
build_dir=build/normal
demo=""
screenshot=""
usage() {
  echo "usage: scripts/run.sh [--no-build] [--build-dir DIR] [--demo-folder DIR] [--screenshot FILE]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --build-dir) [ $# -ge 2 ] || usage; build_dir="$2"; shift ;;
    --demo-folder) [ $# -ge 2 ] || usage; demo="$2"; shift ;;
    --screenshot) [ $# -ge 2 ] || usage; screenshot="$2"; shift ;;
    *) usage ;;
  esac
  shift
done

if [ "$build" = 1 ]; then
  bash scripts/setup.sh
  if [ ! -f "$build_dir/build.ninja" ]; then
    mkdir -p "$(dirname "$build_dir")"
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build_dir.configure.log" 2>&1 \
      || { cat "$build_dir.configure.log"; exit 1; }
  fi
  cmake --build "$build_dir" -j "$(nproc)" --target quorvina-agent quorvina-demo quorvina_demo_tests
fi

agent="$build_dir/quorvina-agent"
tool="$build_dir/tools/quorvina-demo"
for f in "$agent" "$tool"; do
  if [ ! -x "$f" ]; then
    echo "run: $f is not built (run scripts/run.sh without --no-build)" >&2
    exit 1
  fi
done

[ -n "$demo" ] || demo="$build_dir/demo"
mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
# The agent's settings live in the demo folder, not in your own configuration.
export QUORVINA_REGISTRY_DIR="$demo/Registry"
"$tool" layout "$demo" --tests-from "$build_dir/demo/Data/Tests"

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$demo/.runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi

args=(--app-folder="$demo" --initial-password-file="$demo/initial-password")
if [ -n "$screenshot" ]; then
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "run: xvfb-run is not installed (bash scripts/setup.sh installs it)" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$screenshot")"
  shot="$(cd "$(dirname "$screenshot")" && pwd)/$(basename "$screenshot")"
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$agent" "${args[@]}" --screenshot="$shot"
fi
exec "$agent" "${args[@]}"
