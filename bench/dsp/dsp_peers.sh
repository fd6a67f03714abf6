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
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TESSARK_BENCH_BUILD:-/tmp/tessark-bench-dsp}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need() { command -v "$1" >/dev/null 2>&1 || { apt-get install -y "$2" >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y "$2" >/dev/null; }; }; }
need sox sox
need ffmpeg ffmpeg
need lame lame
need rubberband rubberband-cli
need espeak-ng espeak-ng
command -v /usr/bin/time >/dev/null 2>&1 || apt-get install -y time >/dev/null 2>&1

if [ -z "${TESSARK_BENCH_NO_BUILD:-}" ]; then # set it to reuse the programs as built
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARK_BUILD_BENCH=ON \
    -DTESSARK_BUILD_TESTS=OFF -DTESSARK_BUILD_GUI=OFF >/dev/null
  cmake --build "$build" --target dsp_bench tessark -j2 >/dev/null
fi
tessark=$build/src/cli/tessark

# The corpus: espeak-ng speech at 22050 Hz, repeated to 300 s; a stereo copy whose
# right channel lags by 10 ms, and the same at 44100 Hz.
espeak-ng -w "$work/voice.wav" "The quick brown fox jumps over the lazy dog. \
Meeting minutes: the committee approved the budget for next year, with three votes against. \
Please transcribe this dictation carefully, paying attention to names and numbers such as \
forty two, seventeen hundred, and the address on Elm Street." 
sox "$work/voice.wav" -r 22050 "$work/long.wav" repeat 40
sox "$work/long.wav" "$work/mono.wav" trim 0 300
sox "$work/mono.wav" "$work/stereo.wav" remix 1 1 delay 0 0.01 trim 0 300
sox "$work/stereo.wav" -r 44100 "$work/stereo44.wav"
audio=300

# Best processor time (user + system) of three runs of a command, in seconds: on a
# shared machine, wall time measures the neighbours as much as the program.
best() {
  local b=""
  for _ in 1 2 3; do
    local t
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1
    t=$(awk '{print $1 + $2}' "$work/time")
    b=$(awk -v t="$t" -v b="${b:-0}" 'BEGIN { if (b == 0 || t < b) print t; else print b }')
  done
  echo "$b"
}
speed() { awk -v a="$audio" -v t="$1" 'BEGIN { printf "%.0f", a / t }'; }
row() { # name ours-x peer-name peer-x
  awk -v n="$1" -v o="$2" -v p="$3" -v x="$4" 'BEGIN { printf "%-34s %8sx  %-24s %8sx  ratio %.2f\n", n, o, p, x, o / x }'
}

echo "Seconds of audio per second of processor time, $audio s of speech, best of 3:"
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
