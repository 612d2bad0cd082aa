#!/usr/bin/env python3
"""Hostile stubs and icons, as an attacker or a careless tool makes them:
each small file is made here in the form that once broke the packer (a
write past its buffer, an invalid PE written with exit 0, gigabytes asked
for, a string edited where no reader looks, a cut icon taken).

Each stub row gets, from the packer under test (the Linux one, or the
Windows one under Wine): with --version-string or --icon, one line and
exit 1 and nothing written, or a packed file whose edits read back; and
from --list and --verify of a packed file made of it by hand, the same
judgement in the same words, so that the views and the rewrite cannot
disagree. Each icon row is refused with one line, or taken and listed as
its images are.
"""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import hostile_support as h  # noqa: E402
from pack_support import P, PackTestCase, main, pack, raw_zip, text  # noqa: E402

OURS = h.version([h.string("FileVersion", "1.1"), h.string("ProductName", "zipstub"), h.string("ProductVersion", "1.1")])
PRODUCT = h.string("ProductName", "zipstub")


def text_section(data=b"\xc3" * 16):
    return (".text", 0x1000, data, None, None)


# (row, stub, the part the readers refuse, what they say). The part decides
# what is refused: PE headers that do not hold, any packing; a damaged
# resource directory, any rewrite; a damaged version resource, a rewrite
# of the strings.
HOSTILE_STUBS = [
    # Its raw data at 0 with a file alignment of 1: the rebuilt copy was
    # shorter than the headers it then wrote into.
    ("resource data over the headers",
     h.pe_image([(".rsrc", 0x200, h.resource_section([(16, 1, 0x419, OURS)], 0x200), 0, None)],
                file_alignment=1, section_alignment=1, resource=0),
     "headers", "section .rsrc's data starts at byte 0, inside the headers"),
    # Last in the table and the file, first in memory: SizeOfImage came out
    # below the other section.
    ("resources last in the file but not in memory",
     h.pe_image([(".text", 0x2000, b"\xc3" * 0x300, None, None),
                 (".rsrc", 0x1000, h.resource_section([(16, 1, 0x419, OURS)], 0x1000), None, None)]),
     "headers", "section .rsrc starts in memory at 0x1000, before 0x3000"),
    # Only a power of two, it was: 2 GiB were asked for before the refusal.
    ("a file alignment of 2 GiB",
     h.pe_image([text_section(), (".rsrc", 0x2000, h.resource_section([(16, 1, 0x419, OURS)], 0x2000), 0x400, None)],
                file_alignment=1 << 31, section_alignment=1 << 31, size_of_headers=0x400),
     "headers", "the file alignment of 2,147,483,648 is no power of two up to 65,536"),
    ("a SizeOfImage below its last section",
     h.stub_of([(16, 1, 0x419, OURS)], size_of_image=0x2000),
     "headers", "SizeOfImage (0x2000) ends before section .rsrc does"),
    # 300 entries a level, each level one table: 27 million resources in 7 KiB.
    ("resource tables that share entries",
     h.pe_image([text_section(), (".rsrc", 0x2000, h.shared_tables(0x2000, 300), None, None)]),
     "resources", "two entries lead to a resource data entry at offset 7,248"),
    # The rebuild sorted them, and the next rewrite edited the other one.
    ("two version resources out of order",
     h.stub_of([(16, 1, 0x419, OURS), (16, 2, 0x419, OURS)], order=lambda names: sorted(names, reverse=True)),
     "resources", "lists 1 after 2, out of the ascending order Windows' look-up needs"),
    # The table's value covered its strings: ProductName went where no reader looked.
    ("a string table whose value hides its strings",
     h.stub_of([(16, 1, 0x419, h.version([PRODUCT], table_value=PRODUCT))]),
     "version", "its string table \"041904B0\" has a value of"),
    ("a string whose length swallows the next ones",
     h.stub_of([(16, 1, 0x419, h.version(h.swallowing([h.string("CompanyName", "c"), PRODUCT])))]),
     "version", "the string \"CompanyName\" has blocks inside it"),
    ("a string named twice",
     h.stub_of([(16, 1, 0x419, h.version([PRODUCT, h.string("productname", "other")]))]),
     "version", "names \"productname\" twice"),
]

# (row, ELF stub, what the one line says). A 64-bit offset and size whose
# sum wraps past 2^64 ended the image inside the file, and it was taken.
WRAP = 1 << 64
HOSTILE_ELF_STUBS = [
    ("a segment whose end wraps past 2^64", h.elf(segments=[(1, WRAP - 0x1000, 0x1100)]),
     "is cut short inside its ELF program"),
    ("a section whose end wraps past 2^64", h.elf(sections=[(1, WRAP - 0x100, 0x200)]),
     "is cut short inside its ELF program"),
    ("a segment past the file's end, no wrap", h.elf(segments=[(1, 0x800, 0x1000)]),
     "is cut short inside its ELF program"),
]

# (row, icon file, what the one line says).
HOSTILE_ICONS = [
    # 2 MiB asking for 64 GiB: every entry named the one image's bytes.
    ("65,535 entries naming one image", h.ico([(16, 16, 32, h.bitmap(16, 16, 32))], entries=65535),
     "lies about its images: images 1 and 2 share bytes"),
    ("a PNG cut right after its IHDR", h.ico([(32, 32, 32, h.png(32, 32, cut=33))]), "is a PNG image cut short"),
    ("a PNG cut inside its pixels", h.ico([(32, 32, 32, h.png(32, 32)[:-20])]), "is a PNG image cut short"),
    # Listed as 32-bit, drawn as 1: Windows would pick it for the wrong screens.
    ("32 bits listed over a 1-bit bitmap", h.ico([(16, 16, 32, h.bitmap(16, 16, 1))]),
     "is a bitmap of 1 bit per pixel by its own header, but the directory says 32"),
]

# (row, icon file, what --list shows of it).
GOOD_ICONS = [
    ("a 1-bit bitmap, its depth left 0", h.ico([(16, 16, 0, h.bitmap(16, 16, 1))]), "16x16 1-bit"),
    ("a whole PNG beside a bitmap", h.ico([(16, 16, 4, h.bitmap(16, 16, 4)), (0, 0, 32, h.png(256, 256))]),
     "16x16 4-bit, 256x256 PNG"),
]


class Hostile(PackTestCase):

    def setUp(self):
        super().setUp()
        self.app = self.tree("app", {"app.exe": b"MZ the program\r\n" * 8})
        self.icon = self.write("small.ico", h.ico([(16, 16, 8, h.bitmap(16, 16, 8))]))

    def packing(self, stub, extra, name="out.exe"):
        out = self.path(name)
        return out, pack(["--stub", P(stub)] + extra + ["--start", "app.exe", "-o", P(out), P(self.app)])

    def assert_one_line(self, r, *says):
        err = text(r.stderr)
        self.assertEqual(r.returncode, 1, err)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertTrue(err.startswith("zipstub-pack: error: "), err)
        for s in says:
            self.assertIn(s, err)

    def hand_packed(self, stub_bytes):
        """stub + a stored archive holding the program it starts + trailer."""
        archive = raw_zip([b"packed.exe"], lambda i: b"MZ the program\r\n")
        return self.write("packed.exe", stub_bytes + archive + struct.pack("<I", len(archive)))

    def listing(self, packed):
        r = pack(["--list", "--json", P(packed)])
        self.assertEqual(r.returncode, 0, text(r.stderr))
        return json.loads(text(r.stdout))

    def test_hostile_stubs(self):
        for row, stub_bytes, part, says in HOSTILE_STUBS:
            with self.subTest(stub=row):
                stub = self.write("stub-%d.exe" % HOSTILE_STUBS.index((row, stub_bytes, part, says)), stub_bytes)
                lead = {"resources": "has a damaged resource section: ", "version": "has a damaged version resource: "}.get(part)
                before = self.dir_listing()
                # The rewrite: the strings need the version resource, the icon
                # the directory; both need the headers.
                for extra in (["--version-string", "ProductName=X"], ["--icon", P(self.icon)]):
                    out, r = self.packing(stub, extra)
                    if part == "version" and extra[0] == "--icon":
                        self.assertEqual(r.returncode, 0, text(r.stderr))
                        icons = self.listing(out)["stub"]["icons"]
                        self.assertEqual([(i["width"], i["bit_count"], i["problem"]) for i in icons], [(16, 8, None)])
                        os.remove(out)
                        continue
                    self.assert_one_line(r, "the stub's PE headers do not hold: " if part == "headers" else
                                         "the stub " + lead, says)
                    self.assertEqual(self.dir_listing(), before, "nothing written")
                out, r = self.packing(stub, [])
                if part == "headers":
                    self.assert_one_line(r, "the stub's PE headers do not hold: " + says)
                else:
                    self.assertEqual(r.returncode, 0, text(r.stderr))
                    os.remove(out)
                self.assertEqual(self.dir_listing(), before, "nothing written")

                # The views, of a packed file made of the stub by hand.
                packed = self.hand_packed(stub_bytes)
                damage = self.listing(packed)["stub"]["damage"]
                self.assertIn(says, damage[part] or "", damage)
                self.assertEqual([p for p in damage if damage[p]], [part], "one reader refused, the others read nothing")
                r = pack(["--verify", P(packed)])
                lines = text(r.stdout).splitlines()
                told = [line for line in lines if says in line]
                self.assertEqual(len(told), 1, lines)
                # PE headers that do not hold are no program; damaged resources
                # cost the icon or the version Windows shows.
                self.assertEqual(r.returncode, 1 if part == "headers" else 0, lines)
                self.assertEqual(": warning: " in told[0], part != "headers", told)
                os.remove(packed)

    def test_hostile_elf_stubs(self):
        for row, stub_bytes, says in HOSTILE_ELF_STUBS:
            with self.subTest(stub=row):
                stub = self.write("stub.elf", stub_bytes)
                before = self.dir_listing()
                out, r = self.packing(stub, [])
                self.assert_one_line(r, "stub.elf: " + says)
                self.assertEqual(self.dir_listing(), before, "nothing written")
                # The views read the image by the same reader.
                packed = self.hand_packed(stub_bytes)
                r = pack(["--list", P(packed)])
                self.assert_one_line(r, "packed.exe: " + says)

    def test_a_directory_behind_the_resources_stops_the_rewrite(self):
        """Found by fuzzing: a debug directory naming bytes behind the
        resource section, which the rebuilt section would grow over; the
        stub is sound, and packed as it is."""
        stub = self.write("behind.exe", h.stub_of([(16, 1, 0x419, OURS)], directories={6: (0x2800, 28)}))
        before = self.dir_listing()
        _, r = self.packing(stub, ["--version-string", "ProductName=X"])
        self.assert_one_line(r, "the stub keeps other data in or behind its resource section, so it cannot be rebuilt")
        self.assertEqual(self.dir_listing(), before, "nothing written")
        out, r = self.packing(stub, [])
        self.assertEqual(r.returncode, 0, text(r.stderr))
        self.assertEqual(self.listing(out)["stub"]["damage"], {"headers": None, "resources": None, "version": None})

    def test_a_group_that_lies_about_its_image_is_told(self):
        group = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", 16, 16, 0, 0, 1, 32,
                                                          len(h.bitmap(16, 16, 1)), 1)
        stub = h.stub_of([(3, 1, 0, h.bitmap(16, 16, 1)), (14, 1, 0, group), (16, 1, 0x419, OURS)])
        packed = self.hand_packed(stub)
        r = pack(["--list", P(packed)])
        self.assertIn("icon         16x16 32-bit (damaged: the image is a bitmap of 1 bit per pixel by its own "
                      "header, but the directory says 32)\n", text(r.stdout))
        r = pack(["--verify", P(packed)])
        self.assertEqual(r.returncode, 0, text(r.stdout))
        self.assertIn("warning: the stub's icon image 1 of 1 is a bitmap of 1 bit per pixel", text(r.stdout))

    def test_the_rewrite_edits_the_version_resource_the_views_show(self):
        """Two version resources in order: the first is the one shown, the
        one edited, and the one edited again when the packed stub is the
        stub of the next packing; the second stays as it was."""
        other = h.version([h.string("ProductName", "second")])
        stub = self.write("two.exe", h.stub_of([(16, 1, 0x419, OURS), (16, 2, 0x419, other)]))
        for product in ("First", "Again"):
            out, r = self.packing(stub, ["--version-string", "ProductName=" + product], name=product + ".exe")
            self.assertEqual(r.returncode, 0, text(r.stderr))
            seen = self.listing(out)["stub"]
            self.assertEqual(seen["product_name"], product)
            self.assertEqual(seen["damage"], {"headers": None, "resources": None, "version": None})
            copy = self.read(out)[:seen["size"]]
            self.assertIn(other, copy, "the second version resource as it was")
            stub = self.write(product + "-stub.exe", copy)
        self.assertEqual(seen["version"]["strings"]["ZipstubLauncher"], "1.1", "still known as ours")

    def test_hostile_icons(self):
        for row, ico, says in HOSTILE_ICONS:
            with self.subTest(icon=row):
                path = self.write("hostile.ico", ico)
                before = self.dir_listing()
                _, r = self.packing(self.stub, ["--icon", P(path)])
                self.assert_one_line(r, "hostile.ico: ", says)
                self.assertEqual(self.dir_listing(), before, "nothing written")

    def test_an_icon_file_past_64_mib_is_refused_unread(self):
        path = self.path("huge.ico")
        with open(path, "wb") as f:
            f.write(h.ico([(16, 16, 8, h.bitmap(16, 16, 8))]))
            f.truncate(64 * 1024 * 1024 + 1)  # sparse: nothing of it is read
        _, r = self.packing(self.stub, ["--icon", P(path)])
        self.assert_one_line(r, "huge.ico: is 67,108,865 bytes, more than the 64 MiB an icon file may have")

    def test_good_icons_are_listed_as_their_images(self):
        stub = self.write("ours.exe", h.stub_of([(16, 1, 0x419, OURS)]))
        for row, ico, shown in GOOD_ICONS:
            with self.subTest(icon=row):
                path = self.write("good.ico", ico)
                out, r = self.packing(stub, ["--icon", P(path)])
                self.assertEqual(r.returncode, 0, text(r.stderr))
                listed = text(pack(["--list", P(out)]).stdout)
                self.assertIn("icon         " + shown + "\n", listed)
                r = pack(["--verify", P(out)])
                self.assertEqual(r.returncode, 0, text(r.stdout))
                self.assertNotIn("warning", text(r.stdout))
                os.remove(out)


if __name__ == "__main__":
    main()
