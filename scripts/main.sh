#!/usr/bin/env bash
# Sets up, builds the project and runs its main job.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/build.sh" release
