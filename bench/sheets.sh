#!/usr/bin/env bash
# Label sheets per second against gLabels: COUNT EAN-13 labels merged from one
# text list onto A4 sheets of 3 x 8 labels (70 x 37 mm, 0.5 mm top margin, no
# side margin, no gaps) by `tolvane barcode --batch --sheet a4-3x8` and by
# `glabels-3-batch` on a gLabels document of the same layout, the symbol drawn
# at the same place and size. Each side runs three times and its fastest run
# counts. Prints times, labels/s, pages and PDF sizes, one decoded label of
# each PDF (the last one, so every record was placed), the ratios ours / peer
# of speed and size, and the cost per label of the sheet against writing the
# same labels as PNG files with `--batch`. glabels-3-batch needs no display.
#
#   bench/sheets.sh [TOLVANE] [COUNT]
set -euo pipefail
tolvane=${1:-$(dirname "$0")/../build/cli/tolvane}
count=${2:-10000}
command -v glabels-3-batch >/dev/null || { echo "$0: needs glabels-3-batch (Debian package glabels)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Twelve-digit texts; both sides add the check digit. %.0f, not %d: mawk's
# %d stops at 2^31 - 1.
awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) printf "%012.0f\n", 400638000000 + i * 7919 }' >"$work/list.txt"

# gLabels 3 document. Things it does not forgive:
#  - an object without its affine matrix a0..a5 gets an all-zero one and
#    draws nothing, without a word;
#  - EAN-13 comes from the "gnu-barcode" backend; "built-in" has no such id;
#  - the backend draws its symbol inside the object box with margins of its
#    own, so the box is larger than the symbol: 41.6 x 23 mm at (12.9, 6.7)
#    puts the bars and digits where ours are (bars 31.3 mm wide, 0.33 mm
#    module, from x = 19.4 mm), measured on 600 dpi renderings of both;
#  - field="1" is the first column of a Text/Comma source; src is absolute.
cat >"$work/peer.glabels" <<EOF
<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Bench" part="a4-3x8" size="A4" description="3 x 8 labels, 70 x 37 mm">
    <Meta category="label"/>
    <Label-rectangle id="0" width="70mm" height="37mm" round="0mm" x_waste="0mm" y_waste="0mm">
      <Markup-margin size="0mm"/>
      <Layout nx="3" ny="8" x0="0mm" y0="0.5mm" dx="70mm" dy="37mm"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-barcode a0="1" a1="0" a2="0" a3="1" a4="0" a5="0" x="12.9mm" y="6.7mm" w="41.6mm" h="23mm"
                    backend="gnu-barcode" style="EAN-13" text="True" checksum="True" color="0x000000ff" field="1"/>
  </Objects>
  <Merge type="Text/Comma" src="$work/list.txt"/>
</Glabels-document>
EOF
# glabels registers the document's template under the user's configuration
# folder; keep that inside the work folder.
export XDG_CONFIG_HOME=$work/config

# Sets $fastest to the wall-clock seconds of the fastest of three runs of a
# command, each into an emptied out/ folder; output discarded, errors shown
# only when the command fails (glabels chats on stderr about dbus).
fastest() {
  local t0 t1 t
  fastest=
  for _ in 1 2 3; do
    rm -rf "$work/out" && mkdir "$work/out"
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc)
    if [ -z "$fastest" ] || [ "$(echo "$t < $fastest" | bc)" = 1 ]; then fastest=$t; fi
  done
}

# Decodes the last label of a sheet PDF: its cell cropped at 300 dpi.
last=$((count - 1))
page=$((last / 24 + 1)) cell=$((last % 24))
crop=$(awk -v c=$((cell % 3)) -v r=$((cell / 3)) \
         'BEGIN { d = 300 / 25.4; printf "-x %d -y %d -W %d -H %d", c * 70 * d, (0.5 + r * 37) * d, 70 * d, 37 * d }')
decode() {
  # shellcheck disable=SC2086 # $crop is four options
  pdftoppm -r 300 -png -singlefile -f "$page" -l "$page" $crop "$1" "$work/crop"
  zbarimg -q --raw "$work/crop.png" 2>/dev/null | head -n 1 || true
}
expected=$(tail -n 1 "$work/list.txt")

fastest "$tolvane" barcode --type ean13 --batch --input "$work/list.txt" --sheet a4-3x8 --output "$work/ours.pdf"
ours=$fastest
fastest glabels-3-batch -o "$work/peer.pdf" "$work/peer.glabels"
peer=$fastest
fastest "$tolvane" barcode --type ean13 --batch --input "$work/list.txt" --output "$work/out/######.png"
png=$fastest
made_png=$(find "$work/out" -name '*.png' | wc -l)

side() {
  local name=$1 t=$2 pdf=$3 got
  got=$(decode "$pdf")
  case $got in "$expected"?) ;; *) got="${got:-nothing} (expected $expected + check digit)" ;; esac
  printf '  %-5s %7.2f s %9.0f labels/s %5d pages %10d bytes   last label %s\n' "$name" "$t" \
    "$(echo "$count / $t" | bc -l)" "$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')" "$(stat -c %s "$pdf")" "$got"
}
printf '%d EAN-13 labels on A4 sheets of 3 x 8 (70 x 37 mm), one PDF each\n' "$count"
side ours "$ours" "$work/ours.pdf"
side peer "$peer" "$work/peer.pdf"
printf '  ratio ours / peer, speed: %.2f (goal 5)\n' "$(echo "$peer / $ours" | bc -l)"
printf '  ratio ours / peer, size:  %.2f (goal below 1)\n' \
  "$(echo "$(stat -c %s "$work/ours.pdf") / $(stat -c %s "$work/peer.pdf")" | bc -l)"
printf '  per label: sheet %.3f ms, PNG batch %.3f ms (%d files in %.2f s); sheet / PNG %.2f\n' \
  "$(echo "1000 * $ours / $count" | bc -l)" "$(echo "1000 * $png / $made_png" | bc -l)" "$made_png" "$png" \
  "$(echo "($ours / $count) / ($png / $made_png)" | bc -l)"
