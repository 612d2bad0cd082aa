#!/usr/bin/env python3
"""What the packer prints reads as it should: --list's columns hold every
value an archive may store (Unix mode bits, a method of five digits, sizes
of 4 GiB) without one running into the next; an icon group of 65,535
images is a line of its first images and a count, and one warning; and each
message is one sentence after the file it names. On both packers."""
import os
import re
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_support import ON_WINE, P, PackTestCase, arg, main, pack, raw_zip, spelled, text  # noqa: E402
import pe_support as pe  # noqa: E402

ICON, ICON_GROUP, VERSION = 3, 14, 16
# A 16x16 1-bit bitmap as an icon holds it: its header, two colours, the
# rows of pixels and of the mask, each 4 bytes.
ICON_IMAGE = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 1, 0, 0, 0, 0, 2, 0) + bytes(8 + 16 * 4 + 16 * 4)


def icon_group(count, image_id, size=len(ICON_IMAGE)):
    return struct.pack("<HHH", 0, 1, count) + struct.pack("<BBBBHHIH", 16, 16, 2, 0, 1, 1, size, image_id) * count


class Wording(PackTestCase):

    def packed(self, name, archive, stub=None):
        return self.write(name, (stub or pe.make_pe()) + archive + struct.pack("<I", len(archive)))

    def test_list_columns_hold_every_value(self):
        # Python's zipfile stores Unix mode bits above the DOS attributes.
        buf = self.path("modes.zip")
        with zipfile.ZipFile(buf, "w") as z:
            for name, mode in (("app.exe", 0o100755), ("notes.txt", 0o100644), ("ro.txt", 0o100444)):
                info = zipfile.ZipInfo(name, date_time=(2011, 5, 6, 9, 8, 28))
                info.external_attr = mode << 16 | (0x01 if not mode & 0o200 else 0)
                z.writestr(info, b"data")
        with open(buf, "rb") as f:
            modes = f.read()
        # Sizes of 4 GiB - 1 and a method of five digits, in the central
        # directory only (--list reads no data but the start file's).
        odd = bytearray(raw_zip([b"huge.bin", b"method.bin"]))
        central = odd.find(b"PK\x01\x02")
        struct.pack_into("<HII", odd, central + 10, 0, 0, 0)  # keep the time
        struct.pack_into("<II", odd, central + 20, 0xFFFFFFFF, 0xFFFFFFFF)
        second = odd.find(b"PK\x01\x02", central + 4)
        struct.pack_into("<H", odd, second + 10, 65535)
        rows = [("Unix mode bits", modes, 3), ("sizes of 4 GiB and method 65535", bytes(odd), 2)]
        for what, archive, count in rows:
            with self.subTest(archive=what):
                r = pack(["--list", P(self.packed(what.replace(" ", "_") + ".exe", archive))])
                self.assertEqual(r.returncode, 0, text(r.stderr))
                lines = text(r.stdout).split("\n")
                head = [l for l in lines if l.lstrip().startswith("Size ")][0]
                table = lines[lines.index(head) + 1:lines.index(head) + 1 + count]
                # The sizes end where their headings do, the other columns
                # start where theirs do, and two spaces stand between.
                spans = [m.span() for m in re.finditer(r"\S+", head)]
                self.assertEqual(len(spans), 7, head)
                for row in table:
                    for i, (start, end) in enumerate(spans):
                        if i < 2:
                            self.assertEqual(row[end - 1:end + 2].startswith(" "), False, (head, row))
                            self.assertEqual(row[end:end + 2], "  ", (head, row))
                        else:
                            self.assertEqual(row[start - 2:start], "  ", (head, row))
                            self.assertNotEqual(row[start], " ", (head, row))
                if what == "Unix mode bits":
                    self.assertIn("----- 81ed0000  ", table[0])
                    self.assertIn("R---- 81240001  ", table[2])
                else:
                    self.assertIn("4,294,967,295  4,294,967,295  stored", table[0])
                    self.assertIn("method 65535  ", table[1])

    def test_an_icon_of_65535_images(self):
        version = (VERSION, 1, pe.version_resource("zipstub"))
        rows = [
            # (what, the group's image number, what --verify warns of)
            ("every image there", 1, None),
            ("every image missing", 2, "warning: the stub's icon names 65,535 images (1, 2, 3 and 65,532 more of "
                                       "65,535) that it does not hold whole: Windows may show another icon"),
        ]
        for what, image_id, warning in rows:
            with self.subTest(icon=what):
                stub = pe.make_pe(resources=[(ICON, 1, ICON_IMAGE), (ICON_GROUP, 1, icon_group(65535, image_id)),
                                             version])
                packed = self.packed("icons.exe", raw_zip([b"icons.exe"], lambda i: b"MZ"), stub)
                r = pack(["--list", P(packed)])
                self.assertEqual(r.returncode, 0, text(r.stderr))
                line = [l for l in text(r.stdout).split("\n") if l.startswith("icon ")][0]
                self.assertLess(len(line), 1000, line[:300])
                self.assertTrue(line.endswith(", and 65,519 more images (--list --json lists each)"), line[-200:])
                self.assertEqual(line.count("16x16 1-bit"), 16, line)
                r = pack(["--verify", P(packed)])
                self.assertEqual(r.returncode, 0, text(r.stdout))
                warnings = [l for l in text(r.stdout).split("\n") if ": warning: the stub's icon" in l]
                self.assertEqual(warnings, [arg(packed) + ": " + warning] if warning else [], warnings)

    def test_messages_read_as_sentences(self):
        stub = self.write("good.exe", pe.make_pe())
        # A version resource near its 65,535 bytes already, so that a string
        # short enough for Windows' command line takes it past them.
        self.write("full.exe", pe.make_pe(product="x" * 30000))
        damaged = bytearray(pe.make_pe())
        struct.pack_into("<H", damaged, pe.FILE_ALIGN + 88, 0xFFFF)  # the version resource longer than itself
        self.write("damaged.exe", bytes(damaged))
        self.tree("in", {"a.txt": b"a"})
        os.makedirs(self.path("folder.ico"))
        os.symlink("loop2", self.path("loop1"))
        os.symlink("loop1", self.path("loop2"))
        d = self.dir
        loop = "leads through a loop of symbolic links"
        rows = [
            # (arguments, the message after "zipstub-pack: error: ")
            (["--stub", P(self.path("damaged.exe")), "--version-string", "A=b"],
             spelled(d, "damaged.exe") + ": the stub has a damaged version resource: a block of 65,535 bytes runs "
             "past the one it is in"),
            (["--stub", P(self.path("full.exe")), "--version-string", "Comments=" + "x" * 4000],
             spelled(d, "full.exe") + ": the stub would need a version resource of more than 65,535 bytes, the most "
                                      "one can hold, for these strings"),
            (["--stub", P(self.path("folder.ico"))], spelled(d, "folder.ico") + ": is a directory, not a stub"),
            (["--stub", P(stub), "--icon", P(self.path("folder.ico"))],
             spelled(d, "folder.ico") + ": is a directory, not an icon file"),
            (["--stub", P(stub), "-o", P(self.path("nowhere", "out.exe"))],
             spelled(d, "nowhere", "out.exe") + ": cannot be created: its directory " + spelled(d, "nowhere") +
             " does not exist"),
        ]
        # Wine sees no loop in its file names, only a file it cannot find.
        if not ON_WINE:
            rows += [
                (["--stub", P(stub), P(self.path("loop1"))], spelled(d, "loop1") + ": " + loop),
                (["--stub", P(stub), "-o", P(self.path("loop1"))], spelled(d, "loop1") + ": " + loop),
                (["--stub", P(stub), "-o", P(self.path("in", "a.txt", "out.exe"))],
                 spelled(d, "in", "a.txt", "out.exe") + ": has a file where its path needs a directory"),
            ]
        for args, message in rows:
            with self.subTest(message=message):
                if "-o" not in args:
                    args = args + ["-o", P(self.path("out.exe"))]
                r = pack(args + [P(self.path("in"))])
                self.assertEqual(r.returncode, 1, text(r.stderr))
                self.assertEqual(text(r.stderr), "zipstub-pack: error: " + message + "\n")
                self.assertFalse(os.path.exists(self.path("out.exe")))


if __name__ == "__main__":
    main()
