#!/usr/bin/env bash
# Installs the Debian packages the project needs. Does nothing when all are present.
set -euo pipefail

PACKAGES=(
    build-essential g++ cmake ninja-build ccache pkg-config git clang-format
    clang libclang-rt-dev
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
    libzip-dev zlib1g-dev libdeflate-dev nettle-dev libgmp-dev libarchive-dev xorriso
    libjpeg-dev libpng-dev libgif-dev qt6-image-formats-plugins
    libqpdf-dev poppler-utils
    libcurl4-openssl-dev libssl-dev openssl qt6-base-private-dev
    libhunspell-dev hunspell-en-us
    libgtest-dev libgmock-dev
    nginx-light
    xauth xvfb libx11-dev
    fonts-liberation2
    python3 python3-xlrd python3-olefile unrtf
    unzip
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
        exit 1
    fi
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
