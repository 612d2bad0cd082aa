#!/usr/bin/env python3
"""--list, --verify and --extract: our packages, the damaged and hostile
fixtures, archives of other tools appended to the stub, signed files and
the edges of the launcher's search window, each held against the launcher's
own reader (the probe) where it decides. Bad input gets one line and exit 1.
"""
import io
import json
import os
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
sys.dont_write_bytecode = True
import extract_make_fixtures as fixtures  # noqa: E402
from pack_support import (FIXED_TIME, ON_WINE, P, PackTestCase, main, pack, probe, raw_zip, text)  # noqa: E402
import pe_support as pe  # noqa: E402

TREE = {
    "app.exe": b"MZ the program\r\n" * 50,
    "bin/tool.dll": bytes(range(256)) * 40,
    "bin/empty.cfg": b"",
    "\u0414\u0430\u043d\u043d\u044b\u0435/\u041e\u0442\u0447\u0451\u0442.txt": "\u041f\u0440\u0438\u0432\u0435\u0442".encode(),
    "logs": None,
    "ro.txt": b"read-only\r\n",
}


def zip_bytes(entries, comment=b"", streamed=False, zip64=False):
    """An archive written by the fixtures' writer in the form the test
    names, whatever a ZIP library's release would write: entries are (name,
    data, method), their local headers without extra fields. streamed: the
    CRC and sizes in a data descriptor behind each entry's data (flag bit
    3), as a writer that cannot seek puts them; zip64: ZIP64 sizes in every
    header, and a ZIP64 end record with its locator before the end record."""
    assert not (streamed and zip64)
    form = {"streamed": True} if streamed else {"zip64": "sizes"} if zip64 else {}
    return fixtures.build([fixtures.entry(name, data, method=method, **form) for name, data, method in entries],
                          comment=comment, zip64_end=zip64)


def python_zip(entries):
    """The same entries as Python's zipfile writes them, in whatever form its
    release chooses."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2011, 5, 6, 9, 8, 28))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()


class View(PackTestCase):

    def setUp(self):
        super().setUp()
        self.pe_stub = self.path("pe_stub.exe")
        with open(self.pe_stub, "wb") as f:
            f.write(pe.make_pe())
        self.stub = self.pe_stub  # what our packer packs onto here

    # -- helpers ----------------------------------------------------------------------
    def run_mode(self, mode, packed, *more, extra=()):
        r = pack(list(extra) + [mode, P(packed)] + [P(m) for m in more])
        return r.returncode, text(r.stdout), text(r.stderr)

    def listing(self, packed, extra=()):
        rc, out, err = self.run_mode("--list", packed, extra=list(extra) + ["--json"])
        self.assertEqual(rc, 0, err)
        return json.loads(out)

    def appended(self, name, archive, stub=None):
        stub_bytes = self.read(stub or self.pe_stub)
        return self.write(name, stub_bytes + archive + struct.pack("<I", len(archive)))

    def our_package(self, name="packed.exe", start="app.exe"):
        app = self.tree("app", TREE)
        os.chmod(os.path.join(app, "ro.txt"), 0o444)
        out = self.path(name)
        self.pack_ok(out, [app], ["--start", start] if start else [])
        return app, out

    def assert_tree_equal(self, want_root, got_root, times=True):
        def walk(root):
            found = {}
            for dirpath, dirnames, filenames in os.walk(root):
                for n in dirnames + filenames:
                    p = os.path.join(dirpath, n)
                    found[os.path.relpath(p, root)] = p
            return found
        want, got = walk(want_root), walk(got_root)
        self.assertEqual(sorted(got), sorted(want))
        for rel, p in want.items():
            q = got[rel]
            with self.subTest(entry=rel):
                self.assertEqual(os.path.isdir(q), os.path.isdir(p))
                if os.path.isdir(p):
                    continue
                self.assertEqual(self.read(q), self.read(p))
                if times:
                    self.assertEqual(int(os.stat(q).st_mtime) // 60, int(os.stat(p).st_mtime) // 60,
                                     "the time, to the minute")
                    self.assertEqual(int(os.stat(q).st_mtime) % 60, 0, "the seconds are not used")
                self.assertEqual(os.access(q, os.W_OK), os.access(p, os.W_OK), "read-only kept")

    def assert_refused(self, packed, expected, out_dir=None, extra=()):
        """--extract fails with one line naming the problem, and leaves nothing."""
        out_dir = out_dir or self.path("refused")
        rc, out, err = self.run_mode("--extract", packed, out_dir, extra=extra)
        self.assertEqual(rc, 1, out + err)
        self.assertTrue(err.startswith("zipstub-pack: error: "), err)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn(expected, err)
        self.assertFalse(os.path.exists(out_dir), "nothing written, not even DIR")

    # -- our packages -------------------------------------------------------------------
    def test_list_of_our_package(self):
        app, packed = self.our_package()
        seen = self.listing(packed)
        stub_size = len(self.read(self.pe_stub))
        self.assertEqual(seen["stub"], {"kind": "PE", "description": "PE32 for i386, GUI", "size": stub_size,
                                        "ours": True, "product_name": "zipstub", "product_version": "1.1",
                                        "file_version": "1.1",
                                        "damage": {"headers": None, "resources": None, "version": None},
                                        "marked": False, "launcher_version": "1.1", "icons": [],
                                        "version": {"fixed_file_version": "1.1.0.0",
                                                    "fixed_product_version": "1.1.0.0", "table": "041904B0",
                                                    "strings": {"FileVersion": "1.1", "ProductName": "zipstub",
                                                                "ProductVersion": "1.1"}}})
        total = os.path.getsize(packed)
        self.assertEqual(seen["archive"]["offset"], stub_size)
        self.assertEqual(seen["archive"]["length"], total - stub_size - 4)
        self.assertEqual(seen["archive"]["end_record_from_end"], 26)
        self.assertTrue(seen["archive"]["opens"])
        self.assertEqual(seen["trailer"], {"present": True, "value": total - stub_size - 4, "agrees": True})
        self.assertEqual(seen["signature"], {"present": False})
        with zipfile.ZipFile(packed) as z:
            infos = z.infolist()
        self.assertEqual(len(seen["entries"]), len(infos))
        for info, e in zip(infos, seen["entries"]):
            raw = info.filename.encode("cp437")  # zipfile's reading of bytes without the UTF-8 flag
            with self.subTest(name=raw):
                self.assertEqual(bytes.fromhex(e["stored_name_hex"]), raw)
                self.assertEqual(e["name"], raw.decode("cp866").replace("/", "\\"), "OEM 866 as the launcher writes it")
                self.assertEqual((e["size"], e["packed_size"], e["crc32"]),
                                 (info.file_size, info.compress_size, "%08x" % info.CRC))
                self.assertEqual(e["method"], info.compress_type)
                self.assertEqual(e["attributes"], info.external_attr)
                self.assertEqual(e["time"], "2011-05-06 09:08:28")
                # The launcher gives a directory neither its time nor its attributes.
                directory = raw.endswith(b"/")
                self.assertEqual(e["written_time"], None if directory else "2011-05-06 09:08")
                self.assertEqual(e["attributes_applied"], not directory)
                self.assertIsNone(e["refused"])
        self.assertEqual(seen["start"], {"start_file": True, "line": "app.exe", "rule": "start_file",
                                         "program": "app.exe", "found": True})
        rc, out, err = self.run_mode("--list", packed)
        self.assertEqual(rc, 0, err)
        self.assertEqual(seen["rules"], {"launcher": "Windows", "oem_code_page": 866, "ansi_code_page": 1251,
                                         "best_fit_known": True, "case_sensitive": False})
        for words in ["zipstub 1.1 (version resource)", "it agrees", "signature    none",
                      "\u0414\u0430\u043d\u043d\u044b\u0435\\\u041e\u0442\u0447\u0451\u0442.txt",
                      "not applied          n/a    00000000  logs\\", "rules        Windows' (a PE stub)",
                      "----A", "R---A", "2011-05-06 09:08:28", "starts       app.exe (the first line of ProgStart.name)"]:
            self.assertIn(words, out)

    def test_round_trip(self):
        app, packed = self.our_package()
        rc, out, err = self.run_mode("--verify", packed)
        self.assertEqual((rc, err), (0, ""), out)
        self.assertIn("the launcher runs it as packed: 7 entries, starting app.exe", out)
        out_dir = self.path("out")
        rc, out, err = self.run_mode("--extract", packed, out_dir)
        self.assertEqual(rc, 0, err)
        os.remove(os.path.join(out_dir, "ProgStart.name"))
        self.assert_tree_equal(app, out_dir)
        # Into an existing empty directory too; a directory with anything in it is refused.
        rc, _, err = self.run_mode("--extract", packed, out_dir)
        self.assertEqual(rc, 1)
        self.assertIn("not empty", err)

    def test_oem_code_page_decides_the_names(self):
        a = self.tree("a", {"\u00e9t\u00e9.txt": b"x", "app.exe": b"MZ"})
        out = self.path("cp850.exe")
        self.pack_ok(out, [a], ["--oem-codepage", "850", "--start", "app.exe"])
        names = {e["name"] for e in self.listing(out, ["--oem-codepage", "850"])["entries"]}
        self.assertIn("\u00e9t\u00e9.txt", names)
        # Read as 866, the same bytes are Cyrillic letters.
        names = {e["name"] for e in self.listing(out)["entries"]}
        self.assertIn("\u0419t\u0419.txt".replace("\u0419", b"\x82".decode("cp866")), names)

    # -- the fixtures: each damaged or hostile package is named and refused -----------------
    def test_damaged_and_hostile_fixtures(self):
        d = self.path("fixtures")
        program = self.write("prog.exe", b"MZ a program")
        subprocess.run([sys.executable, fixtures.__file__, "--out", d, "--stub", self.pe_stub, "--program", program],
                       check=True, stdout=subprocess.DEVNULL)
        expected = {
            "crc_mismatch": "fails its CRC-32 check", "crc_mismatch_stored": "fails its CRC-32 check",
            "deflate_damaged": "damaged Deflate data", "deflate_cut": "gives 10,000 bytes of data, not the 20,000",
            "size_too_large": "not the 2,240 its header declares",
            "size_too_small": "fails its CRC-32 check", "method_unsupported": "method 12",
            "local_disagrees": "local header that gives method 0", "up_slash": "leads out",
            "up_backslash": "leads out", "up_nested": "leads out", "up_behind_drive": "leads out",
            "drive_relative": "':'", "up_space": "leads out", "up_three_dots": "leads out",
            "up_directory": "leads out", "device_con": "device", "device_nul": "device", "device_com": "device",
            "stream": "':'", "name_600": "600 bytes", "quote_directory": "character",
            "quote_backslash": "character", "quote_behind_drive": "character", "quote_file": "character",
            "char_quote": "character", "char_pipe": "character", "char_less": "character",
            "char_greater": "character", "char_question": "character", "char_star": "character",
            "char_control": "character", "device_com0": "device", "device_lpt0": "device",
            "device_superscript": "device", "directory_over_file": "needs a directory",
            "directory_below_file": "needs a directory", "deep_481": "too long below any work directory",
            "truncated": "no ZIP archive found", "cut_in_end_record": "cut short",
            "trailer_spells_signature": "cut short", "count_zero_crc": "counts 0 entries",
            "count_short": "the central directory holds", "zip64_locator": "ZIP64",
            "encrypted": "is encrypted",
            "utf8_invalid": "flagged UTF-8 (flag bit 11) that is no UTF-8",
            "utf8_overlong_climb": "flagged UTF-8 (flag bit 11) that is no UTF-8",
            "utf8_fullwidth_climb": "\"..\\x\" leads out of the work directory (stored as \"\uff0e\uff0e\uff0fx\", "
                                    "written with Windows' best fit in code page 1251)",
            "utf8_no_ansi_character": "\"??.txt\" holds a character that Windows file names cannot (stored as "
                                      "\"\u65e5\u672c.txt\"",
            "zip64_missing": "a size of 0xFFFFFFFF in its central directory header that no ZIP64 extra field",
            "zip64_short": "(read from beyond its ZIP64 extra field, which is too short)",
            "zip64_too_large": "a size of 4 GiB or more",
        }
        made = sorted(f[:-4] for f in os.listdir(d) if f.endswith(".exe") and f != "control.exe"
                      and not f.startswith("runs_"))
        self.assertEqual(sorted(expected), made, "every fixture has its expectation")
        cases = sorted(expected)
        for case in cases:
            packed = os.path.join(d, case + ".exe")
            # The superscript two is a port only where the OEM code page has it.
            extra = ["--oem-codepage", "437"] if case in fixtures.LOCALES else []
            with self.subTest(case=case):
                rc, out, err = self.run_mode("--verify", packed, extra=extra)
                self.assertEqual(rc, 1, out + err)
                self.assertIn(expected[case], out + err)
                problems = [l for l in (out + err).splitlines() if "warning:" not in l]
                self.assertTrue(problems)
                self.assertFalse(probe(packed)["opened"] and case in (
                    "truncated", "cut_in_end_record", "trailer_spells_signature", "count_zero_crc", "zip64_locator"),
                    "the launcher's reader refuses what --verify calls no archive")
                self.assert_refused(packed, expected[case] if "ZIP64" not in expected[case] else "ZIP64",
                                    self.path("x_" + case), extra)
        control = os.path.join(d, "control.exe")
        rc, out, err = self.run_mode("--verify", control)
        self.assertEqual(rc, 0, out + err)
        rc, out, err = self.run_mode("--extract", control, self.path("control"))
        self.assertEqual(rc, 0, err)
        self.assertEqual(sorted(os.listdir(self.path("control"))),
                         ["ProgStart.name", "after.txt", "before.txt", "middle.txt", "prog.exe"])

    # -- other tools' archives ------------------------------------------------------------
    def test_archives_of_other_tools(self):
        src = self.tree("src", {"prog.exe": b"MZ prog" * 30, "sub/data.txt": b"data " * 100,
                                "ProgStart.name": b"prog.exe\r\n"})
        env = dict(os.environ, TZ="UTC")
        infozip = self.path("infozip.zip")
        subprocess.run(["zip", "-q", "-r", "-9", infozip, "."], cwd=src, env=env, check=True)
        adjusted = self.path("adjusted.exe")
        with open(adjusted, "wb") as f:
            f.write(self.read(self.pe_stub) + self.read(infozip))
        subprocess.run(["zip", "-q", "-A", adjusted], env=env, check=True, stdout=subprocess.DEVNULL)
        entries = [("ProgStart.name", b"prog.exe", zipfile.ZIP_DEFLATED), ("prog.exe", b"MZ prog" * 30, zipfile.ZIP_STORED),
                   ("sub/data.txt", b"data " * 100, zipfile.ZIP_DEFLATED)]
        cases = {
            "infozip": self.appended("infozip.exe", self.read(infozip)),
            "infozip_offsets_adjusted": adjusted,
            "python": self.appended("python.exe", python_zip(entries)),
            "comment": self.appended("comment.exe", zip_bytes(entries, comment=b"c" * 3000)),
            "data_descriptors": self.appended("streamed.exe", zip_bytes(entries, streamed=True)),
            "no_trailer": self.write("bare.exe", self.read(self.pe_stub) + zip_bytes(entries)),
        }
        for case, packed in cases.items():
            with self.subTest(case=case):
                self.assertTrue(probe(packed)["opened"])
                rc, out, err = self.run_mode("--verify", packed)
                self.assertEqual(rc, 0, out + err)
                seen = self.listing(packed)
                names = sorted(e["name"] for e in seen["entries"] if not e["directory"])
                self.assertEqual(names, ["ProgStart.name", "prog.exe", "sub\\data.txt"])
                self.assertEqual(seen["trailer"]["present"], case != "no_trailer" and "adjusted" not in case)
                out_dir = self.path("x_" + case)
                rc, out, err = self.run_mode("--extract", packed, out_dir)
                self.assertEqual(rc, 0, err)
                self.assertEqual(self.read(os.path.join(out_dir, "sub", "data.txt")), b"data " * 100)
        # Info-ZIP's own extraction agrees with ours.
        os.remove(os.path.join(src, "ProgStart.name"))
        os.remove(os.path.join(self.path("x_infozip"), "ProgStart.name"))
        self.assert_tree_equal(src, self.path("x_infozip"), times=False)

    def test_package_of_the_linux_launcher(self):
        self.stub = self.write("launcher", pe.make_elf(pe.linux_mark()))
        app, packed = self.our_package()
        seen = self.listing(packed)
        self.assertEqual((seen["stub"]["kind"], seen["stub"]["size"], seen["stub"]["ours"]), ("ELF", 4096, True))
        self.assertEqual(seen["archive"]["offset"], 4096)
        rc, out, err = self.run_mode("--verify", packed)
        self.assertEqual(rc, 0, out + err)
        self.assertNotIn("warning", out, "the Linux launcher, known by its mark")
        # Judged by the Linux launcher's rules: its code page pairs, case kept.
        self.assertEqual(seen["rules"], {"launcher": "Linux", "oem_code_page": 866, "ansi_code_page": 1251,
                                         "best_fit_known": True, "case_sensitive": True,
                                         "locale_languages": ["be", "bg", "ky", "mk", "mn", "ru", "sah", "tg", "tt",
                                                              "uk"],
                                         "utf8_names": False})
        rc, out, _ = self.run_mode("--list", packed)
        self.assertIn("rules        the Linux launcher's (an ELF stub)", out)

    def test_linux_launcher_for_a_language_it_pairs_no_code_pages_for(self):
        """No locale gives the Linux launcher OEM code page 949 (or 936, 737,
        or 720, which the packer's tables hold all the same): the language
        stands for one without a pair,
        whose UTF-8 locale takes UTF-8 as its ANSI code page and reads names
        from 437. The packer writes names in UTF-8 then, which that launcher
        writes as they are, and the view judges them so."""
        self.stub = self.write("launcher", pe.make_elf(pe.linux_mark()))
        korean = {"\ub2e4\uc6b4\ub85c\ub4dc/\ud30c\uc77c.txt": b"x", "\uc571.exe": b"MZ prog",
                  "\u039b\u03ae\u03c8\u03b7.txt": b"y", "\u0141\u00f3d\u017a.txt": b"z", "plain.txt": b"p"}
        for oem in ("949", "936", "737", "720"):
            with self.subTest(oem=oem):
                out = self.path(f"utf8-{oem}")
                self.pack_ok(out, [self.tree("app-" + oem, korean)], ["--oem-codepage", oem, "--start", "\uc571.exe"])
                rc, text_out, err = self.run_mode("--verify", out, extra=["--oem-codepage", oem])
                self.assertEqual(rc, 0, text_out + err)
                self.assertIn("starting \uc571.exe", text_out)
                self.assertNotIn("warning", text_out)
                seen = self.listing(out, ["--oem-codepage", oem])
                self.assertEqual((seen["rules"]["oem_code_page"], seen["rules"]["ansi_code_page"],
                                  seen["rules"]["utf8_names"], seen["rules"]["locale_languages"]),
                                 (437, 65001, True, []))
                names = {e["name"] for e in seen["entries"] if not e["directory"]}
                self.assertEqual(names, {k.replace("/", "\\") for k in korean} | {"ProgStart.name"})
                # Stored in UTF-8 with flag bit 11, the ASCII names and ProgStart.name as they are.
                with zipfile.ZipFile(out) as z:
                    flags = {i.filename: i.flag_bits & 0x800 for i in z.infolist()}
                    self.assertEqual(z.read("ProgStart.name"), "\uc571.exe".encode())
                self.assertEqual(flags["plain.txt"], 0)
                self.assertEqual(flags["\u0141\u00f3d\u017a.txt"], 0x800)
                dest = self.path("x-" + oem)
                rc, _, err = self.run_mode("--extract", out, dest, extra=["--oem-codepage", oem])
                self.assertEqual(rc, 0, err)
                self.assertEqual(self.read(os.path.join(dest, "\ub2e4\uc6b4\ub85c\ub4dc", "\ud30c\uc77c.txt")), b"x")
        # A pair of its own keeps the OEM names: Greek has none in 866.
        r = pack(["--stub", P(self.stub), "--oem-codepage", "866", "-o", P(self.path("ru.exe")),
                  P(self.tree("ru", korean))])
        self.assertEqual(r.returncode, 1, text(r.stderr))
        self.assertIn("cannot be written in code page 866", text(r.stderr))

    def test_zip64_is_refused(self):
        packed = self.appended("zip64.exe", zip_bytes([("zip64.exe", b"MZ prog", zipfile.ZIP_STORED)], zip64=True))
        self.assertFalse(probe(packed)["opened"])
        rc, out, _ = self.run_mode("--verify", packed)
        self.assertEqual(rc, 1)
        self.assertIn("ZIP64", out)

    # -- the search window, signatures ------------------------------------------------------
    def test_signature_and_comment_at_the_edge_of_the_window(self):
        _, packed = self.our_package()
        data = self.read(packed)
        room = pe.signature_room(data)
        stored_comment = 65535 - 22 - 4  # the largest comment that still leaves the record in the window
        eocd = data.rfind(b"PK\x05\x06")
        def with_comment(n):
            return data[:eocd + 20] + struct.pack("<H", n) + b"c" * n + data[-4:]
        cases = [
            ("signature_fits", pe.attach_signature(data, room), True),
            ("signature_too_large", pe.attach_signature(data, room + 8), False),
            ("comment_fits", with_comment(stored_comment), True),
            ("comment_too_long", with_comment(stored_comment + 1), False),
        ]
        for name, content, fits in cases:
            path = self.write(name + ".exe", content)
            with self.subTest(case=name):
                self.assertEqual(probe(path)["opened"], fits, "the launcher's reader")
                rc, out, err = self.run_mode("--verify", path)
                self.assertEqual(rc, 0 if fits else 1, out + err)
                if not fits:
                    self.assertIn("searches only the last 65,535", out)
                if name.startswith("signature"):
                    if fits:
                        seen = self.listing(path)
                        self.assertEqual(seen["signature"]["size"], room)
                        self.assertTrue(seen["signature"]["behind_archive"])
                        self.assertTrue(seen["trailer"]["agrees"])
                        self.assertIn("; signed", out)
                    else:
                        self.assertIn("the signature behind the archive takes", out)
        # The room is what --help promises, less the alignment of this file.
        self.assertGreaterEqual(room, 65509 - 7 - 7)

    def test_signed_before_packing_is_told(self):
        signed_stub = self.write("signed_stub.exe", pe.attach_signature(self.read(self.pe_stub), 512))
        self.stub = signed_stub
        _, packed = self.our_package()
        rc, out, _ = self.run_mode("--verify", packed)
        self.assertEqual(rc, 0, out)
        self.assertIn("warning: the signature stands before the archive", out)

    # -- the launcher's limits ---------------------------------------------------------------
    def test_exactly_65535_entries(self):
        names = [b"ProgStart.name", b"prog.exe"] + [b"f%05d" % i for i in range(65533)]
        data = {0: b"prog.exe", 1: b"MZ"}
        packed = self.appended("full.exe", raw_zip(names, lambda i: data.get(i, b"")))
        self.assertEqual(probe(packed)["count"], 65535)
        rc, out, err = self.run_mode("--verify", packed)
        self.assertEqual(rc, 0, out + err)
        self.assertIn("65,535 entries", out)

    def test_two_gib_is_refused(self):
        archive = raw_zip([b"ProgStart.name", b"prog.exe"], lambda i: [b"prog.exe", b"MZ"][i])
        path = self.path("huge.exe")
        with open(path, "wb") as f:
            f.write(self.read(self.pe_stub))
            f.seek((1 << 31) - len(archive) // 2)
            f.write(archive + struct.pack("<I", len(archive)))
        self.assertFalse(probe(path)["opened"])
        rc, out, _ = self.run_mode("--verify", path)
        self.assertEqual(rc, 1)
        self.assertIn("below 2 GiB", out)
        self.assert_refused(path, "below 2 GiB")

    # -- the program to start ---------------------------------------------------------------------
    def test_program_to_start(self):
        base = [("bin/app.exe", b"MZ app", zipfile.ZIP_DEFLATED), ("empty.exe", b"", zipfile.ZIP_STORED),
                ("dir/", b"", zipfile.ZIP_STORED)]
        own = [("named.exe", b"MZ own", zipfile.ZIP_STORED)]
        # start file content (None: no ProgStart.name), extra entries, program, and what --verify
        # says: a problem (it fails), or a warning (the launcher runs the default), or neither.
        fallback = "so the launcher starts \"named.exe\" because the packed file bears that name"
        cases = [
            (b"bin\\app.exe\r\n", [], "bin\\app.exe", None, None),
            (b"bin/app.exe\nsecond line", [], "bin\\app.exe", None, None),
            (b"BIN\\APP.EXE\0junk", [], "bin\\app.exe", None, None),  # found as Windows finds it
            (b"missing.exe", own, "named.exe", None, "which is not in the package, " + fallback),
            (b"empty.exe", own, "named.exe", None, "an empty file, " + fallback),
            (b"dir", own, "named.exe", None, "a directory, " + fallback),
            (b"\r\nbin\\app.exe", own, "named.exe", None, "first line of ProgStart.name is empty, " + fallback),
            (b"..\\outside.exe", own, "named.exe", None, "outside the work directory, " + fallback),
            (b"missing.exe", [], "named.exe", "which is not in the package, and the package holds no \"named.exe\"",
             None),
            (None, own, "named.exe", None, "the launcher starts \"named.exe\" because the packed file bears that name"),
            (None, [], "named.exe", "holds no \"named.exe\"", None),
            (None, [("named.exe", b"", zipfile.ZIP_STORED)], "named.exe", "is empty", None),
        ]
        for i, (start, extra, program, problem, warning) in enumerate(cases):
            entries = base + extra + ([("ProgStart.name", start, zipfile.ZIP_STORED)] if start is not None else [])
            os.makedirs(self.path("s%d" % i))
            packed = self.appended(os.path.join("s%d" % i, "named.exe"), zip_bytes(entries))
            with self.subTest(start=start, extra=extra):
                seen = self.listing(packed)["start"]
                self.assertEqual(seen["program"], program)
                self.assertEqual(seen["rule"], "own_name" if program == "named.exe" else "start_file")
                rc, out, err = self.run_mode("--verify", packed)
                self.assertEqual(rc, 0 if problem is None else 1, out + err)
                if problem:
                    self.assertIn(problem, out)
                warnings = [line for line in out.splitlines() if ": warning: " in line]
                self.assertEqual([warning in w for w in warnings], [True] if warning else [], out)

    def test_names_that_differ_only_in_case_warn(self):
        entries = [("ProgStart.name", b"a.exe", zipfile.ZIP_STORED), ("a.exe", b"MZ", zipfile.ZIP_STORED),
                   ("Read.me", b"1", zipfile.ZIP_STORED), ("READ.ME", b"2", zipfile.ZIP_STORED)]
        packed = self.appended("case.exe", zip_bytes(entries))
        rc, out, _ = self.run_mode("--verify", packed)
        self.assertEqual(rc, 0, out)
        self.assertIn("warning: entries \"Read.me\" and \"READ.ME\" differ only in case", out)

    # -- bad input ------------------------------------------------------------------------------
    def test_bad_input(self):
        _, packed = self.our_package()
        data = self.read(packed)
        os.makedirs(self.path("a_directory"))
        cases = [
            (self.write("text.exe", b"just some text, no program\n"), "does not start with a PE"),
            (self.write("empty.exe", b""), "is empty"),
            (self.write("cut_headers.exe", data[:200]), "cut short"),
            (self.write("cut_image.exe", data[:700]), "cut short"),
            (self.write("plain.zip", zip_bytes([("a", b"b", zipfile.ZIP_STORED)])), "does not start with a PE"),
            (self.write("no_archive.exe", self.read(self.pe_stub)), "no ZIP archive found"),
            (self.write("cut_archive.exe", data[:len(data) - 30]), "no ZIP archive found"),
            (self.path("a_directory"), "is a directory"),
            (self.path("missing.exe"), "no such file"),
        ]
        for path, why in cases:
            for mode in ["--list", "--verify", "--extract"]:
                with self.subTest(path=os.path.basename(path), mode=mode):
                    more = [self.path("never")] if mode == "--extract" else []
                    rc, out, err = self.run_mode(mode, path, *more)
                    self.assertEqual(rc, 1, out + err)
                    lines = (out + err).strip().splitlines()
                    self.assertEqual(len(lines), 1, out + err)
                    self.assertIn(why, lines[0])
                    self.assertFalse(os.path.exists(self.path("never")))

    def test_usage_errors(self):
        _, packed = self.our_package()
        cases = [
            (["--list"], "one PACKED"),
            (["--list", P(packed), P(packed)], "one PACKED"),
            (["--extract", P(packed)], "PACKED and DIR"),
            (["--verify", "--json", P(packed)], "--json goes with --list"),
            (["--list", "--verify", P(packed)], "one of --list"),
            (["--list", "--stub", P(self.stub), P(packed)], "none of --stub"),
            (["--stub", P(self.stub), "-o", P(self.path("o.exe")), "--json", P(packed)], "--json goes with --list"),
        ]
        for args, why in cases:
            with self.subTest(args=" ".join(args)):
                r = pack(args)
                err = text(r.stderr)
                self.assertEqual(r.returncode, 2, err)
                self.assertIn(why, err)
        self.assertFalse(os.path.exists(self.path("o.exe")))

    def test_extract_removes_what_it_wrote_when_an_entry_fails(self):
        good = [("a/first.txt", b"first", zipfile.ZIP_DEFLATED), ("ro.txt", b"read-only", zipfile.ZIP_STORED)]
        archive = bytearray(zip_bytes(good + [("z/last.txt", b"last" * 100, zipfile.ZIP_DEFLATED)]))
        # The last entry's data damaged: its first Deflate byte names no block type.
        at = archive.find(b"z/last.txt") + len(b"z/last.txt")
        archive[at] = 0xFF
        packed = self.appended("late_failure.exe", bytes(archive))
        out_dir = self.path("existing")
        os.makedirs(out_dir)
        rc, out, err = self.run_mode("--extract", packed, out_dir)
        self.assertEqual(rc, 1, err)
        self.assertIn("\"z\\last.txt\" has damaged Deflate data", err)
        self.assertEqual(os.listdir(out_dir), [], "the directory as it was found")


if __name__ == "__main__":
    main()
