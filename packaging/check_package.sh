#!/usr/bin/env bash
# Makes the Debian package in a configured build folder and checks it as IT will receive it:
# lintian reports no error; unpacked with dpkg -x, the installed programs run against the system's
# Qt, the desktop entry and the AppStream data are valid, and icons, man pages, documentation and
# the settings example are in place; the dependencies come from the libraries and name the fonts.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
fail() {
    echo "check_package: $*" >&2
    exit 1
}

cd "$build"
rm -f qmx920_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; fail "cpack failed"; }
debs=(qmx920_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one qmx920_*.deb, found: ${debs[*]}"
deb=$build/${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
echo "check_package: $(basename "$deb"), version $version"
echo "check_package: Depends: $depends"

# Dependencies from dpkg-shlibdeps, and a font for the Chinese texts.
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 fonts-noto-cjk; do
    grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep"
done

# Nothing runs at install or removal.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm|config' || true)
[ -z "$scripts" ] || fail "unexpected maintainer scripts: $scripts"

# lintian: every tag is listed, an error fails the check.
lintian_rc=0
lintian --display-info --tag-display-limit 0 "$deb" >lintian.log 2>&1 || lintian_rc=$?
cat lintian.log
for level in E W I; do
    echo "check_package: lintian $level: $(grep -c "^$level: " lintian.log || true)"
done
[ "$lintian_rc" -eq 0 ] && ! grep -q '^E: ' lintian.log || fail "lintian reports errors"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
usr=$root/usr
app_id=org.qmx920.qmx920

# The installed programs run, finding Qt from the system.
export QT_QPA_PLATFORM=offscreen
got=$("$usr/bin/qmx920" --version)
[ "$got" = "QMX920 $version" ] || fail "qmx920 --version printed \"$got\", not \"QMX920 $version\""
help=$("$usr/bin/qmx920-sim" --help) || fail "qmx920-sim --help failed"
grep -q -- '--com' <<<"$help" || fail "qmx920-sim --help does not list --com"
if [ -x "$build/qmx920-cli" ]; then
    cli_version=$("$usr/bin/qmx920-cli" --version)
    [ "$cli_version" = "qmx920-cli $version" ] ||
        fail "qmx920-cli --version printed \"$cli_version\", not \"qmx920-cli $version\""
    LC_ALL=C.UTF-8 "$usr/bin/qmx920-cli" ports >/dev/null || fail "qmx920-cli ports failed"
fi
echo "check_package: installed qmx920 --version: $got; qmx920-sim --help: $(wc -l <<<"$help") lines"

desktop-file-validate "$usr/share/applications/$app_id.desktop" || fail "desktop entry invalid"
echo "check_package: desktop-file-validate: no error"
appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "AppStream data invalid"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the AppStream data has no release $version"

file "$usr/share/icons/hicolor/256x256/apps/qmx920.png" | grep -q '256 x 256' ||
    fail "no 256 px PNG icon"
[ -s "$usr/share/icons/hicolor/scalable/apps/qmx920.svg" ] || fail "no SVG icon"

programs=(qmx920 qmx920-sim)
[ -x "$build/qmx920-cli" ] && programs+=(qmx920-cli)
for p in "${programs[@]}"; do
    [ -x "$usr/bin/$p" ] || fail "$p not installed"
    page=$usr/share/man/man1/$p.1.gz
    # grep -c reads the whole page: with -q it would stop early and zcat's broken pipe would fail
    # the pipeline under pipefail for a long page.
    [ "$(zcat "$page" | grep -c '^\.TH')" -ge 1 ] || fail "no man page $p(1)"
done

doc=$usr/share/doc/qmx920
for f in README.md copyright changelog.gz examples/qmx920.ini docs/simulator.md \
    docs/screenshots/test_page_en.png; do
    [ -s "$doc/$f" ] || fail "documentation lacks $f"
done
echo "check_package: package checked"
