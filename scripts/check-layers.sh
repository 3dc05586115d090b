#!/usr/bin/env bash
# Fails when a source file includes a header from a folder its layer may not
# use, or a toolkit library below the window toolkit. Run from anywhere; the
# test command runs it too.
#
# Layers, lowest first. A folder may include its own headers and those of the
# folders listed after its colon (an entry may also name a single header). A
# subfolder with a line of its own is a layer of its own: the dialogs do not use
# each other's headers. Tests, benchmarks and fuzz targets may use any layer.
set -euo pipefail
# The rules hold "*" (any folder), which must never expand to file names.
set -f
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

rules="
wire       :
text       :
platform   : text
stack      :
ui/kit     : text platform
store      : text platform/folders.h
sip        : store stack wire text tellaro platform/folders.h
ui         : ui/kit sip store text tellaro platform
ui/dialogs : ui ui/kit sip store text tellaro platform
ui/dialogs/settings     : ui/dialogs ui ui/kit sip store text tellaro platform
ui/dialogs/history      : ui/dialogs ui ui/kit sip store text tellaro platform
ui/dialogs/address_book : ui/dialogs ui ui/kit sip store text tellaro platform
service    : wire tellaro
app        : *
"

# Desktop toolkit headers (GTK, GDK, ATK, cairo, Pango, GLib, GIO) belong to
# the toolkit, the desktop services and the composition root; the text helper
# may use GLib's UTF-8 repair.
toolkit_free="wire text stack store sip ui ui/dialogs ui/dialogs/settings ui/dialogs/history ui/dialogs/address_book service"
toolkit_pattern='^#include <(gtk|gdk|atk|cairo|pango|glib|gio|gobject)[/.-]'
glib_allowed="text"
# The database library is the data store's alone.
sqlite_pattern='^#include <sqlite3\.h>'
sqlite_allowed="store"
# So is the SQL: each table's statements live beside its records.
sql_pattern='"(select|insert into|update [a-z_]+ set|delete from|create (table|index))[ "]'

folders=()
declare -A allowed
while IFS=: read -r folder uses; do
  folder="$(echo "$folder" | xargs)"
  [ -z "$folder" ] && continue
  folders+=("$folder")
  allowed[$folder]="$(echo "$uses" | xargs)"
done <<<"$rules"

# The longest listed folder that `path` lies in ("" when none).
folder_of() {
  local path="$1" best="" f
  for f in "${folders[@]}" tellaro; do
    if [[ "$path" == "$f/"* && ${#f} -gt ${#best} ]]; then best="$f"; fi
  done
  echo "$best"
}

may_use() {
  local from="$1" header="$2" to="$3" use
  [ "$from" = "$to" ] && return 0
  for use in ${allowed[$from]}; do
    [ "$use" = "*" ] || [ "$use" = "$to" ] || [ "$use" = "$header" ] && return 0
  done
  return 1
}

failures=0
while IFS= read -r file; do
  from="$(folder_of "$file")"
  [ -z "$from" ] && continue
  while IFS= read -r line; do
    header="$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$line")"
    to="$(folder_of "$header")"
    [ -z "$to" ] && continue
    if ! may_use "$from" "$header" "$to"; then
      echo "$file: $from/ may not include $header ($to/ is not below it)"
      failures=$((failures + 1))
    fi
  done < <(grep -E '^#include "[^"]+/' "$file" || true)
  if [[ " $toolkit_free " == *" $from "* ]]; then
    while IFS= read -r line; do
      if [[ " $glib_allowed " == *" $from "* && "$line" == "#include <glib.h>"* ]]; then continue; fi
      echo "$file: $from/ may not use the desktop toolkit ($line)"
      failures=$((failures + 1))
    done < <(grep -E "$toolkit_pattern" "$file" || true)
  fi
  if [[ " $sqlite_allowed " != *" $from "* ]]; then
    while IFS= read -r line; do
      echo "$file: $from/ may not use the database library directly ($line)"
      failures=$((failures + 1))
    done < <(grep -E "$sqlite_pattern" "$file" || true)
    while IFS= read -r line; do
      echo "$file: $from/ holds SQL, which belongs in store/ ($line)"
      failures=$((failures + 1))
    done < <(grep -i -E "$sql_pattern" "$file" || true)
  fi
done < <(find wire text platform sip stack ui store service app -name '*.h' -o -name '*.cpp' | sort)

if [ "$failures" -gt 0 ]; then
  echo "$failures line(s) break the layers"
  exit 1
fi
echo "layers kept"
