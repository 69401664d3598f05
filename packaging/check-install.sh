#!/usr/bin/env bash
# Installs the build into a temporary prefix, validates what a desktop reads
# from it and starts the installed program there with a temporary home.
# usage: check-install.sh BUILD_DIR APP_ID FFMPEG
set -euo pipefail
build=$1 app_id=$2 ffmpeg=$3

tmp=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

entry=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$entry"
appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" || { cat "$tmp/appstream.log" >&2; fail "metadata rejected"; }
grep -q '^Exec=tessik %F$' "$entry" || fail "the entry does not pass files to the program"
for type in video/mp4 video/mp2t video/x-ms-wmv audio/x-matroska audio/x-ape; do
  grep -q "^MimeType=.*\b$type;" "$entry" || fail "MimeType lacks $type"
done

icons=$prefix/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/tessik.svg" || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
  png=$icons/${size}x${size}/apps/tessik.png
  [ -s "$png" ] || fail "no ${size}px icon"
  # The PNG header's IHDR chunk holds width and height as big-endian words.
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
  w=$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 )) h=$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x$h"
done

for helper in ffmpeg ffprobe whisper-cli; do
  [ -x "$prefix/libexec/tessik/$helper" ] || fail "helper $helper is not installed"
done
"$prefix/libexec/tessik/ffprobe" -hide_banner -version >/dev/null || fail "the installed ffprobe does not run"
[ -f "$prefix/share/tessik/Fonts/Allo.ttf" ] && [ -f "$prefix/share/tessik/Brands/tessik.svg" ] ||
  fail "resources are not installed"

# The installed program, far from the build tree, with a home of its own.
home=$tmp/home
mkdir -p "$home" "$tmp/runtime" && chmod 700 "$tmp/runtime"
# A speech model of the published size counts as installed (a sparse file: no
# bytes are written), so opening the clip goes on to extract its sound with
# the installed ffmpeg once the installed ffprobe has read it.
mkdir -p "$home/.local/share/Tessik/Models"
truncate -s 190085487 "$home/.local/share/Tessik/Models/ggml-small-q5_1.bin"
"$ffmpeg" -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x180:rate=30:duration=1 \
  -f lavfi -i sine=frequency=440:duration=1 -shortest -c:v libx264 -pix_fmt yuv420p -c:a aac "$tmp/clip.mp4"
(
  cd "$tmp"
  exec env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/tessik" "$tmp/clip.mp4"
) >"$tmp/out.log" 2>&1 &
pid=$!
for _ in $(seq 30); do
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/out.log" >&2; fail "the installed program stopped"; }
  sleep 0.1
done
! grep -q 'unable to find bundle' "$tmp/out.log" || fail "the installed program found no resources"
for _ in $(seq 200); do
  compgen -G "$home/.cache/Tessik/Captions/*/audio.wav" >/dev/null && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/out.log" >&2; fail "the installed program stopped"; }
  sleep 0.1
done
compgen -G "$home/.cache/Tessik/Captions/*/audio.wav" >/dev/null || fail "the installed program did not run its helpers"
echo "check-install: installed into a temporary prefix; entry, metadata, icons, helpers and start are fine"
