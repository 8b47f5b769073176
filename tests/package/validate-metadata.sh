#!/bin/sh
# The desktop entry and the AppStream metadata as desktops and software centres
# read them. Skipped (77) where neither validator is installed.
set -eu
src=$1
ran=0
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$src/resources/desktop/jotfolio.desktop"
  ran=1
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$src/resources/desktop/jotfolio.metainfo.xml"
  ran=1
fi
[ "$ran" = 1 ] || { echo "neither desktop-file-validate nor appstreamcli is installed"; exit 77; }
