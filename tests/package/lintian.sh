#!/bin/sh
# Lintian on the newest package of PACKAGE_DIR: no error, and no program in
# /usr/bin without its manual page. Skipped (77) where lintian is not installed
# (scripts/install-deps.sh package installs it).
set -eu
command -v lintian >/dev/null 2>&1 || { echo "lintian is not installed"; exit 77; }
deb=$(ls -t "$1"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package in $1"; exit 1; }
out=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1) || true
printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -q '^E: '; then
  echo "lintian reports errors" >&2
  exit 1
fi
if printf '%s\n' "$out" | grep -q 'binary-without-manpage'; then
  echo "a program has no manual page" >&2
  exit 1
fi
echo "lintian: no error in $(basename "$deb")"
