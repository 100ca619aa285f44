#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and every test in Release with Ninja,
# and runs the whole test suite under a virtual X display (the editor tests need one).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVAMO_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAMO_BUILD_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"

cd "$build"
xvfb-run -a ctest --output-on-failure --parallel "$(nproc)" --timeout 600
