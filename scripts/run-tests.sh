#!/usr/bin/env bash
# Installs the dependencies, builds the project twice (plain, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole test suite
# in both builds, the plain one a second time under a Chinese locale, runs the
# threaded tests (label tsan) in a ThreadSanitizer build, then runs every fuzz
# target for a short while.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
jobs="$(nproc)"
# Most tests wait on timers, peers and real windows rather than compute
# (about a fifth of the cores are busy with one test per core), so twice as
# many run at once.
test_jobs="$((jobs * 2))"

# The tests run under the C.UTF-8 locale whatever the machine's, and the plain
# build's once more under zh_CN.UTF-8 (which install-deps.sh generates), the
# locale of most of the phone's users: nothing a test reads from another
# program may change with it.
while read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(LC_|LANGUAGE$)' || true)
export LANG=C.UTF-8

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$test_jobs"
LANG=zh_CN.UTF-8 ctest --preset default -j "$test_jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$test_jobs"

cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target tests_tsan
ctest --preset tsan -j "$test_jobs"

# Every parser of outside input, fuzzed briefly from its seed corpus.
bash scripts/run-fuzz.sh 20
