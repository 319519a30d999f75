#!/usr/bin/env bash
# Exports from PostgreSQL against the tools people use for it, on a private
# server (tests/pg/pg-server.sh) in the same run:
#
#   text   `tolvane export --type text` against `psql --csv -c` (which holds
#          the whole result in memory) and against `COPY (query) TO STDOUT
#          (FORMAT csv)` through psql (the server writes the CSV itself)
#   dBASE  `tolvane export --type dbase` against `ogr2ogr -f "ESRI Shapefile"`
#
# on ROWS rows of (integer, 12-character text, float8, integer, date). Each
# command runs three times and its fastest run counts; peak memory is the
# largest resident size. Prints times, memory and the ratios (above 1: we
# are faster), then our peak memory at 10,000 rows for comparison.
#
#   bench/pg_export.sh [TOLVANE] [ROWS]      ROWS defaults to $BENCH_ROWS or 1000000
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tolvane=${1:-$here/../build/cli/tolvane}
rows=${2:-${BENCH_ROWS:-1000000}}
work=$(mktemp -d)
info=$work/server.uri
trap '"$here/../tests/pg/pg-server.sh" stop "$info"; rm -rf "$work"' EXIT
chmod 755 "$work"   # the server's user reaches nothing here, but ogr2ogr's output goes here

"$here/../tests/pg/pg-server.sh" start "$info" $$
uri=$(cat "$info")
psql -q "$uri" -c "CREATE TABLE bench AS SELECT i AS id, substr(md5(i::text), 1, 12) AS name,
                   i * 1.5::float8 AS price, i % 100 AS qty, date '2020-01-01' + i % 1000 AS day
                   FROM generate_series(1, $rows) i; ANALYZE bench"
query='SELECT id, name, price, qty, day FROM bench'
# ogr2ogr reads the same connection through its own form of the name.
ogr_source="PG:host=$(sed 's/.*host=\([^&]*\).*/\1/' "$info") user=tolvane dbname=tolvane"

# "SECONDS PEAK_KB" of the fastest of three runs of a command, output discarded.
measure() {
  local best= peak=0 line s kb
  for _ in 1 2 3; do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1
    line=$(tail -n 1 "$work/time")
    s=${line% *} kb=${line#* }
    if [ -z "$best" ] || [ "$(echo "$s < $best" | bc)" = 1 ]; then best=$s; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$best $peak"
}
show() { printf '  %-34s %6.2f s %8d KB\n' "$1" "$2" "$3"; }
ratio() { echo "scale=2; $1 / $2" | bc; }

read -r ours ours_kb < <(measure "$tolvane" export --database "$uri" --sql "$query" --type text --output "$work/out/x.txt")
read -r csv csv_kb < <(measure psql -q "$uri" --csv -o "$work/out/psql.csv" -c "$query")
read -r copy copy_kb < <(measure psql -q "$uri" -o "$work/out/copy.csv" -c "COPY ($query) TO STDOUT (FORMAT csv)")
read -r dbf dbf_kb < <(measure "$tolvane" export --database "$uri" --sql "$query" --type dbase --output "$work/out/x.dbf")
read -r ogr ogr_kb < <(measure ogr2ogr -f "ESRI Shapefile" "$work/out/ogr.dbf" "$ogr_source" -sql "$query")
read -r small small_kb < <(measure "$tolvane" export --database "$uri" \
                             --sql "$query LIMIT 10000" --type text --output "$work/out/small.txt")

printf '%d rows (integer, 12-character text, float8, integer, date) from a local PostgreSQL server\n' "$rows"
show "tolvane export --type text" "$ours" "$ours_kb"
show "psql --csv" "$csv" "$csv_kb"
show "psql COPY ... TO STDOUT (csv)" "$copy" "$copy_kb"
show "tolvane export --type dbase" "$dbf" "$dbf_kb"
show "ogr2ogr to a dBASE file" "$ogr" "$ogr_kb"
show "tolvane export, 10,000 rows" "$small" "$small_kb"
printf '  ratio text / psql --csv:  %s (goal 1.5)\n' "$(ratio "$csv" "$ours")"
printf '  ratio text / COPY:        %s (goal 0.8)\n' "$(ratio "$copy" "$ours")"
printf '  ratio dBASE / ogr2ogr:    %s (goal 5)\n' "$(ratio "$ogr" "$dbf")"
printf '  peak memory: %d KB at %d rows, %d KB at 10,000 (goal under 32 MB)\n' "$ours_kb" "$rows" "$small_kb"
