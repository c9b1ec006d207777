#!/usr/bin/env bash
# Runs the real varnel program on a virtual screen through the screenshot script and checks
# that a picture of the whole window came out. Usage: screenshot-test.sh TOP BUILD WORK
set -euo pipefail
top=$1
build=$2
work=$3
mkdir -p "$work"
picture=$work/varnel.png
rm -f "$picture"
"$top/scripts/screenshot-varnel" "$build" "$picture"
size=$(identify -format '%wx%h' "$picture")
if [ "$size" != "780x329" ]; then
    echo "screenshot-test: picture is $size, expected the 780x329 window" >&2
    exit 1
fi
# A window that drew nothing would be one flat colour.
colours=$(convert "$picture" -format '%k' info:)
if [ "$colours" -lt 50 ]; then
    echo "screenshot-test: picture has only $colours colours" >&2
    exit 1
fi
echo "screenshot-test: $size, $colours colours"
