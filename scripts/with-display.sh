#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private Xvfb (xvfb-run) when there is
# none. Without either the command runs as it is (tests that need a display then skip).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null 2>&1; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
