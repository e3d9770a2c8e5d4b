#!/usr/bin/env bash
# Checks that every C++ file in the repository is formatted as .clang-format says (clang-format 14),
# and lists the files that are not with the number of lines clang-format would change.
# With --fix, formats them in place instead.
#
# usage: scripts/check-format.sh [--fix]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
clang_format="${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}"
[ -n "$clang_format" ] || { echo "check-format: clang-format is not installed" >&2; exit 2; }

if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build\* -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's#^\./##' | sort)
fi

if [ "${1:-}" = "--fix" ]; then
    "$clang_format" -i "${files[@]}"
    echo "check-format: formatted ${#files[@]} files"
    exit 0
fi

bad=0 lines=0
for f in "${files[@]}"; do
    n=$("$clang_format" "$f" | diff "$f" - | grep -c '^<' || true)
    if [ "$n" -gt 0 ]; then
        echo "$f: $n lines differ"
        bad=$((bad + 1)) lines=$((lines + n))
    fi
done
if [ "$bad" -gt 0 ]; then
    echo "check-format: $bad of ${#files[@]} files ($lines lines) are not formatted; run scripts/check-format.sh --fix"
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
