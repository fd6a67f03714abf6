#!/usr/bin/env bash
# The application core in real time on virtual cards: from a centre pedal press to the
# first sample handed to the playback device (median and 99th percentile over PRESSES
# presses, goal: 99th at most 50 ms), and opening a 2-hour recording with 2,000 notes
# (goal: at most 150 ms). Not part of ctest.
# Usage: bench/core.sh [PRESSES]   (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
presses=${1:-200}
build=${BUILD_DIR:-build/bench-core}

scripts/setup
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARK_BUILD_TESTS=OFF \
  -DTESSARK_BUILD_GUI=OFF -DTESSARK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target pedal_latency open_long_recording >/dev/null

"$build/bench/app/pedal_latency" "$presses"
"$build/bench/app/open_long_recording" 20
