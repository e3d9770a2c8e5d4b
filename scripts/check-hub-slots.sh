#!/usr/bin/env bash
# Checks that only the hub knows its slot layout: no window folder (layers/) reaches into
# the hub's slots or their fields; windows use the hub's setters and the hub reader
# (plugin/hub/HubReader.h) instead.
#
# usage: scripts/check-hub-slots.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
dirs=()
for d in layers; do
    [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -gt 0 ] || { echo "no window folders found under $root"; exit 1; }

# hub.slots, hub->slots, getHub().slots, get().slots; and a slot's own atomics and rings, loaded,
# stored or indexed directly.
pattern='(\bhub|\))\s*(\.|->)\s*slots\b|\.(active|seq|freezeLeft|freezeRight|freezeWritten|polarityInverted|shownInLayers|vGain)\s*(\.\s*(load|store|exchange|data)\b|\[)'
hits="$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" "${dirs[@]}" || true)"
if [ -n "$hits" ]; then
    echo "FAIL: windows reach into the hub's slots; use the hub's setters or the hub reader:"
    sed 's/^/    /' <<<"$hits"
    exit 1
fi
echo "ok: no window file under ${dirs[*]} reaches into the hub's slots"
