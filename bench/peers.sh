# Shared by the scripts that time our programs beside their peers (bench/*/..._peers.sh);
# sourced, not run. Gives a private work folder, the peers installed, a Release build of
# the benchmark programs, the speech corpus, and the timing helpers.
#
# TESSARK_BENCH_BUILD names the build folder; TESSARK_BENCH_NO_BUILD=1 reuses the
# programs as built.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

need() { # command package
  command -v "$1" >/dev/null 2>&1 || { apt-get install -y "$2" >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y "$2" >/dev/null; }; }
}

# bench_begin DEFAULT_BUILD_FOLDER BENCH_TARGET [COMMAND:PACKAGE ...]
# Sets `work` (removed on exit), `build` and `tessark`.
bench_begin() {
  build=${TESSARK_BENCH_BUILD:-$1}
  local target=$2
  shift 2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  local peer
  for peer in sox:sox espeak-ng:espeak-ng "$@"; do need "${peer%%:*}" "${peer#*:}"; done
  if [ -z "${TESSARK_BENCH_NO_BUILD:-}" ]; then
    cmake -S "$bench_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARK_BUILD_BENCH=ON \
      -DTESSARK_BUILD_TESTS=OFF -DTESSARK_BUILD_GUI=OFF >/dev/null
    cmake --build "$build" --target "$target" tessark -j2 >/dev/null
  fi
  tessark=$build/src/cli/tessark
}

# The corpus: espeak-ng speech at 22050 Hz repeated to 300 s (mono.wav), and a stereo
# copy whose right channel lags by 10 ms (stereo.wav). Sets `audio` to the seconds.
bench_corpus() {
  espeak-ng -w "$work/voice.wav" "The quick brown fox jumps over the lazy dog. \
Meeting minutes: the committee approved the budget for next year, with three votes against. \
Please transcribe this dictation carefully, paying attention to names and numbers such as \
forty two, seventeen hundred, and the address on Elm Street."
  sox "$work/voice.wav" -r 22050 "$work/long.wav" repeat 40
  sox "$work/long.wav" "$work/mono.wav" trim 0 300
  sox "$work/mono.wav" "$work/stereo.wav" remix 1 1 delay 0 0.01 trim 0 300
  audio=300
}

# Best processor time (user + system) of five runs of a command, in seconds, to the
# millisecond (bash's own timing; GNU time prints hundredths, too coarse for runs
# of a fifth of a second): on a shared machine, wall time measures the neighbours
# as much as the program.
best() {
  local b="" t TIMEFORMAT='%3U %3S'
  for _ in 1 2 3 4 5; do
    t=$({ time "$@" >/dev/null 2>&1; } 2>&1 | awk '{print $1 + $2}')
    b=$(awk -v t="$t" -v b="${b:-0}" 'BEGIN { if (b == 0 || t < b) print t; else print b }')
  done
  echo "$b"
}

# Seconds of audio per second of processing, for a time in seconds.
speed() { awk -v a="$audio" -v t="$1" 'BEGIN { printf "%.0f", a / t }'; }

row() { # name ours-x peer-name peer-x
  awk -v n="$1" -v o="$2" -v p="$3" -v x="$4" \
    'BEGIN { printf "%-34s %8sx  %-24s %8sx  ratio %.2f\n", n, o, p, x, o / x }'
}
