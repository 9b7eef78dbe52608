#!/usr/bin/env bash
# Makes samples/SAMPLE.ARC from the texts in samples/src and a generated table, with
# Debian's arc (apt-get install arc). The archive is committed; run this to remake it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/src/* "$work"/
# A table of numbers: repetitive enough to crunch well.
for i in $(seq 1 400); do printf '%5d %8d %6d\n' "$i" $((i * i)) $((i * 7 % 1000)); done >"$work/TABLE.DAT"
# Fixed dates, so the archive is the same every time it is made.
touch -d '1991-03-05 14:05' "$work"/*
cd "$work"
rm -f SAMPLE.ARC
arc a SAMPLE.ARC READ.ME KEYS.TXT CONFIG.TXT TABLE.DAT >/dev/null
cp SAMPLE.ARC "$here/SAMPLE.ARC"
arc l "$here/SAMPLE.ARC"
