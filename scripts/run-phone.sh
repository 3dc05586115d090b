#!/usr/bin/env bash
# Installs the dependencies, builds the phone and starts it. When the build's
# registrar is this machine (the default), the local test service is started in
# the background first and stopped when the phone exits.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target tellaro tellaro-service

registrar="$(sed -n 's/^TELLARO_REGISTRAR_HOST:[A-Z]*=//p' build/CMakeCache.txt)"
if [[ "$registrar" == "127.0.0.1" || "$registrar" == "localhost" ]]; then
  service_folder="${XDG_DATA_HOME:-$HOME/.local/share}/tellaro-service"
  mkdir -p -m 0700 "$service_folder"
  echo "Starting the local test service (log: $service_folder/service.log)"
  ./build/service/tellaro-service --both-ports 2>>"$service_folder/service.log" &
  service_pid=$!
  trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
fi
./build/app/tellaro
