# Shared by setup.sh and test.sh: package install and the Release build.
set -euo pipefail

LUMENOID_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$LUMENOID_ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$LUMENOID_ROOT"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# Installs whatever of scripts/packages.txt is missing.
install_packages() {
    local wanted missing=()
    wanted=$(grep -v '^#' "$LUMENOID_ROOT/scripts/packages.txt" | grep -v '^$')
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive JACK_NO_AUDIO_RESERVATION=1 \
            $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

# Configures and builds the Release tree (plug-ins, test host, tests, benchmarks).
build_release() {
    cmake -S "$LUMENOID_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR" -j "$JOBS"
}
