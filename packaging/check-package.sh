#!/usr/bin/env bash
# The package check (a ctest test): builds the two Debian packages from the build folder, stationdesk-cli (the
# command line) and stationdesk (the desktop tool), and checks what each holds and depends on, that lintian finds
# no error in them, that they run from where they install, and that the desktop entry, metainfo and manual pages
# are valid and complete.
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
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian desktop-file-validate appstreamcli man objdump; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps"
done

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >cpack.log 2>&1 || {
  cat cpack.log >&2
  fail "cpack failed"
}
package_file() { # NAME: the one NAME_*.deb cpack made
  local debs=("$scratch/$1"_*.deb)
  if [ ! -f "${debs[0]}" ] || [ ${#debs[@]} -ne 1 ]; then fail "cpack made no single $1_*.deb"; fi
  echo "${debs[0]}"
}
cli_deb=$(package_file stationdesk-cli)
desktop_deb=$(package_file stationdesk)
echo "packages: $(basename "$cli_deb") $(basename "$desktop_deb")"

# What each package holds, and that no file is in both (dpkg would refuse to install the second).
contents() { # DEB: its files, folders left out
  dpkg-deb --contents "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort
}
contents "$cli_deb" >stationdesk-cli.contents
contents "$desktop_deb" >stationdesk.contents
cli_expected=(
  /usr/bin/stationdesk-cli
  /usr/lib/udev/rules.d/70-stationdesk.rules
  /usr/share/man/man1/stationdesk-cli.1.gz
  /usr/share/doc/stationdesk-cli/copyright
  /usr/share/doc/stationdesk-cli/changelog.gz
)
if [ -d "$source/data" ]; then
  while IFS= read -r f; do cli_expected+=("/usr/share/stationdesk/${f#"$source"/data/}"); done \
    < <(find "$source/data" -type f | sort)
fi
desktop_expected=(
  /usr/bin/stationdesk
  "/usr/share/applications/$app_id.desktop"
  "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  "/usr/share/metainfo/$app_id.metainfo.xml"
  /usr/share/man/man1/stationdesk.1.gz
  /usr/share/doc/stationdesk/copyright
  /usr/share/doc/stationdesk/changelog.gz
)
holds() { # PACKAGE FILE...
  local package=$1
  shift
  for f; do grep -qxF "$f" "$package.contents" || fail "the $package package lacks $f"; done
}
holds stationdesk-cli "${cli_expected[@]}"
holds stationdesk "${desktop_expected[@]}"
shared=$(comm -12 stationdesk-cli.contents stationdesk.contents)
[ -z "$shared" ] || fail "both packages hold $(echo "$shared" | paste -sd ' ')"

# One version for both; Debian shows descriptions as they stand, so no line is over 80 characters.
version=$(dpkg-deb -f "$desktop_deb" Version)
[ "$(dpkg-deb -f "$cli_deb" Version)" = "$version" ] || fail "stationdesk-cli is not version $version"
for deb in "$cli_deb" "$desktop_deb"; do
  long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
  [ -z "$long" ] || fail "$(basename "$deb"): description lines over 80 characters: $long"
done

# dpkg-shlibdeps worked the dependencies out from each package's own program; the desktop tool needs the
# command line's package of its own version.
dependencies() { # DEB: the package names of its Depends, one a line (alternatives and versions left out)
  dpkg-deb -f "$1" Depends | sed -E 's/[,|]/\n/g' | sed -E 's/^ +//; s/[ :(].*//' | grep . | sort -u
}
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
desktop_depends=$(dpkg-deb -f "$desktop_deb" Depends)
depends_on() { # DEB PACKAGE...
  local deb=$1
  shift
  local names
  names=$(dependencies "$deb")
  for p; do grep -qxF "$p" <<<"$names" || fail "$(basename "$deb") does not depend on $p"; done
}
depends_on "$cli_deb" libqt6core6 libhidapi-hidraw0 libc6
depends_on "$desktop_deb" libqt6widgets6 libc6 stationdesk-cli
[[ ", $desktop_depends, " == *", stationdesk-cli (= $version), "* ]] ||
  fail "stationdesk does not depend on stationdesk-cli (= $version): $desktop_depends"
echo "stationdesk-cli Depends: $cli_depends"
echo "stationdesk Depends: $desktop_depends"

# The command line needs no display: its package depends on no GUI, display or graphics library.
# (libgl1, not libgl: libglib is no GUI library.)
gui_libraries=(
  'libqt6(gui|widgets|dbus|opengl|xcbqpa)' libgl1 libglx libegl libgles libopengl
  libx11 libxcb libxkbcommon libxext libxrender libwayland libdrm
  libdbus libfontconfig libfreetype libharfbuzz libpng
)
gui_pattern="^($(IFS='|' && echo "${gui_libraries[*]}"))"
dpkg -x "$cli_deb" root-cli
needed=$(objdump -p root-cli/usr/bin/stationdesk-cli | awk '$1 == "NEEDED" {print $2}')
! grep -E '^libQt6(Gui|Widgets)\.' <<<"$needed" || fail "the packaged stationdesk-cli links the GUI libraries above"
gui=$(dependencies "$cli_deb" | grep -E "$gui_pattern" || true)
[ -z "$gui" ] || fail "the stationdesk-cli package depends on GUI libraries: $(echo "$gui" | paste -sd ' ')"
echo "stationdesk-cli depends on no GUI library"

# lintian: no errors in either package (warnings are shown, not fatal).
lintian --fail-on error --tag-display-limit 0 "$cli_deb" "$desktop_deb" >lintian.log 2>&1 || {
  cat lintian.log >&2
  fail "lintian reports errors"
}
grep -v '^running with root privileges' lintian.log || true

# The command line runs from its package alone and without a display; with the desktop package beside it, the
# desktop tool runs too.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
out=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY root-cli/usr/bin/stationdesk-cli --simulate version) ||
  fail "the installed stationdesk-cli --simulate version failed without a display"
[[ $out == *"ChargePoint version:"* ]] || fail "the installed stationdesk-cli printed no version: $out"
dpkg -x "$cli_deb" root
dpkg -x "$desktop_deb" root
root/usr/bin/stationdesk --version | grep -qF "$version" || fail "the installed stationdesk does not say $version"

# The entry, the metainfo and the rule.
desktop-file-validate "root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate refuses the entry"
appstreamcli validate --no-net --pedantic "root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli refuses the metainfo"
rule=$(grep -v '^#' root/usr/lib/udev/rules.d/70-stationdesk.rules | grep .)
grep -qF "echo '$rule'" "$source/README.md" ||
  fail "README's udev line differs from the packaged rule: $rule"

# One version everywhere the packages state it.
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
    "$cli" help $cmd | sed -n '/^options:/,$p' | grep -oE '^  --[a-z-]+' | sed 's/^  //')
done
while IFS= read -r option; do covered stationdesk "$option"; done < <(
  root/usr/bin/stationdesk --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | sed 's/^  //')
echo "package check passed"
