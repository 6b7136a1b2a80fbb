# Shared by run.sh and test.sh: install the Debian packages the build and tests need, then configure
# and build one build folder. Sourced, not run.

QV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

QV_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  libbz2-dev bzip2
  libcurl4-openssl-dev
  libtinyxml-dev
  libboost-dev
  libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3
  xvfb xauth
  libxcb1-dev libxcb-xtest0-dev
  openbox wmctrl
)

qv_install_packages() {
  local missing=()
  local p
  for p in "${QV_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# qv_build <build folder> [cmake options...]
qv_build() {
  local dir=$1
  shift
  cmake -S "$QV_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir"
}
