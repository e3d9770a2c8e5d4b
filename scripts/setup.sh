#!/usr/bin/env bash
# Installs what is missing, builds Lumenoid in Release, installs the LV2 and VST3 bundles into
# ~/.lv2 and ~/.vst3, and runs the demo session in the project's test host.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_release

art="$BUILD_DIR/Lumenoid_artefacts/Release"
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
rm -rf "$HOME/.lv2/Lumenoid.lv2" "$HOME/.vst3/Lumenoid.vst3"
cp -r "$art/LV2/Lumenoid.lv2" "$HOME/.lv2/"
cp -r "$art/VST3/Lumenoid.vst3" "$HOME/.vst3/"
echo "== installed $HOME/.lv2/Lumenoid.lv2 and $HOME/.vst3/Lumenoid.vst3"

exec "$BUILD_DIR/tools/lumenoid_testhost" demo --plugin "$HOME/.vst3/Lumenoid.vst3" "$@"
