#!/usr/bin/env python3
"""A stub that changes while it is packed. The packer opens the stub once
and reads it through that handle for its check, its copy in front of the
archive and its execute bit; before the packed file is committed the stub
must still be the file opened, of its size and time, and its name must
still lead to it. Otherwise one line naming the stub, exit 1, and nothing
written (neither the output nor a temporary file).

Two moments: while the packer holds a large input (the stub checked and
copied long before, still held), on both packers; and, on the Linux packer,
between the check and the copy, where a shim (rename_on_create.c) renames
another file of the stub's size over it just before the packer creates its
temporary output. The copy of old was made by name there, unchecked."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_support import (ON_WINE, PACKER, STUB, PackTestCase, grow, main, only_on, shrink, text, touch,  # noqa: E402
                          words)

MiB = 1 << 20
SIZE = 40 * MiB  # 10 pieces: a second or more of compressing on one thread
SHIM = os.environ.get("ZS_RENAME_SHIM", "")


def same_size_other(path):
    """Another file of the stub's size, which is no stub: no check passes it."""
    other = path + ".new"
    with open(other, "wb") as f:
        f.write(b"\0" * os.path.getsize(path))
    return other


def replace_by_rename(path):
    os.rename(same_size_other(path), path)


# What is done to the held stub, and what the packer must say (POSIX, then
# Windows). The open stub is looked at through its handle on both, its name
# by size and time only on Windows (as the inputs' names are).
CASES = [
    ("renamed over", replace_by_rename, "was replaced by another file while it was being packed",
     "was changed or replaced while it was being packed"),
    ("grown", grow, "grew while it was being packed", "grew while it was being packed"),
    ("shrunk", shrink, "shrank while it was being packed", "shrank while it was being packed"),
    ("touched", touch, "was written to while it was being packed", "was written to while it was being packed"),
]


class ChangedStub(PackTestCase):

    def test_a_stub_changed_while_held_fails_and_writes_nothing(self):
        data = words(MiB, 1) * (SIZE // MiB)
        for what, change, posix_reason, windows_reason in CASES:
            with self.subTest(what=what):
                with open(self.stub, "wb") as f:
                    f.write(STUB)
                app = self.path("app-" + what.replace(" ", "-"))
                os.makedirs(app)
                big = os.path.join(app, "big.txt")
                with open(big, "wb") as f:
                    f.write(data)
                out = self.path("out-%s.exe" % what.replace(" ", "-"))
                before = self.dir_listing()
                changed, code, stderr = self.pack_changing(app, big, lambda: change(self.stub), out)
                self.assertTrue(changed, "the packer ended before the stub could be changed: " + text(stderr))
                self.assert_one_failure(code, stderr, "stub.exe: " + (windows_reason if ON_WINE else posix_reason),
                                        out, before)

    @only_on("host", "the shim is preloaded into the Linux packer only")
    def test_a_stub_renamed_over_between_its_check_and_its_copy_is_never_copied(self):
        if not SHIM:
            self.fail("ZS_RENAME_SHIM is not set: the test runs through CTest (tests/pack/CMakeLists.txt)")
        app = self.tree("app", {"a.txt": b"a\n"})
        out = self.path("out.exe")
        other = same_size_other(self.stub)
        before = sorted(n for n in self.dir_listing() if n != os.path.basename(other))
        env = dict(os.environ, LD_PRELOAD=SHIM, ZS_RENAME_FROM=other, ZS_RENAME_TO=self.stub)
        r = subprocess.run([PACKER, "--stub", self.stub, "-o", out, app], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=240)
        # The shim renamed: the stub's name holds the other file now.
        self.assertFalse(os.path.exists(other))
        self.assertEqual(self.read(self.stub), b"\0" * len(STUB))
        self.assert_one_failure(r.returncode, r.stderr,
                                "stub.exe: was replaced by another file while it was being packed", out, before)


if __name__ == "__main__":
    main()
