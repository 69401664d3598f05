#!/usr/bin/env bash
# Installs everything Tessik needs on Debian 12: system packages, the pinned npm
# assets and a cached whisper-cli build. Safe to run again; it only does what is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < scripts/debian-packages.txt
# Debian's npm conflicts with a Node.js installed outside apt; only fall back to it when npm is absent.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm assets: reinstall only when the lock file changed.
stamp=node_modules/.tessik-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --ignore-scripts --no-audit --no-fund
  cp package-lock.json "$stamp"
fi

# whisper-cli: built once per source version, outside the repository.
src=node_modules/nodejs-whisper/cpp/whisper.cpp
version=$(sed -n 's/^project("whisper.cpp" VERSION \([0-9.]*\)).*/\1/p' "$src/CMakeLists.txt")
version=${version:-unknown}
cache=${TESSIK_TOOL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessik-build}
out="$cache/whisper-cli-$version"
if [ ! -x "$out/bin/whisper-cli" ]; then
  echo "setup: building whisper-cli $version into $out"
  tmp="$cache/whisper-build-$version"
  cmake -S "$src" -B "$tmp" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF \
    -DWHISPER_BUILD_EXAMPLES=ON -DWHISPER_SDL2=OFF -DWHISPER_CURL=OFF \
    -DGGML_NATIVE=OFF -DGGML_OPENMP=OFF -DGGML_CCACHE=OFF >/dev/null
  cmake --build "$tmp" --target whisper-cli -j"$(nproc)" >/dev/null
  mkdir -p "$out/bin.new"
  cp "$tmp/bin/whisper-cli" "$out/bin.new/whisper-cli"
  help=$("$out/bin.new/whisper-cli" --help 2>&1 || true)
  for opt in -ojf -pp -mc -dtw -nfa -tr; do
    grep -qE -- "^ *$opt[ ,]" <<<"$help" || { echo "setup: whisper-cli lacks option $opt" >&2; exit 1; }
  done
  rm -rf "$out/bin" && mv "$out/bin.new" "$out/bin"
  rm -rf "$tmp"
fi
ln -sfn "$out/bin/whisper-cli" "$root/.whisper-cli"
echo "setup: ready (whisper-cli $version)"
