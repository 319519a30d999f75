#!/usr/bin/env bash
# COUNT EAN-13 PNG files from one list of texts, in the same folder:
# `zint --batch` against our `--batch` run and our `--database` label run
# (the same texts in an SQLite table), each in our default output
# (antialiased text, an 8-bit palette) and with --mono (crisp text, 1 bit a
# pixel, as zint writes). Prints files per second and the ratio ours / zint
# for each (above 1: we are faster).
#
# Both draw 50-pixel bars, 2 pixels a module: zint at --scale=1 draws 2
# pixels a module, and --height=25 is 50 pixels (its text goes below them;
# ours is inside our 50 rows).
#
#   bench/batch.sh [TOLVANE] [COUNT]
#
# The files go to a new folder under $TMPDIR (or /tmp); TMPDIR=/dev/shm
# takes the disk out of the comparison.
set -euo pipefail
tolvane=${1:-$(dirname "$0")/../build/cli/tolvane}
count=${2:-10000}
command -v zint >/dev/null || { echo "bench/batch.sh needs zint (apt-get install zint)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "bench/batch.sh needs sqlite3 (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Twelve-digit texts; both add the check digit.
awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) printf "%012.0f\n", 400638000000 + i * 7919 }' >"$work/input.txt"
awk 'BEGIN { print "BEGIN; CREATE TABLE label (id INTEGER PRIMARY KEY, code TEXT);" }
     { printf "INSERT INTO label (code) VALUES (\x27%s\x27);\n", $0 }
     END { print "COMMIT;" }' "$work/input.txt" | sqlite3 "$work/labels.db"

# Wall-clock seconds of a command, its own output discarded.
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
best() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

zint_run() { zint --batch -b EANX --scale=1 --height=25 --filetype=PNG -o "$work/out/~~~~~.png" -i "$work/input.txt"; }
batch_run() { "$tolvane" barcode --type ean13 --scale 2 "$@" --batch --input "$work/input.txt" --output "$work/out/#####.png"; }
label_run() {
  "$tolvane" barcode --type ean13 --scale 2 "$@" --database "$work/labels.db" \
    --sql 'SELECT code FROM label ORDER BY id' --field code --output "$work/out/#####.png"
}

# The file system's cost of creating files varies from run to run, so every
# run goes into an emptied folder, the runs take turns for two rounds, and
# each one's faster round counts. Each run's files are counted and looked at
# before the next run clears them.
names=(zint batch batch-mono labels labels-mono)
declare -A time made look
for round in 1 2; do
  for name in "${names[@]}"; do
    rm -rf "$work/out" && mkdir "$work/out"
    case $name in
      zint) t=$(seconds zint_run) ;;
      batch) t=$(seconds batch_run) ;;
      batch-mono) t=$(seconds batch_run --mono) ;;
      labels) t=$(seconds label_run) ;;
      labels-mono) t=$(seconds label_run --mono) ;;
    esac
    time[$name]=$(best "${time[$name]:-}" "$t")
    made[$name]=$(find "$work/out" -name '*.png' | wc -l)
    first="$work/out/00001.png"   # both name the first file so
    look[$name]="$(file -b "$first" | cut -d, -f2,3 | sed 's/^ //'), $(stat -c %s "$first") bytes"
  done
done

printf '%d EAN-13 PNG files on %d cores, each run its faster of two rounds\n' "$count" "$(nproc)"
for name in "${names[@]}"; do
  printf '  %-12s %6d files in %6.2f s: %8.0f files/s   (%s)\n' "$name" "${made[$name]}" "${time[$name]}" \
    "$(echo "${made[$name]} / ${time[$name]}" | bc -l)" "${look[$name]}"
done
for name in batch batch-mono labels labels-mono; do
  printf '  ratio %-12s / zint: %.2f\n' "$name" \
    "$(echo "(${made[$name]} / ${time[$name]}) / (${made[zint]} / ${time[zint]})" | bc -l)"
done
