#!/usr/bin/env bash
# File throughput of the tessark tool beside its peers, on one hour of audio:
#   WAV -> AIFF:  tessark convert   vs  sox   vs  a plain copy of the WAV
#   MP3 -> WAV:   tessark info + tessark convert   vs  mpg123 -w
# Each figure is the best wall time of 3 runs. Not part of ctest.
# Usage: bench/file_io.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARK_BUILD_TESTS=OFF \
  -DTESSARK_BUILD_GUI=OFF >/dev/null
cmake --build build/bench --target tessark >/dev/null
tessark=$PWD/build/bench/src/cli/tessark

work=$(mktemp -d "${TMPDIR:-/tmp}/tessark-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds=${BENCH_SECONDS:-3600} # shorter runs for a quick look
echo "making $seconds s of 22050 Hz mono 16-bit speech-like sound ..."
# Pink noise in a speech band, with a syllable-rate tremolo and pauses.
sox -n -r 22050 -c 1 -b 16 x.wav synth "$seconds" pinknoise sinc 150-3800 \
  tremolo 4 90 tremolo 0.3 60 gain -n -6
lame --silent -b 48 x.wav x.mp3

# best TIME of 3 runs of a command, in seconds
best_of_3() {
  local best="" start end t
  for _ in 1 2 3; do
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

report() { # name seconds
  awk -v n="$1" -v t="$2" -v s="$seconds" 'BEGIN { printf "  %-34s %8.3f s  %10.0fx real time\n", n, t, s / t }'
}
ratio() { # text a b
  awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "  %-34s %8.2f\n", n, a / b }'
}

mp3_read() { "$tessark" info x.mp3 && "$tessark" convert x.mp3 y.wav; }

t_convert=$(best_of_3 "$tessark" convert x.wav x.aiff)
t_sox=$(best_of_3 sox x.wav sox.aiff)
t_cp=$(best_of_3 cp x.wav y.wav)
t_mp3=$(best_of_3 mp3_read)
t_mpg123=$(best_of_3 mpg123 -q -w y.wav x.mp3)

echo "WAV -> AIFF ($(stat -c %s x.wav) bytes):"
report "tessark convert x.wav x.aiff" "$t_convert"
report "sox x.wav x.aiff" "$t_sox"
report "cp x.wav y.wav" "$t_cp"
ratio "tessark / sox (time)" "$t_convert" "$t_sox"
ratio "tessark / cp (time)" "$t_convert" "$t_cp"
echo "MP3 -> WAV ($(stat -c %s x.mp3) bytes, 48 kbit/s):"
report "tessark info + convert" "$t_mp3"
report "mpg123 -q -w y.wav x.mp3" "$t_mpg123"
ratio "tessark / mpg123 (time)" "$t_mp3" "$t_mpg123"
