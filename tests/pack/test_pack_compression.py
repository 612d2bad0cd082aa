#!/usr/bin/env python3
"""Compression as the packer does it: the same bytes for any number of
threads; an entry larger than a piece (4 MiB) compressed in pieces that
join into one Deflate stream, which the launcher's own extraction (the
probe, over the launcher's zlib) reads back byte for byte, and --verify
passes; a file that Deflate would not make smaller is stored. --best
(zopfli) likewise, on a smaller tree: zopfli takes seconds a MiB."""
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_support as pe  # noqa: E402
import pack_support  # noqa: E402
from pack_support import P, PackTestCase, crc_of, main, pack, probe, run, PROBE, arg, text  # noqa: E402

MiB = 1 << 20
PIECE = 4 * MiB


def words(size, seed):
    return pack_support.words(size, seed, b"\r\n")


# Sizes around the cut, and what each is for.
TREE = {
    "app.exe": b"MZ" + words(30000, 1),
    "data/text-three-pieces.txt": words(2 * PIECE + 12345, 2),    # joined stream, pieces of text
    "data/random-two-pieces.bin": random.Random(3).randbytes(PIECE + 1),  # joined, stored blocks
    "data/zeros-two-pieces.bin": bytes(PIECE + 777),            # joined, a piece of long matches
    "data/exactly-a-piece.txt": words(PIECE, 4),                # whole, the largest
    "data/random-small.bin": random.Random(5).randbytes(3000),  # Deflate does not help: stored
    "data/tiny.txt": b"tiny\r\n",                               # stored as well
    "data/empty.txt": b"",
    "data/small-text.txt": words(3000, 6),                      # under 4 KiB: the other level
    # The last match runs on past 64 KiB of output after the last input
    # byte: a reader must still ask zlib for it.
    "data/zeros-64-kib-and-more.bin": bytes(65600),
}
MULTI = {n for n, d in TREE.items() if len(d) > PIECE}
STORED = {"data/random-small.bin", "data/tiny.txt", "data/empty.txt"}

# For --best: each kind of piece once. The entry of two pieces has
# repetitive data first (level 12, quick) and text after the cut, which
# zopfli compresses reaching back into the piece before.
BEST_TREE = {
    "app.exe": b"MZ" + words(20000, 7),
    "data/text.txt": words(60000, 8),
    "data/small-text.txt": words(3000, 9),
    "data/zeros-then-text.bin": bytes(PIECE - 5000) + words(15000, 10),
    "data/random.bin": random.Random(11).randbytes(20000),
    "data/tiny.txt": b"tiny\r\n",
    "data/empty.txt": b"",
}


class Compression(PackTestCase):

    @classmethod
    def setUpClass(cls):
        cls.stub_bytes = pe.make_pe()

    def setUp(self):
        super().setUp()
        with open(self.stub, "wb") as f:
            f.write(self.stub_bytes)
        self.app = self.tree("app", TREE)

    def packed(self, name, extra=()):
        out = self.path(name)
        self.pack_ok(out, [self.app], ["--start", "app.exe"] + list(extra))
        return out

    def test_the_same_bytes_for_any_number_of_threads(self):
        one = self.read(self.packed("j1.exe", ["-j", "1"]))
        for extra in (["-j", "2"], ["-j7"], ["--jobs=32"], []):
            with self.subTest(extra=extra):
                self.assertEqual(self.read(self.packed("jn.exe", extra)), one)

    def test_many_small_files_the_same_bytes_in_name_order(self):
        # More names than one range of the sort, several batches of the
        # pool, and directory entries among them: sorted, merged and moved
        # into place alike for any number of threads.
        layout = {"%s/f%04d.txt" % ("abcdefgh"[i % 8], i): b"line %d\r\n" % i * (i % 13) for i in range(12000)}
        layout.update({"empty/%d" % i: None for i in range(3)})
        tree = self.tree("many", layout)
        outs = {}
        for jobs in ("1", "2", "7", "15"):
            out = self.path("many-j%s.exe" % jobs)
            self.pack_ok(out, [tree], ["-j", jobs])
            outs[jobs] = self.read(out)
        self.assertEqual({j: o == outs["1"] for j, o in outs.items()}, {j: True for j in outs})
        names = [e["name"] for e in probe(self.path("many-j15.exe"))["entries"]]
        self.assertEqual(len(names), 12003)
        self.assertEqual(names, sorted(names))
        self.assertEqual(sorted(n.decode("ascii") for n in names),
                         sorted([n for n in layout if layout[n] is not None] + ["empty/%d/" % i for i in range(3)]))

    def test_the_launcher_extracts_every_entry_as_it_was(self):
        out = self.packed("packed.exe")
        seen = {e["name"].decode("cp866"): e for e in probe(out)["entries"]}
        for name, data in TREE.items():
            e = seen[name]
            with self.subTest(name=name):
                self.assertEqual(e["status"], 0, "read through the launcher's reader, CRC-32 checked")
                self.assertEqual((e["usize"], e["read"]), (len(data), len(data)))
                self.assertEqual(e["crc"], crc_of(os.path.join(self.app, *name.split("/"))))
                if name in STORED:
                    self.assertEqual((e["method"], e["csize"]), (0, len(data)))
                else:
                    self.assertEqual(e["method"], 8)
                if name in MULTI and name.endswith(".txt"):
                    self.assertLess(e["csize"], len(data) * 0.6)
        # And written to disk by the launcher's own extraction.
        dest = self.path("extracted")
        os.makedirs(dest)
        r = run(PROBE, ["--extract", arg(out), arg(dest)])
        self.assertEqual(r.returncode, 0, text(r.stdout))
        lines = text(r.stdout).split("\n")
        self.assertEqual([l for l in lines if l.startswith("extracted ") and l != "extracted 0"], [])
        for name, data in TREE.items():
            with self.subTest(name=name):
                self.assertEqual(self.read(os.path.join(dest, *name.split("/"))), data)

    def test_verify_passes(self):
        for extra in ([], ["--store"], ["-j", "1"]):
            with self.subTest(extra=extra):
                out = self.packed("v.exe", extra)
                r = pack(["--verify", P(out)])
                self.assertEqual(r.returncode, 0, text(r.stdout) + text(r.stderr))

    def test_best_reads_back_through_the_launcher_the_same_for_any_threads(self):
        app = self.tree("best-app", BEST_TREE)
        outs = {}
        for jobs in ("1", "3"):
            out = self.path("best-j%s.exe" % jobs)
            self.pack_ok(out, [app], ["--best", "--start", "app.exe", "-j", jobs])
            outs[jobs] = self.read(out)
        self.assertEqual(outs["1"], outs["3"])
        default = self.path("default.exe")
        self.pack_ok(default, [app], ["--start", "app.exe"])
        self.assertLess(len(outs["1"]), len(self.read(default)))
        packed = self.path("best-j1.exe")
        seen = {e["name"].decode("cp866"): e for e in probe(packed)["entries"]}
        for name, data in BEST_TREE.items():
            e = seen[name]
            with self.subTest(name=name):
                self.assertEqual(e["status"], 0, "read through the launcher's reader, CRC-32 checked")
                self.assertEqual((e["usize"], e["read"]), (len(data), len(data)))
                self.assertEqual(e["crc"], crc_of(os.path.join(app, *name.split("/"))))
                self.assertEqual(e["method"], 0 if name in ("data/random.bin", "data/tiny.txt", "data/empty.txt") else 8)

    def test_store_keeps_large_entries_whole(self):
        out = self.packed("stored.exe", ["--store"])
        for e in probe(out)["entries"]:
            with self.subTest(name=e["name"]):
                self.assertEqual((e["method"], e["status"]), (0, 0))
                self.assertEqual(e["csize"], e["usize"])


if __name__ == "__main__":
    main()
