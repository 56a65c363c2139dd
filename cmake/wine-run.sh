#!/bin/sh
# Runs a Windows program under Wine for ctest and the build: headless (Wine's null
# graphics driver, so windows and dialogs exist without a display), quiet, in a
# Wine prefix of the build tree that is made on first use.
#   wine-run.sh PREFIX program.exe [arguments...]
set -eu
default_prefix=$1
shift
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-$default_prefix}"
# No Mono or Gecko: nothing here needs them, and Wine would offer to install them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/.rx-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.rx-ready" ]; then
      wineboot -i >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.rx-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
