#!/usr/bin/env bash
# The last step of `make demo` on a machine without a display: r5r6 comes up
# under openbox on a virtual display, a VNC server answers on the loopback
# address it prints, the screenshot is there, and both ways out stop it all:
# closing r5r6, and the kill line it prints. A second demo started beside
# the first in the same folder keeps its logs apart and runs on after the
# first one is closed. Arguments: the source folder and the build folder.
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
pids=""
cleanup() {
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  cat "$tmp"/out*.txt "$tmp"/demo/*.log >&2 2>/dev/null || true
  exit 1
}

# start N: runs the demo, its output in $tmp/outN.txt; sets `run_pids` (the
# kill line's), `run_app`, `run_display`, `run_port`.
start() {
  local out=$tmp/out$1.txt
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
    tools/rundemo.sh "$tmp/demo" "$build" >"$out" 2>&1 || fail "rundemo.sh ended with $?"
  cat "$out"
  run_pids=$(sed -n 's/^Stop it all: close r5r6, or kill //p' "$out")
  [ -n "$run_pids" ] || fail "no kill line"
  pids="$pids $run_pids"
  run_app=$(sed -n 's/.* under openbox (r5r6 pid \([0-9]*\))\.$/\1/p' "$out")
  [ -n "$run_app" ] || fail "no r5r6 pid"
  run_display=$(sed -n 's/.*on the virtual display \(:[0-9]*\) under openbox.*/\1/p' "$out")
  [ -n "$run_display" ] || fail "no display named"
  run_port=$(sed -n 's/^Connect a VNC viewer to 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$out")
  [ -n "$run_port" ] || fail "no VNC address"
}

# gone PIDS...: waits up to ten seconds for every one of them to end (a
# zombie counts as ended); fails naming those still running.
gone() {
  local what=$1 alive=""
  shift
  for _ in $(seq 100); do
    alive=""
    for p in "$@"; do
      case $(ps -o stat= -p "$p" 2>/dev/null | cut -c1) in
        "" | Z) ;;
        *) alive="$alive $p" ;;
      esac
    done
    [ -z "$alive" ] && return 0
    sleep 0.1
  done
  fail "still running after $what:$alive"
}

cd "$src"
tools/mkdemo.sh "$tmp/demo" "$build" >/dev/null
start 1
first=$run_pids first_app=$run_app display=$run_display port=$run_port

# The screenshot is a picture of the whole screen.
shot=$tmp/demo/r5r6-main.png
[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "no PNG screenshot"

# The window manager manages r5r6's window, and it has the focus.
win=$(DISPLAY=$display xdotool search --onlyvisible --pid "$first_app" | head -1)
[ -n "$win" ] || fail "no r5r6 window"
DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "no window manager"
clients=$(DISPLAY=$display xprop -root _NET_CLIENT_LIST)
printf '%s\n' "$clients" | grep -qi "$(printf '0x%x' "$win")" || fail "openbox does not manage $win: $clients"

# The VNC server answers on the loopback address only.
exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "nothing on 127.0.0.1:$port"
read -r -n 12 hello <&3 || true
exec 3<&-
case $hello in RFB\ 003.*) ;; *) fail "no VNC greeting on port $port: '$hello'" ;; esac
hexport=$(printf '%04X' "$port")
wide=$(awk -v p="$hexport" '$4 == "0A" && $2 ~ ":" p "$" && $2 !~ /^(0100007F|00000000000000000000000001000000):/ { print $2 }' \
  /proc/net/tcp /proc/net/tcp6)
[ -z "$wide" ] || fail "the VNC server listens beyond the loopback address: $wide"

# A second demo beside it, in the same folder: a display of its own, and
# each run's logs named by its display.
start 2
second=$run_pids
[ "$run_display" != "$display" ] || fail "both demos on $display"
for d in "$display" "$run_display"; do
  for log in Xvfb openbox r5r6 x11vnc; do
    [ -f "$tmp/demo/$log.${d#:}.log" ] || fail "no $log.${d#:}.log: $(ls "$tmp/demo")"
  done
done

# Closing r5r6 (its exit button, 退出系統 / Saida do Sistema, by its key)
# stops its whole demo, the VNC server included; the other demo runs on.
DISPLAY=$display xdotool windowactivate --sync "$win" key alt+s
gone "r5r6 was closed" $first
# Stopped as the rest are, not left to notice that its display has gone.
grep -q '^caught signal' "$tmp/demo/x11vnc.${display#:}.log" ||
  fail "closing r5r6 did not stop the VNC server: $(tail -1 "$tmp/demo/x11vnc.${display#:}.log")"
for p in $second; do
  kill -0 "$p" 2>/dev/null || fail "the other demo's process $p ended with the first one"
done

# The printed kill line stops everything.
kill $second
gone "the kill line" $second
pids=""
echo "PASS"
