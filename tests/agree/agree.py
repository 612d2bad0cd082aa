#!/usr/bin/env python3
"""One judgement in three places: every package of one table is run by the
launcher of the build (the Windows stub under Wine, its boxes read back by
box_reader; the Linux launcher natively) and looked into by the packer's
view (--verify, --list --json, --extract), and each row holds the one
outcome all of them must give: the program that runs, or the box shown,
and the names written. A disagreement fails the row.

  agree.py list BUILD
  agree.py run ROW --build BUILD --bin DIR --work DIR [--prefix P --session S]
        [--host-packer PACKER]

Each row is an end-to-end case (tests/e2e/e2e.py runs it and checks what the
user meets), and then:
- --verify: exit 0 and "starting PROGRAM" where the program runs, exit 1
  where a box is shown or nothing starts; its warnings exactly the row's
  (a changed name, names differing in case, the default by the file's name);
- --list --json: the rules of the launcher in front of the archive (Windows'
  for the PE stub, the Linux launcher's for the ELF one, their code pages)
  and the program it starts;
- --extract: the same files and directories as the launcher writes (the
  listing hello makes beside itself), read-only kept; nothing at all where
  the package fails; and against the launcher's own extraction (pack_probe
  --extract, in the row's locale) the same modes and times, directories
  without the time stored for them.
On the Windows build the view is asked twice: of the Windows packer under
Wine, and of the Linux packer (--host-packer), which must judge a PE stub's
package by Windows' rules too.

A row's outcome may differ by launcher (ProgStart.name spelled in lower
case runs on Windows, not on a case-sensitive Linux file system); a row
that applies to one launcher only names its build.
"""
import dataclasses
import json
import os
import shutil
import stat
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import e2e  # noqa: E402
import e2e_cases  # noqa: E402
from e2e import Failure, expect  # noqa: E402
from e2e_cases import BAD_PATH, CHOICE, HELLO, MB_ICONERROR, PACKAGE_ERROR, Case, ReadOnly  # noqa: E402
import extract_make_fixtures as fixtures  # noqa: E402
import wine_session as ws  # noqa: E402

# The OEM code page that Windows gives each locale's language; the view is
# told it (--oem-codepage), as a user packing for that machine would.
OEM_OF = {"ru": 866, "en": 437, "de": 850, "pl": 852, "ja": 932, "ko": 949, "zh": 936, "el": 737, "tr": 857,
          "he": 862, "vi": 1258, "ar": 720}
ANSI_OF = {866: 1251, 437: 1252, 850: 1252, 852: 1250, 932: 932, 949: 949, 936: 936, 737: 1253, 857: 1254, 862: 1255,
           1258: 1258, 720: 1256}
# The Linux launcher pairs these alone; for any other language it reads
# names from OEM 437 into UTF-8, its ANSI code page in a UTF-8 locale.
LINUX_PAIRS = (866, 437, 850, 852, 1258)
MACHINE_NOTE = "what the user's machine gives is not seen here"
# What --verify warns of when the program is chosen by the file's own name.
OWN_NAME = "because the packed file bears that name"
BEST_FIT = "the launcher writes Windows' best fit"
IN_CASE = "differ only in case"
ERROR = [(PACKAGE_ERROR, MB_ICONERROR)]
NO_PROGRAM = [(BAD_PATH, MB_ICONERROR)]


@dataclasses.dataclass
class Row(Case):
    raw: list = None            # the archive's entries (extract_make_fixtures.entry), behind prog.exe
    warns: tuple = ()           # the warnings of --verify, each by words it holds
    by_build: dict = dataclasses.field(default_factory=dict)  # build -> fields that differ there
    # Where the machine decides (its paths, its TEMP), which the view cannot
    # see: the program that the package itself starts, as the view says.
    package_runs: str = None
    temp_limit: int = None      # the longest TEMP that --verify's note names

    def on(self, build):
        return dataclasses.replace(self, **self.by_build.get(build, {}))


def raw_row(name, entries, written, runs="prog.exe", **kw):
    """A package written byte by byte: ProgStart.name naming prog.exe (hello),
    then entries; written: the other files as the launcher writes them."""
    return Row(name, {"prog.exe": HELLO, **written}, start=b"prog.exe\r\n", raw=entries, fixture="raw",
               runs=runs, **kw)


CYRILLIC_DATA = "\u0414\u0430\u043d\u043d\u044b\u0435/\u043e\u0442\u0447\u0451\u0442.txt"  # Данные/отчёт.txt
IVAN = "\u0418\u0432\u0430\u043d"  # Иван
YANNIS = "\u0393\u03b9\u03ac\u03bd\u03bd\u03b7\u03c2"  # Γιάννης
# The desktop's translated Downloads and a program's name, by language:
# (locale, the user, Downloads, the program, a file in a folder).
DOWNLOADS = {
    "korean": ("ko_KR.UTF-8", "\uc0ac\uc6a9\uc790", "\ub2e4\uc6b4\ub85c\ub4dc", "\ud504\ub85c\uadf8\ub7a8.exe",
               "\uc790\ub8cc/\ubb38\uc11c.txt"),
    "chinese": ("zh_CN.UTF-8", "\u7528\u6237", "\u4e0b\u8f7d", "\u7a0b\u5e8f.exe", "\u8d44\u6599/\u6587\u4ef6.txt"),
    "greek": ("el_GR.UTF-8", YANNIS, "\u039b\u03ae\u03c8\u03b5\u03b9\u03c2",
              "\u03a0\u03c1\u03cc\u03b3\u03c1\u03b1\u03bc\u03bc\u03b1.exe", "\u0391\u03c1\u03c7\u03b5\u03af\u03b1/\u03ad\u03b3\u03b3\u03c1\u03b1\u03c6\u03bf.txt"),
    "turkish": ("tr_TR.UTF-8", "\u015eule", "\u0130ndirilenler", "Program\u0131m.exe",
                "Belgeler/\u011f\u00fc\u015f\u0131\u00f6\u00e7.txt"),
    "hebrew": ("he_IL.UTF-8", "\u05d3\u05e0\u05d4", "\u05d4\u05d5\u05e8\u05d3\u05d5\u05ea",
               "\u05ea\u05d5\u05db\u05e0\u05d4.exe", "\u05de\u05e1\u05de\u05db\u05d9\u05dd/\u05e7\u05d5\u05d1\u05e5.txt"),
    # Arabic: OEM 720, which glibc's iconv lacks; the packers convert it by
    # the tables measured under Wine.
    "arabic": ("ar_EG.UTF-8", "\u0623\u062d\u0645\u062f", "\u0627\u0644\u062a\u0646\u0632\u064a\u0644\u0627\u062a",
               "\u0628\u0631\u0646\u0627\u0645\u062c.exe", "\u0645\u0633\u062a\u0646\u062f\u0627\u062a/\u0645\u0644\u0641.txt"),
}
# Vietnamese (1258), the composed letters (NFC) as users and other tools
# write them, and as 1258 writes those it has no byte for: a base letter
# and a tone mark. Việt, ầ, Tiếng; ê and đ have bytes of their own.
VIET, VIET_1258 = "Vi\u1ec7t.txt", "Vi\u00ea\u0323t.txt"
A_GRAVE, A_GRAVE_1258 = "\u1ea7.txt", "\u00e2\u0300.txt"
TIENG, TIENG_1258 = "Ti\u1ebfng/\u00ea.txt", "Ti\u00ea\u0301ng/\u00ea.txt"
VIETNAMESE = {"Ch\u01b0\u01a1ng.exe": HELLO, VIET: b"x", A_GRAVE: b"y", TIENG: b"z", "\u0111.txt": b"w"}
# Windows' file system keeps the names as 1258 wrote them; the Linux
# launcher's composes them again, as Linux file names are.
VIETNAMESE_ON_WINDOWS = {"win32": dict(written={VIET: VIET_1258, A_GRAVE: A_GRAVE_1258, TIENG: TIENG_1258})}
LODZ = "\u0141\u00f3d\u017a.txt"  # Łódź.txt
entry = fixtures.entry


def rows():
    out = [
        # ---- The start line, as Windows' canonical form reads it -----------------------
        Row("start_crlf", CHOICE, start=b"chosen.exe\r\nbin\\tools\\chosen.exe\r\n", runs="chosen.exe"),
        Row("start_lf", CHOICE, start=b"chosen.exe\nbin\\tools\\chosen.exe\n", runs="chosen.exe"),
        Row("start_no_line_end", CHOICE, start=b"chosen.exe", runs="chosen.exe"),
        Row("start_subdirectory", CHOICE, start=b"bin\\tools\\chosen.exe\r\n", runs="bin\\tools\\chosen.exe"),
        Row("start_packer_option", CHOICE, pack_start="bin/tools/chosen.exe", runs="bin\\tools\\chosen.exe"),
        # ... or what leaves the default in force.
        Row("start_names_empty_file", CHOICE, start=b"empty.exe\r\n", runs="app.exe"),
        Row("start_names_directory", CHOICE, start=b"bin\r\n", runs="app.exe"),
        Row("start_names_nothing", CHOICE, start=b"missing.exe\r\n", runs="app.exe"),
        Row("start_first_line_empty", CHOICE, start=b"\r\nchosen.exe\r\n", runs="app.exe"),
        # Nothing is trimmed before Windows' own form (which drops trailing
        # spaces, not leading ones).
        Row("start_name_leading_space", CHOICE, start=b" chosen.exe\r\n", runs="app.exe"),
        Row("start_trailing_spaces", CHOICE, start=b"chosen.exe  \r\n", runs="chosen.exe"),
        Row("default_program", CHOICE, runs="app.exe"),
        # A first line of 48 MiB naming nothing: the default runs.
        Row("start_line_huge", CHOICE, start=b"x" * (48 << 20) + b"\r\nchosen.exe\r\n", runs="app.exe"),
        # Lines that climb out of the work directory: the program beside it
        # does not run.
        Row("start_climbs_out", CHOICE, start=b"..\\outside.exe\r\n", outside={"outside.exe": HELLO},
            runs="app.exe"),
        Row("start_climbs_out_slash", CHOICE, start=b"../outside.exe\r\n", outside={"outside.exe": HELLO},
            runs="app.exe"),
        Row("start_climbs_out_nested", CHOICE, start=b"bin\\..\\..\\outside.exe\r\n",
            outside={"outside.exe": HELLO}, runs="app.exe"),
        Row("start_climbs_out_spaced", CHOICE, start=b".. \\outside.exe\r\n", outside={"outside.exe": HELLO},
            runs="app.exe"),
        Row("start_climbs_out_rooted", CHOICE, start=b"\\..\\outside.exe\r\n", outside={"outside.exe": HELLO},
            runs="app.exe"),
        # Case: Windows finds names without regard to it, the Linux launcher's
        # file system with it.
        Row("start_file_lower_case", {**CHOICE, "progstart.name": b"chosen.exe\r\n"}, runs="chosen.exe",
            by_build={"host": dict(runs="app.exe")}),
        Row("start_line_other_case", CHOICE, start=b"CHOSEN.EXE\r\n", runs="chosen.exe",
            by_build={"host": dict(runs="app.exe")}),
        Row("default_other_case", {"APP.EXE": HELLO, "readme.txt": b"text\r\n"}, runs="APP.EXE",
            by_build={"host": dict(runs=None, boxes=NO_PROGRAM)}),
        # A start file whose name ends with a space is ProgStart.name to both,
        # as Windows' canonical form makes it (other tools write such names).
        Row("start_file_trailing_space", {**CHOICE, "ProgStart.name ": b"chosen.exe\r\n"}, writer="python",
            written={"ProgStart.name ": "ProgStart.name"}, runs="chosen.exe"),
        Row("program_trailing_dot_and_space", {"app.exe": HELLO, "tool.exe. ": HELLO}, writer="python",
            start=b"tool.exe\r\n", written={"tool.exe. ": "tool.exe"}, runs="tool.exe"),
        # The launcher's own name: the default program, the box's title.
        Row("renamed_default_program", {**CHOICE, "Другая программа.exe": HELLO},
            renamed="Другая программа.exe", runs="Другая программа.exe"),
        Row("renamed_title", CHOICE, renamed="Другая программа.exe", boxes=NO_PROGRAM),
        Row("no_program", {"readme.txt": b"text\r\n", "lib/data.bin": b"\x00\x01"}, boxes=NO_PROGRAM),
        Row("default_is_directory", {"app.exe/inner.txt": b"x", "chosen.exe": HELLO}, boxes=NO_PROGRAM),
        # An empty program is started, and nothing happens: it does not run
        # as packed.
        Row("default_is_empty_file", {"app.exe": b"", "chosen.exe": HELLO}),
        # Directories, read-only files and attributes as the launcher makes them.
        Row("read_only_and_nested", {
            "app.exe": ReadOnly(HELLO),
            "read-only.txt": ReadOnly(b"keep me\r\n"),
            "deep/er/and/deeper/file.txt": ReadOnly(b"nested\r\n"),
            "deep/er/side.txt": b"side\r\n",
            "deep/empty": e2e_cases.DIR,
        }, runs="app.exe"),
        # Names Windows takes for one file: one file under the first name,
        # with the later data; or a file where a directory must be.
        Row("names_differ_in_case", {"app.exe": HELLO, "READ.ME": b"1", "Read.me": b"22"}, writer="python",
            runs="app.exe", written={"Read.me": "READ.ME"}, warns=(IN_CASE,),
            by_build={"host": dict(written={}, warns=())}),
        Row("file_where_directory_in_other_case", {"app.exe": HELLO, "A/x.txt": b"x", "a": b"a file"},
            writer="python", boxes=ERROR, by_build={"host": dict(boxes=[], runs="app.exe")}),

        # ---- Entries that name the work directory itself: harmless directories ----------
        raw_row("work_directory_entries", [entry("./", attrs=0x10), entry("/", attrs=0x10),
                                           entry("\\", attrs=0x10), entry("C:\\", attrs=0x10),
                                           entry(".\\.\\", attrs=0x10), entry("a.txt", b"beside them")],
                {"a.txt": b"beside them"}),
        # ---- The encryption flag: the launcher has no password ------------------------------
        raw_row("encrypted_directory", [entry("d/", attrs=0x10, flags=1)], {}, runs=None, boxes=ERROR),
        raw_row("encrypted_empty_file", [entry("e.txt", b"", method=0, flags=1)], {}, runs=None, boxes=ERROR),

        # ---- Names in the code pages of other languages -------------------------------------
        Row("locale_english", {"app.exe": HELLO, "caf\u00e9.txt": b"x", "\u00bd cup.txt": b"y"},
            codepage=437, locale="en_US.UTF-8", runs="app.exe"),
        Row("locale_german", {"app.exe": HELLO, "Stra\u00dfe.txt": b"x", "Gr\u00f6\u00dfe/Ma\u00df.txt": b"y"},
            codepage=850, locale="de_DE.UTF-8", runs="app.exe"),
        Row("locale_polish", {"app.exe": HELLO, LODZ: b"x", "\u0179r\u00f3d\u0142o/\u017c\u00f3\u0142w.txt": b"y"},
            codepage=852, locale="pl_PL.UTF-8", runs="app.exe"),
        Row("locale_polish_title", CHOICE, codepage=852, locale="pl_PL.UTF-8", renamed="\u0141\u00f3d\u017a.exe",
            boxes=NO_PROGRAM),
        # UTF-8 names in 1252: Ł and ź have Windows' best fit there, ó is itself.
        Row("locale_english_utf8_names", {"app.exe": HELLO, "caf\u00e9.txt": b"x", LODZ: b"y"}, writer="python",
            locale="en_US.UTF-8", written={LODZ: "L\u00f3dz.txt"}, warns=(BEST_FIT,), runs="app.exe"),
        # A relative TMPDIR is taken in its full form.
        Row("temp_relative", CHOICE, temp="relative", runs="app.exe", builds=("host",)),
        # Japanese (932, Wine): second bytes 0x5C and 0x7C are no separator
        # and no '|'. The stub named ソフト.exe titles its box so, starts its
        # namesake, and writes 表.txt, 表\能.txt and ソフト\表.txt with no
        # other directory.
        Row("double_byte_names", {"\u30bd\u30d5\u30c8.exe": HELLO, "\u8868.txt": b"x", "\u8868/\u80fd.txt": b"y",
                                  "\u30dd.txt": b"z", "\u30bd\u30d5\u30c8/\u8868.txt": b"w"},
            codepage=932, locale="ja_JP.UTF-8", launcher="\u30bd\u30d5\u30c8.exe", runs="\u30bd\u30d5\u30c8.exe",
            builds=("win32",)),
        # (The texts are Windows-1251 bytes, which code page 932 reads as
        # other characters, as Windows shows them there.)
        Row("double_byte_title", CHOICE, codepage=932, locale="ja_JP.UTF-8", renamed="\u30bd\u30d5\u30c8.exe",
            boxes=NO_PROGRAM, foreign_text=True, builds=("win32",)),
    ]
    # ---- Paths of the user's machine that the ANSI code page cannot spell ---------------
    # A Cyrillic user on an English (1252) Windows, a Greek one on a Russian
    # (1251): the packed file in Downloads, TEMP under the profile, TEMP in
    # its short form, whose long form an ANSI look-up would make "????". The
    # stub takes the short forms; Linux keeps none, so there the box stays
    # (and the view, which cannot see the machine, says the package runs).
    machine_box = dict(runs=None, boxes=ERROR, package_runs="app.exe")
    out += [
        Row("user_outside_code_page_downloads", CHOICE, locale="en_US.UTF-8", folder=f"{IVAN}/Downloads",
            runs="app.exe", by_build={"host": machine_box}),
        Row("user_outside_code_page_temp", CHOICE, locale="en_US.UTF-8", profile=IVAN, runs="app.exe",
            by_build={"host": machine_box}),
        Row("user_outside_code_page_short_temp", CHOICE, locale="en_US.UTF-8", profile=IVAN, temp="short",
            folder=f"{IVAN}/Downloads", runs="app.exe", builds=("win32",)),
        Row("greek_user_on_cyrillic_windows", CHOICE, profile=YANNIS, temp="short",
            folder=f"{YANNIS}/\u039b\u03ae\u03c8\u03b5\u03b9\u03c2", runs="app.exe", by_build={"host": machine_box}),
        # A TEMP whose long form cannot be had ("temp " given as "...\temp \")
        # names the directory all the same.
        Row("temp_long_form_refused", CHOICE, temp="trailing_space", runs="app.exe"),
        # At the TEMP length limit: the same outcome on every run, whatever
        # number the work directory's name gets (paths are judged below the
        # longest, "$NokTemp999999$\"): a file of 93 characters fits in a
        # TEMP of 150 with its separator, and in one of 151 never.
        Row("temp_at_the_length_limit", {**CHOICE, "f" * 93: b"long"}, temp_length=150, runs="app.exe",
            temp_limit=150),
        Row("temp_past_the_length_limit", {**CHOICE, "f" * 93: b"long"}, temp_length=151, boxes=ERROR,
            package_runs="app.exe", temp_limit=150),
    ]
    # ---- The languages of the translated Downloads, each in its locale: the
    # Linux launcher takes UTF-8 as its ANSI code page where it pairs none.
    for language, (locale, user, downloads, program, data) in DOWNLOADS.items():
        files = {program: HELLO, data: b"data", "readme.txt": b"text\r\n"}
        oem = OEM_OF[locale[:2]]
        out.append(Row(f"downloads_{language}", files, locale=locale, codepage=oem, folder=f"{user}/{downloads}",
                       profile=user, launcher=program, runs=program))
        out.append(Row(f"downloads_{language}_title", {"app.exe": HELLO}, locale=locale, codepage=oem,
                       folder=f"{user}/{downloads}", renamed=program, boxes=NO_PROGRAM,
                       by_build={"win32": dict(foreign_text=True)}))
    # ---- Vietnamese: 1258 in both launchers, from OEM names (our packer) and
    # UTF-8 ones (another tool), in the user's translated Downloads too.
    vi = dict(locale="vi_VN.UTF-8", launcher="Ch\u01b0\u01a1ng.exe", runs="Ch\u01b0\u01a1ng.exe",
              by_build=VIETNAMESE_ON_WINDOWS)
    out += [
        Row("vietnamese_names", VIETNAMESE, codepage=1258, **vi),
        Row("vietnamese_utf8_names", VIETNAMESE, writer="python", **vi),
        Row("downloads_vietnamese", VIETNAMESE, codepage=1258, folder="Nguy\u1ec5n/T\u1ea3i v\u1ec1",
            profile="Nguy\u1ec5n", **vi),
    ]
    # ---- Archives of other tools, non-ASCII names in UTF-8 ----------------------------------
    # "Данные/отчёт.txt" as it is, "Łódź.txt" with the best fit of 1251;
    # bsdtar's "./" is the work directory.
    for writer in e2e_cases.WRITERS:
        out.append(Row(f"writer_{writer}", {"app.exe": HELLO, CYRILLIC_DATA: b"report", LODZ: b"city"},
                       writer=writer, written={LODZ: "Lodz.txt"}, warns=(BEST_FIT,), runs="app.exe"))
    # ---- Well-formed packages written byte by byte: OEM 866 characters that
    # 1251 lacks, and names in UTF-8, with Windows' best fit; sizes in ZIP64
    # extra fields as other tools write them.
    for name, (_, names, locale, best_fit) in fixtures.RUNS.items():
        out.append(Row(f"package_runs_{name}", {"prog.exe": HELLO, **names}, start=b"prog.exe\r\n",
                       fixture="runs_" + name, runs="prog.exe", locale=locale,
                       warns=(BEST_FIT,) if best_fit else ()))
    # ---- Damage, cuts and the name classes of docs/safety.md: each carries hello
    # as prog.exe, named by its ProgStart.name ahead of the bad entry, and is
    # refused as a whole.
    for name in e2e_cases.fixture_names():
        out.append(Row(f"package_{name}", fixture=name, boxes=ERROR, locale=fixtures.LOCALES.get(name)))
    out.append(Row("package_control", {"prog.exe": HELLO, "before.txt": fixtures.GOOD_TEXT,
                                       "middle.txt": fixtures.GOOD_TEXT, "after.txt": fixtures.GOOD_TEXT},
                   start=b"prog.exe\r\n", fixture="control", runs="prog.exe"))
    out.append(Row("bare_stub", bare=True, boxes=ERROR))
    return out


# ---- The packer's view ----------------------------------------------------------------
class Packer:
    """One packer that judges the row's packed file."""

    def __init__(self, runner, program, windows):
        self.runner, self.program, self.windows = runner, program, windows
        self.name = ("the Windows packer" if windows else "the Linux packer") + " (" + os.path.basename(program) + ")"

    def path(self, p):
        return ws.windows_path(p) if self.windows else p

    def run(self, args):
        """(exit status, standard output, standard error) as text."""
        return self.runner.run_program(self.program, args, windows=self.windows, in_locale=True, timeout=300)


def tree_of(root, sep):
    """What lies below root, as hello lists it ("dir: ...", "file: NAME SIZE
    [read-only]"), and the facts that the launcher's extraction gives each
    path: its mode, and a file's time to the minute."""
    lines, facts = set(), {}
    for dirpath, dirnames, filenames in os.walk(root):
        for n in dirnames + filenames:
            p = os.path.join(dirpath, n)
            rel = os.path.relpath(p, root).replace(os.sep, sep)
            st = os.lstat(p)
            if stat.S_ISDIR(st.st_mode):
                lines.add("dir: " + rel)
                facts[rel] = ("dir", stat.S_IMODE(st.st_mode), st.st_mtime)
            else:
                read_only = st.st_mode & 0o222 == 0
                lines.add(f"file: {rel} {st.st_size}" + (" read-only" if read_only else ""))
                facts[rel] = ("file", stat.S_IMODE(st.st_mode), int(st.st_mtime) // 60)
    return lines, facts


class AgreeRunner(e2e.Runner):

    def __init__(self, args, row):
        super().__init__(args, row.on(args.build))

    def take_fixture(self, packed):
        if self.case.raw is None:
            return super().take_fixture(packed)
        with open(self.hello, "rb") as f:
            e2e.write_packed(self.stub, fixtures.build(fixtures.with_program(self.case.raw, f.read())), packed)

    # -- what the row says ------------------------------------------------------------------
    def oem(self):
        oem = OEM_OF[self.locale[:2]]
        expect(self.case.codepage in (None, oem), f"the row packs for {self.case.codepage} in {self.locale}")
        return oem

    def view_runs(self):
        """The program the view must find the package to start."""
        return self.case.package_runs or self.case.runs

    def verdict(self):
        """"runs", "no program" (a box, or an empty program: it does not run
        as packed, the files are written) or "fails" (nothing is written),
        as the package itself decides."""
        if self.view_runs():
            return "runs"
        return "fails" if any(text == PACKAGE_ERROR for text, _ in self.case.boxes) else "no program"

    # -- the view's answers ---------------------------------------------------------------
    def check_verify(self, packer, oem_args):
        rc, out, err = packer.run(oem_args + ["--verify", packer.path(self.packed)])
        verdict = self.verdict()
        expect(rc == (0 if verdict == "runs" else 1), f"--verify exits {rc}:\n{out}{err}")
        if verdict == "runs":
            program = self.view_runs().replace("/", "\\")
            expect(f"starting {program}" in out, f"--verify does not say it starts {program!r}:\n{out}")
            # What it cannot judge is said, with the TEMP the package needs.
            note = [line for line in out.splitlines() if ": note: " in line]
            expect(note and MACHINE_NOTE in note[0], f"--verify does not say what it cannot see:\n{out}")
            if self.case.temp_limit:
                expect(f"at most {self.case.temp_limit} characters" in note[0],
                       f"--verify names another TEMP limit than {self.case.temp_limit}:\n{out}")
        if verdict == "fails":
            return
        warnings = [line.split(": warning: ", 1)[1] for line in out.splitlines() if ": warning: " in line]
        allowed = list(self.case.warns) + [OWN_NAME]
        stray = [w for w in warnings if not any(a in w for a in allowed)]
        expect(not stray, f"--verify warns of what the row does not: {stray}")
        for want in self.case.warns:
            expect(any(want in w for w in warnings), f"--verify gives no warning {want!r}:\n{out}")

    def check_list(self, packer, oem_args, oem):
        rc, out, err = packer.run(oem_args + ["--list", "--json", packer.path(self.packed)])
        if rc != 0:
            expect(self.verdict() == "fails", f"--list exits {rc}: {err}")
            return
        seen = json.loads(out)
        rules = seen.get("rules", {})
        launcher = "Windows" if self.win else "Linux"
        pair = (oem, ANSI_OF[oem]) if self.win or oem in LINUX_PAIRS else (437, 65001)
        want = {"launcher": launcher, "oem_code_page": pair[0], "ansi_code_page": pair[1],
                "case_sensitive": not self.win}
        got = {k: rules.get(k) for k in want}
        expect(got == want, f"--list applies the rules {got}, not {want}")
        start = seen["start"]
        if self.verdict() == "runs":
            expect(start["program"] == self.view_runs() and start["found"],
                   f"--list starts {start['program']!r} (found: {start['found']}), not {self.view_runs()!r}")
        elif self.case.boxes == NO_PROGRAM:
            expect(not start["found"], f"--list finds {start['program']!r} to start")
        for e in seen["entries"]:
            if e["directory"]:
                expect(e["written_time"] is None and not e["attributes_applied"],
                       f"--list gives the directory {e['name']!r} a time or attributes")

    def check_extract(self, packer, oem_args, own):
        dest = os.path.join(self.root, "view-" + ("windows" if packer.windows else "linux"))
        rc, out, err = packer.run(oem_args + ["--extract", packer.path(self.packed), packer.path(dest)])
        if self.verdict() == "fails":
            expect(rc == 1, f"--extract exits {rc}, not 1: {out}{err}")
            expect(not os.path.exists(dest), "--extract left files where the launcher fails the package")
            return
        expect(rc == 0, f"--extract exits {rc}: {err}")
        lines, facts = tree_of(dest, self.sep)
        want = self.expected_listing("")
        expect(lines == want, "--extract writes other files than the launcher:\n"
               f"  missing: {sorted(want - lines)}\n  extra:   {sorted(lines - want)}")
        for rel, (kind, _, mtime) in facts.items():
            expect(kind == "file" or mtime > 1.6e9, f"--extract gave the directory {rel!r} a time")
        if own:
            self.check_against_launcher_extraction(facts)

    def check_against_launcher_extraction(self, facts):
        """The launcher's own extraction of the same file, in the row's code
        pages: the same modes, and the files' times."""
        dest = os.path.join(self.root, "launcher-extraction")
        os.makedirs(dest)
        probe = os.path.join(self.args.bin, "pack_probe" + (".exe" if self.win else ""))
        # A copy in the case's root: what is compared is the extraction, not
        # the packed file's own path, which the row's locale may not spell.
        packed = os.path.join(self.root, "probe-input" + (".exe" if self.win else ""))
        shutil.copyfile(self.packed, packed)
        rc, out, _ = self.run_program(probe, ["--extract", self.native(packed), self.native(dest)],
                                      in_locale=True)
        statuses = [line.split()[1] for line in out.splitlines() if line.startswith("extracted ")]
        expect(rc == 0 and "end -100" in out and set(statuses) == {"0"}, f"pack_probe --extract: {rc} {out}")
        _, theirs = tree_of(dest, self.sep)
        mine = {rel: fact if fact[0] == "file" else fact[:2] for rel, fact in facts.items()}
        theirs = {rel: fact if fact[0] == "file" else fact[:2] for rel, fact in theirs.items()}
        expect(mine == theirs, "--extract and the launcher's extraction differ:\n"
               f"  --extract: {sorted(set(mine.items()) - set(theirs.items()))}\n"
               f"  launcher:  {sorted(set(theirs.items()) - set(mine.items()))}")

    def packers(self):
        if not self.win:
            return [Packer(self, self.packer, False)]
        found = [Packer(self, self.packer, True)]
        if self.args.host_packer and os.path.exists(self.args.host_packer):
            found.append(Packer(self, self.args.host_packer, False))
        else:
            print(f"note: no Linux packer at {self.args.host_packer}; the Windows packer's view alone")
        return found

    def run(self):
        failures = []
        elapsed = 0
        try:
            elapsed = super().run()
        except Failure as e:
            failures.append(f"the launcher: {e}")
            if not hasattr(self, "packed"):
                raise Failure("\n".join(failures))
        oem = self.oem()
        oem_args = ["--oem-codepage", str(oem)]
        for i, packer in enumerate(self.packers()):
            for check in (lambda: self.check_verify(packer, oem_args), lambda: self.check_list(packer, oem_args, oem),
                          lambda: self.check_extract(packer, oem_args, own=i == 0)):
                try:
                    check()
                except Failure as e:
                    failures.append(f"{packer.name}: {e}")
        if failures:
            raise Failure("\n".join(failures))
        return elapsed


if __name__ == "__main__":
    sys.exit(e2e.main(rows, AgreeRunner, ["--host-packer"]))
