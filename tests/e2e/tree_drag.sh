#!/usr/bin/env bash
# Rearranging the class tree with the mouse in the real window: a class dragged onto another
# with the button held, Move Down pressed, the order kept after a restart; then two links
# dragged from the list onto an item of another class.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
cp "$prog/FileInfo1.fif" "$prog/FileInfo.fif"
# Projects (Alpha 11), Archive (Old 12), and the item Inbox (13) with two links.
store_tree "$prog/FileInfo.fif" "(Index Directory" "(Projects" Alpha 11 ")" "(Archive" Old 12 ")" Inbox 13 ")"
sqlite3 "$prog/FileInfo.fif" "INSERT INTO FileInfo VALUES (1, 13, 1, 'txt', 'first', '', '', 10, 45000, '/srv/first.txt');
  INSERT INTO FileInfo VALUES (2, 13, 2, 'txt', 'second', '', '', 10, 45000, '/srv/second.txt');"

# The tree as stored, one line a node.
stored_tree() { sqlite3 "$prog/FileInfo.fif" "SELECT replace(CAST(chData AS TEXT), char(13,10), ' ') FROM ItemDir"; }
# A drag with the left button: pressed, moved there in steps, released.
drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 name=${5:-}
    xdotool mousemove "$x1" "$y1" mousedown 1
    sleep 0.2
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((x1 + (x2 - x1) * i / 8)) $((y1 + (y2 - y1) * i / 8))
        sleep 0.05
    done
    sleep 0.3
    [ -n "$name" ] && shot "$name"
    xdotool mouseup 1
}
start_program
open_tree_root

# Projects onto Archive: it becomes Archive's last child.
read -r px py < <(atspi center tree "Class tree" Projects)
read -r ax ay < <(atspi center tree "Class tree" Archive)
drag "$px" "$py" "$ax" "$ay" dragging
want="(Index Directory (Archive Old 12 (Projects Alpha 11 ) ) Inbox 13 ) "
for _ in $(seq 50); do [ "$(stored_tree)" = "$want" ] && break; sleep 0.1; done
[ "$(stored_tree)" = "$want" ] || { echo "FAIL: drag not stored: $(stored_tree)"; exit 1; }

# Archive selected, Move Down: Inbox comes first.
atspi click tree "Class tree" Archive
atspi press push_button "Move Down"
want="(Index Directory Inbox 13 (Archive Old 12 (Projects Alpha 11 ) ) ) "
for _ in $(seq 50); do [ "$(stored_tree)" = "$want" ] && break; sleep 0.1; done
[ "$(stored_tree)" = "$want" ] || { echo "FAIL: Move Down not stored: $(stored_tree)"; exit 1; }

# After a restart the tree shows the new order.
kill "$program"
wait "$program" 2>/dev/null || true
start_program
open_tree_root
order=$(atspi names tree "Class tree" | tr '\n' ' ')
[ "$order" = "Index Directory Inbox Archive " ] || { echo "FAIL: order after restart: $order"; exit 1; }
shot restart

# Archive opened, then both links of Inbox dragged onto Old.
atspi click tree "Class tree" Archive
xdotool key Right
atspi wait-showing tree "Class tree"
atspi click tree "Class tree" Inbox
atspi wait-rows tree Links 2
atspi click tree Links /srv/first.txt
xdotool key shift+End
read -r fx fy < <(atspi center tree Links /srv/second.txt)
read -r ox oy < <(atspi center tree "Class tree" Old)
drag "$fx" "$fy" "$ox" "$oy" links
atspi wait-rows tree Links 0
moved=$(sqlite3 "$prog/FileInfo.fif" "SELECT group_concat(nClassId) FROM FileInfo ORDER BY nId")
[ "$moved" = "12,12" ] || { echo "FAIL: links not moved: $moved"; exit 1; }
shot links-moved
echo "tree drag: ok"
