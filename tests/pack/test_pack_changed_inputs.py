#!/usr/bin/env python3
"""An input that changes while it is packed: replaced by a rename, grown,
shrunk or written to after the packer has opened it. The packer reads each
file through one handle, so an entry is never made of two files; it finds
the change after the file's last piece and fails with one line naming it,
exit 1, and nothing written (neither the output nor a temporary file).

The change is made as soon as the packer holds the file open (seen in
/proc, where the packer's process or, for the Windows packer, Wine's
server keeps its descriptor), while one thread still compresses the file's
10 pieces."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_support import ON_WINE, PackTestCase, grow, main, shrink, text, touch, words  # noqa: E402

MiB = 1 << 20
SIZE = 40 * MiB  # 10 pieces: a second or more of compressing on one thread


def replace_by_rename(path):
    other = path + ".new"
    with open(other, "wb") as f:
        f.write(b"another file " * 1000)
    os.rename(other, path)


# What is done to the file, and what the packer must say. On Windows the
# name's file is looked at by size and time only (its identity would cost
# an open of every file), so a replacement or a change seen there reads
# alike.
CASES = [
    ("renamed over", replace_by_rename, "was replaced by another file while it was being packed",
     "was changed or replaced while it was being packed"),
    ("grown", grow, "grew while it was being packed", "was changed or replaced while it was being packed"),
    ("shrunk", shrink, "shrank while it was being packed", "shrank while it was being packed"),
    ("touched", touch, "was written to while it was being packed",
     "was changed or replaced while it was being packed"),
]


class ChangedInputs(PackTestCase):

    @classmethod
    def setUpClass(cls):
        block = words(MiB, 1)
        cls.data = block * (SIZE // MiB)

    def test_a_file_changed_while_packed_fails_and_writes_nothing(self):
        for what, change, posix_reason, windows_reason in CASES:
            with self.subTest(what=what):
                app = self.path("app-" + what.replace(" ", "-"))
                os.makedirs(app)
                big = os.path.join(app, "big.txt")
                with open(big, "wb") as f:
                    f.write(self.data)
                with open(os.path.join(app, "small.txt"), "wb") as f:
                    f.write(b"small\n")
                out = self.path("out-%s.exe" % what.replace(" ", "-"))
                before = self.dir_listing()
                changed, code, stderr = self.pack_changing(app, big, lambda: change(big), out)
                self.assertTrue(changed, "the packer ended before the file could be changed: " + text(stderr))
                self.assert_one_failure(code, stderr, "big.txt: " + (windows_reason if ON_WINE else posix_reason),
                                        out, before)


if __name__ == "__main__":
    main()
