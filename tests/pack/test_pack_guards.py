#!/usr/bin/env python3
"""What the packer never harms: the output is followed to the file it names
and compared by identity with the stub and the inputs; the stub must be a
whole PE or ELF image carrying no archive yet; --extract takes back every
directory it made. One table per class. Each row checks the exit code, what
was printed, and that nothing given to the packer changed (a snapshot of
every file's bytes, every link and every special file, before and after)."""
import os
import random
import socket
import stat
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_support import (ON_WINE, STUB, P, PackTestCase, main, pack, probe, raw_zip, snapshot,  # noqa: E402
                          spelled, text)
import pe_support as pe  # noqa: E402

LINUX_ONLY = "Linux only"
# The time a refusal of a FIFO may take: opening one would wait for ever.
FIFO_LIMIT = 60


class Guards(PackTestCase):

    def setUp(self):
        super().setUp()
        self.dist = self.tree("dist", {"readme.txt": b"the only copy\n", "app.exe": b"MZ app",
                                       "sub/deep.txt": b"deep"})
        self.elsewhere = self.tree("elsewhere", {"old.exe": b"an older packed file"})

    def given(self):
        """Everything the packer is given or may reach, for the snapshot."""
        return snapshot(self.dir)

    def leaves(self, *tops):
        """The files and empty directories at and below tops, relative."""
        out = []
        for top in tops:
            for dirpath, dirnames, filenames in os.walk(self.path(top)):
                rel = os.path.relpath(dirpath, self.dir).replace(os.sep, "/")
                out += [rel + "/" + n for n in filenames]
                if not dirnames and not filenames:
                    out.append(rel)
        return sorted(out)

    def one_line(self, r):
        err = text(r.stderr)
        self.assertEqual(err.count("\n"), 1, "one line: " + err)
        self.assertTrue(err.startswith("zipstub-pack: error: "), err)
        return err

    # -- the output -----------------------------------------------------------------------
    def test_output_that_would_harm_what_is_given(self):
        d = self.dir
        os.mkfifo(self.path("fifo"))
        os.symlink(os.path.join("dist", "readme.txt"), self.path("to_readme"))
        os.symlink("stub.exe", self.path("stub_link.exe"))
        os.symlink("dist", self.path("dist_link"))
        os.symlink("nowhere.exe", self.path("dangling.exe"))
        os.symlink("fifo", self.path("to_fifo"))
        os.link(self.path("dist", "readme.txt"), self.path("hard_readme.txt"))
        os.link(self.stub, self.path("hard_stub.exe"))
        os.makedirs(self.path("a_directory"))
        with socket.socket(socket.AF_UNIX) as s:
            s.bind(self.path("socket"))
        try:
            os.mknod(self.path("device"), stat.S_IFCHR | 0o600, os.makedev(1, 7))  # as /dev/full
        except (PermissionError, OSError):
            pass
        inside = "inside the input directory"
        rows = [
            # (what the output is, -o as spelled, inputs, the refusal, platforms)
            ("a file inside an input directory", spelled(d, "dist", "readme.txt"), ["dist"], inside, None),
            ("a file deeper inside an input directory", spelled(d, "dist", "sub", "deep.txt"), ["dist"], inside,
             None),
            ("a new file inside an input directory", spelled(d, "dist", "new.exe"), ["dist"], inside, None),
            ("inside an input directory by '..'", spelled(d, "dist", "sub", "..", "readme.txt"), ["dist"], inside,
             None),
            ("inside an input directory given as a link", spelled(d, "dist", "new.exe"), ["dist_link"], inside,
             None),
            ("inside an input directory through a link", spelled(d, "dist_link", "new.exe"), ["dist"], inside,
             None),
            ("a link to a file inside an input directory", spelled(d, "to_readme"), ["dist"], inside, None),
            ("a hard link to a file inside an input directory", spelled(d, "hard_readme.txt"), ["dist"],
             "under another name (a hard link)", None),
            ("a file argument", spelled(d, "dist", "readme.txt"), ["dist/readme.txt", "dist/app.exe"],
             "is the input", None),
            ("a file argument by '..'", spelled(d, "dist", "sub", "..", "app.exe"), ["dist/app.exe"],
             "is the input", None),
            ("the input directory", spelled(d, "dist"), ["dist"], "is the input directory", None),
            ("the stub", spelled(d, "stub.exe"), ["dist"], "is the stub", None),
            ("the stub by './'", spelled(d, ".", "stub.exe"), ["dist"], "is the stub", None),
            ("the stub by '..'", spelled(d, "dist", "..", "stub.exe"), ["dist"], "is the stub", None),
            ("the stub by a link", spelled(d, "stub_link.exe"), ["dist"], "is the stub", None),
            ("the stub by a hard link", spelled(d, "hard_stub.exe"), ["dist"], "is the stub", None),
            ("the stub in capitals", spelled(d, "STUB.EXE"), ["dist"], "is the stub", "wine"),
            ("the stub with '/'", "Z:" + d + "/stub.exe", ["dist"], "is the stub", "wine"),
            ("a FIFO", spelled(d, "fifo"), ["dist"], "only a regular file", None),
            ("a link to a FIFO", spelled(d, "to_fifo"), ["dist"], "only a regular file", None),
            ("a socket", spelled(d, "socket"), ["dist"], "is a socket", LINUX_ONLY),
            ("a device node", spelled(d, "device"), ["dist"], "is a character device", LINUX_ONLY),
            ("a directory", spelled(d, "a_directory"), ["dist"], "is a directory", None),
            # Wine shows a link that leads nowhere as nothing at all.
            ("a link that leads nowhere", spelled(d, "dangling.exe"), ["dist"], "broken symbolic link",
             LINUX_ONLY),
        ]
        for what, out, inputs, refusal, only in rows:
            if only == LINUX_ONLY and ON_WINE or only == "wine" and not ON_WINE:
                continue
            if what == "a device node" and not os.path.exists(self.path("device")):
                continue  # no device nodes here (no privilege for mknod)
            with self.subTest(output=what):
                before = self.given()
                r = pack(["--stub", P(self.stub), "-o", out] + [P(self.path(i)) for i in inputs],
                         timeout=FIFO_LIMIT)
                err = self.one_line(r)
                self.assertEqual(r.returncode, 1, err)
                self.assertIn(refusal, err)
                self.assertEqual(self.given(), before, "nothing given changed, no temporary file left")

    def test_output_that_is_a_link_is_written_through(self):
        # The documented choice: the link stays, its target gets the packed
        # file, replaced whole (a temporary file renamed over it).
        os.symlink(os.path.join("elsewhere", "old.exe"), self.path("current.exe"))
        os.symlink("current.exe", self.path("chain.exe"))
        for link in ["current.exe", "chain.exe"]:
            with self.subTest(link=link):
                before = snapshot(self.stub, self.dist, self.path("current.exe"), self.path("chain.exe"))
                r = pack(["--stub", P(self.stub), "-o", spelled(self.dir, link), P(self.dist)])
                self.assertEqual(r.returncode, 0, text(r.stderr))
                self.assertEqual(r.stderr, b"")
                self.assertEqual(snapshot(self.stub, self.dist, self.path("current.exe"), self.path("chain.exe")),
                                 before, "the stub, the inputs and both links as they were")
                target = self.path("elsewhere", "old.exe")
                self.assertEqual(self.read(target)[:len(STUB)], STUB)
                self.assertEqual(sorted(e["name"] for e in probe(target)["entries"]),
                                 [b"app.exe", b"readme.txt", b"sub/deep.txt"])
                self.assertEqual(sorted(os.listdir(self.elsewhere)), ["old.exe"], "no temporary file left")

    # -- the stub -------------------------------------------------------------------------
    def test_stub_that_is_not_one(self):
        whole_pe, elf = STUB, pe.make_elf()
        packed = self.path("packed.exe")
        self.pack_ok(packed, [self.dist])
        packed_bytes = self.read(packed)
        # An archive whose end record lies beyond the launcher's window,
        # behind a comment: only the trailer tells that it is there.
        archive = bytearray(raw_zip([b"a.txt"], lambda i: b"a"))
        struct.pack_into("<H", archive, len(archive) - 2, 65530)
        archive += bytes(65530)
        far = whole_pe + bytes(archive) + struct.pack("<I", len(archive))
        neither = "is neither a PE image (the Windows stub) nor an ELF image"
        rows = [
            # (what the stub is, its bytes, exit code, the refusal or None)
            ("text", b"#!/bin/sh\necho not a program\n", 1, neither),
            ("random bytes", random.Random(17).randbytes(5000), 1, neither),
            ("a ZIP archive", raw_zip([b"a.txt"], lambda i: b"a"), 1, neither),
            ("'MZ' and nothing behind", b"MZ" + bytes(200), 1, "no PE header"),
            ("a PE cut short in its DOS header", whole_pe[:40], 1, "cut short"),
            ("a PE cut short in its headers", whole_pe[:300], 1, "cut short"),
            ("a PE cut short in its sections", whole_pe[:len(whole_pe) - 1], 1, "cut short"),
            ("an ELF cut short in its header", elf[:40], 1, "cut short"),
            ("an ELF cut short in its program", elf[:2000], 1, "cut short"),
            ("a packed file", packed_bytes, 1, "is already a packed file; give the stub as built"),
            ("a packed file signed since", pe.attach_signature(packed_bytes, 512), 1, "is already a packed file"),
            ("a packed file whose end record only its trailer finds", far, 1, "is already a packed file"),
            ("a PE", whole_pe, 0, None),
            ("a PE with bytes behind its image", whole_pe + b"overlay" * 100, 0, None),
            ("an ELF", elf, 0, None),
            ("a signed PE", pe.attach_signature(whole_pe, 512), 0, None),
        ]
        for i, (what, data, rc, refusal) in enumerate(rows):
            with self.subTest(stub=what):
                stub = self.path("stub%d.exe" % i)
                with open(stub, "wb") as f:
                    f.write(data)
                out = self.path("out%d.exe" % i)
                before = self.given()
                r = pack(["--stub", P(stub), "-o", P(out), P(self.dist)])
                self.assertEqual(r.returncode, rc, text(r.stderr))
                if refusal:
                    err = self.one_line(r)
                    self.assertIn(refusal, err)
                    self.assertIn("stub%d.exe" % i, err)
                    self.assertEqual(self.given(), before, "nothing written, nothing given changed")
                else:
                    self.assertEqual(r.stderr, b"")
                    self.assertEqual(self.read(out)[:len(data)], data)
                    self.assertTrue(probe(out)["opened"])
                    after = self.given()
                    del after[out]
                    self.assertEqual(after, before)
                    os.remove(out)
                os.remove(stub)

    def test_signed_stub_still_warns_when_verified(self):
        signed = self.path("signed_stub.exe")
        with open(signed, "wb") as f:
            f.write(pe.attach_signature(STUB, 512))
        out = self.path("out.exe")
        r = pack(["--stub", P(signed), "-o", P(out), P(self.dist)])
        self.assertEqual(r.returncode, 0, text(r.stderr))
        r = pack(["--verify", P(out)])
        self.assertIn("warning: the signature stands before the archive", text(r.stdout))

    # -- --extract ------------------------------------------------------------------------
    def test_extract_takes_back_every_directory_it_made(self):
        # The last entry's data is damaged: the launcher fails the whole
        # package, after the first entries are written.
        archive = bytearray(raw_zip([b"a/first.txt", b"z/last.txt"], lambda i: [b"first", b"last"][i]))
        at = archive.rfind(b"z/last.txt", 0, archive.find(b"PK\x01\x02")) + len(b"z/last.txt")
        archive[at] ^= 0xFF
        refused = self.path("refused.exe")
        with open(refused, "wb") as f:
            f.write(STUB + bytes(archive) + struct.pack("<I", len(archive)))
        good = self.path("good.exe")
        self.pack_ok(good, [self.dist])
        os.makedirs(self.path("there", "empty"))
        rows = [
            # (the package, DIR as spelled, exit code, what stands after)
            (refused, ["new"], 1, ["there/empty"]),
            (refused, ["missing", "a", "b"], 1, ["there/empty"]),
            (refused, ["there", "a", "b"], 1, ["there/empty"]),
            (refused, ["there", "empty"], 1, ["there/empty"]),
            (refused, ["there", "empty", "x", "y"], 1, ["there/empty"]),
            (refused, ["missing", "a", "..", "b"], 1, ["there/empty"]),
            (good, ["made", "a", "b"], 0, ["made/a/b/app.exe", "made/a/b/readme.txt", "made/a/b/sub/deep.txt",
                                          "there/empty"]),
        ]
        for packed, parts, rc, left in rows:
            with self.subTest(package=os.path.basename(packed), dir="/".join(parts)):
                before = snapshot(refused, good, self.stub, self.dist)
                r = pack(["--extract", P(packed), spelled(self.dir, *parts)])
                self.assertEqual(r.returncode, rc, text(r.stderr))
                if rc:
                    err = self.one_line(r)
                    self.assertIn("nothing was written", err)
                self.assertEqual(snapshot(refused, good, self.stub, self.dist), before)
                self.assertEqual(self.leaves("new", "missing", "there", "made"), left)

if __name__ == "__main__":
    main()
