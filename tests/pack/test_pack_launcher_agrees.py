#!/usr/bin/env python3
"""Every name the packer accepts, the launcher extracts: names at the edges of
the rules (devices, characters Windows forbids, characters the OEM code page
holds and its ANSI partner lacks, superscript port digits), packed for an
OEM code page and extracted by the launcher's own extraction (the probe's
--extract) in a process whose code pages are that OEM one and its ANSI
partner. The packer must refuse what the launcher would refuse, and the
launcher must take everything the packer writes.

Both builds pair the code pages by the locale's language, so the Russian,
English, German and Polish pairings run on both; under Wine the Japanese
one too (932, a double-byte code page, whose second bytes may read as '\\'
or '|'), which the Linux stand-in does not hold.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
from pack_support import ON_WINE, PROBE, P, PackTestCase, arg, main, pack, run, text  # noqa: E402

# name -> whether the packer writes it (and so the launcher must take it)
RUSSIAN = {
    "\u041f\u0440\u0438\u0432\u0435\u0442.txt": True,        # Привет
    "\u041e\u0442\u0447\u0451\u0442/\u0424\u0430\u0439\u043b.txt": True,  # Отчёт/Файл
    "\u2116 5.txt": True,        # № (866 0xFC, 1251 0xB9)
    "\u00b0 and \u00b7.txt": True,  # ° and · stand in both
    "\u00a4.txt": True,          # ¤: 866 0xFD, which is ² in 437
    "a\u2502b.txt": False,       # │: in 866, not in 1251
    "\u2592.txt": False,         # ▒
    "\u221a.txt": False,         # √
    "COM0.log": False,
    "lpt0": False,
    "con.txt": False,
    "a..b.txt": True,
    "x y.txt": True,
}
WESTERN = {
    "caf\u00e9.txt": True,       # é: 437 0x82, 1252 0xE9
    "\u00bd cup.txt": True,      # ½: 437 0xAB, 1252 0xBD
    "COM\u00b2.txt": False,      # ²: a port to Windows
    "\u2592.txt": False,         # ▒: in 437, not in 1252
}
GERMAN = {
    "Stra\u00dfe.txt": True,
    "COM\u00b9.txt": False,      # ¹: 850 0xFB, 1252 0xB9
    "lpt\u00b3.doc": False,
}
CENTRAL = {
    "\u0141\u00f3d\u017a.txt": True,      # Łódź: 852 0x9D 0xA2 d 0xAB, 1250 0xA3 0xF3 d 0x9F
    "\u017dlu\u0165ou\u010dk\u00fd k\u016f\u0148.txt": True,
    "Stra\u00dfe.txt": True,          # ß: 852 0xE1, 1250 0xDF
    "\u2592.txt": False,              # ▒: in 852, not in 1250
}
JAPANESE = {
    "\u8868.txt": True,               # 表: 0x95 0x5C
    "\u30bd\u30d5\u30c8/\u80fd.txt": True,  # ソフト/能: second bytes 0x5C
    "\u30dd.txt": True,               # ポ: 0x83 0x7C, whose second byte reads as '|'
    "caf\u00e9.txt": False,           # é: not in 932
}
# Names a POSIX file system holds and Windows does not.
POSIX_ONLY = {
    "a|b.txt": False,
    "a?b.txt": False,
    "tab\there.txt": False,
    "trailing.": False,
}

CASES = [("866", "ru_RU.UTF-8", RUSSIAN), ("437", "en_US.UTF-8", WESTERN), ("850", "de_DE.UTF-8", GERMAN),
         ("852", "pl_PL.UTF-8", CENTRAL)]
if ON_WINE:
    CASES += [("932", "ja_JP.UTF-8", JAPANESE)]
else:
    CASES += [("866", "ru_RU.UTF-8", POSIX_ONLY)]


class LauncherAgrees(PackTestCase):

    def test_what_the_packer_writes_the_launcher_extracts(self):
        for round_, (oem, locale, names) in enumerate(CASES):
            env = {"LC_ALL": locale, "LANG": locale}
            accepted = []
            for i, (name, written) in enumerate(names.items()):
                with self.subTest(name=name, codepage=oem):
                    tree = self.tree("t%d_%d" % (round_, i), {name: b"x"})
                    out = self.path("one.exe")
                    r = pack(["--stub", P(self.stub), "--oem-codepage", oem, "-o", P(out), P(tree)], env=env)
                    self.assertEqual(r.returncode == 0, written, text(r.stderr))
                    if r.returncode == 0:
                        accepted.append(name)
                        os.remove(out)
            if not accepted:
                continue
            # All that was written, in one package, extracted by the launcher.
            tree = self.tree("all%d" % round_, {n: b"data" for n in accepted})
            packed = self.path("all%d.exe" % round_)
            self.pack_ok(packed, [tree], ["--oem-codepage", oem], env=env)
            dest = self.path("dest%d" % round_)
            os.makedirs(dest)
            r = run(PROBE, ["--extract", arg(packed), arg(dest)], env=env)
            lines = text(r.stdout).split()
            statuses = [int(v) for k, v in zip(lines[::2], lines[1::2]) if k == "extracted"]
            self.assertEqual(statuses, [0] * len(accepted), (locale, accepted, text(r.stdout)))
            self.assertIn("end -100", text(r.stdout))
            found, folders = set(), set()
            for dirpath, dirs, files in os.walk(dest):
                found |= {os.path.relpath(os.path.join(dirpath, f), dest).replace(os.sep, "/")
                          for f in files}
                folders |= {os.path.relpath(os.path.join(dirpath, d), dest).replace(os.sep, "/")
                            for d in dirs}
            self.assertEqual(found, set(accepted), "the names as written")
            # And no directory beside them, as a second byte read as '\\' would make.
            self.assertEqual(folders, {n.rsplit("/", 1)[0] for n in accepted if "/" in n})


if __name__ == "__main__":
    main()
