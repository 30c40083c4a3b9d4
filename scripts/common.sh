# Shared set-up of scripts/run and scripts/test: Debian packages, configure, build.
set -euo pipefail

TESSARON_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TESSARON_BUILD="${TESSARON_BUILD_DIR:-$TESSARON_ROOT/build}"

# Paths inside the checkout reach the compiler cache relative to it, so a clone in
# another folder (CI's fresh one) reuses what this machine's own builds compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$TESSARON_ROOT}"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# The framework's core reads __DATE__ and __TIME__ (for a date nothing here asks for), which
# would otherwise keep it out of the cache for good.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"

TESSARON_PACKAGES=(
    cmake make g++ pkg-config ccache patch
    juce-modules-source juce-tools
    libasound2-dev libcurl4-gnutls-dev libflac-dev libvorbis-dev libogg-dev
    libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    libfftw3-dev fonts-jetbrains-mono
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libsoxr-dev
    libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
    xvfb xauth x11-utils xdotool openbox tesseract-ocr python3-numpy python3-scipy sox ffmpeg vorbis-tools flac lame
    pulseaudio pulseaudio-utils libasound2-plugins
)

# tessaron_install_packages [extra package...]: the project's packages and any extra ones.
tessaron_install_packages() {
    local missing=()
    for p in "${TESSARON_PACKAGES[@]}" "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# tessaron_build [target...]: configures Release and builds the given targets (all when none).
tessaron_build() {
    local launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$TESSARON_ROOT" -B "$TESSARON_BUILD" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$TESSARON_BUILD" --parallel "$(nproc)" "${targets[@]}"
}
