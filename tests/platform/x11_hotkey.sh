#!/usr/bin/env bash
# The X11 hot key against a real X server: the platform tests' X11 cases, on xcb in Xvfb.
set -euo pipefail
tests=$1
source "$(dirname "$0")/../e2e/xsession.sh"
export QT_QPA_PLATFORM=xcb
"$tests" --gtest_filter='X11GlobalHotKey.*'
