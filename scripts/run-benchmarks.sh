#!/usr/bin/env bash
# Builds the benchmark programs named in bench/figures.tsv, runs each once with
# JSON output and prints one table: figure, measured value, goal, met or not.
# A program that does not exist yet is shown as "not built".
# Usage: run-benchmarks.sh [extra Google Benchmark options, e.g. --benchmark_min_time=2s]
# Exits non-zero when a goal is not met or a program fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
figures="bench/figures.tsv"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake --preset default -DTELLARO_BENCH=ON "${launcher[@]}" >/dev/null

mapfile -t programs < <(grep -v '^#' "$figures" | awk -F'\t' 'NF == 6 { print $2 }' | sort -u)
targets="$(cmake --build --preset default --target help | sed -n 's/^\([A-Za-z0-9_]*\): .*/\1/p')"
built=()
for program in "${programs[@]}"; do
  if grep -qx "$program" <<<"$targets"; then built+=("$program"); fi
done
if [ "${#built[@]}" -gt 0 ]; then
  cmake --build --preset default -j "$(nproc)" --target "${built[@]}"
fi

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
ran=()
for program in "${built[@]}"; do
  echo "running $program ..." >&2
  if "build/bench/$program" --benchmark_out="$results/$program.json" --benchmark_out_format=json "$@" \
      >"$results/$program.log" 2>&1; then
    ran+=("$program")
  else
    echo "$program failed:" >&2
    tail -n 20 "$results/$program.log" >&2
    rm -f "$results/$program.json"
    ran+=("$program")
  fi
done

python3 scripts/benchmark_table.py "$figures" "$results" "${ran[@]}"
