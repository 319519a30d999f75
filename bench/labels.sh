#!/usr/bin/env bash
# Labels per second from a query against the same labels from a text list:
# COUNT EAN-13 PNG files through `tolvane barcode --database` (a TQuery walked
# record by record, each drawn by the data-aware barcode) and through
# `tolvane barcode --batch` on the same texts, same type and options, in the
# same folder. Prints both rates and the ratio query / list (1 means the
# query costs nothing over the list). Then the label run's peak memory at a
# tenth of COUNT and at COUNT records, for names made of the record number
# (nothing is kept per record) and for names made of a field (each name is
# kept, to refuse a record that repeats one).
#
#   bench/labels.sh [TOLVANE] [COUNT]
set -euo pipefail
tolvane=${1:-$(dirname "$0")/../build/cli/tolvane}
count=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Twelve-digit texts; both add the check digit. The same lines go into the
# list and, in the same order, into the table.
awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) printf "%012.0f\n", 400638000000 + i * 7919 }' >"$work/input.txt"
awk 'BEGIN { print "BEGIN; CREATE TABLE label (id INTEGER PRIMARY KEY, code TEXT);" }
     { printf "INSERT INTO label (code) VALUES (\x27%s\x27);\n", $0 }
     END { print "COMMIT;" }' "$work/input.txt" | sqlite3 "$work/labels.db"

options=(--type ean13 --scale 2)

# Wall-clock seconds of a command, its own output discarded.
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
best() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

# The file system's cost of creating files varies from run to run, so each
# side runs twice, alternating, into an emptied folder, and its faster run
# counts. Each side's files are counted before the next run clears them.
query= list= made_query=0 made_list=0
for round in 1 2; do
  rm -rf "$work/out" && mkdir "$work/out"
  query=$(best "$query" "$(seconds "$tolvane" barcode "${options[@]}" --database "$work/labels.db" \
                             --sql 'SELECT code FROM label ORDER BY id' --field code --output "$work/out/######.png")")
  made_query=$(find "$work/out" -name '*.png' | wc -l)
  rm -rf "$work/out" && mkdir "$work/out"
  list=$(best "$list" "$(seconds "$tolvane" barcode "${options[@]}" --batch --input "$work/input.txt" \
                           --output "$work/out/######.png")")
  made_list=$(find "$work/out" -name '*.png' | wc -l)
done
printf '%d EAN-13 PNG labels, --type ean13 --scale 2\n' "$count"
printf '  query  %7d files in %6.2f s: %8.0f labels/s\n' "$made_query" "$query" "$(echo "$made_query / $query" | bc -l)"
printf '  list   %7d files in %6.2f s: %8.0f labels/s\n' "$made_list" "$list" "$(echo "$made_list / $list" | bc -l)"
printf '  ratio query / list: %.2f\n' "$(echo "($made_query / $query) / ($made_list / $list)" | bc -l)"

# Peak resident memory (kB) of a label run over the first N records with PATTERN.
peak() {
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f %M "$tolvane" barcode "${options[@]}" --database "$work/labels.db" \
    --sql "SELECT code FROM label ORDER BY id LIMIT $1" --field code --output "$work/out/$2" 2>&1 >/dev/null | tail -1
}
tenth=$((count / 10))
for pattern in '######.png' '{code}.png'; do
  small=$(peak "$tenth" "$pattern")
  large=$(peak "$count" "$pattern")
  printf '  peak memory, names %-11s %7d records: %6.1f MB, %7d records: %6.1f MB\n' "$pattern" \
    "$tenth" "$(echo "$small / 1024" | bc -l)" "$count" "$(echo "$large / 1024" | bc -l)"
done
