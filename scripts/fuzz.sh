#!/usr/bin/env bash
# Builds the fuzz targets (build-fuzz: clang, libFuzzer, ASan, UBSan) and runs
# each for a bounded time, several at once. Any finding fails the run and
# prints the input that caused it in base64.
#
#   scripts/fuzz.sh --ci                 every target for TESSIK_FUZZ_SECONDS (60) seconds
#   scripts/fuzz.sh SECONDS [TARGET...]  longer runs on demand (all targets without names)
#
# A --ci run starts from the stored corpus alone with a fixed seed, so it walks
# the same inputs on every machine (a faster one only walks further); runs on
# demand take a new seed each time and keep the inputs that reach new code in
# build-fuzz/corpus/<Target>. A finding is fixed at its cause and its input
# added to fuzz/corpus/<Target>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

ci=0
if [ "${1:-}" = "--ci" ] || [ $# -eq 0 ]; then
  seconds=${TESSIK_FUZZ_SECONDS:-60}
  ci=1
  [ $# -gt 0 ] && shift
else
  seconds=$1
  shift
fi
cores=$(nproc)
# Each fuzzer runs on one core.
jobs=${TESSIK_FUZZ_JOBS:-$cores}

source scripts/compiler-cache.sh
cmake --preset fuzz "${launcher[@]}" >/dev/null
cmake --build --preset fuzz -j "$cores" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

out=build-fuzz/fuzz-runs
rm -rf "$out"
mkdir -p "$out"
export ASAN_OPTIONS="suppressions=$root/tests/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run() {
  local name=$1
  local work=build-fuzz/corpus/$name
  local seeded=()
  if [ "$ci" = 1 ]; then
    work=$out/corpus/$name
    seeded=(-seed=1)
  fi
  # An input may take as long as the longest limit of a reader (the probe's 20 s);
  # the subtitle target waits up to 30 s for ffmpeg to read its files back.
  local timeout=20
  [ "$name" = Subtitles ] && timeout=60
  local options=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2560 -max_len=65536
                 -artifact_prefix="$out/$name-" -print_final_stats=1 "${seeded[@]}")
  [ -f "fuzz/dictionaries/$name.dict" ] && options+=(-dict="fuzz/dictionaries/$name.dict")
  mkdir -p "$work" "$out/tmp/$name"
  # Temporary files (and the home of a run a finding ended) stay in the run's folder.
  export TMPDIR="$root/$out/tmp/$name"
  if "build-fuzz/bin/fuzz_$name" "${options[@]}" "$work" "fuzz/corpus/$name" >"$out/$name.log" 2>&1; then
    echo "fuzz: $name ran ${seconds} s, $(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/$name.log" | grep -o '[0-9]*$') inputs, no finding"
  else
    echo "fuzz: $name FOUND A FAULT"
    grep -E "==FINDING==|ERROR: |SUMMARY: |runtime error" "$out/$name.log" | head -20 || true
    for artifact in "$out/$name"-*; do
      [ -f "$artifact" ] || continue
      echo "fuzz: input $(basename "$artifact") in base64:"
      base64 -w 0 "$artifact"
      echo
    done
    return 1
  fi
}

for name in "${targets[@]}"; do
  [ -x "build-fuzz/bin/fuzz_$name" ] || { echo "fuzz: no target $name" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  { run "$name" || touch "$out/$name.failed"; } > "$out/$name.result" 2>&1 &
done
wait
failed=0
for name in "${targets[@]}"; do
  cat "$out/$name.result"
  [ -f "$out/$name.failed" ] && failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: findings above (logs in $out)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no finding"
