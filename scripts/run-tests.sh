#!/usr/bin/env bash
# Installs the dependencies, builds the project twice (plain, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole test suite
# in both builds, runs the threaded tests (label tsan) in a ThreadSanitizer
# build, then runs every fuzz target for a short while.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
jobs="$(nproc)"

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target tests_tsan
ctest --preset tsan -j "$jobs"

# Every parser of outside input, fuzzed briefly from its seed corpus.
bash scripts/run-fuzz.sh 20
