#!/usr/bin/env bash
# Installs the Debian packages that the build, the bundled sample and the
# tests need, when they are missing. Safe to run again: it does nothing when
# everything is present.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config
  libmotif-dev uil libx11-dev libxt-dev libxmu-dev libxpm-dev libxext-dev
  libjpeg-dev libtiff-dev libgtest-dev
  xvfb xauth xdotool x11-utils x11-apps xfonts-base xfonts-75dpi xfonts-100dpi
  imagemagick netpbm ncompress libtiff-tools libjpeg-turbo-progs
  clang libclang-rt-14-dev
  shapelib python3-dbfread
  ghostscript
)
# A window manager on the tests' private Xvfb, for run-window frames and
# closes by the window manager.
PACKAGES+=(mwm)
# Sound and video of the media drivers, and the peers their tests play against.
PACKAGES+=(
  libasound2-dev libasound2-plugins alsa-utils libsndfile1-dev sox pulseaudio pulseaudio-utils
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  libdbus-1-dev dbus dbus-bin python3-dbus python3-gi
)
# A second X client owning the selections, for the rich-text clipboard tests.
PACKAGES+=(xclip)
# The X test extension's client library, through which the editor's seeded
# random run plays a person's keys and pointer.
PACKAGES+=(libxtst-dev)
# The X colour database (rgb.txt), where pvtool finds colour names without a
# display; the viewer's tests read its writers' files back with netpbm,
# djpeg, tiffinfo and ghostscript (listed above) under mwm.
PACKAGES+=(x11-common)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
