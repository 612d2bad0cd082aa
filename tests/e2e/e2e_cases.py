#!/usr/bin/env python3
"""The end-to-end cases: what each packs, on which machine it runs, and what
the user must meet (the boxes, the program's run, the exit code). e2e.py
runs them; tests/agree, tests/cleanup and stubcheck's relocated runs take
the package trees, the messages and the constants from here."""
import dataclasses
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

FIXTURES = os.path.join(HERE, "..", "fixtures", "extract_make_fixtures.py")

# ---- What the user is told (Windows-1251 bytes) ---------------------------------
OLD_WINDOWS = "Для работы программы нужна\nоперационная система Windows 2000 или выше!".encode("cp1251")
NO_DOTNET = "Для работы программы нужен .NET Framework 2.0".encode("cp1251")
PACKAGE_ERROR = "Произошла ошибка при работе с пакетом файлов!".encode("cp1251")
BAD_PATH = "Не правильный путь к программе!".encode("cp1251")
MB_ICONERROR, MB_ICONWARNING = 0x10, 0x30

# Both builds run in the Russian locale of the machines the stub is made for:
# ANSI code page 1251 and OEM 866 (the packer's default for entry names), so
# that Cyrillic file names arrive unchanged. The Linux launcher's charset is
# UTF-8 then; no glibc locale is needed, the launcher reads only the name.
# Cases of other languages name their locale; both builds pair the code
# pages by its language (the Linux launcher holds no double-byte one).
LOCALE = "ru_RU.UTF-8"
ANSI_CODEC = {"ru": "cp1251", "en": "cp1252", "de": "cp1252", "pl": "cp1250", "ja": "cp932", "ko": "cp949",
              "zh": "gbk", "el": "cp1253", "tr": "cp1254", "he": "cp1255", "vi": "cp1258", "ar": "cp1256"}
REPORT = "hello-report.txt"
# What run_packed itself makes in the case root: WINDIR's directory, the
# empty PATH.
RUN_SETTING = {"windows", "no-programs"}


# ---- Package trees ---------------------------------------------------------------
class Hello:
    """The hello program of the build, under the name it has in the tree."""


class Dir:
    """A directory (empty unless files lie below it)."""


@dataclasses.dataclass
class ReadOnly:
    content: object


HELLO, DIR = Hello(), Dir()


@dataclasses.dataclass
class Case:
    name: str
    files: dict = dataclasses.field(default_factory=dict)  # "a/b.txt" -> bytes, HELLO, DIR, ReadOnly
    start: bytes = None        # content of a ProgStart.name of our own
    pack_start: str = None     # the packer's --start
    bare: bool = False         # the stub as built, nothing appended
    launcher: str = "app.exe"  # the packed file's name when packed ...
    renamed: str = None        # ... and when run, if the user renamed it
    version: str = None        # Windows version that Wine pretends (win32)
    windir: str = None         # see WINDIR_LAYOUTS; None: the system's own
    runs: str = None           # the program that must run, relative, with '\'
    boxes: list = dataclasses.field(default_factory=list)  # [(text, icon)]
    system: str = None         # what hello must see, e.g. "Windows 5.0 "
    waits_ms: int = 0          # hello.wait: hello takes that long
    fixture: str = None        # the package is this case of extract_make_fixtures.py
    builds: tuple = ("win32", "host")
    locale: str = None         # the locale of the run; None: LOCALE
    temp: str = None           # see TEMP_LAYOUTS; None: an empty directory
    temp_length: int = None    # TEMP of exactly this many characters with its separator, as the launcher sees it
    folder: str = "app"        # the directory of the packed file below the case's root ('/' between)
    profile: str = "c"         # the name of the directory that holds TEMP (its user's profile)
    tree: object = None        # a function giving more files, for trees too big to list here
    codepage: int = None       # the packer's --oem-codepage
    writer: str = None         # the archive is another tool's (WRITERS), appended to the stub
    outside: dict = dataclasses.field(default_factory=dict)  # files beside the work directory
    written: dict = dataclasses.field(default_factory=dict)  # package name -> the name written
    foreign_text: bool = False  # the box texts (1251) read in a double-byte code page: not compared
    make: list = None          # hello.make: what hello leaves behind; {outside} is OUTSIDE's path
    beside_temp: dict = None   # files beside the temporary directory, which must not change
    access: bool = False       # hello.access: hello reports who may touch its directory
    owner_only: bool = True    # ... and then the work directory must be its user's alone
    stub: str = "launcher"     # the stub it is packed on (a test build of it, for some cases)
    exit_code: int = 0         # what the launcher must end with
    planted: bool = False      # PLANTED beside the packed file (win32): none may run in the launcher
    loads_beside: tuple = ()   # hello.load: planted beside the packed file too; hello, whose search
                               # is its own, must find each there

    @property
    def run_name(self):
        return self.renamed or self.launcher


# Libraries that Windows does not always take from the system directory (no
# known libraries on every Windows from 2000 on), which system libraries load
# by name while the launcher runs. Copies of tests/e2e/planted_library.c under
# these names lie beside the packed file in the planted cases, and Wine is
# told to prefer a copy it finds over its own (NAME=n,b), as Windows does for
# a library that is not a known one: the launcher's process must load none.
# Windows serves the libraries of the second row from its known ones, Wine
# does not: planted too, they show under Wine every library that the
# launcher would take by the plain search (a static import, or one loaded by
# name). kernel32's own import kernelbase is left out: Wine loads it before
# any of the launcher's code, as Windows takes it from its known libraries.
PLANTED = ("version.dll", "uxtheme.dll", "msimg32.dll", "dwmapi.dll", "cryptbase.dll", "propsys.dll",
           "winmm.dll", "profapi.dll") + (
           "advapi32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "shell32.dll", "msvcrt.dll",
           "comctl32.dll", "imagehlp.dll", "combase.dll", "rpcrt4.dll", "sechost.dll", "shlwapi.dll")
# The Windows status a process ends with when its loader finds a library missing.
STATUS_DLL_NOT_FOUND = 0xC0000135

# What WINDIR names: the directory it holds and the value's last character.
WINDIR_LAYOUTS = {
    "good": ("dir", ""), "good\\": ("dir", "\\"),
    "missing": (None, ""), "missing\\": (None, "\\"),
    "file": ("file", ""),
}

# What TEMP names, when not an empty directory: "missing", a directory that
# is not there; "deep", one so deep that no work directory would fit within
# the removal's reach of MAX_PATH - 1 characters; "relative", the empty one,
# named relative to the current directory (TMPDIR, Linux); "short", the
# empty one in its short (8.3) form (Windows; on Linux as it is);
# "trailing_space", an empty directory "temp " (Windows: given as
# "...\temp \", which the long-form look-up refuses).
TEMP_LAYOUTS = ("missing", "deep", "relative", "short", "trailing_space")

# Other tools that write the package's archive from its tree, all of which
# store non-ASCII names in UTF-8 with flag bit 11: Info-ZIP zip in a UTF-8
# locale, Python's zipfile, bsdtar (which puts "./" first), 7-Zip (7zz).
WRITERS = ("infozip", "python", "bsdtar", "7zip")
DEEP_TEMP = 245  # characters in the launcher's form of the path


# Files beside the temporary directory that a program links into its work
# directory (Case.beside_temp); "dir/keep.txt" makes the directory "dir".
OUTSIDE_FILES = {"read-only.txt": ReadOnly(b"outside, read-only\r\n"),
                 "writable.txt": b"outside, writable\r\n",
                 "dir/keep.txt": b"keep\r\n"}


def many_files():
    """With app.exe, 65,535 entries: the most a package holds."""
    return {f"d{i // 256:03}/f{i % 256:03}": b"" for i in range(65534)}


# The programs that most cases choose between.
CHOICE = {
    "app.exe": HELLO,                 # named like the launcher: the default
    "chosen.exe": HELLO,
    "bin/tools/chosen.exe": HELLO,
    "empty.exe": b"",
    "readme.txt": b"not the program\r\n",
}


def cases():
    """What the user meets beyond the package's own verdict: the machine, the
    temporary directory, the wait, the cleanup, the program's own doings.
    What a package makes run, or refuses, is the table of tests/agree, where
    the packer's view must give the same verdict."""
    out = [
        # The launcher's own name titles its boxes.
        Case("bare_stub_renamed", bare=True, renamed="Setup 2.exe",
             boxes=[(PACKAGE_ERROR, MB_ICONERROR)]),
        # A program that cannot be started: nothing is said.
        Case("program_not_startable", {"data.bin": b"\x00\x01\x02 not a program\r\n", "app.exe": b""},
             start=b"data.bin\r\n"),
        # The wait, and the cleanup of everything in the work directory.
        Case("waits_for_program", {"app.exe": HELLO, "hello.wait": b"3000"}, runs="app.exe",
             waits_ms=3000),
        # The .NET Framework 2.0 directory under WINDIR, with and without its
        # trailing backslash.
        Case("dotnet_present", CHOICE, windir="good", runs="app.exe"),
        Case("dotnet_present_windir_backslash", CHOICE, windir="good\\", runs="app.exe"),
        Case("dotnet_missing", CHOICE, windir="missing", boxes=[(NO_DOTNET, MB_ICONWARNING)]),
        Case("dotnet_missing_windir_backslash", CHOICE, windir="missing\\",
             boxes=[(NO_DOTNET, MB_ICONWARNING)]),
        Case("dotnet_is_file", CHOICE, windir="file", boxes=[(NO_DOTNET, MB_ICONWARNING)]),
        # No usable temporary directory: no work directory, nothing made in
        # the current directory, nothing started.
        Case("temp_missing", CHOICE, temp="missing", boxes=[(PACKAGE_ERROR, MB_ICONERROR)]),
        Case("temp_too_deep", CHOICE, temp="deep", boxes=[(PACKAGE_ERROR, MB_ICONERROR)]),
        # The program leaves a file whose name no ANSI code page spells; the
        # removal still takes it and the work directory.
        Case("program_leaves_unicode_name", {"app.exe": HELLO, "hello.unicode": b""}, runs="app.exe"),
        # The program leaves trees deeper than MAX_PATH, and second names of
        # files outside: all of it goes, and the files outside keep their
        # bytes and attributes.
        Case("program_leaves_deep_trees", {"app.exe": HELLO},
             make=["tree a 200", "tree b 300", "tree c 1000"], runs="app.exe"),
        Case("program_links_outside_files", {"app.exe": HELLO},
             make=["link read-only.txt {outside}/read-only.txt",
                   "link writable.txt {outside}/writable.txt"],
             beside_temp=OUTSIDE_FILES, runs="app.exe"),
        # And a link to a directory outside: taken away, never entered. Wine
        # makes no junction (FSCTL_SET_REPARSE_POINT is refused), and the Unix
        # link it can be given it cannot remove either (test_delete_tree
        # shows the removal never enters one there).
        Case("program_links_an_outside_directory", {"app.exe": HELLO},
             make=["link writable.txt {outside}/writable.txt", "dirlink dir-link {outside}/dir"],
             beside_temp=OUTSIDE_FILES, runs="app.exe", builds=("host",)),
        # Its user's alone: read back by the program itself.
        Case("work_directory_is_its_users", {"app.exe": HELLO, "hello.access": b""}, access=True,
             runs="app.exe"),
        # Where advapi32 is missing (the stub built with a LoadSystemLibrary
        # that finds none), the directory is made as before and the run goes on.
        Case("work_directory_without_advapi32", {"app.exe": HELLO, "hello.access": b""}, access=True,
             owner_only=False, stub="launcher_without_advapi32", runs="app.exe", builds=("win32",)),
        # Without user32 nothing can be shown: the launcher ends before it
        # makes anything, as Windows ends a program whose import is missing.
        Case("system_library_missing", CHOICE, stub="launcher_without_user32",
             exit_code=STATUS_DLL_NOT_FOUND, builds=("win32",)),
        # Libraries named like the system's beside the packed file never run
        # in the launcher: on a run, on the package's box and on the gate's
        # box. The program's search is its own: a library the system lacks,
        # loaded by name, it finds in its working directory, the launcher's.
        Case("planted_libraries_run", {"app.exe": HELLO}, planted=True, runs="app.exe",
             loads_beside=("zipstub-planted.dll",), builds=("win32",)),
        Case("planted_libraries_package_box", bare=True, planted=True,
             boxes=[(PACKAGE_ERROR, MB_ICONERROR)], builds=("win32",)),
        Case("planted_libraries_gate_box", CHOICE, launcher="planted-win95.exe", version="win95",
             planted=True, boxes=[(OLD_WINDOWS, MB_ICONWARNING)], builds=("win32",)),
        # ... nor when the shell is asked to open a file that is no program.
        Case("planted_libraries_shell_start", {"data.bin": b"\x00\x01\x02 not a program\r\n", "app.exe": b""},
             start=b"data.bin\r\n", planted=True, builds=("win32",)),
        # The most entries a package holds, from our packer (under Wine the
        # reader's own test walks such a package: extracting 65,535 files
        # there takes half an hour).
        Case("entries_65535", {"app.exe": HELLO}, tree=many_files, runs="app.exe", builds=("host",)),
    ]
    # The Windows version (Wine's emulation, for the packed file's name alone).
    for version in ("win95", "win98", "winme", "nt40"):
        out.append(Case(f"gate_{version}", CHOICE, launcher=f"gate-{version}.exe",
                        version=version, boxes=[(OLD_WINDOWS, MB_ICONWARNING)],
                        builds=("win32",)))
    # What hello sees: Windows 8 and later tell a program without a manifest
    # that names them (hello has none) that they are 6.2.
    for version, shown in (("win2k", "5.0"), ("winxp", "5.1"), ("win2003", "5.2"),
                           ("vista", "6.0"), ("win2008", "6.0"), ("win7", "6.1"),
                           ("win10", "6.2")):
        name = f"gate-{version}.exe"
        out.append(Case(f"gate_{version}", {**CHOICE, name: HELLO}, launcher=name,
                        version=version, runs=name, system=f"Windows {shown} ",
                        builds=("win32",)))
    # One box at most: the version test comes first.
    out.append(Case("gate_win98_without_dotnet", CHOICE, launcher="gate-win98.exe",
                    version="win98", windir="missing", boxes=[(OLD_WINDOWS, MB_ICONWARNING)],
                    builds=("win32",)))
    return out


def fixture_names():
    listed = subprocess.run([sys.executable, FIXTURES, "--list"], capture_output=True,
                            text=True, check=True).stdout
    return [line.split()[0] for line in listed.splitlines() if line.strip()]


def find_case(name, all_cases=None):
    for c in (all_cases or cases)():
        if c.name == name:
            return c
    raise SystemExit(f"no case {name}")
