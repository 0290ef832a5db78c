#!/usr/bin/env bash
# The program in the notification area of a real X session (openbox and trayer): its icon
# shows, minimising hides the window, Ctrl+K shows it maximized and hides it again, a click
# on the icon brings it back, and Setup's "Auto Run" writes the autostart entry. Then with
# Ctrl+K held by another program the program says so at start and when Setup is confirmed.
set -euo pipefail
exe=$1
holder=$2
source "$(dirname "$0")/xsession.sh"
start_wm
start_atspi
trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 \
    --SetDockType true --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root | grep -q '^_NET_SYSTEM_TRAY' && break
    xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.1
done
prog=$work/prog
program_folder "$prog" "$exe"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
shown() { xdotool search --onlyvisible --name "^Tallowby 2.00\$" >/dev/null 2>&1; }
# until_shown yes|no: waits until the window is shown or hidden.
until_shown() {
    for _ in $(seq 100); do
        if [ "$1" = yes ] && shown; then return 0; fi
        if [ "$1" = no ] && ! shown; then return 0; fi
        sleep 0.1
    done
    return 1
}
maximized() { xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$prog/ostrel" >"$work/ostrel.log" 2>&1 &
pids+=($!)
id=$(wait_for_window "Tallowby 2.00" 30) || { echo "FAIL: no window"; cat "$work/ostrel.log"; exit 1; }

# The icon: a window of the program embedded in trayer's panel.
in_tray() { xwininfo -tree -id "$panel" 2>/dev/null | grep '("ostrel"' | awk '{print $1}' | head -n 1; }
panel=$(xdotool search --name '^panel$' | head -n 1)
icon=""
for _ in $(seq 100); do
    icon=$(in_tray || true)
    [ -n "$icon" ] && break
    sleep 0.1
done
check "the icon is in the tray" '[ -n "$icon" ]'
shot shown

# Minimising hides the window; the icon stays.
xdotool windowminimize "$id"
check "minimising hides the window" 'until_shown no'
check "the icon stays" '[ -n "$(in_tray)" ]'
shot hidden

# Ctrl+K shows it maximized and in front, and hides it again.
xdotool key ctrl+k
check "Ctrl+K shows the window" 'until_shown yes'
sleep 0.5
check "shown maximized" 'maximized'
check "shown in front" '[ "$(xdotool getactivewindow)" = "$id" ]'
shot hotkey-shown
xdotool key ctrl+k
check "Ctrl+K hides the window again" 'until_shown no'

# A click on the icon brings it back.
if [ -n "$icon" ]; then
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    check "a click on the icon shows the window" 'until_shown yes'
fi

# View > Options: "Auto Run" on, Ok.
until_shown yes || xdotool key ctrl+k
until_shown yes
xdotool windowactivate --sync "$id"
xdotool key alt+v
atspi wait-showing menu_item "Options"
xdotool key o
atspi wait-showing check_box "Auto Run"
shot setup
atspi press check_box "Auto Run"
atspi press push_button Ok
entry=$XDG_CONFIG_HOME/autostart/Corbel.desktop
for _ in $(seq 100); do [ -f "$entry" ] && break; sleep 0.1; done
check "Auto Run writes the autostart entry" '[ -f "$entry" ]'
check "the entry starts this program" 'grep -qx "Exec=\"$prog/ostrel\"" "$entry"'


# Another program holds Ctrl+K: the program starts all the same, says so in the status bar,
# and confirming Setup says so again over the dialog.
kill "$(pgrep -f "^$prog/ostrel" | head -n 1)" 2>/dev/null || true
until_shown no
"$holder" k >"$work/holder.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q held "$work/holder.log" && break; sleep 0.1; done
check "another program holds Ctrl+K" 'grep -q held "$work/holder.log"'
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$prog/ostrel" >>"$work/ostrel.log" 2>&1 &
pids+=($!)
id=$(wait_for_window "Tallowby 2.00" 30) || { echo "FAIL: no window after restart"; exit 1; }
until_shown yes || xdotool windowmap "$id"
xdotool windowactivate --sync "$id"
sleep 0.5
shot taken-start
xdotool key alt+v
atspi wait-showing menu_item "Options"
xdotool key o
atspi wait-showing check_box "Auto Run"
atspi press push_button Ok
taken="The hot key Ctrl+K is held by another program and does not work now. It is kept as chosen."
check "Setup says the key is taken" 'atspi wait-showing label "$taken"'
shot taken-setup

[ "$fail" = 0 ] || { cat "$work/ostrel.log"; exit 1; }
echo "tray_hotkey: ok"
