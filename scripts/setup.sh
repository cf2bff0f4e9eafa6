#!/usr/bin/env bash
# Installs the build and test dependencies and unpacks JUCE 9 into .deps/juce.
# Idempotent: a second run only checks and returns.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth fonts-inter
  libfreetype-dev libfontconfig-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev
  libxcomposite-dev libxrender-dev libxtst-dev
  libjpeg-dev libpng-dev zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# JUCE 9 comes from Debian's unstable suite; Debian 12 only carries JUCE 7. The packages are
# downloaded with a private apt configuration and unpacked, never installed, so the system's
# apt set-up stays untouched (the package's juceaide needs a newer C library and is never run).
deps="$root/.deps"
juce="$deps/juce"
if [ -f "$juce/.complete" ]; then
  exit 0
fi

uri=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  u=$(awk '/^Types:/{deb=($0 ~ /(^| )deb( |$)/)} /^URIs:/{ if (deb) { print $2; exit } }' "$f")
  case "$u" in */debian|*/debian/) uri="$u"; break ;; esac
done
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri=$(awk '$1=="deb" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
fi
if [ -z "$uri" ]; then
  echo "setup: no Debian archive found in the apt sources" >&2
  exit 1
fi

work="$deps/apt"
rm -rf "$work" "$juce"
mkdir -p "$work/etc" "$work/state/lists/partial" "$work/cache/archives/partial" "$work/debs" "$juce"
cat > "$work/etc/unstable.sources" <<SRC
Types: deb
URIs: $uri
Suites: unstable
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC

apt_opts=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$work/etc"
  -o "Dir::State=$work/state"
  -o "Dir::State::Lists=$work/state/lists"
  -o "Dir::State::status=/dev/null"
  -o "Dir::Cache=$work/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root"
)
echo "setup: fetching JUCE 9 from $uri (unstable)"
apt-get "${apt_opts[@]}" -q update >/dev/null
version=$(apt-cache "${apt_opts[@]}" policy juce-modules-source | awk '/Candidate:/{print $2}')
case "$version" in
  9.*) ;;
  *) echo "setup: the unstable suite offers juce-modules-source '$version', not 9.x" >&2; exit 1 ;;
esac
(cd "$work/debs" && apt-get "${apt_opts[@]}" -q download \
  "juce-modules-source=$version" "juce-modules-source-data=$version" >/dev/null)
for deb in "$work/debs"/*.deb; do
  dpkg-deb -x "$deb" "$work/unpacked"
done
mv "$work/unpacked/usr/share/juce/modules" "$juce/modules"
cmake_dir=$(find "$work/unpacked/usr/lib" -name JUCEModuleSupport.cmake -printf '%h\n' | head -n 1)
mv "$cmake_dir" "$juce/cmake"
echo "$version" > "$juce/VERSION"
rm -rf "$work"
touch "$juce/.complete"
echo "setup: JUCE $version unpacked into $juce"
