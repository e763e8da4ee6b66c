#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target Pulsewright_Standalone
exec build/release/plugin/Pulsewright_artefacts/Release/Standalone/Pulsewright
