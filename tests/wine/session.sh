#!/usr/bin/env bash
# The Wine session that the Windows tests share, as a CTest fixture:
#
#   session.sh setup STATE PREFIX   a display and a warm prefix; writes STATE
#   session.sh cleanup STATE        ends what setup started
#
# When the caller already has a display (scripts/test starts one), that one is
# used and nothing is started. Otherwise an Xvfb of our own runs until
# cleanup. The prefix's server is left to linger a minute after its last
# program, unless one runs for good already (scripts/test's): the fixture
# cannot know whether other tests still use it when it ends.
# STATE holds DISPLAY=... and, for an X server of our own, XVFB_PID=...
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/wine-env
source "$here/../../scripts/wine-env"

case "${1:-}" in
  setup)
    state="${2:?state file}" prefix="${3:?prefix}"
    rm -f "$state"
    own_pid=""
    if [ -z "${DISPLAY:-}" ] || ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
      zs_xvfb_start || exit 1
      own_pid="$ZS_XVFB_PID"
    fi
    if ! zs_wine_prepare "$prefix" 60; then
      [ -n "$own_pid" ] && zs_xvfb_stop
      exit 1
    fi
    { echo "DISPLAY=$DISPLAY"; [ -n "$own_pid" ] && echo "XVFB_PID=$own_pid"; } >"$state.new" &&
      mv "$state.new" "$state"
    echo "wine session: DISPLAY=$DISPLAY prefix=$prefix${own_pid:+ (own Xvfb $own_pid)}"
    ;;
  cleanup)
    state="${2:?state file}"
    [ -f "$state" ] || exit 0
    pid="$(sed -n 's/^XVFB_PID=//p' "$state")"
    # Only an X server that this fixture started, and only while it is one.
    if [ -n "$pid" ] && grep -q Xvfb "/proc/$pid/cmdline" 2>/dev/null; then
      kill "$pid"
    fi
    rm -f "$state"
    ;;
  *)
    echo "usage: session.sh setup STATE PREFIX | cleanup STATE" >&2
    exit 2
    ;;
esac
