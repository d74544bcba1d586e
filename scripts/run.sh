#!/usr/bin/env bash
# Installs what is missing, builds the release programs and starts the viewer:
#   scripts/run.sh [file]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXMIRA_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/Pixmira "$@"
