#!/usr/bin/env bash
# CPU time of the running program while it waits: shown and idle, then hidden (unmapped, as
# in the notification area), each over SECONDS (default 30), in clock ticks from
# /proc/PID/stat. Goals: no tick while hidden, under 1% of one core while shown.
# Usage: bench/idle_cpu.sh path/to/ostrel [SECONDS]
set -euo pipefail
exe=$(readlink -f "$1")
seconds=${2:-30}
source "$(dirname "$0")/../tests/e2e/xsession.sh"
start_wm
prog=$work/prog
program_folder "$prog" "$exe"
"$prog/ostrel" >"$work/ostrel.log" 2>&1 &
pid=$!
pids+=("$pid")
id=$(wait_for_window "Tallowby 2.00" 30) || { echo "no window"; cat "$work/ostrel.log"; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
measure() {
    local label=$1 before after
    sleep 2 # let the window settle after the change
    before=$(ticks)
    sleep "$seconds"
    after=$(ticks)
    local used=$((after - before))
    awk -v l="$label" -v u="$used" -v s="$seconds" -v hz="$hz" \
        'BEGIN { printf "%-44s %5d ticks in %d s   %.2f%% of one core\n", l, u, s, 100 * u / (s * hz) }'
}
measure "idle, shown"
xdotool windowunmap --sync "$id"
measure "idle, hidden"
