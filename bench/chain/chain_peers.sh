#!/usr/bin/env bash
# Times the voice boost chain beside an ffmpeg filter chain of the same structure on
# one speech corpus (espeak-ng, 300 s at 22050 Hz, mono and stereo) and prints each as
# seconds of audio per second of processor time and as a ratio to the peer (above 1:
# ours is faster). Installs its peers (ffmpeg, sox, espeak-ng) when they are missing.
# Not part of ctest or CI.
#
#   bench/chain/chain_peers.sh    (build folder: $TESSARK_BENCH_BUILD or /tmp/tessark-bench-chain;
#                                  TESSARK_BENCH_NO_BUILD=1 reuses the programs as built)
#
# File to file, both sides: `tessark voiceboost` against ffmpeg with input gain, DC and
# rumble high-pass filters, two band-passes mixed back with the base signal, a noise
# gate, a compressor, a low-pass and a limiter. In memory: the chain alone at Normal,
# Slow and Fast (chain_bench), which has no peer of that shape.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TESSARK_BENCH_BUILD:-/tmp/tessark-bench-chain}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need() { command -v "$1" >/dev/null 2>&1 || { apt-get install -y "$2" >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y "$2" >/dev/null; }; }; }
need ffmpeg ffmpeg
need sox sox
need espeak-ng espeak-ng
command -v /usr/bin/time >/dev/null 2>&1 || apt-get install -y time >/dev/null 2>&1

if [ -z "${TESSARK_BENCH_NO_BUILD:-}" ]; then # set it to reuse the programs as built
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARK_BUILD_BENCH=ON \
    -DTESSARK_BUILD_TESTS=OFF -DTESSARK_BUILD_GUI=OFF >/dev/null
  cmake --build "$build" --target chain_bench tessark -j2 >/dev/null
fi
tessark=$build/src/cli/tessark

espeak-ng -w "$work/voice.wav" "Meeting minutes: the committee approved the budget for next year, \
with three votes against. Please transcribe this dictation carefully, paying attention to names \
and numbers such as forty two, seventeen hundred, and the address on Elm Street."
sox "$work/voice.wav" -r 22050 "$work/long.wav" repeat 40
sox "$work/long.wav" "$work/mono.wav" trim 0 300
sox "$work/mono.wav" "$work/stereo.wav" remix 1 1 delay 0 0.01 trim 0 300
audio=300

# Best processor time (user + system) of three runs, in seconds: on a shared machine
# wall time measures the neighbours as much as the program.
best() {
  local b=""
  for _ in 1 2 3; do
    local t
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1
    t=$(tail -1 "$work/time" | awk '{print $1 + $2}')
    b=$(awk -v t="$t" -v b="${b:-0}" 'BEGIN { if (b == 0 || t < b) print t; else print b }')
  done
  echo "$b"
}
speed() { awk -v a="$audio" -v t="$1" 'BEGIN { printf "%.0f", a / t }'; }
row() { # name ours-x peer-name peer-x
  awk -v n="$1" -v o="$2" -v p="$3" -v x="$4" 'BEGIN { printf "%-30s %8sx  %-16s %8sx  ratio %.2f\n", n, o, p, x, o / x }'
}
graph="volume=0.00390625,highpass=f=5,highpass=f=100,asplit=3[m][h][b];\
[m]bandpass=f=1300:width_type=q:w=1,volume=0.5[mb];[h]bandpass=f=2500:width_type=q:w=1[hb];\
[mb][hb][b]amix=inputs=3:normalize=0,agate,acompressor=makeup=64,lowpass=f=3800,alimiter=limit=0.9"

echo "Seconds of audio per second of processor time, $audio s of speech at 22050 Hz, best of 3:"
for layout in mono stereo; do
  ours=$(speed "$(best "$tessark" voiceboost "$work/$layout.wav" "$work/o.wav")")
  peer=$(speed "$(best ffmpeg -nostdin -v error -y -threads 1 -filter_complex_threads 1 \
    -i "$work/$layout.wav" -filter_complex "$graph" "$work/p.wav")")
  row "chain normal $layout (files)" "$ours" "ffmpeg filters" "$peer"
done

echo "In memory, the chain alone (median of 3):"
TESSARK_BENCH_MONO="$work/mono.wav" TESSARK_BENCH_STEREO="$work/stereo.wav" \
  "$build/bench/chain/chain_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  2>/dev/null | awk '/_median/ { for (i = 1; i <= NF; i++) if ($i ~ /^x_realtime=/) { sub(/x_realtime=/, "", $i);
    sub(/\/s$/, "", $i); v = $i + 0; if ($i ~ /k$/) v *= 1000; # counters past 1000 print as "1.2k"
    printf "  %-28s %8.0fx\n", $1, v } }'
