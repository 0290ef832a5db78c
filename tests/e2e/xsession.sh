# Sourced by end-to-end tests: a private home, runtime folder and X server for one test.
# After sourcing: $work (removed at exit), $DISPLAY set, Xvfb running.
# Nothing of the caller's desktop reaches the test: every per-user folder is private, and
# the caller's session bus and desktop are forgotten.
work=$(mktemp -d /tmp/tallowby-e2e-XXXXXX)
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config \
    XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache \
    XDG_STATE_HOME=$work/home/.local/state
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP \
    XDG_SESSION_TYPE XDG_SESSION_DESKTOP DESKTOP_SESSION XDG_CONFIG_DIRS

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb names its display once it listens (-noreset: it must not restart when a probe such as
# xprop, the last client, disconnects); a server that lost a race for the number dies,
# so check that the display answers, and try again if not.
for attempt in 1 2 3; do
    : >"$work/display"
    Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -noreset 9>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    if [ -s "$work/display" ]; then
        export DISPLAY=":$(tr -d '\n' <"$work/display")"
        if xprop -root >/dev/null 2>&1; then
            pids+=("$xvfb")
            break
        fi
    fi
    kill "$xvfb" 2>/dev/null || true
    [ "$attempt" = 3 ] && { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
done

# wait_for_window TITLE [SECONDS]: prints the window id once a window has that exact title.
wait_for_window() {
    local title=$1 seconds=${2:-20} id
    for _ in $(seq $((seconds * 10))); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# start_wm: a window manager, for tests that need windows activated and maximized.
start_wm() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "openbox did not start"; cat "$work/openbox.log"; return 1
}

# program_folder DIR EXE: a program folder holding the program, its templates and files.
program_folder() {
    local dir=$1 exe=$2 bin
    bin=$(dirname "$exe")
    mkdir -p "$dir"
    cp "$exe" "$bin"/FileInfo1.fif "$bin"/SetLib1.cdb "$bin"/Sorrel1.cdb "$bin"/Init.fif \
       "$bin"/Help.htm "$bin"/DataSet.ini "$dir"/
}

# start_atspi: a session bus of the test's own with the accessibility bus on it, so that
# widgets can be found by role and name; `atspi` runs tests/e2e/atspi.py. Programs started
# afterwards must set QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
start_atspi() {
    eval "$(dbus-launch --sh-syntax)"
    pids+=("$DBUS_SESSION_BUS_PID")
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
    pids+=($!)
}
atspi() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi.py" "$@"; }

# A screenshot of the whole screen named after $TALLOWBY_SCREENSHOT and $1, when asked for.
shot() { [ -n "${TALLOWBY_SCREENSHOT:-}" ] && import -window root "${TALLOWBY_SCREENSHOT%.png}-$1.png" || true; }

# Starts the program in $prog with its accessibility on, waits for its window and brings it
# to the front: $program is its pid and $id its window.
start_program() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$prog/ostrel" >>"$work/ostrel.log" 2>&1 &
    pids+=($!)
    program=$!
    id=$(wait_for_window "Tallowby 2.00" 30) || { echo "FAIL: no window"; cat "$work/ostrel.log"; exit 1; }
    xdotool windowactivate --sync "$id"
}

# Opens the class tree's root, so that its children can be clicked.
open_tree_root() {
    atspi click tree "Class tree" "Index Directory"
    xdotool key Home Right
}

# Stores a class tree text in a library file: its lines, each ended by CR LF.
#   store_tree FILE "(Index Directory" Docs 11 ")"
store_tree() {
    local file=$1 hex
    shift
    hex=$(printf '%s\r\n' "$@" | od -An -v -tx1 | tr -d ' \n')
    sqlite3 "$file" "INSERT INTO ItemDir VALUES (0, 0, X'$hex'); UPDATE ItemDir SET nSize = length(chData);"
}
