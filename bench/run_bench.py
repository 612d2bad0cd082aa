#!/usr/bin/env python3
"""Measures the stub against its peers and prints one table (also written as CSV).

Figures: the stub's size with and without resources; extraction time of our
code (work directory + entry loop, no pauses, nothing started) beside
Info-ZIP unzip, bsdtar, miniunzip and a bare zlib inflate loop, on a large
compressible package, a large stored package and 20,000 small files; peak
memory of the Linux launcher on 1 MiB, 64 MiB and 1 GiB packages; the whole
packed stub under Wine beside the Linux launcher.

Usage: bench/run_bench.py [--quick] [--runs N] [--out DIR]
"""
import argparse, csv, json, os, random, shutil, statistics, subprocess, sys, tempfile, time, zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST = os.path.join(ROOT, "build", "host", "bin")
WIN = os.path.join(ROOT, "build", "win32", "bin")
PACK = os.path.join(HOST, "zipstub-pack")
MiB = 1 << 20


def linux_env(work, **extra):
    """The Linux launcher asks for the .NET directory under WINDIR too."""
    windir = os.path.join(work, "windir")
    os.makedirs(os.path.join(windir, "Microsoft.NET", "Framework", "v2.0.50727"), exist_ok=True)
    return dict(os.environ, WINDIR=windir, **extra)

rows = []


def row(section, case, tool, value, unit, note=""):
    rows.append({"section": section, "case": case, "tool": tool,
                 "value": value, "unit": unit, "note": note})


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


# ---- packages ------------------------------------------------------------------

def words_block(rng, size):
    vocab = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
             for _ in range(4000)]
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choice(vocab) for _ in range(200)) + b"\n"
    return bytes(out[:size])


def make_tree(kind, total, root):
    """kind: text (compressible), random (incompressible), small (20,000 files)."""
    rng = random.Random(1)
    os.makedirs(root)
    if kind == "small":
        n = 0
        for a in range(20):
            for b in range(10):
                d = os.path.join(root, f"d{a:02}", f"s{b}")
                os.makedirs(d)
                for c in range(100):
                    with open(os.path.join(d, f"f{c:03}.txt"), "wb") as f:
                        f.write(words_block(rng, rng.randint(200, 2000)) if n < 50 else
                                (b"line %d of file %d\n" % (c, n)) * rng.randint(5, 60))
                    n += 1
        return
    files = max(1, total // (32 * MiB))
    each = total // files
    block = words_block(rng, 4 * MiB) if kind == "text" else None
    for i in range(files):
        with open(os.path.join(root, f"part{i:02}.bin"), "wb") as f:
            left = each
            while left > 0:
                n = min(left, 4 * MiB)
                if kind == "text":
                    off = rng.randrange(0, 4 * MiB - n + 1)
                    f.write(block[off:off + n])
                else:
                    f.write(os.urandom(n))
                left -= n


def make_package(work, name, kind, total, store=False, start=None):
    tree = os.path.join(work, name + ".tree")
    make_tree(kind, total, tree)
    if start:
        with open(os.path.join(tree, "noop.sh"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
    out = os.path.join(work, name + ".exe")
    cmd = [PACK, "--stub", os.path.join(HOST, "launcher"), "-o", out]
    if store:
        cmd.append("--store")
    if start:
        cmd += ["--start", start]
    run(cmd + [tree], stdout=subprocess.DEVNULL)
    shutil.rmtree(tree)
    return out


def bare_zip(packed, out):
    """The archive alone (stub and trailer cut off), for the peers."""
    data = open(packed, "rb").read()
    length = int.from_bytes(data[-4:], "little")
    with open(out, "wb") as f:
        f.write(data[-4 - length:-4])
    return out


# ---- timing --------------------------------------------------------------------

def median_time(cmd, prepare, runs, env=None):
    times = []
    for _ in range(runs):
        prepare()
        t = time.perf_counter()
        r = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - t)
        if r.returncode not in (0, 1):  # unzip says 1 for warnings
            raise RuntimeError(f"{cmd[0]} failed with {r.returncode}")
    return statistics.median(times)


def extraction(work, runs, quick):
    sizes = {"text": (32 if quick else 256) * MiB, "random": (32 if quick else 256) * MiB}
    cases = [("compressible %d MiB" % (sizes["text"] // MiB), "text", sizes["text"], False),
             ("stored %d MiB" % (sizes["random"] // MiB), "random", sizes["random"], True),
             ("20,000 small files", "small", 0, False)]
    out = os.path.join(work, "out")
    tmp = os.path.join(work, "tmp")

    def clean():
        for d in (out, tmp):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        subprocess.run(["sync"])

    for label, kind, total, store in cases:
        packed = make_package(work, kind, kind, total, store)
        z = bare_zip(packed, os.path.join(work, kind + ".zip"))
        env = dict(os.environ, TMPDIR=tmp)
        tools = [
            ("zipstub", [os.path.join(HOST, "extract_bench"), z], env),
            ("unzip", ["unzip", "-q", "-o", z, "-d", out], None),
            ("bsdtar", ["bsdtar", "-xf", z, "-C", out], None),
            ("miniunzip", ["miniunzip", "-o", z, "-d", out], None),
            ("inflate loop", [os.path.join(HOST, "inflate_loop"), z], None),
        ]
        got = {}
        for name, cmd, e in tools:
            got[name] = median_time(cmd, clean, runs, e)
            row("extraction", label, name, round(got[name], 3), "s", f"median of {runs}")
        for peer in ("unzip", "bsdtar", "miniunzip", "inflate loop"):
            row("extraction", label, f"zipstub / {peer}", round(got["zipstub"] / got[peer], 3), "ratio",
                "below 1: zipstub faster")
        os.remove(packed)
        os.remove(z)
        clean()


def peak_memory(work, quick):
    tmp = os.path.join(work, "tmp")
    for mib in (1, 64, 256 if quick else 1024):
        packed = make_package(work, f"mem{mib}", "text", mib * MiB, start="noop.sh")
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
        os.chmod(packed, 0o755)
        r = subprocess.run(["/usr/bin/time", "-f", "%M", packed],
                           env=linux_env(work, TMPDIR=tmp), capture_output=True, text=True)
        if "Microsoft.NET" in r.stderr or ": " in r.stderr.strip().splitlines()[0]:
            raise RuntimeError(f"the launcher showed a box: {r.stderr}")
        kib = int(r.stderr.strip().splitlines()[-1])
        row("peak memory", f"{mib} MiB package", "launcher (Linux)", round(kib / 1024, 2), "MiB",
            "goal: at most 4 MiB, flat")
        os.remove(packed)


def stub_sizes():
    for name, label in (("launcher.exe", "with resources"), ("launcher_noresources.exe", "without resources")):
        p = os.path.join(WIN, name)
        if os.path.exists(p):
            row("size", "stub " + label, name, os.path.getsize(p), "bytes", "goal: <= 40,960; then < 34,816")


def under_wine(work, runs, quick):
    """The whole packed stub under Wine beside the Linux launcher, each
    starting a program that ends at once: extraction + the fixed 2.4 s of
    pauses + start-up and cleanup."""
    prefix = os.path.join(ROOT, "build", "win32", "wineprefix")
    hello = os.path.join(WIN, "hello.exe")
    if not all(os.path.exists(p) for p in (os.path.join(WIN, "launcher.exe"), hello)) \
            or not os.path.isdir(prefix):
        row("wine", "-", "-", "", "", "no Windows build or prefix: skipped")
        return
    total = (32 if quick else 256) * MiB
    for kind, store in (("text", False), ("random", True)):
        label = f"{'compressible' if kind == 'text' else 'stored'} {total // MiB} MiB"
        tree = os.path.join(work, "w.tree")
        make_tree(kind, total, tree)
        shutil.copy(hello, os.path.join(tree, "hello.exe"))
        with open(os.path.join(tree, "noop.sh"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        for stub, name, start in ((os.path.join(WIN, "launcher.exe"), "stub under Wine", "hello.exe"),
                                  (os.path.join(HOST, "launcher"), "launcher (Linux)", "noop.sh")):
            wine = stub.endswith(".exe")
            rundir = os.path.join(work, "run")
            os.makedirs(rundir, exist_ok=True)
            out = os.path.join(rundir, "w.exe" if wine else "w")
            cmd = [PACK, "--stub", stub, "--start", start, "-o", out] + (["--store"] if store else []) + [tree]
            run(cmd, stdout=subprocess.DEVNULL)
            os.chmod(out, 0o755)
            if wine:
                env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all")
                argv = ["wine", out]
            else:
                env = linux_env(work, TMPDIR=os.path.join(work, "tmp"))
                os.makedirs(env["TMPDIR"], exist_ok=True)
                argv = [out]
            t = median_time(argv, lambda: None, runs, env)
            row("wine", label, name, round(t - 2.4, 3), "s",
                "whole run less the 2.4 s of pauses (start-up, extraction, cleanup)")
            os.remove(out)
        shutil.rmtree(tree)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="smaller packages, for a fast look")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--out", default=os.path.join(ROOT, "build", "bench"))
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zipstub-bench-", dir=os.environ.get("BENCH_TMP", "/tmp"))
    try:
        stub_sizes()
        extraction(work, a.runs, a.quick)
        peak_memory(work, a.quick)
        under_wine(work, max(3, a.runs // 2), a.quick)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    path = os.path.join(a.out, "bench.csv")
    with open(path, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
        w.writeheader()
        w.writerows(rows)
    widths = [max(len(str(r[k])) for r in rows + [{k: k for k in rows[0]}]) for k in rows[0]]
    print("  ".join(k.ljust(w) for k, w in zip(rows[0], widths)))
    for r in rows:
        print("  ".join(str(r[k]).ljust(w) for k, w in zip(r, widths)))
    print(f"\nwritten to {path}")


if __name__ == "__main__":
    main()
