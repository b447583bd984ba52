#!/usr/bin/env bash
# Installs what is missing, builds a Release build and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

cmake --preset release
cmake --build build/release -j "$(nproc)"
exec ./scripts/main-job.sh build/release
