#!/usr/bin/env bash
# Sets up and builds the project, then plays a phrase through the built plug-in with the headless
# test host and writes it to build/release/phrase.wav.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/build.sh" release

build="$root/build/release"
"$build/tools/clap_host/velmora_clap_host" "$build/clap/Velmora Santoor.clap" render "$build/phrase.wav"
