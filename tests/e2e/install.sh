#!/usr/bin/env bash
# The installed program: `cmake --install` into a prefix of the test's own, the desktop
# entry and the AppStream file checked by their validators, the program started from its
# desktop entry with a private home. Its data files are made in $XDG_DATA_HOME/tallowby/
# and nothing is written among the installed files.
set -euo pipefail
build=$(cd "$(dirname "$1")/.." && pwd)
source "$(dirname "$0")/xsession.sh"
start_wm
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
entry=$prefix/share/applications/tallowby-ostrel.desktop
for f in bin/ostrel bin/brindle share/tallowby/FileInfo1.fif share/tallowby/Init.fif \
         share/tallowby/SetLib1.cdb share/tallowby/Sorrel1.cdb share/tallowby/Help.htm \
         share/tallowby/DataSet.ini share/icons/hicolor/scalable/apps/tallowby.svg \
         share/nemo/actions/tallowby-brindle.nemo_action \
         share/kio/servicemenus/tallowby-brindle.desktop; do
    check "$f installed" '[ -f "$prefix/$f" ]'
done
module=$(find "$prefix/lib" -name libbrindle-nautilus.so)
check "Nautilus module installed in the multiarch folder" '[ "$module" = "$prefix/lib/$(gcc -print-multiarch)/nautilus/extensions-4/libbrindle-nautilus.so" ]'
# The module finds brindle from its own folder.
from_module=$(strings -a "$module" | grep -m1 '^\.\./.*bin/brindle$' || true)
check "the module finds the installed brindle" '[ -n "$from_module" ] && [ "$(realpath "$(dirname "$module")/$from_module")" = "$(realpath "$prefix/bin/brindle")" ]'
check "desktop entry valid" 'desktop-file-validate "$entry"'
check "desktop entry starts the installed program" 'grep -qx "Exec=\"$prefix/bin/ostrel\"" "$entry"'
check "AppStream file valid" 'appstreamcli validate --no-net --no-color "$prefix"/share/metainfo/*.metainfo.xml >"$work/appstream.log"'
check "Nemo action starts the installed brindle" 'grep -q "^Exec=\"$prefix/bin/brindle\" %F" "$prefix/share/nemo/actions/tallowby-brindle.nemo_action"'
# Every installed file with its bytes: nothing may be written among them.
installed() { find "$prefix" -type f -print0 | sort -z | xargs -0 sha256sum; }
installed >"$work/installed.before"

# Started from the menu, as a desktop does.
XDG_DATA_DIRS=$prefix/share:/usr/share dex "$entry" >"$work/ostrel.log" 2>&1 &
pids+=($!)
id=$(wait_for_window "Tallowby 2.00" 30) || { echo "FAIL: no window"; cat "$work/ostrel.log"; exit 1; }
shot window
data=$XDG_DATA_HOME/tallowby
for f in FileInfo.fif SetLib.cdb MyDb/Sorrel.cdb DataSet.ini; do
    check "$f made in the data folder" '[ -f "$data/$f" ]'
done
check "data folder private" '[ "$(stat -c %a "$data")" = 700 ]'
check "Db path in the data folder" '[ "$(sqlite3 "$data/SetLib.cdb" "SELECT chPath FROM Db WHERE nId = 0")" = "$data/MyDb/Sorrel.cdb" ]'
installed >"$work/installed.after"
check "nothing written among the installed files" 'cmp -s "$work/installed.before" "$work/installed.after"'
pkill -f "^$prefix/bin/ostrel" || true
for _ in $(seq 100); do
    pgrep -f "^$prefix/bin/ostrel" >/dev/null || break
    sleep 0.1
done

# The registration switch names the installed program and its icon.
"$prefix/bin/ostrel" -RegServer
user_entry=$XDG_DATA_HOME/applications/tallowby-ostrel.desktop
check "RegServer entry starts the installed program" 'grep -qx "Exec=\"$prefix/bin/ostrel\"" "$user_entry"'
check "RegServer entry has the installed icon" 'grep -qx "Icon=$prefix/share/tallowby/ostrel.svg" "$user_entry"'

# A template missing among the installed files: a message naming it, and no data folder.
rm "$prefix/share/tallowby/Init.fif"
fresh=$work/fresh-data
XDG_DATA_HOME=$fresh "$prefix/bin/ostrel" >"$work/missing.log" 2>&1 &
missing=$!
pids+=("$missing")
box=$(wait_for_window "Tallowby" 20) || { echo "FAIL: no message"; cat "$work/missing.log"; exit 1; }
shot missing-template
check "message names the missing file" 'grep -q "$prefix/share/tallowby/Init.fif" "$work/missing.log"'
xdotool windowactivate --sync "$box" key Return
code=0
wait "$missing" || code=$?
check "the program ends with an error" '[ "$code" = 1 ]'
check "no data folder made" '[ ! -e "$fresh" ]'

[ "$fail" = 0 ] && echo "install: ok"
exit "$fail"
