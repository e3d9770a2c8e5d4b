#!/usr/bin/env bash
# Installs the built plug-ins as setup.sh does (into a scratch home) and checks the installed
# binaries: each exports exactly its format's entry points and the read-only hub probes, and
# carries none of JUCE's plug-in hosting code (its VST3 and LV2 host classes, and the lilv, serd,
# sord, sratom and zix libraries the LV2 host brings).
#
# usage: scripts/check-plugin-exports.sh ARTEFACTS_DIR     (e.g. build/Lumenoid_artefacts/Release)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

art="$(cd "$1" && pwd)"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
install_plugins "$art" "$home"

probes="lumenoidGateProbe lumenoidHubCount lumenoidHubProbe lumenoidLayerProbe lumenoidSpectrumProbe lumenoidStripProbe"
hosting='lilv_|serd_|sord_|sratom_|zix_|juce::VST3PluginFormat|juce::VST3PluginInstance|juce::LV2PluginFormat|juce::lv2_host::|lumenoidAggregatorDisplay|lumenoidBreakShaders|lumenoidSpectrumSettings|lumenoidSpectrumTrackShown|lumenoidGateControl'
failed=0

# check <binary> <expected export>...
check() {
    local binary="$1"; shift
    local expected exported found
    expected="$(printf '%s\n' "$@" | sort)"
    exported="$(nm -D --defined-only "$binary" | awk '{ print $NF }' | sort)"
    if [ "$exported" != "$expected" ]; then
        echo "FAIL: ${binary#"$home"/} exports $(wc -l <<<"$exported") symbols, expected $#:"
        diff <(echo "$expected") <(echo "$exported") | grep '^[<>]' | head -n 40 || true
        failed=1
    else
        echo "ok:   ${binary#"$home"/} exports $(tr '\n' ' ' <<<"$exported")"
    fi
    if nm "$binary" 2>&1 | grep -q 'no symbols'; then
        echo "FAIL: ${binary#"$home"/} is stripped; its code cannot be checked for hosting"
        failed=1
        return
    fi
    found="$(nm -C "$binary" | grep -cE "$hosting" || true)"
    if [ "$found" -ne 0 ]; then
        echo "FAIL: ${binary#"$home"/} carries $found symbols of plug-in hosting code or test controls, e.g.:"
        nm -C "$binary" | grep -E "$hosting" | head -n 5
        failed=1
    else
        echo "ok:   ${binary#"$home"/} carries no plug-in hosting code"
    fi
}

lv2=("$home"/.lv2/Lumenoid.lv2/*.so)
vst3=("$home"/.vst3/Lumenoid.vst3/Contents/*-linux/*.so)
[ -f "${lv2[0]}" ] || { echo "FAIL: no LV2 binary installed from $art"; exit 1; }
[ -f "${vst3[0]}" ] || { echo "FAIL: no VST3 binary installed from $art"; exit 1; }
# shellcheck disable=SC2086
check "${lv2[0]}" lv2_descriptor lv2ui_descriptor $probes
# shellcheck disable=SC2086
check "${vst3[0]}" GetPluginFactory ModuleEntry ModuleExit $probes
exit "$failed"
