#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program with the simulated link (one
# simulated Wyndle attached), under Xvfb when there is no display. "scripts/run.sh lumet" starts the
# maker's edition, Lumet, with one simulated Lumet attached instead.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

qv_install_packages
qv_build "$QV_ROOT/build"

program=Wyndle
device=wyndle
if [ "${1:-}" = "lumet" ]; then
  shift
  program=Lumet
  device=lumet
fi

bin="$QV_ROOT/build/bin"
export QVLIB_D2XX="${QVLIB_D2XX:-$bin/libd2xxsim.so}"
export D2XXSIM_DEVICES="${D2XXSIM_DEVICES:-$device}"
export D2XXSIM_STATE="${D2XXSIM_STATE:-${XDG_STATE_HOME:-$HOME/.local/state}/$program/d2xxsim}"
mkdir -p "$D2XXSIM_STATE"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$bin/$program" "$@"
fi
exec "$bin/$program" "$@"
