#!/usr/bin/env bash
# Installs the dependencies, builds the phone and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target tellaro
exec ./build/app/tellaro
