#!/usr/bin/env bash
# Checks the floors of docs/architecture.md:
#
# 1. Every include of the project's own files and of JUCE's modules, in every file under platform/,
#    ui/, layers/, plugin/ and tools/, is one that the floors table allows its folder. The
#    table is read from docs/architecture.md itself ("| floor | what | may include |"): column 1
#    names the folders of a row, column 3 what they may include, both as `backticked` entries
#    (text outside backticks is for the reader). An entry ending in "/" allows that folder and
#    everything below it, any other entry one file; `<juce_x>` allows JUCE's module juce_x, with
#    `*` as a wildcard; a lone `*` allows anything. A folder may always include its own files.
#    In a row such as `layers/*/view/`, `*` is one window's name and stands for the same name in
#    the row's entries. A file belongs to the deepest row that holds it (a row without `*` wins a
#    tie); a file that belongs to no row fails. Includes without a folder ("Foo.h") are the
#    file's own folder.
#
# 2. The pure logic (every logic/ folder, and the hub in plugin/hub) reaches none of JUCE's GUI,
#    graphics or OpenGL modules, no GL header and not platform/linux/GlHeaders.h, directly or
#    through another header. Asks the compiler for each file's full include list (-M), so an
#    include hidden behind a project header counts too.
#
# usage: scripts/check-floors.sh [C++ compiler]      (default: c++)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cxx="${1:-c++}"
juce_modules="${JUCE_MODULES_DIR:-/usr/share/juce/modules}"
table_file="docs/architecture.md"
cd "$root"

#==============================================================================
# 1. The floors table.

mapfile -t sources < <(find platform ui layers plugin tools -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null | sort)
[ ${#sources[@]} -gt 0 ] || { echo "FAIL: no sources found under $root"; exit 1; }

# The table's rows, then every source file ("file <path>"), then every include line
# ("<path>:<line>:<text>"), into one awk program.
bad=0
awk -v tableFile="$table_file" '
    function backticked (cell, out,    n) {
        n = 0
        while (match (cell, /`[^`]+`/)) { out[++n] = substr (cell, RSTART + 1, RLENGTH - 2); cell = substr (cell, RSTART + RLENGTH) }
        return n
    }
    function depthOf (path,    t) { t = path; return gsub (/\//, "", t) }
    # Sets rowOf, nameOf and ownOf for a file: the deepest row holding it, a literal row winning a tie.
    function place (file,    r, k, folder, prefix, name, concrete, d, lit, bestD, bestLit) {
        bestD = -1; bestLit = 0; rowOf[file] = 0
        for (r = 1; r <= numRows; ++r)
            for (k = 1; k <= numFolders[r]; ++k) {
                folder = folders[r, k]; name = ""
                if (index (folder, "*")) {
                    prefix = substr (folder, 1, index (folder, "*") - 1)
                    if (substr (file, 1, length (prefix)) != prefix) continue
                    name = substr (file, length (prefix) + 1); sub (/\/.*/, "", name)
                    concrete = folder; gsub (/\*/, name, concrete); lit = 0
                } else { concrete = folder; lit = 1 }
                if (substr (file, 1, length (concrete)) != concrete) continue
                d = depthOf (folder)
                if (d > bestD || (d == bestD && lit > bestLit)) {
                    bestD = d; bestLit = lit; rowOf[file] = r; nameOf[file] = name; ownOf[file] = concrete
                }
            }
    }
    function allows (r, name, include, module,    k, e, pat) {
        for (k = 1; k <= numEntries[r]; ++k) {
            e = entries[r, k]
            if (e == "*") return 1
            if (module != "") {
                if (substr (e, 1, 1) != "<") continue
                pat = e; gsub (/[.]/, "\\.", pat); gsub (/\*/, ".*", pat)
                if (module ~ ("^" pat "$")) return 1
                continue
            }
            if (substr (e, 1, 1) == "<") continue
            gsub (/\*/, name, e)
            if (include == e) return 1
            if (substr (e, length (e)) == "/" && substr (include, 1, length (e)) == e) return 1
        }
        return 0
    }
    BEGIN {
        while ((getline line < tableFile) > 0) {
            if (line ~ /^\| *floor *\| *what *\| *may include *\|/) { inTable = 1; continue }
            if (! inTable) continue
            if (line !~ /^\|/) break
            if (line ~ /^\|[- |]*$/) continue
            split (line, cells, "|")
            ++numRows
            numFolders[numRows] = backticked (cells[2], f); for (k = 1; k in f; ++k) { folders[numRows, k] = f[k]; delete f[k] }
            numEntries[numRows] = backticked (cells[4], e); for (k = 1; k in e; ++k) { entries[numRows, k] = e[k]; delete e[k] }
        }
        if (numRows == 0) { print "FAIL: no floors table (| floor | what | may include |) in " tableFile; exit 1 }
    }
    $1 == "file" {
        place ($2)
        if (rowOf[$2] == 0) { print "FAIL: " $2 " is in no row of the floors table in " tableFile; bad = 1 }
        else ++checked
        next
    }
    {
        file = $0; sub (/:.*/, "", file)
        rest = substr ($0, length (file) + 2); lineNo = rest; sub (/:.*/, "", lineNo)
        text = substr (rest, length (lineNo) + 2)
        r = rowOf[file]
        if (r == 0) next
        if (match (text, /<[^>]*>/)) {
            inc = substr (text, RSTART + 1, RLENGTH - 2)
            if (inc !~ /^juce_/) next # the standard library and system headers
            module = "<" inc; sub (/\/.*/, "", module); module = module ">"
            if (allows (r, nameOf[file], "", module)) next
            print "FAIL: " file ":" lineNo " includes " module ", which its floor (" ownOf[file] ") may not"; bad = 1
        } else if (match (text, /"[^"]*"/)) {
            inc = substr (text, RSTART + 1, RLENGTH - 2)
            if (inc !~ /\//) next # a file of its own folder
            if (substr (inc, 1, length (ownOf[file])) == ownOf[file]) next
            if (allows (r, nameOf[file], inc, "")) next
            print "FAIL: " file ":" lineNo " includes \"" inc "\", which its floor (" ownOf[file] ") may not"; bad = 1
        }
    }
    END {
        if (numRows == 0) exit 1
        if (! bad) print "ok: " checked " files include only what their floors allow (" numRows " rows in " tableFile ")"
        exit bad
    }' <(printf 'file %s\n' "${sources[@]}"; grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' -- "${sources[@]}") || bad=1

#==============================================================================
# 2. No display code in reach of the pure logic.

forbidden='/juce_gui_[a-z_]+/|/juce_graphics/|/juce_opengl/|/GL/|/GLES[0-9]*/|/EGL/|/glad/|platform/linux/GlHeaders\.h'
mapfile -t files < <(find layers plugin -type f \( -name '*.cpp' -o -name '*.h' \) \( -path '*/logic/*' -o -path 'plugin/hub/*' \) 2>/dev/null | sort)
[ ${#files[@]} -gt 0 ] || { echo "no logic files found under $root"; exit 1; }

# One preprocessor run over all of them first (-M only preprocesses, so the files need not compile
# together); only when that reaches display code is each file listed alone, to name the culprits.
listDeps() {
    "$cxx" -std=c++17 -x c++ -M -I"$root" -I"$juce_modules" -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 "$@" 2>&1
}
all="$(mktemp --suffix=.cpp)"
trap 'rm -f "$all"' EXIT
printf '#include "%s"\n' "${files[@]}" >"$all"
logicBad=0
if deps="$(listDeps "$all")" && ! tr -s ' \\' '\n' <<<"$deps" | grep -E "$forbidden" >/dev/null; then
    :
else
    for f in "${files[@]}"; do
        deps="$(listDeps "$f")" || {
            echo "FAIL: $f: the compiler could not list its includes:"
            echo "$deps" | head -n 5
            logicBad=1
            continue
        }
        hits="$(tr -s ' \\' '\n' <<<"$deps" | grep -E "$forbidden" | sort -u || true)"
        if [ -n "$hits" ]; then
            echo "FAIL: $f reaches display code:"
            sed 's/^/    /' <<<"$hits" | head -n 10
            logicBad=1
        fi
    done
fi
[ "$logicBad" -eq 0 ] && echo "ok: ${#files[@]} logic files reach no GUI, graphics or OpenGL headers"
[ "$bad" -eq 0 ] && [ "$logicBad" -eq 0 ]
