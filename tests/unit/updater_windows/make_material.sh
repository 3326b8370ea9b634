#!/usr/bin/env bash
# Signs a package with the real minisign command on the build machine, for the
# updater's verification test under wine (which cannot start minisign):
#   make_material.sh <minisign> <folder>
set -euo pipefail
minisign=$1 out=$2
rm -rf "$out" && mkdir -p "$out"
"$minisign" -G -W -p "$out/a.pub" -s "$out/a.key" >/dev/null
"$minisign" -G -W -p "$out/b.pub" -s "$out/b.key" >/dev/null
# 300 000 bytes, more than one 256 KiB read of the streaming check.
head -c 300000 /dev/urandom > "$out/package"
comment=$'timestamp:1797319275\tfile:package'
"$minisign" -S -s "$out/a.key" -m "$out/package" -x "$out/package.minisig" -t "$comment" >/dev/null
"$minisign" -S -l -s "$out/a.key" -m "$out/package" -x "$out/package.legacy.minisig" -t "$comment" >/dev/null
"$minisign" -S -s "$out/b.key" -m "$out/package" -x "$out/package.other.minisig" -t "$comment" >/dev/null
cp "$out/package" "$out/package.changed"
printf '\x01' | dd of="$out/package.changed" bs=1 seek=299999 conv=notrunc status=none
