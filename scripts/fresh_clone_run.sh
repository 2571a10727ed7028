#!/usr/bin/env bash
# The README's main command as a new user runs it: ./run.sh in a fresh clone of the committed
# tree, on a machine without a display. It must build the tool and the simulator, start both,
# and the test page must show readings from the simulator (the screenshot run fails otherwise).
# The screenshots go to a scratch folder, not into the clone's docs.
# QMX_FRESH_CLONE_PARENT: the folder the scratch clone is made in (default: the system's temporary
# folder); test.sh puts it inside build/, where ccache sees the same relative paths as its build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
parent=${QMX_FRESH_CLONE_PARENT:-${TMPDIR:-/tmp}}
mkdir -p "$parent"
work=$(mktemp -d "$parent/fresh-clone.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone --quiet "$root" "$work/clone"
mkdir -p "$work/shots"
(cd "$work/clone" && env -u DISPLAY -u WAYLAND_DISPLAY QMX_SHOT_DIR="$work/shots" ./run.sh)
for shot in test_page_zh test_page_en parameter_page_en write_mismatch_en; do
    [ -s "$work/shots/$shot.png" ] || { echo "fresh_clone_run: $shot.png was not taken" >&2; exit 1; }
done
echo "fresh_clone_run: ./run.sh built and started the simulator; the test page showed its readings"
