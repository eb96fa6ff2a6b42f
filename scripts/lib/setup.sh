# Shared set-up for scripts/run, scripts/test, scripts/fuzz and scripts/lint: installs what is
# missing, then builds. Sourced, not run.

set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
QUILLORA_CMAKE_OPTIONS=("${QUILLORA_CMAKE_OPTIONS[@]+"${QUILLORA_CMAKE_OPTIONS[@]}"}")
BUILD="${QUILLORA_BUILD_DIR:-$ROOT/build}"
# Every parallel step follows the processors this process may use (taskset, cgroups): nproc.
JOBS="$(nproc)"

# The compiler cache (ccache, which CMakeLists.txt uses when it is installed) lives in the user's
# cache folder, ccache's own default (~/.cache/ccache). Paths under the source tree are hashed
# relative to it and the build folder's own path not at all, so another clone of the tree, in any
# folder, hits the same entries. A base folder set by the caller is kept when it holds the tree.
if [ -z "${CCACHE_BASEDIR:-}" ] || [[ "$ROOT/" != "${CCACHE_BASEDIR%/}/"* ]]; then
  export CCACHE_BASEDIR="$ROOT"
fi
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Results of tools that ccache does not cover (clang-tidy) go beside it.
QUILLORA_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/quillora"

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libspdlog-dev libasio-dev
  libsodium-dev libbrotli-dev libcpp-httplib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev libkeybinder-3.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm chromium xvfb xauth trayer xdotool x11-utils imagemagick curl openbox dbus-daemon webkit2gtk-driver
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  gstreamer1.0-pulseaudio pulseaudio pulseaudio-utils sox python3-gi gir1.2-glib-2.0
  fonts-noto-cjk
  minisign desktop-file-utils ccache
  clang-14 libfuzzer-14-dev clang-tidy-14 clang-format-14
)

log() { printf '\033[1m==> %s\033[0m\n' "$*"; }

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_system_packages() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    # node and npm may come from elsewhere (a newer Node.js); only their commands matter.
    case "$p" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then install_packages "${missing[@]}"; fi
}

# install_packages PACKAGE...: installs Debian's packages (also those that only one script's
# option needs, as scripts/test --load needs stress-ng).
install_packages() {
  log "Installing system packages: $*"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "$@"
}

install_ui_packages() {
  local stamp="$ROOT/ui/node_modules/.quillora-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/ui/package-lock.json" "$stamp"; then
    log "Installing UI packages (npm ci)"
    (cd "$ROOT/ui" && npm ci --no-audit --no-fund)
    cp "$ROOT/ui/package-lock.json" "$stamp"
  fi
}

build_all() {
  log "Building"
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja
  fi
  # Options a script needs on top (scripts/test: the desktop test program).
  if [ ${#QUILLORA_CMAKE_OPTIONS[@]} -gt 0 ]; then
    cmake -S "$ROOT" -B "$BUILD" "${QUILLORA_CMAKE_OPTIONS[@]}" >/dev/null
  fi
  cmake --build "$BUILD" -j "$JOBS"
}

# build_preset NAME [TARGET]: configures build-NAME from CMakePresets.json once, then builds it.
build_preset() {
  local dir="$ROOT/build-$1"
  # Configured anew when the presets changed since (a preset may change the compiler).
  if [ ! -f "$dir/build.ninja" ] || [ "$ROOT/CMakePresets.json" -nt "$dir/CMakeCache.txt" ]; then
    rm -f "$dir/CMakeCache.txt"
    (cd "$ROOT" && cmake --preset "$1" >/dev/null)
  fi
  cmake --build "$dir" -j "$JOBS" ${2:+--target "$2"}
}

setup_and_build() {
  install_system_packages
  install_ui_packages
  build_all
}
