#!/usr/bin/env bash
# Fails when a source file in the folders kept to .clang-format differs from
# what clang-format makes of it. A folder joins the list once it has been
# formatted as a whole, so that a change never mixes its own lines with a
# reformatting of old ones.
set -euo pipefail
# The file list's order and clang-format's messages must not follow the locale.
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

formatted="wire text store service tests/wire tests/service tests/text"

files=$(find $formatted -name '*.h' -o -name '*.cpp' | sort)
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
echo "format kept in: $formatted"
