#!/bin/sh
# The command line runs on machines without a desktop: neither it nor a library it loads may need Qt's GUI
# modules.
set -eu
cli=$1
libs=$(ldd "$cli")
if printf '%s\n' "$libs" | grep -E 'libQt6(Gui|Widgets|OpenGL|DBus)\.so'; then
  echo "$cli needs the GUI libraries above" >&2
  exit 1
fi
echo "$cli needs no GUI library"
