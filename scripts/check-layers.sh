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
# grep's ranges and sort's order follow the locale; the check must not.
export LC_ALL=C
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

# Sets `found` to the longest listed folder that `path` lies in ("" when
# none); a variable rather than output, so that no subshell runs per include.
folder_of() {
  local path="$1" f
  found=""
  for f in "${folders[@]}" tellaro; do
    if [[ "$path" == "$f/"* && ${#f} -gt ${#found} ]]; then found="$f"; fi
  done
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
break_rule() {
  echo "$1"
  failures=$((failures + 1))
}

mapfile -t files < <(find wire text platform sip stack ui store service app -name '*.h' -o -name '*.cpp' | sort)

# One grep over all files per rule: a process per file and rule makes the
# check take a minute on a loaded machine.
while IFS= read -r hit; do
  file="${hit%%:*}"
  line="${hit#*:}"
  folder_of "$file"
  from="$found"
  [ -z "$from" ] && continue
  [[ "$line" =~ ^#include\ \"([^\"]+)\" ]] || continue
  header="${BASH_REMATCH[1]}"
  folder_of "$header"
  to="$found"
  [ -z "$to" ] && continue
  may_use "$from" "$header" "$to" || break_rule "$file: $from/ may not include $header ($to/ is not below it)"
done < <(grep -H -E '^#include "[^"]+/' "${files[@]}" || true)

while IFS= read -r hit; do
  file="${hit%%:*}"
  line="${hit#*:}"
  folder_of "$file"
  from="$found"
  [[ " $toolkit_free " == *" $from "* ]] || continue
  [[ " $glib_allowed " == *" $from "* && "$line" == "#include <glib.h>"* ]] && continue
  break_rule "$file: $from/ may not use the desktop toolkit ($line)"
done < <(grep -H -E "$toolkit_pattern" "${files[@]}" || true)

# Lines matching `pattern` (grep options in `flags`) outside the data store.
outside_store() {
  local flags="$1" pattern="$2" what="$3" hit file
  while IFS= read -r hit; do
    file="${hit%%:*}"
    folder_of "$file"
    [[ " $sqlite_allowed " == *" $found "* ]] && continue
    break_rule "$file: $found/ $what (${hit#*:})"
  done < <(grep -H $flags "$pattern" "${files[@]}" || true)
}
outside_store -E "$sqlite_pattern" "may not use the database library directly"
outside_store -iE "$sql_pattern" "holds SQL, which belongs in store/"

if [ "$failures" -gt 0 ]; then
  echo "$failures line(s) break the layers"
  exit 1
fi
echo "layers kept"
