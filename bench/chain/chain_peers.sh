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
source "$(dirname "$0")/../peers.sh"
bench_begin /tmp/tessark-bench-chain chain_bench ffmpeg:ffmpeg
bench_corpus

graph="volume=0.00390625,highpass=f=5,highpass=f=100,asplit=3[m][h][b];\
[m]bandpass=f=1300:width_type=q:w=1,volume=0.5[mb];[h]bandpass=f=2500:width_type=q:w=1[hb];\
[mb][hb][b]amix=inputs=3:normalize=0,agate,acompressor=makeup=64,lowpass=f=3800,alimiter=limit=0.9"

echo "Seconds of audio per second of processor time, $audio s of speech at 22050 Hz, best of 5:"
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
