#!/usr/bin/env bash
# The package check (a ctest test): builds the Debian package from the build folder and checks what it holds,
# that lintian finds no error in it, that it runs from where it installs, and that its desktop entry,
# metainfo and manual pages are valid and complete.
# usage: check-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$build/package-check
app_id=com.kelvra.Stationdesk

fail() {
  echo "package check: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps"
done

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >cpack.log 2>&1 || {
  cat cpack.log >&2
  fail "cpack failed"
}
debs=("$scratch"/stationdesk_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no stationdesk_*.deb"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# What the package holds.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >contents.txt
expected=(
  /usr/bin/stationdesk
  /usr/bin/stationdesk-cli
  /usr/lib/udev/rules.d/70-stationdesk.rules
  /usr/share/applications/$app_id.desktop
  /usr/share/icons/hicolor/scalable/apps/$app_id.svg
  /usr/share/metainfo/$app_id.metainfo.xml
  /usr/share/man/man1/stationdesk.1.gz
  /usr/share/man/man1/stationdesk-cli.1.gz
  /usr/share/doc/stationdesk/copyright
  /usr/share/doc/stationdesk/changelog.gz
)
if [ -d "$source/data" ]; then
  while IFS= read -r f; do expected+=("/usr/share/stationdesk/${f#"$source"/data/}"); done \
    < <(find "$source/data" -type f | sort)
fi
for f in "${expected[@]}"; do
  grep -qxF "$f" contents.txt || fail "the package lacks $f"
done

# dpkg-shlibdeps worked the dependencies out: Qt and hidapi are among them.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libhidapi-hidraw0 libc6; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
version=$(dpkg-deb -f "$deb" Version)

# lintian: no errors (warnings are shown, not fatal).
lintian --fail-on error --tag-display-limit 0 "$deb" >lintian.log 2>&1 || {
  cat lintian.log >&2
  fail "lintian reports errors"
}
grep -v '^running with root privileges' lintian.log || true

# Installed into a scratch root, the command line runs from there.
dpkg -x "$deb" root
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
out=$(root/usr/bin/stationdesk-cli --simulate version) || fail "the installed stationdesk-cli --simulate version failed"
[[ $out == *"ChargePoint version:"* ]] || fail "the installed stationdesk-cli printed no version: $out"
root/usr/bin/stationdesk --version | grep -qF "$version" || fail "the installed stationdesk does not say $version"

# The entry, the metainfo and the rule.
desktop-file-validate "root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate refuses the entry"
appstreamcli validate --no-net --pedantic "root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli refuses the metainfo"
rule=$(grep -v '^#' root/usr/lib/udev/rules.d/70-stationdesk.rules | grep .)
grep -qF "echo '$rule'" "$source/README.md" ||
  fail "README's udev line differs from the packaged rule: $rule"

# One version everywhere the package states it.
[ "$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)" = "$version" ] ||
  fail "packaging/changelog's last entry is not $version"
grep -qF "<release version=\"$version\"" "root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo's latest release is not $version"

# The manual pages: rendered without warnings, and naming every command and option the programs offer.
for page in stationdesk stationdesk-cli; do
  file=root/usr/share/man/man1/$page.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$file" 2>/dev/null | col -b >"$page.txt"
  grep -qF "Stationdesk $version" "$page.txt" || fail "$page.1 is not for version $version"
done
covered() { # PAGE TEXT
  grep -qF -- "$2" "$1.txt" || fail "$1.1 does not mention \"$2\": add it there"
}
cli=root/usr/bin/stationdesk-cli
"$cli" help >help.txt
# Global options and commands: the left column of the help, up to the first argument.
while IFS= read -r name; do covered stationdesk-cli "$name"; done < <(grep -oE '^  -[a-z-]+(, --[a-z-]+)?' help.txt | sed 's/^  //')
commands=()
while IFS= read -r cmd; do commands+=("$cmd"); done < <(
  sed -n '/^commands/,/^$/p' help.txt | grep -E '^  [a-z]' | sed -E 's/^  //; s/ +[A-Z[].*//; s/  .*//')
[ ${#commands[@]} -gt 0 ] || fail "no commands found in stationdesk-cli help"
for cmd in "${commands[@]}"; do
  covered stationdesk-cli "$cmd"
  # shellcheck disable=SC2086
  while IFS= read -r option; do covered stationdesk-cli "$option"; done < <(
    "$cli" help $cmd | sed -n '/^options:/,$p' | grep -oE '^  --[a-z-]+')
done
while IFS= read -r option; do covered stationdesk "$option"; done < <(
  root/usr/bin/stationdesk --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | sed 's/^  //')
echo "package check passed"
