#!/usr/bin/env python3
"""The packer on a shared machine: it writes a new file of a random name
beside the output, never through anything planted there, and renames it
over the output; it removes that file on SIGINT, SIGTERM and SIGHUP (Ctrl+C
on Windows), and after SIGKILL the next packing of the same output removes
it, and nothing else: not another user's file, not a link, not the file of
a live packer. The output gets the permissions a user expects and is the
packing user's. Without --stub it looks for its stub only in the layouts it
is installed or built in. One table per class, on both packers where the
class exists on Windows; what needs a second user runs as root, with a
numeric user id that no account has."""
import base64
import fcntl
import os
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_support import (ON_WINE, PACKER, STUB, P, PackTestCase, arg, command, main,  # noqa: E402
                          only_on, pack, probe, run, snapshot, spelled, text)

LINUX_ONLY = "POSIX users, modes and signals"
AS_ROOT = "a second user needs root"
OTHER = 4242  # a user id of no account
IS_ROOT = hasattr(os, "geteuid") and os.geteuid() == 0
WINDOWS_STUB = os.environ.get("ZS_WINDOWS_STUB", "")
LEFTOVER = ".out.exe.zipstub-%016x.tmp"
# Enough Deflate work that a packing at -j 1 lasts a while: the test stops
# it once its temporary is there.
BIG_BYTES = 24 << 20


def as_other(script, cwd):
    """Runs a shell script as the other user, in cwd."""
    subprocess.run(["/bin/sh", "-ec", script], cwd=cwd, user=OTHER, group=OTHER, extra_groups=[], check=True)


def temporaries(directory):
    return sorted(n for n in os.listdir(directory) if ".zipstub-" in n and n.endswith(".tmp"))


def holds_a_lock(pid):
    """Whether process pid holds a flock(2) lock (/proc/locks: "1: FLOCK
    ADVISORY WRITE PID DEV:INODE 0 EOF"; a waiter's line has "->" in the
    second field). A packer takes none before its temporary's."""
    with open("/proc/locks") as f:
        return any(fields[1:2] == ["FLOCK"] and fields[4:5] == [str(pid)] for fields in map(str.split, f))


class Shared(PackTestCase):

    def setUp(self):
        super().setUp()
        self.app = self.tree("app", {"app.exe": b"MZ the program"})
        self.victim = self.path("victim.txt")
        with open(self.victim, "wb") as f:
            f.write(b"nobody may touch this\n")

    def big_input(self):
        """A directory holding one file that takes a while to compress."""
        root = self.path("big")
        os.makedirs(root)
        with open(os.path.join(root, "data.txt"), "wb") as f:
            f.write(base64.encodebytes(os.urandom(BIG_BYTES)))
        return root

    def start_slow(self, out, inputs, **kw):
        """A packing that has made its temporary, stopped (SIGSTOP) there;
        gives the process and the temporary's name. proc.packer is the
        packer's own process (under Wine, not the script that runs Wine)."""
        directory = os.path.dirname(out)
        before = set(temporaries(directory))
        cmd = command(PACKER, ["--stub", arg(self.stub), "-j", "1", "-o", arg(out)] + [arg(i) for i in inputs])
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
        # Wine's own start-up comes first; the temporary is made once the
        # inputs are read. The Linux packer's is its own once it holds it
        # locked: a file it has made and not yet locked is one another
        # packing may still take for a leftover (the packer then makes
        # another), so it is not stopped before that. The Windows packer's
        # handle holds the file from its creation.
        deadline = time.time() + 120
        while time.time() < deadline:
            made = set(temporaries(directory)) - before
            if made and (ON_WINE or holds_a_lock(proc.pid)):
                proc.packer = self.packer_process(proc, arg(out))
                os.kill(proc.packer, signal.SIGSTOP)
                return proc, made.pop()
            if proc.poll() is not None:
                self.fail("the packing ended before its temporary was seen: " + text(proc.stderr.read()))
            time.sleep(0.02)
        proc.kill()
        self.fail("no temporary appeared")

    @staticmethod
    def packer_process(proc, out):
        """The packer's process: the one started, or under Wine the one
        whose command line is the packer's with this output."""
        if not ON_WINE:
            return proc.pid
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if args and args[0].endswith(b"zipstub-pack.exe") and out.encode() in args:
                return int(pid)
        raise AssertionError("the Wine packer's process was not found")

    def resume(self, proc):
        os.kill(proc.packer, signal.SIGCONT)

    # -- what a packing removes beside its output -------------------------------------------
    def test_what_a_packing_removes_beside_its_output(self):
        shared = self.path("shared")
        os.makedirs(shared)
        out = os.path.join(shared, "out.exe")

        def at(name):
            return os.path.join(shared, name)

        def leftover(name, data=b"a killed packer's bytes"):
            with open(at(name), "wb") as f:
                f.write(data)

        # Each link to a file of its own: this user's, of one link, as a
        # leftover would be, so that only its being a link keeps it.
        def target(name):
            path = self.path("target-" + name)
            with open(path, "wb") as f:
                f.write(b"what the link names")
            return path

        rows = [
            # (what stands there, how it is made, whether the packing removes it)
            ("a leftover of this output", lambda n: leftover(n), LEFTOVER % 1, True),
            ("a leftover of another output", lambda n: leftover(n), ".other.exe.zipstub-%016x.tmp" % 2, False),
            ("15 hex digits", lambda n: leftover(n), ".out.exe.zipstub-%015x.tmp" % 3, False),
            ("capital hex digits", lambda n: leftover(n), ".out.exe.zipstub-00000000000000AB.tmp", False),
            ("the old name of a process id", lambda n: leftover(n), ".out.exe.zipstub-1234.out", False),
            ("a link to a file", lambda n: os.symlink(target(n), at(n)), LEFTOVER % 4, False),
            ("a relative link to a file", lambda n: os.symlink(os.path.join("..", os.path.basename(target(n))),
                                                                 at(n)), LEFTOVER % 10, False),
            ("a link to nowhere", lambda n: os.symlink("nowhere", at(n)), LEFTOVER % 5, False),
            ("a hard link", lambda n: os.link(self.victim, at(n)), LEFTOVER % 6, False),
            ("a directory", lambda n: os.makedirs(at(n)), LEFTOVER % 7, False),
            ("a FIFO", lambda n: os.mkfifo(at(n)), LEFTOVER % 8, False),
        ]
        for what, make, name, _ in rows:
            make(name)
        held = None
        if not ON_WINE:
            # A lock a live packer would hold; Wine's packers hold a handle,
            # which the concurrent packings below show.
            leftover(LEFTOVER % 9)
            held = open(at(LEFTOVER % 9), "rb")
            fcntl.flock(held, fcntl.LOCK_EX)
            rows.append(("a file a live process holds locked", None, LEFTOVER % 9, False))
        targets = [self.path(n) for n in os.listdir(self.dir) if n.startswith("target-")]
        try:
            before = snapshot(shared, self.victim, *targets)
            r = pack(["--stub", P(self.stub), "-o", P(out), P(self.app)], timeout=60)
            self.assertEqual(r.returncode, 0, text(r.stderr))
            after = snapshot(shared, self.victim, *targets)
            for what, _, name, removed in rows:
                with self.subTest(there=what):
                    if removed:
                        self.assertNotIn(at(name), after)
                    else:
                        self.assertEqual(after.get(at(name)), before[at(name)])
            for path in [self.victim] + targets:
                self.assertEqual(after[path], before[path], path)
            self.assertTrue(probe(out)["opened"])
        finally:
            if held:
                held.close()

    def test_a_long_output_names_leftover(self):
        # Past 200 characters the temporary holds the name's first 200.
        name = "n" * 230 + ".exe"
        left = os.path.join(self.dir, ".%s.zipstub-%016x.tmp" % (name[:200], 7))
        with open(left, "wb") as f:
            f.write(b"a killed packer's bytes")
        out = self.path(name)
        r = pack(["--stub", P(self.stub), "-o", P(out), P(self.app)])
        self.assertEqual(r.returncode, 0, text(r.stderr))
        self.assertFalse(os.path.exists(left))
        self.assertEqual(temporaries(self.dir), [])
        # (The launcher's reader takes no path this long: the bytes tell.)
        self.assertEqual(self.read(out)[:len(STUB)], STUB)

    @unittest.skipUnless(IS_ROOT, AS_ROOT)
    def test_names_planted_by_another_user(self):
        # /tmp as it is: anyone may write, only owners delete (sticky).
        os.chmod(self.dir, 0o755)
        shared = self.path("shared")
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        os.chmod(self.victim, 0o644)
        out = os.path.join(shared, "out.exe")
        # Links at the names this packer's temporary had once (its next
        # process ids) and at names of its temporary's form, a file and a
        # FIFO of that form, and an empty file at the output's own name,
        # whose owner could rewrite what is packed into it.
        pid = os.getpid()
        script = "".join("ln -s '%s' .out.exe.zipstub-%d.out\n" % (self.victim, p) for p in range(pid, pid + 400))
        script += "".join("ln -s '%s' %s\n" % (self.victim, LEFTOVER % i) for i in range(20))
        script += ": > %s\nmkfifo %s\n: > out.exe\nchmod 666 out.exe\n" % (LEFTOVER % 100, LEFTOVER % 101)
        as_other(script, shared)
        planted = snapshot(shared)
        del planted[out]
        before = snapshot(self.victim, self.stub, self.app)
        r = pack(["--stub", P(self.stub), "-o", P(out), P(self.app)], timeout=60)
        self.assertEqual(r.returncode, 0, text(r.stderr))
        after = snapshot(shared)
        st = os.lstat(out)
        del after[out]
        self.assertEqual(after, planted, "every planted name as it was")
        self.assertEqual(snapshot(self.victim, self.stub, self.app), before, "nothing written through a link")
        self.assertTrue(stat.S_ISREG(st.st_mode))
        self.assertEqual(st.st_uid, 0, "the output is the packing user's, not the planter's")
        self.assertFalse(st.st_mode & (stat.S_IWGRP | stat.S_IWOTH), oct(st.st_mode))
        self.assertEqual(self.read(out)[:len(STUB)], STUB)
        self.assertEqual(temporaries(shared), [LEFTOVER % i for i in range(20)] + [LEFTOVER % 100, LEFTOVER % 101])

    @only_on("host", LINUX_ONLY)
    @unittest.skipUnless(IS_ROOT, AS_ROOT)
    def test_an_output_link_in_a_shared_directory(self):
        os.chmod(self.dir, 0o755)
        os.chmod(self.victim, 0o644)
        refused = "a symbolic link of another user in the shared directory"
        rows = [
            # (the directory's mode and owner, the link's owner, refused?)
            ("a shared directory, another user's link", 0o1777, 0, OTHER, True),
            ("a shared directory, the packing user's link", 0o1777, 0, 0, False),
            ("another user's shared directory, that user's link", 0o1777, OTHER, OTHER, False),
            ("a directory anyone may write, not sticky", 0o777, 0, OTHER, False),
        ]
        for i, (what, mode, dir_owner, link_owner, is_refused) in enumerate(rows):
            with self.subTest(link=what):
                directory = self.path("d%d" % i)
                os.makedirs(directory)
                target = self.path("target%d.exe" % i)
                with open(target, "wb") as f:
                    f.write(b"the file the link names")
                link = os.path.join(directory, "out.exe")
                os.symlink(target, link)
                os.lchown(link, link_owner, link_owner)
                os.chown(directory, dir_owner, dir_owner)
                os.chmod(directory, mode)
                before = snapshot(directory, target)
                r = pack(["--stub", P(self.stub), "-o", P(link), P(self.app)])
                if is_refused:
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(refused, text(r.stderr))
                    self.assertEqual(snapshot(directory, target), before)
                else:
                    self.assertEqual(r.returncode, 0, text(r.stderr))
                    self.assertEqual(self.read(target)[:len(STUB)], STUB, "written through the link")
                    self.assertTrue(os.path.islink(link))
                # Through a directory link of that owner, too.
                os.rename(link, link + ".old")
                os.symlink(self.path("app"), os.path.join(directory, "sub"))
                os.lchown(os.path.join(directory, "sub"), link_owner, link_owner)
                r = pack(["--stub", P(self.stub), "-o", P(os.path.join(directory, "sub", "new.exe")),
                          P(self.victim)])
                self.assertEqual(r.returncode, 1 if is_refused else 0, text(r.stderr))
                self.assertEqual(os.path.exists(self.path("app", "new.exe")), not is_refused)
                if not is_refused:
                    os.remove(self.path("app", "new.exe"))

    # -- signals ------------------------------------------------------------------------------
    def test_signals_remove_the_temporary(self):
        big = self.big_input()
        out = self.path("out.exe")
        with open(out, "wb") as f:
            f.write(b"the last packed file")
        rows = [(signal.SIGINT, "Ctrl+C")]
        if not ON_WINE:
            rows += [(signal.SIGTERM, "SIGTERM"), (signal.SIGHUP, "SIGHUP")]
        for sig, what in rows:
            with self.subTest(signal=what):
                proc, temporary = self.start_slow(out, [big])
                os.kill(proc.packer, sig)
                self.resume(proc)
                proc.communicate(timeout=60)
                if ON_WINE:
                    # STATUS_CONTROL_C_EXIT, as Wine passes on its low byte.
                    self.assertEqual(proc.returncode, 0x3A)
                else:
                    self.assertEqual(proc.returncode, -sig)
                self.assertEqual(temporaries(self.dir), [])
                self.assertEqual(self.read(out), b"the last packed file", "the output as it was")

    @only_on("host", LINUX_ONLY)
    def test_an_ignored_signal_stays_ignored(self):
        # nohup, and a shell's background jobs: the packing goes on.
        big = self.big_input()
        out = self.path("out.exe")
        proc, _ = self.start_slow(out, [big], preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
        os.kill(proc.pid, signal.SIGINT)
        self.resume(proc)
        _, err = proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, 0, text(err))
        self.assertEqual(temporaries(self.dir), [])
        self.assertTrue(probe(out)["opened"])

    def test_after_sigkill_the_next_packing_of_the_output_removes_it(self):
        big = self.big_input()
        out = self.path("out.exe")
        proc, temporary = self.start_slow(out, [big])
        os.kill(proc.packer, signal.SIGKILL)
        proc.communicate(timeout=60)
        self.assertEqual(temporaries(self.dir), [temporary], "SIGKILL leaves it")
        rows = [
            # (the next packing's output, whether the leftover goes)
            (self.path("other.exe"), False),
            (out, True),
        ]
        for output, goes in rows:
            with self.subTest(output=os.path.basename(output)):
                r = pack(["--stub", P(self.stub), "-o", P(output), P(self.app)])
                self.assertEqual(r.returncode, 0, text(r.stderr))
                self.assertEqual(temporaries(self.dir), [] if goes else [temporary])

    def test_a_live_packers_temporary_is_kept(self):
        big = self.big_input()
        out = self.path("out.exe")
        proc, temporary = self.start_slow(out, [big])
        try:
            # The same output from a second packer, while the first is
            # stopped with its temporary half written.
            r = pack(["--stub", P(self.stub), "-o", P(out), P(self.app)])
            self.assertEqual(r.returncode, 0, text(r.stderr))
            self.assertEqual(temporaries(self.dir), [temporary])
        finally:
            self.resume(proc)
        _, err = proc.communicate(timeout=300)
        self.assertEqual(proc.returncode, 0, text(err))
        self.assertEqual(temporaries(self.dir), [])
        self.assertIn(b"data.txt", self.read(out), "the first packing's, renamed last")

    # -- the output's permissions and owner ---------------------------------------------------
    @only_on("host", LINUX_ONLY)
    def test_the_outputs_permissions_and_owner(self):
        rows = [
            # (the stub's mode, the output there before: (owner, mode) or None, umask, the output's mode)
            (0o755, None, 0o022, 0o755),
            (0o644, None, 0o022, 0o644),
            (0o700, None, 0o022, 0o755),
            (0o755, None, 0o077, 0o700),
            (0o4755, None, 0o022, 0o755),
            (0o755, ("self", 0o600), 0o022, 0o700),
            (0o644, ("self", 0o640), 0o022, 0o640),
            (0o644, ("self", 0o444), 0o022, 0o444),
        ]
        if IS_ROOT:
            # Another user's file replaced: a new file's mode, the packer's own.
            rows.append((0o644, (OTHER, 0o666), 0o022, 0o644))
        for i, (stub_mode, there, mask, want) in enumerate(rows):
            with self.subTest(stub=oct(stub_mode), there=there, umask=oct(mask)):
                stub = self.path("stub%d.exe" % i)
                shutil.copyfile(self.stub, stub)
                os.chmod(stub, stub_mode)
                out = self.path("out%d.exe" % i)
                if there:
                    with open(out, "wb") as f:
                        f.write(b"before")
                    if there[0] != "self":
                        os.chown(out, there[0], there[0])
                    os.chmod(out, there[1])
                r = subprocess.run([PACKER, "--stub", stub, "-o", out, self.app], stderr=subprocess.PIPE,
                                   preexec_fn=lambda: os.umask(mask))
                self.assertEqual(r.returncode, 0, text(r.stderr))
                st = os.stat(out)
                self.assertEqual(oct(stat.S_IMODE(st.st_mode)), oct(want))
                self.assertEqual(st.st_uid, os.geteuid())
                self.assertEqual(self.read(out)[:len(STUB)], STUB)

    # -- the stub looked up without --stub ------------------------------------------------------
    def test_the_stub_is_looked_up_only_where_it_is_installed_or_built(self):
        name = os.path.basename(PACKER)
        planted = pe_stub = STUB + b"planted"  # a whole PE with bytes behind it

        def lay_out(root, packer_dir, stubs):
            os.makedirs(self.path(root, packer_dir))
            packer = self.path(root, packer_dir, name)
            shutil.copy2(PACKER, packer)
            if packer_dir == "build/host/bin":
                # With the record of the tree it was built in, which names
                # another directory.
                shutil.copy2(os.path.join(os.path.dirname(PACKER), "zipstub-pack.tree"), self.path(root, packer_dir))
            for place in stubs:
                os.makedirs(os.path.dirname(self.path(root, place)), exist_ok=True)
                with open(self.path(root, place), "wb") as f:
                    f.write(pe_stub)
            return packer

        rows = [
            # (layout, the packer's folder, the stubs lying about, the stub taken or the refusal)
            ("x", "mine", ["share/zipstub/launcher.exe", "mine/share/zipstub/launcher.exe"],
             "lies in no bin/ directory of an installation, so it takes no stub from beside it; give --stub"),
            ("p", "bin", ["share/zipstub/launcher.exe"], "share/zipstub/launcher.exe"),
            ("q", "bin", ["bin/launcher.exe", "launcher.exe"], "no stub at " + spelled(self.dir, "q", "share",
                                                                                         "zipstub", "launcher.exe")),
            # Laid out as a build tree, but not the one the packer was built in.
            ("y", "build/host/bin", ["build/win32/bin/launcher.exe"],
             "no stub at " + spelled(self.dir, "y", "build", "host", "share", "zipstub", "launcher.exe")),
        ]
        for root, packer_dir, stubs, taken in rows:
            with self.subTest(packer="%s/%s" % (root, packer_dir)):
                packer = lay_out(root, packer_dir, stubs)
                out = self.path(root + ".out.exe")
                r = run(packer, ["-o", arg(out), arg(self.app)], timeout=120)
                if taken.endswith("launcher.exe") and not taken.startswith("no stub"):
                    self.assertEqual(r.returncode, 0, text(r.stderr))
                    self.assertEqual(self.read(out)[:len(planted)], planted)
                else:
                    self.assertEqual(r.returncode, 1, text(r.stderr))
                    self.assertEqual(text(r.stderr).count("\n"), 1, text(r.stderr))
                    self.assertIn("zipstub-pack: error: no --stub given: ", text(r.stderr))
                    self.assertIn(taken, text(r.stderr))
                    self.assertFalse(os.path.exists(out))
        if not ON_WINE:
            with self.subTest(packer="a link in bin/ to one elsewhere"):
                os.makedirs(self.path("z", "bin"))
                os.makedirs(self.path("z", "share", "zipstub"))
                with open(self.path("z", "share", "zipstub", "launcher.exe"), "wb") as f:
                    f.write(planted)
                os.symlink(self.path("x", "mine", name), self.path("z", "bin", name))
                r = subprocess.run([self.path("z", "bin", name), "-o", self.path("z.exe"), self.app],
                                   stderr=subprocess.PIPE)
                self.assertEqual(r.returncode, 1)
                self.assertIn("lies in no bin/ directory", text(r.stderr))
        # The packer as built in this tree takes the Windows build's stub.
        with self.subTest(packer="this tree's build"):
            out = self.path("tree.exe")
            r = pack(["-o", P(out), P(self.app)])
            if os.path.exists(WINDOWS_STUB):
                self.assertEqual(r.returncode, 0, text(r.stderr))
                with open(WINDOWS_STUB, "rb") as f:
                    self.assertEqual(self.read(out)[:4096], f.read(4096))
            else:
                self.assertEqual(r.returncode, 1)
                self.assertIn(os.path.join("win32", "bin", "launcher.exe") if not ON_WINE else
                              "win32\\bin\\launcher.exe", text(r.stderr))


if __name__ == "__main__":
    main()
