#!/usr/bin/env python3
"""What the packer refuses: everything the launcher could not read or would
read wrongly. Each refusal exits 1 with one line naming the file at fault
and leaves no output (and no temporary file) behind."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_support import STUB, P, PackTestCase, main, only_on, pack, probe, text

TWO_GIB = 1 << 31


def sparse(path, size, head=b""):
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size)


class Refusals(PackTestCase):

    def refused(self, args, names, out=None):
        """Runs the packer with args (stub and output added) and checks the refusal."""
        out = out or self.path("out.exe")
        before = self.dir_listing()
        r = pack(["--stub", P(self.stub), "-o", P(out)] + list(args))
        err = text(r.stderr)
        self.assertEqual(r.returncode, 1, err)
        self.assertTrue(err.startswith("zipstub-pack: error: "), err)
        self.assertEqual(err.count("\n"), 1, "one line: " + err)
        self.assertIn(names, err)
        self.assertFalse(os.path.exists(out), "no output written")
        self.assertEqual(self.dir_listing(), before, "no temporary file left")
        return err

    def test_name_outside_the_code_page(self):
        a = self.tree("a", {"\u65e5\u672c.txt": b"x", "ok.txt": b"y"})
        err = self.refused([P(a)], "\u65e5\u672c.txt")
        self.assertIn("code page 866", err)
        b = self.tree("b", {"caf\u00e9.txt": b"x"})
        self.refused([P(b)], "caf\u00e9.txt")  # in 850, not in 866
        self.refused(["--oem-codepage", "437", P(self.tree("c", {"\u0416.txt": b"x"}))], "\u0416.txt")

    def test_double_byte_names_whose_second_byte_reads_as_a_separator(self):
        # In code page 932 the second byte of 表 is 0x5C and that of ポ 0x7C:
        # the launcher reads names a character at a time, so they are taken.
        for i, name in enumerate(["\u8868.txt", "\u30dd/\u5341.txt", "\u3042.txt"]):
            with self.subTest(name=name):
                a = self.tree("a%d" % i, {name: b"x"})
                out = self.path("ok.exe")
                self.pack_ok(out, [a], ["--oem-codepage", "932"])
                self.assertEqual(probe(out)["entries"][0]["name"], name.encode("cp932"))
                os.remove(out)

    def test_two_inputs_with_one_entry_name(self):
        a = self.tree("a", {"x.txt": b"1"})
        b = self.tree("b", {"x.txt": b"2", "X.TXT2": b"3"})
        self.refused([P(a), P(b)], "x.txt")
        c = self.tree("c", {"X.txt": b"3"})
        err = self.refused([P(a), P(c)], "differs only in case")
        self.assertIn("X.txt", err)
        # The same input twice is the same name twice.
        self.refused([P(a), P(a)], "x.txt")

    def test_file_where_a_directory_must_be(self):
        a = self.tree("a", {"data": b"file"})
        b = self.tree("b", {"Data/inner.txt": b"x"})
        self.refused([P(a), P(b)], "needs a directory")

    def test_the_first_clash_is_told_for_any_number_of_threads(self):
        # The names are looked up in shares on several threads; the clash
        # told is the one a walk on one thread meets first, and two files of
        # one name come before a file where a directory must be, wherever
        # they stand. Clashes sit in different directories of a tree of
        # thousands of names.
        layout = {"d%02d/f%03d.txt" % (d, i): b"x" for d in range(30) for i in range(100)}
        cases = [  # (what the tree adds, what every message holds)
            ({"d07/F011.txt": b"y", "d21/F050.TXT": b"z", "d03/f009.txt-dir/in": b"w"}, "differs only in case"),
            ({"d12/F004.TXT/in": b"w", "d25/f070.TXT/deep/in": b"w"}, "needs a directory"),
            ({"d02/F001.TXT/in": b"w", "d28/F099.txt": b"y"}, "differs only in case"),
        ]
        for i, (more, why) in enumerate(cases):
            with self.subTest(case=i):
                tree = self.tree("t%d" % i, dict(layout, **more))
                messages = {jobs: self.refused(["-j", jobs, P(tree)], why) for jobs in ("1", "2", "5", "15")}
                self.assertEqual(len(set(messages.values())), 1, messages)

    def test_start_file_collides_with_an_input(self):
        a = self.tree("a", {"ProgStart.name": b"other.exe", "app.exe": b"MZ"})
        self.refused(["--start", "app.exe", P(a)], "ProgStart.name")

    def test_start_that_the_launcher_would_not_follow(self):
        a = self.tree("a", {"app.exe": b"MZ", "empty.exe": b"", "bin/x.exe": b"MZ"})
        cases = [("missing.exe", "names no file"), ("empty.exe", "empty file"), ("bin", "names no file"),
                 ("../app.exe", ".."), ("C:\\app.exe", "relative"), ("/app.exe", "relative")]
        for start, why in cases:
            with self.subTest(start=start):
                err = self.refused(["--start", start, P(a)], why)
                self.assertIn("--start", err)

    def test_entry_over_4_gib(self):
        a = self.tree("a", {"small.txt": b"x"})
        sparse(os.path.join(a, "huge.bin"), 0xFFFFFFFF)
        self.refused([P(a)], "huge.bin")

    def test_packed_file_over_2_gib(self):
        # The stub's 32-bit file positions end at 2 GiB - 1.
        big_stub = self.path("big_stub.exe")
        sparse(big_stub, TWO_GIB - 100, STUB)
        a = self.tree("a", {"noise.bin": os.urandom(4096)})
        out = self.path("out.exe")
        r = pack(["--stub", P(big_stub), "-o", P(out), P(a)])
        self.assertEqual(r.returncode, 1)
        self.assertIn("2 GiB", text(r.stderr))
        self.assertFalse(os.path.exists(out))
        sparse(big_stub, TWO_GIB - 10, STUB)
        r = pack(["--stub", P(big_stub), "-o", P(out), P(a)])
        self.assertEqual(r.returncode, 1)
        self.assertIn("big_stub.exe", text(r.stderr))
        self.assertFalse(os.path.exists(out))

    @only_on("host", "input paths beyond MAX_PATH")
    def test_names_at_the_length_limits(self):
        # The launcher's paths end at 259 characters, and it judges every
        # path as below the longest work directory name in its temporary
        # directory, which in the shortest, "C:\", is "C:\$NokTemp999999$\"
        # of 19: a file's path holds at most 240, a directory's 236 with its
        # '\' and the "*.*" of the removal's search. A name the launcher reads
        # only in part (500 bytes and more) has its own message.
        d = "d" * 99
        cases = [  # (layout, refusal or None)
            ({"f" * 240: b"x"}, None),
            ({d + "/" + "f" * 140: b"x"}, None),
            ({"e" * 236: None}, None),
            ({"f" * 241: b"x"}, "too long below any work directory"),
            ({d + "/" + "f" * 141: b"x"}, "too long below any work directory"),
            ({"e" * 237: None}, "too long below any work directory"),
            ({"/".join([d] * 4) + "/" + "f" * 99: b"x"}, "too long below any work directory"),  # 499
            ({"/".join([d] * 5) + "/f": b"x"}, "499"),  # 502
        ]
        for i, (layout, refusal) in enumerate(cases):
            with self.subTest(name=next(iter(layout))[:20], length=len(next(iter(layout)))):
                tree = self.tree("t%d" % i, layout)
                out = self.path("ok%d.exe" % i)
                if refusal is None:
                    self.pack_ok(out, [tree])
                    os.remove(out)
                else:
                    self.refused([P(tree)], refusal)

    @only_on("host", "65,536 files are slow to list under Wine")
    def test_more_than_65535_entries(self):
        a = self.path("many")
        os.makedirs(a)
        for i in range(65535):
            with open(os.path.join(a, "f%05d" % i), "wb"):
                pass
        with open(os.path.join(a, "f00000"), "wb") as f:
            f.write(b"MZ")
        started = time.time()
        self.pack_ok(self.path("full.exe"), [a])  # 65,535 fit
        self.assertEqual(probe(self.path("full.exe"))["count"], 65535)
        os.remove(self.path("full.exe"))
        # ProgStart.name is the one too many.
        self.refused(["--start", "f00000", P(a)], "65,535")
        self.assertLess(time.time() - started, 120)

    @only_on("host", "such names cannot exist on Windows")
    def test_names_windows_cannot_hold(self):
        for name in ["a:b.txt", "con.txt", "trailing.", "trailing ", "back\\slash", "q?.txt"]:
            with self.subTest(name=name):
                a = self.tree("w" + str(abs(hash(name))), {name: b"x"})
                self.refused([P(a)], name)

    @only_on("host", "such names cannot exist on Windows")
    def test_of_several_faults_the_first_by_name_is_told(self):
        # Whatever order the file system lists a directory in, its children
        # are taken by name: the same fault is told on every machine.
        bad = ["q%02d?.txt" % i for i in range(40)]
        tree = self.path("faults")
        os.makedirs(os.path.join(tree, "sub"))
        for name in reversed(bad):
            with open(os.path.join(tree, "sub", name), "wb") as f:
                f.write(b"x")
        for jobs in ("1", "8"):
            with self.subTest(jobs=jobs):
                err = self.refused(["-j", jobs, P(tree)], bad[0])
                self.assertNotIn(bad[1], err)

    @only_on("host", "POSIX names and links")
    def test_names_and_links_posix(self):
        a = self.tree("l", {"real/x.txt": b"x"})
        os.symlink(os.path.join(a, "real"), os.path.join(a, "loop"))
        self.refused([P(a)], "symbolic link to a directory")
        b = self.tree("b", {"x.txt": b"x"})
        os.symlink(os.path.join(b, "nowhere"), os.path.join(b, "dangling"))
        self.refused([P(b)], "dangling")
        c = self.tree("c", {})
        with open(os.path.join(c.encode(), b"bad\xffname"), "wb"):
            pass
        self.refused([P(c)], "not valid text")
        # A link to a file packs the file it names.
        d = self.tree("d", {"target.txt": b"content"})
        os.symlink(os.path.join(d, "target.txt"), os.path.join(d, "link.txt"))
        out = self.path("links.exe")
        self.pack_ok(out, [d])
        self.assertEqual([e["usize"] for e in probe(out)["entries"]], [7, 7])
        os.remove(out)

    def test_missing_and_wrong_kinds_of_files(self):
        a = self.tree("a", {"x.txt": b"x"})
        self.refused([P(self.path("nothing"))], "nothing")
        self.refused([P(a), P(self.path("missing.txt"))], "missing.txt")
        r = pack(["--stub", P(self.path("nostub.exe")), "-o", P(self.path("out.exe")), P(a)])
        self.assertEqual(r.returncode, 1)
        self.assertIn("nostub.exe", text(r.stderr))
        r = pack(["--stub", P(a), "-o", P(self.path("out.exe")), P(a)])
        self.assertEqual(r.returncode, 1, "a directory as the stub")
        self.assertIn("stub", text(r.stderr))
        empty_stub = self.path("empty_stub.exe")
        open(empty_stub, "wb").close()
        r = pack(["--stub", P(empty_stub), "-o", P(self.path("out.exe")), P(a)])
        self.assertEqual(r.returncode, 1)
        self.assertIn("empty", text(r.stderr))
        self.assertFalse(os.path.exists(self.path("out.exe")))

    def test_output_that_cannot_be_written(self):
        a = self.tree("a", {"x.txt": b"x"})
        os.makedirs(self.path("outdir"))
        r = pack(["--stub", P(self.stub), "-o", P(self.path("outdir")), P(a)])
        self.assertEqual(r.returncode, 1)
        self.assertIn("outdir", text(r.stderr))
        self.refused([P(a)], "nodir", out=self.path("nodir", "out.exe"))

    def test_existing_output_stays_untouched(self):
        out = self.path("out.exe")
        with open(out, "wb") as f:
            f.write(b"the previous package")
        a = self.tree("a", {"\u65e5.txt": b"x"})
        r = pack(["--stub", P(self.stub), "-o", P(out), P(a)])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(self.read(out), b"the previous package")
        self.assertEqual(self.dir_listing(), ["a", "out.exe", "stub.exe"])


if __name__ == "__main__":
    main()
