#!/usr/bin/env bash
# The program's first start in a folder holding only the program and its templates:
# a window with the configured title appears and the working data files are made.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"

prog=$work/prog
program_folder "$prog" "$exe"

"$prog/ostrel" >"$work/ostrel.log" 2>&1 &
pids+=($!)
if ! wait_for_window "Tallowby 2.00" 30 >/dev/null; then
    echo "FAIL: no window titled 'Tallowby 2.00'"; cat "$work/ostrel.log"; exit 1
fi
if [ -n "${TALLOWBY_SCREENSHOT:-}" ]; then
    import -window root "$TALLOWBY_SCREENSHOT"
fi

fail=0
for f in FileInfo.fif SetLib.cdb MyDb/Sorrel.cdb; do
    [ -f "$prog/$f" ] || { echo "FAIL: $f was not made"; fail=1; }
done
path=$(sqlite3 "$prog/SetLib.cdb" 'SELECT chPath FROM Db WHERE nId = 0')
[ "$path" = "$prog/MyDb/Sorrel.cdb" ] || { echo "FAIL: Db path is '$path'"; fail=1; }
[ "$fail" = 0 ] && echo "first start: ok"
exit "$fail"
