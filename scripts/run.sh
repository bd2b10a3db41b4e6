#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts hmizeb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHMIZEB_TESTS=OFF >/dev/null
cmake --build build/release --target hmizeb hmizeb-fakeconv 2>/dev/null || cmake --build build/release --target hmizeb
exec build/release/program/hmizeb "$@"
