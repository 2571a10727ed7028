#!/usr/bin/env bash
# Runs a command on a virtual X screen under the openbox window manager, as on an operator's
# desktop: windows get title bars and frames, and the window manager places and activates them.
# Without xvfb-run the command runs as it is, and without openbox on a screen with no window
# manager; tests that need one then skip and say why. QMX_SCREEN sets the screen's size
# (default 1280x800).
set -euo pipefail
if [ -z "${QMX_WM_INNER:-}" ]; then
    if ! command -v xvfb-run >/dev/null; then
        echo "with_window_manager: xvfb-run is missing; running without a virtual screen" >&2
        exec "$@"
    fi
    exec xvfb-run -a -s "-screen 0 ${QMX_SCREEN:-1280x800}x24" env QMX_WM_INNER=1 "$0" "$@"
fi

export QT_QPA_PLATFORM=xcb
if ! command -v openbox >/dev/null; then
    echo "with_window_manager: openbox is missing; running without a window manager" >&2
    exec "$@"
fi
ready=$(mktemp -u)
# openbox runs its start-up command once it manages the screen.
openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.05; done
[ -e "$ready" ] || echo "with_window_manager: openbox did not start; going on without it" >&2
"$@"
