#!/usr/bin/env bash
# Every C++ source and header the repository tracks is laid out as .clang-format says, by one
# pinned clang-format (Debian's 14, which scripts/setup.sh installs): another version lays some
# lines out differently, so the check would disagree with itself from machine to machine.
# Lists each file that differs and fails. With --fix, rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=clang-format-14
if ! command -v "$tool" >/dev/null; then
    echo "format check: $tool is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    "$tool" -i "${files[@]}"
    exit 0
fi
differ=()
for f in "${files[@]}"; do
    "$tool" "$f" | cmp -s - "$f" || differ+=("$f")
done
if [ "${#differ[@]}" -gt 0 ]; then
    printf '%s\n' "${differ[@]}"
    echo "format check: ${#differ[@]} of ${#files[@]} files differ from $tool's layout (scripts/format_check.sh --fix)" >&2
    exit 1
fi
echo "format check: ${#files[@]} files laid out as .clang-format says"
