#!/usr/bin/env bash
# Changing links in the real window with the keyboard and the mouse: a title edited in place,
# a link cut in one item and pasted into another, a bookmark added and followed from the
# "Bookmark" page; after a restart all of it is still there.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
cp "$prog/FileInfo1.fif" "$prog/FileInfo.fif"
# "Inbox" (11) holds "first" and "second"; "Archive" (12) holds "old".
store_tree "$prog/FileInfo.fif" "(Index Directory" Inbox 11 Archive 12 ")"
sqlite3 "$prog/FileInfo.fif" "INSERT INTO FileInfo VALUES (1, 11, 1, 'txt', 'first', '', '', 10, 45000, '/srv/first.txt');
  INSERT INTO FileInfo VALUES (2, 11, 2, 'txt', 'second', '', '', 10, 45000, '/srv/second.txt');
  INSERT INTO FileInfo VALUES (3, 12, 3, 'txt', 'old', '', '', 10, 45000, '/srv/old.txt');"

stored() { sqlite3 "$prog/FileInfo.fif" "$1"; }
start_program
open_tree_root

atspi click tree "Class tree" Inbox
atspi wait-rows tree Links 2

# Edit > Edit List Info, then a click on the title edits it in place; Enter stores it and
# goes on to the next row, whose edit Escape leaves unchanged.
xdotool key alt+e
atspi wait-showing menu_item "Edit List Info"
xdotool key e
atspi click tree Links first
xdotool key ctrl+a
xdotool type --delay 5 "First, renamed"
xdotool key Return
shot edit
xdotool key Escape
[ "$(stored "SELECT chTitle FROM FileInfo WHERE nId = 1")" = "First, renamed" ] ||
    { echo "FAIL: title not stored"; exit 1; }

# Cut "second" (its path cell, so no edit starts), paste it into "Archive".
atspi click tree Links /srv/second.txt
xdotool key ctrl+c
atspi click tree "Class tree" Archive
atspi wait-rows tree Links 1
xdotool key alt+e
atspi wait-showing menu_item "Paste Link"
xdotool key p
atspi wait-rows tree Links 2
[ "$(stored "SELECT nClassId FROM FileInfo WHERE nId = 2")" = 12 ] ||
    { echo "FAIL: link not moved"; exit 1; }

# Bookmark it; the "Bookmark" page comes to the front with the new row.
atspi click tree Links /srv/second.txt
xdotool key alt+e
atspi wait-showing menu_item "Add To Bookmark"
xdotool key a
atspi wait-rows tree Bookmarks 1
# Back to "Inbox", then a double click on the bookmark shows "Archive" with it selected.
atspi click-on page_tab Directory
atspi click tree "Class tree" Inbox
atspi wait-rows tree Links 1
atspi click-on page_tab Bookmark
atspi double-click tree Bookmarks second
atspi wait-rows tree Links 2
atspi wait-selected tree Links second
shot bookmark

# After a restart: the title, the move and the bookmark are all kept.
kill "$program"
wait "$program" 2>/dev/null || true
start_program
open_tree_root
atspi click-on page_tab Bookmark
atspi wait-rows tree Bookmarks 1
fail=0
[ "$(stored "SELECT chTitle FROM FileInfo WHERE nId = 1")" = "First, renamed" ] || fail=1
[ "$(stored "SELECT nClassId FROM FileInfo WHERE nId = 2")" = 12 ] || fail=1
[ "$(stored "SELECT chTitle || '|' || nDataId || '|' || nClassId FROM Book")" = "second|2|12" ] || fail=1
shot restart
[ "$fail" = 0 ] && echo "link editing: ok" || echo "FAIL: not kept after a restart"
exit "$fail"
