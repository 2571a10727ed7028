#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages, when it is missing.
set -euo pipefail
# qt6-translations-l10n: Qt's own Chinese texts; openbox: the window manager of the window tests
# and screenshots on a virtual screen; qt6-charts-dev: the trends chart; poppler-utils: pdftotext
# and pdftoppm, which check the commissioning report and draw its page for the documentation;
# fonts-droid-fallback: the report's Chinese face (its PDF text layer reads back as printed);
# ser2net and python3-serial: real serial-to-network converters the network port tests talk to;
# ccache: test.sh's builds share their objects (the fresh clone's build takes the normal build's).
# libqt6sql6-sqlite: Qt SQL's driver for the unit records kept in SQLite; libpq-dev: PostgreSQL's
# client library, which sends them to a shared database with a deadline on every wait;
# libqt6sql6-psql: Qt SQL's PostgreSQL driver, with which the records bench fills a shared
# database; postgresql: the server the shared-store tests start themselves.
# libyaml-cpp-dev: the test plans' YAML files. libqrencode-dev: the QR code on a test certificate;
# clang-format-14: the one pinned layout check of every source (scripts/format_check.sh);
# zbar-tools: zbarimg, with which the certificate's test reads that code back.
pkgs=(cmake ninja-build g++ clang clang-tidy clang-format-14 libclang-rt-dev qt6-base-dev qt6-base-dev-tools
      libqt6serialport6-dev libsodium-dev libgl-dev xvfb xauth fonts-noto-cjk imagemagick
      help2man dpkg-dev lintian desktop-file-utils appstream file qt6-translations-l10n openbox
      qt6-charts-dev poppler-utils fonts-droid-fallback ser2net python3-serial ccache
      postgresql libqt6sql6-sqlite libqt6sql6-psql libpq-dev libyaml-cpp-dev
      libqrencode-dev zbar-tools)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
