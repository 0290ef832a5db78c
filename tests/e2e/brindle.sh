#!/usr/bin/env bash
# The file manager's entry end to end: brindle does nothing while the program does not run;
# with the program running it hands over two files and a folder, the program's form comes
# up, Enter takes it, and a new item named after the folder holds the links. A sender whose
# program goes away while the form is open ends with an error instead of waiting forever.
set -euo pipefail
exe=$1
brindle=$3
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
prog=$work/prog
program_folder "$prog" "$exe"
picked=$work/picked/Reports
mkdir -p "$picked/sub"
echo a >"$picked/a.txt"
echo b >"$picked/b.txt"
echo c >"$picked/sub/c.txt"
echo d >"$picked/sub/d.txt"

# Not running: exit 0, nothing said; --running says no.
said=$("$brindle" "$picked/a.txt" 2>&1) || { echo "FAIL: brindle failed without the program"; exit 1; }
[ -z "$said" ] || { echo "FAIL: brindle said: $said"; exit 1; }
if "$brindle" --running; then echo "FAIL: --running without the program"; exit 1; fi

start_program
"$brindle" --running || { echo "FAIL: --running with the program"; exit 1; }

# Two files and a folder; brindle waits until the form is done.
"$brindle" "$picked/a.txt" "$picked/b.txt" "$picked/sub" &
sender=$!
atspi wait-showing dialog "Init Files Index"
shot form
xdotool key Return
wait "$sender" || { echo "FAIL: brindle ended with an error"; exit 1; }
atspi wait-rows tree Links 4
tree=$(sqlite3 "$prog/FileInfo.fif" "SELECT replace(CAST(chData AS TEXT), char(13,10), ' ') FROM ItemDir")
[ "$tree" = "(Index Directory Reports 11 ) " ] || { echo "FAIL: tree is $tree"; exit 1; }
links=$(sqlite3 "$prog/FileInfo.fif" "SELECT count(*) FROM FileInfo WHERE nClassId = 11")
[ "$links" = 4 ] || { echo "FAIL: $links links"; exit 1; }
shot item

"$brindle" "$picked/a.txt" &
sender=$!
atspi wait-showing dialog "Init Files Index"
kill "$program"
if wait "$sender"; then echo "FAIL: brindle succeeded though the program went away"; exit 1; fi
echo "brindle: ok"
