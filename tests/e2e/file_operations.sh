#!/usr/bin/env bash
# Moving linked files in the real window: two rows chosen, "Move Files To..." from the File
# menu, the folder picked in the folder dialog, a name clash answered; afterwards the files
# are in the new folder and their links are gone, the third link stays.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
cp "$prog/FileInfo1.fif" "$prog/FileInfo.fif"
files="$work/My files"
dest="$work/Moved here"
mkdir -p "$files" "$dest"
printf 'alpha\n' >"$files/a.txt"
printf 'bravo\n' >"$files/b.txt"
printf 'charlie\n' >"$files/c.txt"
printf 'an older b\n' >"$dest/b.txt"
store_tree "$prog/FileInfo.fif" "(Index Directory" Docs 11 ")"
sqlite3 "$prog/FileInfo.fif" "INSERT INTO FileInfo VALUES (1, 11, 1, 'txt', 'a', '', '', 6, 45000, '$files/a.txt');
  INSERT INTO FileInfo VALUES (2, 11, 2, 'txt', 'b', '', '', 6, 45000, '$files/b.txt');
  INSERT INTO FileInfo VALUES (3, 11, 3, 'txt', 'c', '', '', 8, 45000, '$files/c.txt');"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$prog/ostrel" >"$work/ostrel.log" 2>&1 &
pids+=($!)
id=$(wait_for_window "Tallowby 2.00" 30) || { echo "FAIL: no window"; cat "$work/ostrel.log"; exit 1; }
xdotool windowactivate --sync "$id"
atspi click tree "Class tree" "Index Directory"
xdotool key Home Right
atspi click tree "Class tree" Docs
atspi wait-rows tree Links 3

# Rows a and b, then File > Move Files To...
atspi click tree Links "$files/a.txt"
xdotool key shift+Down
xdotool key alt+f
atspi wait-showing menu_item "Move Files To..."
xdotool key m
wait_for_window "Select Directory" 20 >/dev/null || { echo "FAIL: no folder dialog"; exit 1; }
xdotool type --delay 2 "$dest"
xdotool key Return
# b.txt is there already: the question names it; the older file is replaced.
atspi wait-showing push_button "Keep Both"
shot clash
atspi press push_button Replace
atspi wait-rows tree Links 1
shot done

fail=0
[ -f "$dest/a.txt" ] && [ "$(cat "$dest/b.txt")" = bravo ] || { echo "FAIL: files not moved"; fail=1; }
[ ! -e "$files/a.txt" ] && [ ! -e "$files/b.txt" ] && [ -f "$files/c.txt" ] ||
    { echo "FAIL: the old places"; fail=1; }
links=$(sqlite3 "$prog/FileInfo.fif" "SELECT group_concat(chTitle) FROM FileInfo")
[ "$links" = c ] || { echo "FAIL: links left: $links"; fail=1; }
[ "$fail" = 0 ] && echo "file operations: ok"
exit "$fail"
