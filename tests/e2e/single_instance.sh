#!/usr/bin/env bash
# One running copy per user: a second start brings the first copy's window back, in front
# and maximized, and ends without a window of its own. The registration switches write and
# remove the desktop entry, and are not examined by a second copy.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xsession.sh"
start_wm
prog=$work/prog
program_folder "$prog" "$exe"
entry=$HOME/.local/share/applications/tallowby-ostrel.desktop
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

# Registration with no copy running.
"$prog/ostrel" -RegServer
check "RegServer writes the desktop entry" '[ -f "$entry" ]'
check "the entry starts this program" 'grep -qx "Exec=\"$prog/ostrel\"" "$entry"'
"$prog/ostrel" /unregserver
check "UnregServer removes the desktop entry" '[ ! -f "$entry" ]'

"$prog/ostrel" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
id=$(wait_for_window "Tallowby 2.00" 30) || { echo "FAIL: no window"; cat "$work/first.log"; exit 1; }

# Hide it, as the notification area does, then start again.
xdotool windowunmap --sync "$id"
check "window hidden" '! xdotool search --onlyvisible --name "^Tallowby 2.00\$" >/dev/null'
start=$(date +%s)
timeout 20 "$prog/ostrel" -RegServer
check "second copy ends at once" '[ $(( $(date +%s) - start )) -lt 10 ]'
check "second copy wrote no registration" '[ ! -f "$entry" ]'
for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Tallowby 2.00\$" >/dev/null 2>&1 && break
    sleep 0.1
done
check "first window shown again" 'xdotool search --onlyvisible --name "^Tallowby 2.00\$" >/dev/null'
check "only one window" '[ "$(xdotool search --onlyvisible --name "^Tallowby 2.00\$" | wc -l)" = 1 ]'
sleep 0.5
check "first window in front" '[ "$(xdotool getactivewindow)" = "$id" ]'
check "first window maximized" 'xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT'
check "first copy still runs" 'kill -0 "$first"'

# The same from an iconified window.
xdotool windowminimize --sync "$id"
timeout 20 "$prog/ostrel"
for _ in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ] && break
    sleep 0.1
done
check "iconified window brought back in front" '[ "$(xdotool getactivewindow)" = "$id" ]'

# A request that is not well formed, and a connection that says nothing, change nothing.
sock="$XDG_RUNTIME_DIR/tallowby/Tallowby 2.00"
check "socket exists" '[ -S "$sock" ]'
printf '\xff\xff\xff\xff' | timeout 5 python3 -c "
import socket,sys
s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(sys.stdin.buffer.read()); s.recv(16)" "$sock" || true
check "first copy survives a malformed request" 'kill -0 "$first"'

# A running copy that does not answer (stopped here): a second copy says so in a message
# instead of ending without a word.
kill -STOP "$first"
"$prog/ostrel" >"$work/unanswered.log" 2>&1 &
second=$!
pids+=("$second")
told=""
for _ in $(seq 150); do
    told=$(xdotool search --onlyvisible --pid "$second" 2>/dev/null | head -n 1 || true)
    [ -n "$told" ] && break
    sleep 0.1
done
check "a copy that gets no answer shows a message" '[ -n "$told" ]'
check "and says why on its error output" 'grep -q "does not answer" "$work/unanswered.log"'
if [ -n "$told" ]; then
    xdotool windowactivate --sync "$told" 2>/dev/null || true
    xdotool key Return || true
fi
for _ in $(seq 50); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
check "it ends once the message is closed" '! kill -0 "$second" 2>/dev/null'
kill -CONT "$first"

# A copy killed without cleaning up leaves its lock and socket; the next start takes over.
kill -9 "$first"
wait "$first" 2>/dev/null || true
"$prog/ostrel" >"$work/third.log" 2>&1 &
pids+=($!)
check "a new copy starts after a killed one" 'wait_for_window "Tallowby 2.00" 30 >/dev/null'

# With no title at all the program still runs as a single copy.
pkill -f "$prog/ostrel" || true
sleep 0.5
printf '[System]\r\n' >"$prog/DataSet.ini"
"$prog/ostrel" >"$work/untitled.log" 2>&1 &
untitled=$!
pids+=("$untitled")
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/tallowby/%" ] && break; sleep 0.1; done
check "untitled copy listens" '[ -S "$XDG_RUNTIME_DIR/tallowby/%" ]'
untitled_window=""
for _ in $(seq 100); do
    untitled_window=$(xdotool search --onlyvisible --pid "$untitled" 2>/dev/null | head -n 1 || true)
    [ -n "$untitled_window" ] && break
    sleep 0.1
done
check "untitled window has an empty caption" \
    'xprop -id "$untitled_window" _NET_WM_NAME | grep -qx "_NET_WM_NAME(UTF8_STRING) = "'
timeout 20 "$prog/ostrel"
check "second untitled copy ends, first runs on" 'kill -0 "$untitled"'

[ "$fail" = 0 ] && echo "single instance: ok"
exit "$fail"
