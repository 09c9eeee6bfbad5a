#!/usr/bin/env bash
# Installs what is missing and builds the program. The demo grows with the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLX_BUILD_TESTS=OFF -DVLX_BUILD_BENCH=OFF
cmake --build build
