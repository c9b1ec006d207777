#!/usr/bin/env bash
# Runs the real varnel program on a virtual screen under a window manager that frames its
# windows (openbox) and checks that the window is 780 pixels wide outside, frame included.
# Usage: frame-width-test.sh VARNEL
set -euo pipefail
varnel=$1
for tool in Xvfb openbox xdotool xprop xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed; the framed width is not checked"
        exit 77
    fi
done
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
exec 3>&-
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager owns the screen once it has set its check window on the root.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

PELLAX_TOKEN_KEY=0123456789abcdef "$varnel" >"$work/varnel.log" 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Encrypt FTP password" | head -n1)
[ -n "$window" ] || { echo "the window did not appear"; cat "$work/varnel.log"; exit 1; }

# The frame's extents arrive a moment after the window is mapped; the width settles after.
outer=0
for _ in $(seq 200); do
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')
    inner=$(xwininfo -id "$window" | sed -n 's/^ *Width: *//p')
    if [ -n "$extents" ] && [ -n "$inner" ]; then
        IFS=', ' read -r left right _ _ <<<"$extents"
        outer=$((inner + left + right))
        [ "$outer" = 780 ] && [ "$left$right" != 00 ] && break
    fi
    sleep 0.1
done
echo "frame extents: ${extents:-none}; inside width: ${inner:-?}; outer width: $outer"
if [ "$outer" != 780 ]; then
    echo "FAIL: the framed window is $outer wide outside, not 780"
    exit 1
fi
[ "$left$right" != 00 ] || { echo "FAIL: the window manager drew no frame"; exit 1; }
