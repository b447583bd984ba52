#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them; the tables go to stdout, progress to stderr.
# Arguments are passed on to the engine's benchmark: --mib N (throughput size, default 64),
# --trials N (latency trials, default 10000), --idle N (idle seconds, default 10). The packet
# layer's and the comm device component's benchmarks follow, then kestrion-cli's polling rate
# against mbpoll's, then ports on other machines (which start socat and ser2net on loopback
# themselves).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_GUI=OFF >/dev/null
cmake --build build/bench -j 2 --target comm32_bench package_bench device_bench slave_framing_bench kestrion-cli kestrion-slave net_port_bench
echo "# Benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, kernel $(uname -r)"
./build/bench/bench/comm32_bench "$@"
./build/bench/bench/package_bench
./build/bench/bench/device_bench
./build/bench/bench/slave_framing_bench
bash bench/cli_poll_bench.sh build/bench/tool/slave/kestrion-slave build/bench/tool/cli/kestrion-cli
./build/bench/bench/net_port_bench
