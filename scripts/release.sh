#!/usr/bin/env bash
# Builds a release and writes into the output folder (default dist/):
#   tallyvine_<version>_amd64.deb               the system package (CPack)
#   tallyvine-<version>-linux-x86_64            the per-user update package: the program itself
#   tallyvine-<version>-linux-x86_64.minisig    its minisign signature
#   latest.json                                 the release feed
#
# usage: TALLYVINE_UPDATE_SECRET_KEY=/path/to/minisign.key scripts/release.sh [out-dir]
#
# Environment:
#   TALLYVINE_UPDATE_SECRET_KEY   the minisign secret key file (required; never in the repository)
#   TALLYVINE_UPDATE_KEY_PASSWORD its password, given to minisign on standard input (else minisign asks)
#   TALLYVINE_RELEASE_NOTES       the notes of the feed (default empty)
#   TALLYVINE_RELEASE_BASE_URL    where the package will be published (default: the profile's update origin)
#   TALLYVINE_PROFILE             settings profile (default release)
#   TALLYVINE_RELEASE_BUILD       build folder (default build-<profile>-dist)
#   TALLYVINE_RELEASE_SKIP_WEB=1  embed the web export already in web/out instead of building it
#   TALLYVINE_WERROR              warnings as errors (default ON)
#   TALLYVINE_RELEASE_DRY_RUN=1   for trying the pipeline: allow a profile without an update key
#                                 (the feed then cannot be checked against the compiled-in key)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
profile=${TALLYVINE_PROFILE:-release}
out=$(realpath -m "${1:-$root/dist}")
build=${TALLYVINE_RELEASE_BUILD:-$root/build-$profile-dist}
secret=${TALLYVINE_UPDATE_SECRET_KEY:-}
die() { echo "release: $*" >&2; exit 1; }

[ -n "$secret" ] || die "set TALLYVINE_UPDATE_SECRET_KEY to the minisign secret key file"
[ -r "$secret" ] || die "cannot read the secret key $secret"
case "$(realpath "$secret")" in "$root"/*) die "the secret key must not live inside the repository";; esac
for tool in cmake ninja cpack minisign desktop-file-validate dpkg-deb /usr/bin/python3; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done

# The version and the settings this build compiles in.
version=$(sed -n 's/^project(tallyvine VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || die "no version in CMakeLists.txt"
read_setting() {
  /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]][sys.argv[3]])' \
    "$root/config/settings.json" "$profile" "$1"
}
updates_origin=$(read_setting updates_origin)
pubkey_setting=$(read_setting updater_pubkey)
base_url=${TALLYVINE_RELEASE_BASE_URL:-$updates_origin}
if [ -z "$pubkey_setting" ] && [ "${TALLYVINE_RELEASE_DRY_RUN:-}" != 1 ]; then
  die "the $profile profile has no updater_pubkey: the build could never accept its own updates"
fi

platform=linux-x86_64
[ "$(uname -m)" = x86_64 ] || die "only linux-x86_64 releases are built here"
package_name="tallyvine-$version-$platform"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

if [ "${TALLYVINE_RELEASE_SKIP_WEB:-}" = 1 ]; then
  [ -d "$root/web/out/_next" ] || die "web/out has no export to reuse"
  echo "== web export: reusing web/out as it is"
else
  echo "== web export (profile $profile)"
  (cd "$root/web" && flock /tmp/tv-web-build.lock env TALLYVINE_PROFILE="$profile" node scripts/build.mjs)
fi

echo "== native build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLYVINE_PROFILE="$profile" \
  -DTALLYVINE_WERROR="${TALLYVINE_WERROR:-ON}" -DTALLYVINE_BUILD_TESTS=OFF -DTALLYVINE_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" tallyvine
[ "$("$build/src/lib/tallyvine" --version)" = "Tallyvine $version" ] || die "the program does not report $version"

echo "== .deb"
desktop-file-validate "$build/src/lib/com.orvex.tallyvine.desktop"
(cd "$build" && cpack -G DEB -B "$work/cpack" >/dev/null)
deb=$(ls "$work"/cpack/*.deb)
dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
for path in ./usr/bin/tallyvine ./usr/share/applications/com.orvex.tallyvine.desktop \
            ./usr/share/icons/hicolor/256x256/apps/com.orvex.tallyvine.png; do
  grep -qxF "$path" "$work/contents" || die "the .deb lacks $path"
done
# The packaged program, unpacked aside, starts and names its version.
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/com.orvex.tallyvine.desktop"
[ "$("$work/unpacked/usr/bin/tallyvine" --version)" = "Tallyvine $version" ] || die "the packaged program does not start"
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb"
else
  echo "release: lintian is not installed; the .deb was not linted" >&2
fi
cp "$deb" "$out/"

echo "== update package and its signature"
# The per-user update is the program alone: the web bundle is inside it, and
# the desktop entry and scheme registration are rewritten at every start.
strip --strip-all -o "$out/$package_name" "$build/src/lib/tallyvine"
chmod 0755 "$out/$package_name"
rm -f "$out/$package_name.minisig"
sign=(minisign -S -s "$secret" -m "$out/$package_name" -x "$out/$package_name.minisig"
      -t "tallyvine $version $platform $(date -u +%Y-%m-%dT%H:%M:%SZ)")
if [ -n "${TALLYVINE_UPDATE_KEY_PASSWORD:-}" ]; then
  printf '%s\n' "$TALLYVINE_UPDATE_KEY_PASSWORD" | "${sign[@]}" >/dev/null
else
  "${sign[@]}"
fi
if [ -n "$pubkey_setting" ]; then
  # The signature must verify with the key the program carries, or no
  # installation would ever accept this update.
  printf '%s' "$pubkey_setting" | base64 -d >"$work/update.pub" || die "updater_pubkey is not base64"
  minisign -V -q -p "$work/update.pub" -m "$out/$package_name" -x "$out/$package_name.minisig" ||
    die "the secret key does not match the profile's updater_pubkey"
else
  echo "release: dry run without updater_pubkey; the signature was not checked against the program's key" >&2
fi

echo "== latest.json"
/usr/bin/python3 - "$out" "$version" "$base_url/$package_name" "$out/$package_name.minisig" \
  "${TALLYVINE_RELEASE_NOTES:-}" "$platform" <<'PY'
import datetime, json, pathlib, sys
out, version, url, sig, notes, platform = sys.argv[1:7]
if not url.startswith("https://") and not url.startswith("http://127.0.0.1:"):
    sys.exit(f"release: the package URL must be https: {url}")
feed = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {platform: {"url": url, "signature": pathlib.Path(sig).read_text()}},
}
(pathlib.Path(out) / "latest.json").write_text(json.dumps(feed, ensure_ascii=False, indent=2) + "\n")
PY
echo "== done: $out"
ls -l "$out"
