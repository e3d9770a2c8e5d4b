#!/usr/bin/env bash
# Ardour (Debian's ardour7-lua, headless, dummy backend) loads a session in which one Lumenoid
# instance's saved state is damaged: the session loads, that instance starts from defaults and the
# others keep their own states.
#
#   scripts/ardour-damaged-session.sh lv2|vst3 [artefacts]   (default: build/Lumenoid_artefacts/Release)
#
# The session has three tracks with a Lumenoid each. Their saved states are rewritten to carry Gate
# windows at x = 11, 22 and 33, and the second is damaged (scripts/ardour-session-state.py says how).
# Ardour loads the session and saves it again; the states it saves show what each instance
# restored. Needs the `ardour` package (in scripts/packages.txt).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

format="${1:?usage: $0 lv2|vst3 [artefacts]}"
art="$(cd "${2:-$BUILD_DIR/Lumenoid_artefacts/Release}" && pwd)"
command -v ardour7-lua >/dev/null || { echo "ardour7-lua not installed (apt-get install --no-install-recommends ardour)"; exit 1; }
states="$LUMENOID_ROOT/scripts/ardour-session-state.py"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" LV2_PATH="$art/LV2"
mkdir -p "$HOME"
session="$work/sess"
if [ "$format" = vst3 ]; then
    # Ardour finds VST3s through the cache its scanner writes (into a folder that must exist), and
    # takes a cache written in the same second as the bundle's files for stale.
    install_plugins "$art" "$HOME"
    find "$HOME/.vst3" -exec touch -d '-1 minute' {} +
    mkdir -p "$HOME/.cache/ardour7/vst"
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/Lumenoid.vst3"
    plugin='"Lumenoid", ARDOUR.PluginType.VST3'
else
    plugin='"https://lumenoid.audio/plugins/lumenoid", ARDOUR.PluginType.LV2'
fi

cat >"$work/create.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session ("$session", "sess", 48000), "session not created")
local tracks = Session:new_audio_track (2, 2, nil, 3, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for t in tracks:iter () do
  local p = ARDOUR.LuaAPI.new_plugin (Session, $plugin, "")
  assert (not p:isnil (), "Lumenoid $format not found in $art")
  t:add_processor_by_index (p, 0, nil, true)
end
Session:save_state ("", false, false, false, false, false)
close_session ()
EOF

cat >"$work/load.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session ("$session", "sess")
assert (s, "session did not load")
print ("LOADED")
Session:save_state ("reloaded", false, false, false, false, false)
close_session ()
EOF

timeout 300 ardour7-lua "$work/create.lua" >"$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
python3 "$states" "$format" "$session/sess.ardour" edit 11 22 33
echo "Gate window x per instance as saved: $(python3 "$states" "$format" "$session/sess.ardour" gatex) (the second then damaged)"

rc=0
timeout 300 ardour7-lua "$work/load.lua" >"$work/load.log" 2>&1 || rc=$?
grep -E "LOADED|exception|bad_alloc|rror" "$work/load.log" || true
grep -q LOADED "$work/load.log" || { echo "FAIL: the session did not load (exit $rc)"; tail -20 "$work/load.log"; exit 1; }

got="$(python3 "$states" "$format" "$session/reloaded.ardour" gatex)"
echo "Gate window x per instance restored: $got (expected 11 -1 33)"
[ "$got" = "11 -1 33" ] || { echo "FAIL"; exit 1; }
echo "ok: $format: the session loaded, the damaged instance started from defaults, the others kept theirs"
