#!/usr/bin/env bash
# The web page and the library's upkeep in the real window: Edit > Create Html File saved
# through the real save dialog and read back by headless Chromium; Ostrel > Compress Ostrel
# keeps every link; Ostrel > Load Ostrel puts another library's tree in place.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
cp "$prog/FileInfo1.fif" "$prog/FileInfo.fif"
files="$work/files"
mkdir -p "$files"
printf 'x' >"$files/report one.txt"
printf 'x' >"$files/notes & more.txt"
store_tree "$prog/FileInfo.fif" "(Index Directory" Projects 11 ")"
sqlite3 "$prog/FileInfo.fif" "INSERT INTO FileInfo VALUES (1, 11, 1, 'txt', 'Report <one>', '', '', 1, 45000, '$files/report one.txt');
  INSERT INTO FileInfo VALUES (2, 11, 2, 'txt', 'Notes & more', '', '', 1, 45000, '$files/notes & more.txt');"
# Another library, to be loaded.
cp "$prog/FileInfo1.fif" "$work/other.fif"
store_tree "$work/other.fif" "(Other Library" Elsewhere 12 ")"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$prog/ostrel" >"$work/ostrel.log" 2>&1 &
pids+=($!)
id=$(wait_for_window "Tallowby 2.00" 30) || { echo "FAIL: no window"; cat "$work/ostrel.log"; exit 1; }
xdotool windowactivate --sync "$id"
atspi click tree "Class tree" "Index Directory"
xdotool key Home Right
atspi click tree "Class tree" Projects
atspi wait-rows tree Links 2

# Edit > Create Html File: the dialog proposes "Projects.htm"; save it in $work.
xdotool key alt+e
atspi wait-showing menu_item "Create Html File"
xdotool key r
atspi wait-showing push_button Save
shot save-dialog
xdotool key ctrl+a
xdotool type --delay 2 "$work/Projects.htm"
xdotool key Return
for _ in $(seq 100); do [ -s "$work/Projects.htm" ] && break; sleep 0.1; done
fail=0
dom=$(chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/chromium" \
    --dump-dom "file://$work/Projects.htm" 2>/dev/null)
for want in '<title>Projects</title>' 'Report &lt;one&gt;' 'Notes &amp; more' \
    "href=\"file://${files// /%20}/report%20one.txt\"" 'notes%20%26%20more.txt'; do
    printf '%s' "$dom" | grep -qF -- "$want" || { echo "FAIL: page lacks $want"; fail=1; }
done
if [ -n "${TALLOWBY_SCREENSHOT:-}" ]; then
    chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/chromium" \
        --window-size=800,300 --screenshot="${TALLOWBY_SCREENSHOT%.png}-page.png" \
        "file://$work/Projects.htm" >/dev/null 2>&1 || true
fi

# Ostrel > Compress Ostrel: the same links afterwards.
before=$(sqlite3 "$prog/FileInfo.fif" "SELECT group_concat(nId || chTitle) FROM FileInfo")
xdotool key alt+o
atspi wait-showing menu_item "Compress Ostrel"
xdotool key c
for _ in $(seq 100); do [ ! -e "$prog/InitBlank.bak" ] && break; sleep 0.1; done
sleep 0.5
after=$(sqlite3 "$prog/FileInfo.fif" "SELECT group_concat(nId || chTitle) FROM FileInfo")
[ "$before" = "$after" ] || { echo "FAIL: compress changed the links: $after"; fail=1; }

# Ostrel > Load Ostrel: Yes, the other library's path; its tree shows.
xdotool key alt+o
atspi wait-showing menu_item "Load Ostrel..."
xdotool key l
atspi press push_button Yes
atspi wait-showing push_button Open
xdotool key ctrl+a
xdotool type --delay 2 "$work/other.fif"
xdotool key Return
atspi click tree "Class tree" "Other Library"
shot loaded
[ "$(sqlite3 "$prog/FileInfo.fif" "SELECT count(*) FROM FileInfo")" = 0 ] ||
    { echo "FAIL: not the other library"; fail=1; }
[ "$fail" = 0 ] && echo "export and maintenance: ok"
exit "$fail"
