#!/bin/bash
# Runs a command against a private Xvfb (640x480x24).
#   with_xvfb.sh COMMAND [ARGS...]
set -u
. "$(dirname "$0")/../support/xvfb_lib.sh"
start_xvfb || exit 1
"$@"
status=$?
stop_xvfb
exit $status
