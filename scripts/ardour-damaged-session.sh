#!/usr/bin/env bash
# Ardour (Debian's ardour7-lua, headless, dummy backend) loads a session in which one Lumenoid
# instance's saved state is damaged: the session loads, that instance starts from defaults and the
# others keep their own states.
#
#   scripts/ardour-damaged-session.sh [LV2 folder]   (default: build/Lumenoid_artefacts/Release/LV2)
#
# The session has three tracks with a Lumenoid LV2 each. Their saved states are rewritten to carry
# Gate windows at x = 101, x = 202 and x = 303; the second is then replaced by "-5.AAAA" (a negative
# size in the wrapper's Base64 form). Ardour loads the session and saves it again; the states it
# saves show what each instance restored. Needs the `ardour` package (not part of setup.sh).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

lv2dir="$(cd "${1:-$BUILD_DIR/Lumenoid_artefacts/Release/LV2}" && pwd)"
command -v ardour7-lua >/dev/null || { echo "ardour7-lua not installed (apt-get install --no-install-recommends ardour)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" LV2_PATH="$lv2dir"
mkdir -p "$HOME"
session="$work/sess"

cat >"$work/create.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session ("$session", "sess", 48000), "session not created")
local tracks = Session:new_audio_track (2, 2, nil, 3, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for t in tracks:iter () do
  local p = ARDOUR.LuaAPI.new_plugin (Session, "https://lumenoid.audio/plugins/lumenoid", ARDOUR.PluginType.LV2, "")
  assert (not p:isnil (), "Lumenoid LV2 not found in $lv2dir")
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

# state.py edit <ttl> <x> | state.py damage <ttl> | state.py gatex <ttl>
cat >"$work/state.py" <<'EOF'
import re, struct, sys
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
PATTERN = re.compile(r'(lumenoid:StateString> ")([^"]*)(")')

def decode(text):  # JUCE's MemoryBlock::fromBase64Encoding: 6 bits a character, low bits first
    size, chars = text.split(".", 1)
    bits = 0
    for i, c in enumerate(chars):
        bits |= ALPHABET.index(c) << (6 * i)
    return bits.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)]

def encode(data):
    bits = int.from_bytes(data, "little")
    n = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(n)))

def xml_of(block):  # magic, 32-bit length, text, NUL
    (length,) = struct.unpack_from("<I", block, 4)
    return block[8 : 8 + length].decode()

def block_of(xml):
    data = xml.encode()
    return b"VC2!" + struct.pack("<I", len(data)) + data + b"\0"

cmd, path = sys.argv[1], sys.argv[2]
ttl = open(path).read()
text = PATTERN.search(ttl).group(2)
if cmd == "gatex":
    m = re.search(r'<GateWindow x="(-?\d+)"', xml_of(decode(text)))
    print(m.group(1) if m else "none")
    sys.exit(0)
new = "-5.AAAA" if cmd == "damage" else encode(block_of(re.sub(r'(<GateWindow x=")-?\d+', r"\g<1>" + sys.argv[3], xml_of(decode(text)))))
open(path, "w").write(PATTERN.sub(lambda m: m.group(1) + new + m.group(3), ttl))
EOF

# The state folder Ardour names for each Lumenoid processor in a session file, in track order.
state_dirs() {
    python3 - "$1" <<'EOF'
import re, sys
xml = open(sys.argv[1]).read()
for m in re.finditer(r'<Processor id="(\d+)" name="Lumenoid".*?state-dir="([^"]+)"', xml, re.S):
    print(m.group(1) + "/" + m.group(2))
EOF
}

timeout 300 ardour7-lua "$work/create.lua" >"$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
mapfile -t dirs < <(state_dirs "$session/sess.ardour")
[ ${#dirs[@]} -eq 3 ] || { echo "FAIL: expected 3 Lumenoid states, found ${#dirs[@]}"; exit 1; }
python3 "$work/state.py" edit "$session/plugins/${dirs[0]}/state.ttl" 101
python3 "$work/state.py" edit "$session/plugins/${dirs[1]}/state.ttl" 202
python3 "$work/state.py" edit "$session/plugins/${dirs[2]}/state.ttl" 303
python3 "$work/state.py" damage "$session/plugins/${dirs[1]}/state.ttl"

rc=0
timeout 300 ardour7-lua "$work/load.lua" >"$work/load.log" 2>&1 || rc=$?
grep -E "LOADED|exception|bad_alloc|rror" "$work/load.log" || true
grep -q LOADED "$work/load.log" || { echo "FAIL: the session did not load (exit $rc)"; tail -20 "$work/load.log"; exit 1; }

mapfile -t after < <(state_dirs "$session/reloaded.ardour")
[ ${#after[@]} -eq 3 ] || { echo "FAIL: the reloaded session has ${#after[@]} Lumenoid states"; exit 1; }
got=()
for d in "${after[@]}"; do
    got+=("$(python3 "$work/state.py" gatex "$session/plugins/$d/state.ttl")")
done
echo "Gate window x restored per instance: ${got[*]} (expected 101 -1 303)"
[ "${got[*]}" = "101 -1 303" ] || { echo "FAIL"; exit 1; }
echo "ok: the session loaded, the damaged instance started from defaults, the others kept theirs"
