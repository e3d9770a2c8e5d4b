#!/usr/bin/env bash
# Installs what is missing, builds Lumenoid in Release, installs the LV2 and VST3 bundles into
# ~/.lv2 and ~/.vst3, and runs the demo session in the project's test host.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_release

install_plugins "$BUILD_DIR/Lumenoid_artefacts/Release" "$HOME"
echo "== installed $HOME/.lv2/Lumenoid.lv2 and $HOME/.vst3/Lumenoid.vst3"

exec "$BUILD_DIR/tools/lumenoid_testhost" demo --plugin "$HOME/.vst3/Lumenoid.vst3" "$@"
