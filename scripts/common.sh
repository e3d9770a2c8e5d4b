# Shared by setup.sh, test.sh and the check scripts: package install, the Release build and the
# plug-in install.
set -euo pipefail

LUMENOID_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$LUMENOID_ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
# Window tests (gui, integration) run side by side, each with an X server of its own, and Mesa's
# llvmpipe draws on as many threads as it is given: about one test for every two processors, at
# least 2 (they spend much of their time waiting on the X server and each other) and at most 4,
# so that a 2-core machine stays busy and an 8-core one shared with other work is not swamped;
# each test's GL draws on its share of the processors.
WINDOW_TEST_JOBS="${WINDOW_TEST_JOBS:-$(n=$(( $(nproc) / 2 )); (( n < 2 )) && n=2; (( n > 4 )) && n=4; echo "$n")}"
WINDOW_TEST_GL_THREADS="$(n=$(( $(nproc) / WINDOW_TEST_JOBS )); (( n < 1 )) && n=1; echo "$n")"
# JUCE uses __DATE__ and __TIME__; the targets precompile their library headers (CMakeLists.txt).
export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$LUMENOID_ROOT"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# The sanitizer trees (asan.sh, tsan.sh) build at -O1, as the sanitizers recommend, with line tables
# only: reports need file and line, and full debug information costs minutes of CI on JUCE's modules
# and the test programs. Configure by hand with -g to debug a report.
SANITIZER_BUILD_FLAGS=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
                       -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG")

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

# Copies the built LV2 and VST3 bundles from an artefacts folder (<build>/Lumenoid_artefacts/<config>)
# into <home>/.lv2 and <home>/.vst3, replacing older copies.
install_plugins() {
    local art="$1" home="$2"
    mkdir -p "$home/.lv2" "$home/.vst3"
    rm -rf "$home/.lv2/Lumenoid.lv2" "$home/.vst3/Lumenoid.vst3"
    cp -r "$art/LV2/Lumenoid.lv2" "$home/.lv2/"
    cp -r "$art/VST3/Lumenoid.vst3" "$home/.vst3/"
}
