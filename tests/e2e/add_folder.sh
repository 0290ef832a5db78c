#!/usr/bin/env bash
# Adding a folder tree through the real window: select an item, File > Add Link From
# Folder, pick the folder in the folder dialog, confirm the Init Files Index form, and find
# the links stored for that item. Widgets are found and waited for over the accessibility
# bus; the keys are a user's.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
cp "$prog/FileInfo1.fif" "$prog/FileInfo.fif"
# A tree of one item, "Docs" with id 11, directly below the root.
store_tree "$prog/FileInfo.fif" "(Index Directory" Docs 11 ")"

docs="$work/My Docs"
mkdir -p "$docs/A/deep" "$docs/B"
printf 'Minutes of May\n' >"$docs/minutes.txt"
printf '<title>Garden &amp; Shed</title>' >"$docs/A/plan.html"
printf 'x' >"$docs/A/deep/.hidden"
printf 'x' >"$docs/B/photo.jpg"
printf 'x' >"$docs/B/name with 'quotes' & <angle>.txt"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$prog/ostrel" >"$work/ostrel.log" 2>&1 &
pids+=($!)
id=$(wait_for_window "Tallowby 2.00" 30) || { echo "FAIL: no window"; cat "$work/ostrel.log"; exit 1; }

# Select "Docs": a click on the root where the bus says it is, then down from it.
xdotool windowactivate --sync "$id"
atspi click tree "Class tree" "Index Directory"
xdotool key Home Right Down
atspi wait-selected tree "Class tree" Docs
xdotool key alt+f
atspi wait-showing menu_item "Add Link From Folder..."
xdotool key l
wait_for_window "Select Directory" 20 >/dev/null || { echo "FAIL: no folder dialog"; exit 1; }
xdotool type --delay 2 "$docs"
xdotool key Return
wait_for_window "Init Files Index" 20 >/dev/null || { echo "FAIL: no form"; exit 1; }
atspi press push_button Load
# The new links show in the list once they are stored.
atspi wait-rows tree Links 4
if [ -n "${TALLOWBY_SCREENSHOT:-}" ]; then
    import -window root "$TALLOWBY_SCREENSHOT"
fi

fail=0
rows=$(sqlite3 "$prog/FileInfo.fif" "SELECT chTitle || '|' || chExt || '|' || chPath FROM FileInfo
  WHERE nClassId = 11 ORDER BY nIndex")
expected="minutes|txt|$docs/minutes.txt
plan|html|$docs/A/plan.html
|hidden|$docs/A/deep/.hidden
name with 'quotes' & <angle>|txt|$docs/B/name with 'quotes' & <angle>.txt
photo|jpg|$docs/B/photo.jpg"
# .hidden has no title and is skipped; the rest in walk order (the form sorts by path).
expected=$(printf '%s\n' "$expected" | grep -v '^|hidden' | sort -t'|' -k3)
actual=$(printf '%s\n' "$rows" | sort -t'|' -k3)
if [ "$actual" != "$expected" ]; then
    echo "FAIL: stored links differ"; echo "expected:"; echo "$expected"; echo "actual:"; echo "$rows"
    fail=1
fi
[ "$fail" = 0 ] && echo "add folder: ok"
exit "$fail"
