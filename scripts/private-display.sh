#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, the first free display number), which ends with it. The window
# tests run this way: another program's window mapped over theirs and gone again would send their window exposures,
# and every exposure makes a frame be drawn whole, so the tests that check which frames go undrawn need a screen no
# other window shares.
set -u
folder=$(mktemp -d)
mkfifo "$folder/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" >/dev/null 2>"$folder/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
number=""
read -r number <"$folder/display"
if [ -z "$number" ]; then
    echo "private-display.sh: Xvfb did not start:" >&2
    cat "$folder/log" >&2
    exit 1
fi
DISPLAY=":$number" "$@"
