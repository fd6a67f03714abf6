#!/usr/bin/env bash
# Real-time capture and playback on a virtual card while another process keeps one core
# busy: 22050 Hz mono 16-bit captured and written to a WAV file by a thread serviced
# every 10 ms, a playback pumped every 10 ms beside it. Prints dropped samples (none
# expected), tick lateness, and the CPU time of the service and the pump per second of
# audio. Not part of ctest.
# Usage: bench/capture_realtime.sh [SECONDS]   (default 300; 3600 for the full hour)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
build=${BUILD_DIR:-build/bench-realtime}

scripts/setup
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARK_BUILD_TESTS=OFF \
  -DTESSARK_BUILD_GUI=OFF -DTESSARK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target capture_soak >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tessark-soak.XXXXXX")
busy=""
cleanup() {
  if [ -n "$busy" ]; then kill "$busy" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The competing load: one process spinning on a core for as long as the soak runs.
( while :; do :; done ) &
busy=$!

echo "capturing ${seconds} s in real time beside a busy core (pid $busy) ..."
TIMEFORMAT="whole process: %U s user, %S s system, %R s real"
time "$build/bench/realtime/capture_soak" "$seconds" "$work/soak.wav"
