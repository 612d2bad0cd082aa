"""Shared helpers of the packer's tests: running zipstub-pack and the probe
(natively, or under Wine for the Windows build), making input trees, and
taking packed files apart.

Environment (set by tests/pack/CMakeLists.txt):
  ZS_PACKER, ZS_PROBE          the programs under test
  ZS_WINE_RUN, ZS_WINEPREFIX   run them under Wine (Windows build)
  ZS_HOST_PACKER               the Linux packer, compared with the Windows one
"""
import hashlib
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import pe_support

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from python_cases import main, only_on  # noqa: E402,F401  (the test files take them from here)

PACKER = os.environ.get("ZS_PACKER", "")
PROBE = os.environ.get("ZS_PROBE", "")
WINE_RUN = os.environ.get("ZS_WINE_RUN", "")
WINEPREFIX = os.environ.get("ZS_WINEPREFIX", "")
HOST_PACKER = os.environ.get("ZS_HOST_PACKER", "")
ON_WINE = bool(WINE_RUN)

# Every run sees the same clock unless a test sets another zone.
os.environ["TZ"] = "UTC"
time.tzset()

FIXED_TIME = 1304672909  # 2011-05-06 09:08:29 UTC: an odd second on purpose


def arg(path):
    """A path as the program under test takes it: Wine maps / to drive Z:."""
    if not ON_WINE:
        return path
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def spelled(*parts):
    """A path spelled as given, "." and ".." kept (arg() would resolve them):
    parts joined to an absolute directory, with '\\' and drive Z: for Wine."""
    path = "/".join(parts)
    return "Z:" + path.replace("/", "\\") if ON_WINE else path


def command(program, args, windows=None):
    """The command line that runs program with args: through Wine for a
    Windows program (the build's, unless windows says)."""
    windows = ON_WINE if windows is None else windows
    return ([WINE_RUN, WINEPREFIX] if windows else []) + [program] + list(args)


def run(program, args, env=None, stderr=subprocess.PIPE, windows=None, timeout=240):
    cmd = command(program, args, windows)
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=stderr, env=full_env, timeout=timeout)


def pack(args, env=None, **kw):
    """Runs the packer; args may hold paths (converted for Wine) as PathArg."""
    return run(PACKER, [arg(a) if isinstance(a, PathArg) else a for a in args], env=env, **kw)


def pack_host(args, env=None):
    """The Linux packer, whatever the build under test."""
    return run(HOST_PACKER, [str(a) for a in args], env=env, windows=False)


class PathArg(str):
    """An argument that is a path (and must be written for Wine)."""


def P(path):
    return PathArg(path)


def text(completed_bytes):
    return completed_bytes.decode("utf-8", "replace").replace("\r\n", "\n")


def probe(path, windows=None):
    """What the launcher's reader sees in a packed file."""
    r = run(PROBE, [arg(path) if (ON_WINE if windows is None else windows) else path], windows=windows)
    out = text(r.stdout).split("\n")
    result = {"opened": r.returncode == 0, "entries": [], "end": None, "count": None}
    for line in out:
        f = line.split()
        if not f:
            continue
        if f[0] == "archive":
            result["count"], result["comment"] = int(f[1]), int(f[2])
        elif f[0] == "entry":
            name = bytes.fromhex(f[1]) if f[1] != "-" else b""
            keys = ["made_by", "needed", "flag", "method", "dos", "crc", "csize", "usize",
                    "internal", "external", "extra", "comment", "status", "read", "read_crc"]
            hexes = {"dos", "crc", "external", "read_crc"}
            vals = {k: int(v, 16) if k in hexes else int(v) for k, v in zip(keys, f[2:])}
            vals["name"] = name
            result["entries"].append(vals)
        elif f[0] == "end":
            result["end"] = int(f[1])
    return result


def dos_stamp(unix_time):
    """The DOS date and time the packer stores for a file of this mtime."""
    t = time.localtime(unix_time)
    year = min(max(t.tm_year, 1980), 2107)
    if t.tm_year < 1980:
        return (1 << 5 | 1) << 16
    date = (year - 1980) << 9 | t.tm_mon << 5 | t.tm_mday
    tim = t.tm_hour << 11 | t.tm_min << 5 | min(t.tm_sec, 59) // 2
    return date << 16 | tim


def make_tree(root, layout, mtime=FIXED_TIME):
    """layout: name -> bytes (a file) or None (a directory); '/' separates."""
    for name, data in layout.items():
        path = os.path.join(root, *name.split("/"))
        if data is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    for dirpath, dirnames, filenames in os.walk(root):
        for n in filenames + dirnames:
            os.utime(os.path.join(dirpath, n), (mtime, mtime))


def split_packed(data, stub_len):
    """(stub, archive, trailer value) of a packed file."""
    return data[:stub_len], data[stub_len:-4], struct.unpack("<I", data[-4:])[0]


def end_record(archive):
    """The fields of the end-of-central-directory record at the archive's end."""
    pos = archive.rfind(b"PK\x05\x06")
    (sig, disk, cd_disk, here, total, cd_size, cd_offset, comment) = struct.unpack(
        "<IHHHHIIH", archive[pos:pos + 22])
    return {"pos": pos, "disk": disk, "cd_disk": cd_disk, "here": here, "total": total,
            "cd_size": cd_size, "cd_offset": cd_offset, "comment": comment,
            "tail": len(archive) - pos - 22}


def snapshot(*paths):
    """Everything at and below paths, as a value to compare: each name with
    its kind, a link's target, a file's bytes (as a hash) and mode. Never
    opens a FIFO or device."""
    seen = {}

    def visit(path):
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            seen[path] = ("link", os.readlink(path))
        elif stat.S_ISDIR(st.st_mode):
            seen[path] = ("dir", stat.S_IMODE(st.st_mode))
            for name in sorted(os.listdir(path)):
                visit(os.path.join(path, name))
        elif stat.S_ISREG(st.st_mode):
            with open(path, "rb") as f:
                seen[path] = ("file", hashlib.sha256(f.read()).hexdigest(), stat.S_IMODE(st.st_mode))
        else:
            seen[path] = ("special", stat.S_IFMT(st.st_mode), st.st_rdev)

    for p in paths:
        if os.path.lexists(p):
            visit(p)
        else:
            seen[p] = None
    return seen


def raw_zip(names, data_of=lambda i: b""):
    """A stored archive written by hand, names as bytes: fast for very many
    entries, and holding any byte a name may hold."""
    local, central = bytearray(), bytearray()
    for i, name in enumerate(names):
        data = data_of(i)
        crc = zlib.crc32(data)
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x3CA6, crc, len(data), len(data),
                             len(name), 0) + name + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0, 20, 0, 0, 0, 0x3CA6, crc, len(data),
                               len(data), len(name), 0, 0, 0, 0, 0x20, offset) + name
    n = len(names)
    return bytes(local + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), len(local), 0))


def holders(path):
    """Whether any other process holds path open."""
    real = os.path.realpath(path)
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        fd_dir = "/proc/%s/fd" % pid
        try:
            for fd in os.listdir(fd_dir):
                try:
                    if os.readlink(os.path.join(fd_dir, fd)) == real:
                        return True
                except OSError:
                    pass
        except OSError:
            pass
    return False


# What is done to a file the packer holds: grown, shrunk, its time moved on.
def grow(path):
    with open(path, "ab") as f:
        f.write(b"\0" * 512)


def shrink(path):
    os.truncate(path, os.path.getsize(path) // 2)


def touch(path):
    st = os.stat(path)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + 1000000000))


def words(size, seed, line_end=b"\n"):
    """size bytes of text, words of a vocabulary of 3,000 in lines of 100:
    data that compresses as prose does, the same for the same seed."""
    rng = random.Random(seed)
    vocab = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(3000)]
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choice(vocab) for _ in range(100)) + line_end
    return bytes(out[:size])


def crc_of(path):
    with open(path, "rb") as f:
        return zlib.crc32(f.read()) & 0xFFFFFFFF


# A PE image whole as its headers say, which is what the packer takes for
# a stub (and --verify for ours); nothing in it is meant to run.
STUB = pe_support.make_pe()


class PackTestCase(unittest.TestCase):
    """A fresh directory per test, with a stub in it."""

    def setUp(self):
        if not PACKER:
            self.fail("ZS_PACKER is not set: the packer's tests run through CTest (tests/pack/CMakeLists.txt)")
        self.dir = tempfile.mkdtemp(prefix="zs_pack_%d_" % os.getpid())
        self.stub = os.path.join(self.dir, "stub.exe")
        with open(self.stub, "wb") as f:
            f.write(STUB)

    def tearDown(self):
        for dirpath, dirnames, filenames in os.walk(self.dir):
            for n in dirnames + filenames:
                try:
                    os.chmod(os.path.join(dirpath, n), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def tree(self, name, layout, mtime=FIXED_TIME):
        root = self.path(name)
        os.makedirs(root, exist_ok=True)
        make_tree(root, layout, mtime)
        return root

    def pack_ok(self, out, inputs, extra=(), env=None):
        r = pack(["--stub", P(self.stub)] + list(extra) + ["-o", P(out)] + [P(i) for i in inputs], env=env)
        self.assertEqual(r.returncode, 0, text(r.stderr))
        extra = list(extra)
        code_page = extra[extra.index("--oem-codepage") + 1] if "--oem-codepage" in extra else None
        self.assert_verifies(out, code_page, env)
        return r

    def assert_verifies(self, packed, code_page=None, env=None):
        """--verify passes on what the packer wrote, read in the OEM code page
        it was written for. A package that names no program to start (many
        here test what is inside, not a start) may fail on that alone."""
        r = pack(["--verify"] + (["--oem-codepage", code_page] if code_page else []) + [P(packed)], env=env)
        lines = [l for l in text(r.stdout + r.stderr).split("\n") if l]
        problems = [l for l in lines if ": warning: " not in l]
        if r.returncode != 0:
            self.assertTrue(problems, lines)
            for line in problems:
                self.assertIn("to start (the launcher shows its wrong-program-path box)", line)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def write(self, name, data):
        """A file of the test directory with these bytes; its path."""
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def dir_listing(self):
        """Every name left in the test directory (temporary files show here)."""
        return sorted(os.listdir(self.dir))

    def pack_changing(self, app, held, change, out):
        """Packs app onto the test's stub on one thread into out and, as soon
        as the packer holds the file held open, calls change(): whether the
        change came before the packer ended, its exit code and its standard
        error."""
        packer = subprocess.Popen(command(PACKER, ["--stub", arg(self.stub), "-j", "1", "-o", arg(out), arg(app)]),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 120
        while not holders(held) and packer.poll() is None and time.monotonic() < deadline:
            time.sleep(0.001)
        changed = packer.poll() is None
        if changed:
            change()
        _, stderr = packer.communicate(timeout=240)
        return changed, packer.returncode, stderr

    def assert_one_failure(self, code, stderr, says, out, before):
        """Exit 1 with one error line that says says, out not written and
        the test directory as it was before (no temporary left)."""
        lines = [l for l in text(stderr).split("\n") if l]
        self.assertEqual(code, 1, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("error: ", lines[0])
        self.assertIn(says, lines[0])
        self.assertFalse(os.path.exists(out))
        self.assertEqual(self.dir_listing(), before)

