#!/bin/sh
# Runs a test program under its own Xvfb. xvfb-run -a probes display numbers
# from 99 upwards, so suites started at the same moment can race for one
# number; starting each probe at a random number keeps them apart.
start=$(( $(od -An -N2 -tu2 /dev/urandom) % 900 + 100 ))
# A Wayland session around the run would otherwise pull programs there.
unset WAYLAND_DISPLAY
exec xvfb-run -a -n "$start" -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
