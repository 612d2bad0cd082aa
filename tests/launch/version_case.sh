#!/usr/bin/env bash
# The environment gate under Wine's version emulation, one case at a time.
#
#   version_case.sh start PREFIX     a warm 32-bit prefix with its own server
#   version_case.sh stop PREFIX      ends that server
#   version_case.sh run PREFIX PROBE VERSION CODE WINDIR
#
# run copies the probe to a name of the case's own, has Wine report VERSION
# to that name alone (HKCU\Software\Wine\AppDefaults\NAME), and checks what
# the probe says: the version code CODE (or "W|S", the code for a
# workstation and for a server), the gate's decision, at most one box
# (read when a display is there), and how the process ended. WINDIR says
# what the Windows directory holds: "dotnet" the .NET Framework 2.0
# directory, "dotnet-slash" the same with WINDIR ending in '\', "missing"
# nothing, "file" a file of that name.
set -u -o pipefail

mode="${1:?mode}"
prefix="${2:?prefix}"
# shellcheck source=../../scripts/wine-env
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env" || exit 1
zs_wine_env "$prefix"

case "$mode" in
  start)
    mkdir -p "$prefix" || exit 1
    # Stays up 30 s after its last program: the stop test ends it sooner,
    # and an interrupted run leaves nothing behind for long.
    wineserver -p30 2>/dev/null
    rc=$?
    if [ $rc -ne 0 ] && [ $rc -ne 2 ]; then echo "no wineserver for $prefix" >&2; exit 1; fi
    # Plain wineboot (it creates a missing prefix too): with -i under a running
    # server a second service manager starts, and boxes then hang or vanish.
    wineboot </dev/null >/dev/null 2>&1 || { echo "wineboot failed in $prefix" >&2; exit 1; }
    exit 0 ;;
  stop)
    wineserver -k 2>/dev/null
    exit 0 ;;
  run) ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

probe="${3:?probe}" version="${4:?version}" code="${5:?code}" windir_case="${6:?windir}"
case_name="${version}_${windir_case}"
root="$prefix/drive_c/zs-gate"
exe="gate_probe_${case_name}.exe"
windows="$root/windows_${case_name}"
dotnet="$windows/Microsoft.NET/Framework/v2.0.50727"

fail() { echo "FAIL [$case_name]: $*" >&2; [ -n "${out:-}" ] && printf '%s\n' "$out" >&2; exit 1; }

mkdir -p "$root" && cp -f "$probe" "$root/$exe" || fail "cannot place the probe"
rm -rf "$windows" && mkdir -p "$windows" || fail "cannot make the Windows directory"
case "$windir_case" in
  dotnet|dotnet-slash) mkdir -p "$dotnet" ;;
  file) mkdir -p "$(dirname "$dotnet")" && printf 'x' >"$dotnet" ;;
  missing) ;;
  *) fail "unknown WINDIR case" ;;
esac
windir="C:\\zs-gate\\windows_${case_name}"
[ "$windir_case" = dotnet-slash ] && windir="$windir\\"

wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe" /v Version /t REG_SZ /d "$version" /f \
  >/dev/null 2>&1 || fail "cannot set the version"

out="$(wine "$root/$exe" "$windir" 2>&1 | tr -d '\r')"
rc=$?
rm -rf "$windows"

# "W|S": versions whose code turns on the product type (6.1 is 7 as a
# workstation, 2008 R2 as a server). Wine 8.0 reports win7 as a server and
# win2008r2 as a workstation, so the reported type is what counts.
if [[ "$code" == *"|"* ]]; then
  if grep -q 'product type 1$' <<<"$out"; then code="${code%|*}"; else code="${code#*|}"; fi
fi
grep -qx "code=$code" <<<"$out" || fail "want code=$code"
if [ "$code" -lt 50 ]; then
  refusal=old
elif [ "$windir_case" = dotnet ] || [ "$windir_case" = dotnet-slash ]; then
  refusal=none
else
  refusal=dotnet
fi
grep -qx "refusal=$refusal" <<<"$out" || fail "want refusal=$refusal"

boxes="$(grep -c '^box=' <<<"$out")"
grep -q '^title=' <<<"$out" && fail "a box with another title than the program's name"
if [ "$refusal" = none ]; then
  [ "$rc" -eq 3 ] || fail "the gate did not let the probe through (exit $rc)"
  [ "$boxes" -eq 0 ] || fail "a box on a machine that qualifies"
else
  # The gate ends the process itself, with 0, and the probe says no more.
  [ "$rc" -eq 0 ] || fail "exit code $rc, want 0"
  grep -q 'past the gate' <<<"$out" && fail "CheckEnvironment returned"
  [ "$boxes" -le 1 ] || fail "more than one box"
  if [ "$boxes" -eq 1 ]; then
    grep -qx "box=$refusal icon=warning" <<<"$out" || fail "want the $refusal text as a warning"
  fi
fi
printf '%s\n' "$out"
echo "ok [$case_name]"
