#!/bin/sh
# Installs the Debian packages the build and the tests need. Idempotent: it
# touches apt only when a package is missing.
set -eu

PACKAGES="
cmake ninja-build g++ pkg-config git
libgtest-dev libgmock-dev libbenchmark-dev
mono-mcs mono-runtime libmono-2.0-dev
libsparsehash-dev zlib1g-dev nlohmann-json3-dev
libsdl2-dev
libpng-dev libstb-dev
libogg-dev libtheora-dev libvorbis-dev
libcurl4-openssl-dev libjpeg62-turbo-dev lzma-dev
libfreetype-dev libfontconfig-dev fonts-dejavu-core
libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
clang libclang-rt-14-dev lld
flex bison
libopenal-dev libsndfile1-dev libmpg123-dev libopenmpt-dev
libenet-dev libssl-dev
libbullet-dev
libglm-dev libtbb-dev
xvfb libx11-dev
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
