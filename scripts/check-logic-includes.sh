#!/usr/bin/env bash
# Checks that the pure logic (every logic/ folder, and the hub in plugin/hub) reaches none of
# JUCE's GUI, graphics or OpenGL modules, no GL header and not platform/linux/GlHeaders.h, directly
# or through another header. Asks the compiler for each file's full include list (-M), so an
# include hidden behind a project header counts too.
#
# usage: scripts/check-logic-includes.sh [C++ compiler]      (default: c++)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cxx="${1:-c++}"
juce_modules="${JUCE_MODULES_DIR:-/usr/share/juce/modules}"
forbidden='/juce_gui_[a-z_]+/|/juce_graphics/|/juce_opengl/|/GL/|/GLES[0-9]*/|/EGL/|/glad/|platform/linux/GlHeaders\.h'

cd "$root"
mapfile -t files < <(find layers gate plugin -type f \( -name '*.cpp' -o -name '*.h' \) \( -path '*/logic/*' -o -path 'plugin/hub/*' \) 2>/dev/null | sort)
[ ${#files[@]} -gt 0 ] || { echo "no logic files found under $root"; exit 1; }

bad=0
for f in "${files[@]}"; do
    deps="$("$cxx" -std=c++17 -x c++ -M -I"$root" -I"$juce_modules" -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 "$f" 2>&1)" || {
        echo "FAIL: $f: the compiler could not list its includes:"
        echo "$deps" | head -n 5
        bad=1
        continue
    }
    hits="$(tr -s ' \\' '\n' <<<"$deps" | grep -E "$forbidden" | sort -u || true)"
    if [ -n "$hits" ]; then
        echo "FAIL: $f reaches display code:"
        sed 's/^/    /' <<<"$hits" | head -n 10
        bad=1
    fi
done
[ "$bad" -eq 0 ] && echo "ok: ${#files[@]} logic files reach no GUI, graphics or OpenGL headers"
exit "$bad"
