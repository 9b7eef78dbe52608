#!/bin/sh
# Installs the outside ARC extractors the benchmarks compare against, and the compress
# program that makes their type 127 members.
set -eu
missing=""
for p in arc nomarch unar; do command -v $p >/dev/null || missing="$missing $p"; done
command -v compress >/dev/null || missing="$missing ncompress"
if [ -n "$missing" ]; then
    apt-get update -qq && apt-get install -y -qq $missing
fi
echo "arc, nomarch, unar and compress are installed"
