#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test,
# then every test again under the sanitizers, then each fuzz target for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/compiler-cache.sh
cmake --preset ci "${launcher[@]}"
cmake --build --preset ci
ctest --preset ci -j "$(nproc)"
bash scripts/sanitize.sh
bash scripts/fuzz.sh --ci
