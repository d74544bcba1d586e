#!/usr/bin/env bash
# Installs what is missing, builds the release programs and starts the viewer:
#   scripts/run.sh [file]
# The build is configured once; after that the build itself notices changed
# build files, so an unchanged tree builds nothing and the viewer starts at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ ! -f build/release/build.ninja ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXMIRA_TESTS=OFF >/dev/null
fi
cmake --build build/release
exec build/release/Pixmira "$@"
