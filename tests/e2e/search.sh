#!/usr/bin/env bash
# Searching in the real window: a key-word search typed into the "Search" page lists its
# links; a prefix typed into the "Index" page shows that item's links, and a click on the
# name keeps it; after a restart both histories are offered again.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
cp "$prog/FileInfo1.fif" "$prog/FileInfo.fif"
# Two items below the root, "Reports" (11) and "Notes" (12), with their links.
store_tree "$prog/FileInfo.fif" "(Index Directory" Reports 11 Notes 12 ")"
sqlite3 "$prog/FileInfo.fif" "INSERT INTO FileInfo VALUES (1, 11, 0, 'pdf', 'Quarterly report', '', 'finance', 10, 45000, '/srv/q.pdf');
  INSERT INTO FileInfo VALUES (2, 11, 1, 'pdf', 'Yearly report', '', '', 10, 45000, '/srv/finance/y.pdf');
  INSERT INTO FileInfo VALUES (3, 12, 0, 'txt', 'Meeting notes', 'Ann', '', 10, 45000, '/srv/m.txt');"

start_program

# Key words: "finance" is in the first link's key words and the second link's path.
atspi click-on page_tab Search
atspi click-on combo_box "Search Key Words"
xdotool type --delay 5 "FINANCE"
xdotool key Return
atspi wait-rows tree Links 2
shot search

# Index: "no" selects "Notes" and shows its one link; a click on "Reports" shows its two.
atspi click-on page_tab Index
atspi click-on combo_box Find
xdotool type --delay 5 "no"
atspi wait-selected list Items Notes
atspi wait-rows tree Links 1
atspi click list Items Reports
atspi wait-rows tree Links 2
shot index

fail=0
grep -q '^Item0=FINANCE' "$prog/DataSet.ini" || { echo "FAIL: key-word history not stored"; fail=1; }
grep -q '^Item0=Reports' "$prog/DataSet.ini" || { echo "FAIL: index history not stored"; fail=1; }

# After a restart the drop-downs offer both texts again.
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
start_program
atspi click-on page_tab Search
atspi click-on combo_box "Search Key Words"
xdotool key alt+Down
atspi wait-showing list_item FINANCE
xdotool key Escape
atspi click-on page_tab Index
atspi click-on combo_box Find
xdotool key alt+Down
atspi wait-showing list_item Reports
shot restart
xdotool key Escape

[ "$fail" = 0 ] && echo "search: ok"
exit "$fail"
