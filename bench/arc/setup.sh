#!/bin/sh
# Installs the outside ARC extractors the benchmark compares against.
set -eu
missing=""
for p in arc nomarch unar; do command -v $p >/dev/null || missing="$missing $p"; done
if [ -n "$missing" ]; then
    apt-get update -qq && apt-get install -y -qq arc nomarch unar
fi
echo "arc, nomarch and unar are installed"
