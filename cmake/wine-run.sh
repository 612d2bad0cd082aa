#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the build tree's own
# 32-bit prefix. Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
# CTest uses it as the cross-compiling emulator. Wine's console output has
# CR LF line ends; they are turned into LF so that test listings parse.
set -o pipefail
prefix="$1"; shift
# shellcheck source=../scripts/wine-env
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env" || exit 1
zs_wine_env "$prefix"
if [ -n "${ZIPSTUB_RAW_OUTPUT:-}" ]; then exec wine "$@"; fi
wine "$@" | tr -d '\r'
