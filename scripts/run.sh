#!/usr/bin/env bash
# Installs what is missing, builds and starts Tessik.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default --target tessik
exec "$root/build/bin/tessik" "$@"
