#!/usr/bin/env bash
# The README's main command as a new user runs it: ./run.sh in a fresh clone of the committed
# tree, on a machine without a display. It must build the tool and the simulator, start both,
# and the test page must show readings from the simulator (the screenshot run fails otherwise).
# The screenshots go to a scratch folder, not into the clone's docs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet "$root" "$work/clone"
mkdir -p "$work/shots"
(cd "$work/clone" && env -u DISPLAY -u WAYLAND_DISPLAY QMX_SHOT_DIR="$work/shots" ./run.sh)
for shot in test_page_zh test_page_en parameter_page_en write_mismatch_en; do
    [ -s "$work/shots/$shot.png" ] || { echo "fresh_clone_run: $shot.png was not taken" >&2; exit 1; }
done
echo "fresh_clone_run: ./run.sh built and started the simulator; the test page showed its readings"
