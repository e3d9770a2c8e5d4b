#!/usr/bin/env python3
"""Reads and rewrites the Lumenoid states of an Ardour session (scripts/ardour-damaged-session.sh).

  ardour-session-state.py lv2|vst3 SESSION.ardour gatex
      prints each Lumenoid processor's Gate window x, in track order
  ardour-session-state.py lv2|vst3 SESSION.ardour edit X1 X2 X3
      sets the Gate window x of the three processors and damages the second one's state:
      the LV2's becomes "-5.AAAA" (a negative size in the wrapper's Base64 form), the VST3's has
      one bit flipped in the size field of the wrapper's private-data trailer

Ardour keeps an LV2 state in plugins/<processor id>/<state-dir>/state.ttl (the wrapper's text in
JUCE's own Base64), a VST3 state in the session file (<chunk>, standard Base64 of a preset whose
component data is the wrapper's block). The x values keep the number of digits of the saved ones,
so every length field in those formats stays right.
"""
import base64
import os
import re
import sys

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
MAGIC = b"JUCEPrivateData"


def juce_decode(text):
    """JUCE's MemoryBlock::fromBase64Encoding: '<size>.', then 6 bits a character, low bits first."""
    size, chars = text.split(".", 1)
    bits = 0
    for i, c in enumerate(chars):
        bits |= ALPHABET.index(c) << (6 * i)
    return bits.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)]


def juce_encode(data):
    bits = int.from_bytes(data, "little")
    n = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(n)))


def set_gate_x(block, x):
    new = re.sub(rb'(<GateWindow x=")-?\d+', lambda m: m.group(1) + x.encode(), block, count=1)
    assert len(new) == len(block), "x must keep the saved number of digits"
    return new


def gate_x(block):
    m = re.search(rb'<GateWindow x="(-?\d+)"', block)
    return m.group(1).decode() if m else "none"


def damage_trailer(block):
    at = block.rindex(MAGIC) - 1  # the size field's high byte
    return block[:at] + bytes([block[at] ^ 0x40]) + block[at + 1 :]


def main():
    fmt, path, cmd = sys.argv[1], sys.argv[2], sys.argv[3]
    xs = sys.argv[4:]
    xml = open(path).read()
    processors = list(re.finditer(r'<Processor id="(\d+)" name="Lumenoid".*?</Processor>', xml, re.S))
    found = []
    # Last first, so that rewriting one leaves the positions of the others.
    for i, p in reversed(list(enumerate(processors))):
        if fmt == "lv2":
            state_dir = re.search(r'state-dir="([^"]+)"', p.group(0)).group(1)
            ttl_path = os.path.join(os.path.dirname(path), "plugins", p.group(1), state_dir, "state.ttl")
            ttl = open(ttl_path).read()
            m = re.search(r'lumenoid:StateString> "([^"]*)"', ttl)
            block = juce_decode(m.group(1))
            if cmd == "edit":
                text = "-5.AAAA" if i == 1 else juce_encode(set_gate_x(block, xs[i]))
                open(ttl_path, "w").write(ttl[: m.start(1)] + text + ttl[m.end(1) :])
        else:
            m = re.search(r"<chunk>([^<]*)</chunk>", p.group(0))
            block = base64.b64decode(m.group(1))
            if cmd == "edit":
                new = set_gate_x(block, xs[i])
                if i == 1:
                    new = damage_trailer(new)
                xml = xml[: p.start() + m.start(1)] + base64.b64encode(new).decode() + xml[p.start() + m.end(1) :]
        found.insert(0, gate_x(block))
    if cmd == "edit" and fmt == "vst3":
        open(path, "w").write(xml)
    if cmd == "gatex":
        print(" ".join(found))


main()
