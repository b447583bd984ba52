#!/usr/bin/env bash
# Installs what is missing, builds a Release build and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"
exec ./scripts/main-job.sh build/release
