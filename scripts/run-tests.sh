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
# Most tests wait on timers, peers and real windows rather than compute
# (about a fifth of the cores are busy with one test per core), so twice as
# many run at once.
test_jobs="$((jobs * 2))"

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$test_jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$test_jobs"

cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target tests_tsan
ctest --preset tsan -j "$test_jobs"

# Every parser of outside input, fuzzed briefly from its seed corpus.
bash scripts/run-fuzz.sh 20
