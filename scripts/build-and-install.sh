#!/usr/bin/env bash
# Installs what is missing, builds ORVAmo as VST3, LV2 and Standalone in Release,
# and installs the plug-ins for the current user (~/.vst3, ~/.lv2).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVAMO_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)" --target ORVAmo_VST3 ORVAmo_LV2 ORVAmo_Standalone

artefacts="$build/ORVAmo_artefacts/Release"
user_home="${SUDO_USER:+$(getent passwd "$SUDO_USER" | cut -d: -f6)}"
user_home="${user_home:-$HOME}"

mkdir -p "$user_home/.vst3" "$user_home/.lv2"
rm -rf "$user_home/.vst3/ORVAmo.vst3" "$user_home/.lv2/ORVAmo.lv2"
cp -R "$artefacts/VST3/ORVAmo.vst3" "$user_home/.vst3/"
cp -R "$artefacts/LV2/ORVAmo.lv2" "$user_home/.lv2/"

if [ -n "${SUDO_USER:-}" ]; then
    chown -R "$SUDO_USER": "$user_home/.vst3/ORVAmo.vst3" "$user_home/.lv2/ORVAmo.lv2"
fi

echo "Installed: $user_home/.vst3/ORVAmo.vst3, $user_home/.lv2/ORVAmo.lv2"
echo "Standalone: $artefacts/Standalone/ORVAmo"
