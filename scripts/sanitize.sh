#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan) and
# runs every test under them: engine and screen tests and the real program
# under Xvfb. The first report fails the run. whisper-cli comes from the
# cache that scripts/setup.sh filled.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source scripts/compiler-cache.sh
start=$SECONDS
cmake --preset asan "${launcher[@]}"
cmake --build --preset asan
echo "sanitize: built in $((SECONDS - start)) s"
ctest --preset asan -j "$(nproc)"
echo "sanitize: built and tested in $((SECONDS - start)) s"
