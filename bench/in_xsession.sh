#!/usr/bin/env bash
# Runs a command on a private X server with a window manager, as the end-to-end tests do.
# Usage: bench/in_xsession.sh COMMAND [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/xsession.sh"
start_wm
"$@"
