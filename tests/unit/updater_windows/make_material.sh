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
# Releases as the release script signs them, for the updater's end-to-end test:
# the public key as the build setting (base64 of the file), the package signed
# for this version and platform, for older or equal versions (a replayed
# release) and for another platform, and once with the other key.
base64 -w0 "$out/a.pub" > "$out/a.pub.b64"
release() {  # <key> <version> <platform> <file>
  "$minisign" -S -s "$out/$1.key" -m "$out/package" -x "$out/$4" -t "tallyvine $2 $3 2026-12-15T08:00:00Z" >/dev/null
}
release a 1.0.1 windows-x86_64 release-1.0.1.minisig
release a 0.9.0 windows-x86_64 release-0.9.0.minisig
release a 1.0.0 windows-x86_64 release-1.0.0.minisig
release a 1.0.1 linux-x86_64 release-1.0.1-linux.minisig
release b 1.0.1 windows-x86_64 release-1.0.1-other-key.minisig
