#!/usr/bin/env bash
# The main job, given the build directory.
set -euo pipefail
build=${1:-build/release}
"$build/tool/orvane-comminfo"
