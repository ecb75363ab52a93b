#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: when everything is there already it changes nothing.
# Installing needs root: run it as root or as a user who may use sudo.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config clang libclang-rt-14-dev
  # libraries
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-mysql libssl-dev libsodium-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev
  # the windows: audio and video (the media back end needs the GStreamer plugins to read
  # a file at all), Qt's Russian translation, a font with Cyrillic letters offscreen
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  qt6-translations-l10n fonts-dejavu-core
  # the help file: chmlib reads it; chmcmd compiles a help project in the help tests
  libchm-dev fp-utils
  # the agent's screenshot run (scripts/run.sh --screenshot) and its test: a virtual display
  xvfb xauth
  # the database server the tests talk to
  mariadb-server mariadb-client openssl
  # the HTTP, FTP and SMTP servers the tests talk to
  python3 python3-pyftpdlib python3-aiosmtpd
  # tests and benchmarks (tzdata: the suites that also run with TZ=Europe/Berlin; SQLite's
  # C API: the benchmarks' peer rows)
  googletest libgtest-dev libgmock-dev libbenchmark-dev tzdata libsqlite3-dev poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

# Another install may hold the dpkg lock: wait for it rather than fail.
APT_GET=(apt-get -o DPkg::Lock::Timeout=300)

cannot_install() {
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: installing them needs root, and $1." >&2
  echo "setup: run as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  echo "setup: or run this script as root: su -c 'bash scripts/setup.sh'" >&2
  exit 1
}

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cannot_install "sudo is not installed"
  fi
  # Without a terminal sudo cannot ask for a password.
  if ! [ -t 0 ] && ! sudo -n true 2>/dev/null; then
    cannot_install "sudo needs a password but there is no terminal to ask for it"
  fi
  SUDO=(sudo)
fi

echo "setup: installing ${missing[*]}"
# apt-get update takes the lists lock, which the timeout above does not cover everywhere:
# a few tries a while apart.
for attempt in 1 2 3 4 5; do
  if "${SUDO[@]}" "${APT_GET[@]}" update -qq; then
    break
  fi
  if [ "$attempt" -eq 5 ]; then
    echo "setup: apt-get update failed" >&2
    exit 1
  fi
  echo "setup: apt-get update failed (another install may be running); trying again in 20 s" >&2
  sleep 20
done
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive "${APT_GET[@]}" install -y -qq --no-install-recommends "${missing[@]}"
