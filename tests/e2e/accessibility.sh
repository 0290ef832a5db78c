#!/usr/bin/env bash
# The window as assistive technology reads it: over the accessibility bus (AT-SPI) the
# menus, toolbar, tree and list are found by role and name, and a toolbar button pressed
# there makes a class.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$prog/ostrel" >"$work/ostrel.log" 2>&1 &
pids+=($!)
wait_for_window "Tallowby 2.00" 30 >/dev/null || { echo "FAIL: no window"; cat "$work/ostrel.log"; exit 1; }
/usr/bin/python3 "$(dirname "$0")/atspi_probe.py"
