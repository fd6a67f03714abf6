#!/usr/bin/env bash
# Times the resampler, the time scaler and the MP3 export beside their peers on one
# speech corpus (espeak-ng, 300 s) and prints each as seconds of audio per second of
# processing and as a ratio to the peer (above 1: ours is faster). Installs its
# peers (sox, ffmpeg, rubberband-cli, lame, espeak-ng) when they are missing. Not part of
# ctest or CI.
#
#   bench/dsp/dsp_peers.sh        (build folder: $TESSARK_BENCH_BUILD or /tmp/tessark-bench-dsp)
#
# The resampler and the export run as the tessark tool, file to file, like their
# peers; the time scaler has no command of its own and runs in memory (dsp_bench).
set -euo pipefail
source "$(dirname "$0")/../peers.sh"
bench_begin /tmp/tessark-bench-dsp dsp_bench ffmpeg:ffmpeg lame:lame rubberband:rubberband-cli
bench_corpus
sox "$work/stereo.wav" -r 44100 "$work/stereo44.wav"

echo "Seconds of audio per second of processor time, $audio s of speech, best of 5:"
# Each resampling beside sox `rate` and ffmpeg's aresample (one thread), file to file.
resampling() { # name input rate
  local ours peer
  ours=$(speed "$(best "$tessark" convert "$work/$2" "$work/o.wav" --rate "$3")")
  peer=$(speed "$(best sox "$work/$2" -r "$3" "$work/p.wav" rate)")
  row "$1" "$ours" "sox rate" "$peer"
  peer=$(speed "$(best ffmpeg -nostdin -v error -y -threads 1 -i "$work/$2" -af "aresample=$3" "$work/p.wav")")
  row "$1" "$ours" "ffmpeg aresample" "$peer"
}
resampling "resample 22050->44100 mono" mono.wav 44100
resampling "resample 44100->8000 stereo" stereo44.wav 8000

ours=$(speed "$(best "$tessark" mp3 "$work/mono.wav" "$work/o.mp3" --cbr 48)")
peer=$(speed "$(best lame --quiet -b 48 "$work/mono.wav" "$work/p.mp3")")
row "mp3 export 48 kbit/s mono" "$ours" "lame -b 48" "$peer"

json="$work/bench.json"
TESSARK_BENCH_MONO="$work/mono.wav" TESSARK_BENCH_STEREO="$work/stereo.wav" \
TESSARK_BENCH_STEREO44="$work/stereo44.wav" \
  "$build/bench/dsp/dsp_bench" --benchmark_filter=scaleSpeech --benchmark_format=json \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true >"$json" 2>/dev/null
scaler() { python3 -c "import json,sys; b=[x for x in json.load(open('$json'))['benchmarks'] if '$1' in x['name'] and x.get('aggregate_name')=='median']; print('%.0f' % b[0]['x_realtime'])"; }
for f in 1.95 0.55; do
  name=$([ "$f" = 1.95 ] && echo stereo_slow_1_95 || echo stereo_fast_0_55)
  ours=$(scaler "$name")
  tempo=$(awk -v f="$f" 'BEGIN { printf "%.6f", 1 / f }')
  peer=$(speed "$(best rubberband -t "$f" "$work/stereo.wav" "$work/p.wav")")
  row "time scale $f stereo (in memory)" "$ours" "rubberband -t $f" "$peer"
  peer=$(speed "$(best sox "$work/stereo.wav" "$work/p.wav" tempo -s "$tempo")")
  row "time scale $f stereo (in memory)" "$ours" "sox tempo -s $tempo" "$peer"
done
