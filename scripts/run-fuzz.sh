#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a
# bounded time, starting from its seed corpus under fuzz/corpus/<target>.
# Usage: run-fuzz.sh [seconds per target, default 30] [more libFuzzer options]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-30}"
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all -j "$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  name="$(basename "$fuzzer")"
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$corpus/"; fi
  # The shipped layouts are the layout target's best seeds.
  if [ "$name" = layout_fuzz ]; then cp skin/*.xml "$corpus/"; fi
  log="$work/$name.log"
  if "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$@" -artifact_prefix="$work/$name-" "$corpus" >"$log" 2>&1; then
    runs="$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    echo "fuzz $name: ok, $runs runs in ${seconds}s"
  else
    echo "fuzz $name: FAILED"
    tail -n 40 "$log"
    status=1
  fi
done
exit "$status"
