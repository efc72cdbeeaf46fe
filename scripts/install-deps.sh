#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; does nothing for
# packages that are already there, so it is safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  nodejs npm
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libsqlite3-dev libicu-dev nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libbrotli-dev libzip-dev zlib1g-dev libasio-dev
  bubblewrap xdg-dbus-proxy
)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
    xvfb xauth xdotool x11-utils webkit2gtk-driver
    minisign openssl python3 sqlite3 imagemagick strace
    poppler-utils
    curl
  )
fi

missing=()
for package in "${packages[@]}"; do
  # Node.js and npm may come from outside Debian (NodeSource or nvm); accept any working one.
  if [[ "$package" == nodejs ]] && command -v node >/dev/null; then continue; fi
  if [[ "$package" == npm ]] && command -v npm >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
