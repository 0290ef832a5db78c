#!/usr/bin/env bash
# Link health in the real window: a linked folder is renamed on disk; "Check Links" from the
# Ostrel menu lists its links, greyed; "Relink…" finds the folder's new place and repairs
# them all at once; the links then open their files again.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
cp "$prog/FileInfo1.fif" "$prog/FileInfo.fif"
old="$work/Project files"
new="$work/Project files 2026"
mkdir -p "$old/drafts"
printf 'alpha\n' >"$old/a.txt"
printf 'bravo!\n' >"$old/b.txt"
printf 'charlie!\n' >"$old/drafts/c.txt"
store_tree "$prog/FileInfo.fif" "(Index Directory" Docs 11 ")"
sqlite3 "$prog/FileInfo.fif" "INSERT INTO FileInfo VALUES (1, 11, 1, 'txt', 'a', '', '', 6, 45000, '$old/a.txt');
  INSERT INTO FileInfo VALUES (2, 11, 2, 'txt', 'b', '', '', 7, 45000, '$old/b.txt');
  INSERT INTO FileInfo VALUES (3, 11, 3, 'txt', 'c', '', '', 9, 45000, '$old/drafts/c.txt');"

# Opening a text file records its path: the desktop's default program for text/plain.
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$work/opener" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
SCRIPT
chmod +x "$work/opener"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%f\nMimeType=text/plain;\n' \
    "$work/opener" >"$XDG_DATA_HOME/applications/recorder.desktop"
printf '[Default Applications]\ntext/plain=recorder.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

start_program
open_tree_root
atspi click tree "Class tree" Docs
atspi wait-rows tree Links 3

# The class "Index Directory" shows no links: the rows that appear next are the check's.
mv "$old" "$new"
atspi click tree "Class tree" "Index Directory"
atspi wait-rows tree Links 0
xdotool key alt+o
atspi wait-showing menu_item "Check Links"
shot menu
xdotool key k
atspi wait-rows tree Links 3
shot broken

xdotool key alt+o
atspi wait-showing menu_item "Relink…"
xdotool key r
wait_for_window "Relink" 20 >/dev/null || { echo "FAIL: no Relink dialog"; exit 1; }
# Search (Alt+S) walks the proposed folders; the folder's new place is found, and its
# links are proposed and checked; Relink (Alt+R) applies them.
xdotool key alt+s
atspi wait-showing table_cell "$new/"
shot relink
xdotool key alt+r
stored() { sqlite3 "$prog/FileInfo.fif" "SELECT group_concat(chPath, '|') FROM (SELECT chPath FROM FileInfo ORDER BY nId)"; }
for _ in $(seq 50); do [ "$(stored)" = "$new/a.txt|$new/b.txt|$new/drafts/c.txt" ] && break; sleep 0.2; done
shot repaired

fail=0
paths=$(stored)
[ "$paths" = "$new/a.txt|$new/b.txt|$new/drafts/c.txt" ] || { echo "FAIL: paths $paths"; fail=1; }
titles=$(sqlite3 "$prog/FileInfo.fif" "SELECT group_concat(chTitle) FROM (SELECT chTitle FROM FileInfo ORDER BY nId)")
[ "$titles" = "a,b,c" ] || { echo "FAIL: titles $titles"; fail=1; }

# A double-click on a repaired row opens its file.
atspi double-click tree Links "$new/b.txt"
for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.2; done
grep -qx "$new/b.txt" "$work/opened" 2>/dev/null || { echo "FAIL: the file did not open"; cat "$work/opened" 2>/dev/null; fail=1; }

# Checked again: nothing is broken now.
xdotool key alt+o
atspi wait-showing menu_item "Check Links"
xdotool key k
atspi wait-rows tree Links 0
shot whole

[ "$fail" = 0 ] && echo "link health: ok"
exit "$fail"
