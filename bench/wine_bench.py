"""The Wine section: the packed stub beside minizip's miniunz.exe, both
built with the same mingw-w64 and run in the same prefix.

miniunz.exe: contrib/minizip's miniunz.c with unzip.c, ioapi.c and iowin32.c
(miniunz.c reads the archive through iowin32 whenever it is built for
Windows) and zlib's inflate sources, all at -O2 in zlib's default
configuration, from the zlib source that scripts/setup fetches. It is run as
`miniunz.exe -x -o PKG.zip -d DIR` with DIR made first, its output going to
a file (Wine writes to /dev/null one character at a time).

What each time covers:
  stub     the whole run of the packed file less its fixed 2.4 s of pauses:
           the Wine process start, the window libraries' start-up, the
           extraction into a fresh work directory, the start of w.exe (a
           program that ends at once) and the removal of the work directory.
  miniunz  miniunz.exe extracting into a fresh directory, then our
           rmtree.exe removing that directory again (FindFirstFileW,
           DeleteFileW, RemoveDirectoryW): two Wine process starts, where
           the stub has one and the start of w.exe.
The fixed start-up is measured on its own on the minimal package (w.exe and
w only: the stub cannot run an empty one without showing its box, and
minizip cannot open a zip whose end record is at offset 0, as an empty
zip's is), together with a bare `wine noop.exe`. The ratio "start-up off"
takes each program's fixed cost off its time.

Rounds are interleaved (stub, miniunz, stub, miniunz, ...); medians and the
median of the paired ratios are reported. The call counts come from
WINEDEBUG=+relay on the 2,000-entry package (calls.py), less those on the
minimal package, per entry.
"""
import glob, os, shutil, subprocess, sys

import bench_common as bc
import calls

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))
sys.dont_write_bytecode = True  # nothing written into the source tree
import wine_session  # noqa: E402
from bench_common import row

GCC = "i686-w64-mingw32-gcc-posix"


def _stale(target, sources):
    return not os.path.exists(target) or any(os.path.getmtime(s) > os.path.getmtime(target)
                                             for s in sources)


def build_tools(root, out):
    """miniunz.exe, noop.exe and rmtree.exe into `out` (rebuilt when stale)."""
    os.makedirs(out, exist_ok=True)
    z = os.path.join(root, ".cache", "deps", "zlib")
    mz = os.path.join(z, "contrib", "minizip")
    here = os.path.join(root, "bench", "win32")
    if not os.path.exists(os.path.join(mz, "miniunz.c")):
        raise SystemExit(f"wine_bench: no zlib source in {z}: run scripts/setup")
    built = {}
    miniunz_src = [os.path.join(mz, n) for n in ("miniunz.c", "unzip.c", "ioapi.c", "iowin32.c")] + \
                  [os.path.join(z, n + ".c") for n in ("inflate", "inftrees", "inffast", "adler32",
                                                       "crc32", "zutil")]
    jobs = [
        ("miniunz", miniunz_src, ["-O2", "-w", "-I" + z, "-I" + mz]),
        ("noop", [os.path.join(here, "noop.c")],
         ["-O2", "-s", "-nostdlib", "-mwindows", "-Wl,-e,_NoopMain@0", "-lkernel32"]),
        ("rmtree", [os.path.join(here, "rmtree.c")], ["-O2", "-s", "-municode"]),
    ]
    for name, sources, flags in jobs:
        exe = os.path.join(out, name + ".exe")
        if _stale(exe, sources):
            # Sources first: -lkernel32 has to follow them.
            lib = [f for f in flags if f.startswith("-l")]
            bc.run([GCC, "-o", exe] + [f for f in flags if not f.startswith("-l")] + sources + lib)
        built[name] = exe
    return built


def _temp_dir(prefix):
    found = [d for d in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp"))
             if os.path.basename(os.path.dirname(d)) != "Public"]
    if not found:
        raise SystemExit(f"wine_bench: no user Temp directory in {prefix}: is its Wine session up?")
    return found[0]


def _work_dirs(temp):
    return [n for n in os.listdir(temp) if n.startswith("$NokTemp")]


def section(work, a, win, tools, packages):
    prefix = os.path.abspath(a.prefix)
    # Wine's variables as scripts/wine-env sets them (the one place that does).
    env = dict(os.environ)
    env.update(wine_session.wine_variables(prefix))
    temp = _temp_dir(prefix)
    for n in _work_dirs(temp):  # left by an interrupted run of ours
        shutil.rmtree(os.path.join(temp, n), ignore_errors=True)
    rundir = os.path.join(work, "wrun")
    os.makedirs(rundir, exist_ok=True)
    out = os.path.join(temp, "bench-out")
    log = os.path.join(a.out, "miniunz-output.txt")
    stub = os.path.join(win, "launcher.exe")
    wp = calls.windows_path

    def stub_measure(packed):
        def measure():
            t = bc.timed(["wine", packed], env=env) - bc.PAUSES
            left = _work_dirs(temp)
            if left:
                raise RuntimeError(f"the stub left {left} in {temp}")
            return t
        return measure

    def miniunz_measure(z):
        files = bc.zip_entries(z, files_only=True)

        def measure():
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            with open(log, "wb") as f:
                x = bc.timed(["wine", tools["miniunz"], "-x", "-o", wp(z), "-d", wp(out)], env=env, stdout=f)
            if bc.count_files(out) != files:
                raise RuntimeError(f"miniunz.exe wrote {bc.count_files(out)} files of {files} (see {log})")
            d = bc.timed(["wine", tools["rmtree"], wp(out)], env=env)
            if os.path.exists(out):
                raise RuntimeError(f"rmtree.exe left {out}")
            return {"total": x + d, "extract": x, "delete": d}
        return measure

    # ---- fixed start-up ----
    label, z, n = packages["minimal"]
    packed = bc.splice(stub, z, os.path.join(rundir, "w.exe"))
    runs = max(3, a.wine_runs)
    got = bc.interleaved([("stub", stub_measure(packed)), ("miniunz", miniunz_measure(z)),
                          ("noop", lambda: bc.timed(["wine", tools["noop"]], env=env))], runs)
    fixed = {"stub": bc.median(got["stub"]), "miniunz": bc.median(got["miniunz"])}
    case = f"fixed start-up ({n} entries)"
    row("wine", case, "stub", bc.fmt(fixed["stub"]), "s",
        f"median of {runs}, spread {bc.spread(got['stub']):.2f}x; less the 2.4 s of pauses; mostly Wine's: "
        "its desktop process and the window libraries that the stub loads")
    row("wine", case, "miniunz.exe + rmtree.exe", bc.fmt(fixed["miniunz"]), "s",
        f"median of {runs}, spread {bc.spread(got['miniunz']):.2f}x; two process starts")
    row("wine", case, "wine noop.exe", bc.fmt(bc.median(got["noop"])), "s",
        "one bare Wine process start (a program that ends at once)")
    os.remove(packed)

    summary = [f"Under Wine: medians of {a.wine_runs} interleaved rounds (stub, miniunz, stub, ...); "
               "the stub less its fixed 2.4 s of pauses, miniunz.exe plus rmtree.exe of its output.",
               f"  {'package':<24}{'stub s':>9}{'miniunz+rm s':>14}{'stub/miniunz':>14}{'start-up off':>14}"
               f"{'spread':>9}"]
    fixed_line = (f"  fixed start-up (minimal package, median of {runs}): stub {fixed['stub']:.3f} s, "
                  f"miniunz+rmtree {fixed['miniunz']:.3f} s, bare `wine noop.exe` {bc.median(got['noop']):.3f} s")

    # ---- the three packages ----
    for key in ("text", "stored", "small"):
        label, z, n = packages[key]
        packed = bc.splice(stub, z, os.path.join(rundir, "w.exe"))
        got = bc.interleaved([("stub", stub_measure(packed)), ("miniunz", miniunz_measure(z))], a.wine_runs)
        s, m = bc.median(got["stub"]), bc.median(got["miniunz"])
        r = a.wine_runs
        row("wine", label, "stub", bc.fmt(s), "s",
            f"median of {r}, spread {bc.spread(got['stub']):.2f}x; whole run less the 2.4 s of pauses")
        row("wine", label, "miniunz.exe + rmtree.exe", bc.fmt(m), "s",
            f"median of {r}, spread {bc.spread(got['miniunz']):.2f}x; extraction, then removal")
        row("wine", label, "  miniunz.exe alone", bc.fmt(bc.median(got["miniunz"], "extract")), "s",
            "extraction into a fresh directory")
        row("wine", label, "  rmtree.exe alone", bc.fmt(bc.median(got["miniunz"], "delete")), "s",
            "removal of miniunz's output")
        row("wine", label, "stub / miniunz", bc.fmt(bc.paired_ratio(got["stub"], got["miniunz"])), "ratio",
            "median of paired rounds; below 1: the stub faster")
        net_m = m - fixed["miniunz"]
        net = (s - fixed["stub"]) / net_m if net_m > 0 else float("nan")
        row("wine", label, "stub / miniunz, start-up off", bc.fmt(net), "ratio",
            "each less its fixed start-up (medians)")
        pr = bc.paired_ratio(got["stub"], got["miniunz"])
        sp = max(bc.spread(got["stub"]), bc.spread(got["miniunz"]))
        summary.append(f"  {label:<24}{s:>9.3f}{m:>14.3f}{pr:>13.2f}x{net:>13.2f}x{sp:>8.2f}x")
        os.remove(packed)

    # ---- calls per entry ----
    relay_dir = os.path.join(a.out, "relay")
    os.makedirs(relay_dir, exist_ok=True)
    renv = dict(env, WINEDEBUG="+pid,+relay,+loaddll")
    counted = {}
    for key in ("count", "minimal"):
        label, z, n = packages[key]
        packed = bc.splice(stub, z, os.path.join(rundir, "w.exe"))
        with open(os.path.join(relay_dir, f"stub.{key}.log"), "wb") as f:
            bc.run(["wine", packed], env=renv, stderr=f)
        if _work_dirs(temp):
            raise RuntimeError("the stub left its work directory")
        counted[("stub", key)] = calls.relay_counts(os.path.join(relay_dir, f"stub.{key}.log"), packed)
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        with open(log, "wb") as o, open(os.path.join(relay_dir, f"miniunz.{key}.log"), "wb") as f:
            bc.run(["wine", tools["miniunz"], "-x", "-o", wp(z), "-d", wp(out)], env=renv, stdout=o, stderr=f)
        shutil.rmtree(out)
        counted[("miniunz", key)] = calls.relay_counts(os.path.join(relay_dir, f"miniunz.{key}.log"),
                                                       tools["miniunz"])
        os.remove(packed)
    label, _, n_count = packages["count"]
    n_min = packages["minimal"][2]
    entries = n_count - n_min
    how = f"({n_count} entries less the minimal package's {n_min}) / {entries}"
    kinds = (("win32", "Win32 calls from the program", "msvcrt not counted"),
             ("msvcrt", "msvcrt calls from the program", "C run-time"),
             ("kernel_all", "kernel32 calls in all",
              "into kernel32/kernelbase/ntdll from the program, msvcrt, dbghelp, user32 ..."))
    summary.append(fixed_line)
    summary.append("  (spread: slowest round / fastest; times under Wine vary about 3x with the machine's load, "
                   "the call counts below do not)")
    summary.append(f"Win32 calls per entry under Wine ({label}, WINEDEBUG=+relay, less the minimal package):")
    summary.append(f"  {'':<10}{'from the program':>18}{'msvcrt from it':>16}{'kernel32 in all':>17}")
    for prog in ("stub", "miniunz"):
        per = [sum((counted[(prog, "count")][k] - counted[(prog, "minimal")][k]).values()) / entries
               for k, _, _ in kinds]
        summary.append(f"  {prog:<10}{per[0]:>18.1f}{per[1]:>16.1f}{per[2]:>17.1f}")
    summary.append("  (from the program: its calls to system DLLs but msvcrt; kernel32 in all: every call into "
                   "kernel32/kernelbase/ntdll, from the program, msvcrt, dbghelp, ...)")
    for prog in ("stub", "miniunz"):
        for kind, what, note in kinds:
            d = counted[(prog, "count")][kind] - counted[(prog, "minimal")][kind]
            fixed_calls = sum(counted[(prog, "minimal")][kind].values())
            row("wine calls", label, f"{prog}: {what}", round(sum(d.values()) / entries, 1), "per entry",
                f"{note}; {how}; {fixed_calls} on the minimal package; most (per entry): {calls.top(d, per=entries)}")
    row("wine calls", label, "relay logs", "", "", f"WINEDEBUG=+pid,+relay,+loaddll, in {relay_dir}")
    return summary
