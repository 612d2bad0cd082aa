#!/usr/bin/env python3
"""Checks the built stub (launcher.exe) as Windows will load it.

Usage: check_stub.py CHECK [--stub EXE] [--symbols EXE] [--map FILE] [--objdump P]
                     [--nm P] [--as P] [--wrestool P] [--icotool P] [--relocations on|off]
CHECK is one of: format, entry, imports, resources, size (within its
budget), relocations (the stub may be loaded anywhere), instructions (the
stub's code keeps to the 386's instructions), families (the table of
instructions newer than the 386 against a sample that the assembler builds;
needs no stub).
Exits 0 when the check holds, 1 with the reasons when it does not, 77 when
it does not apply to this build.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # nothing written into the source tree
from check_processor import check_families, check_instructions  # noqa: E402
from check_relocations import NotApplicable, check_relocations  # noqa: E402
from stub_tools import Failed, require, require_same_code, run, sections, start_address  # noqa: E402

# kernel32 alone may be imported: a library named in the import table is
# loaded before the stub's first instruction by Windows' plain search, which
# looks beside the packed file first for any library that is not a known one
# (KnownDLLs) on that Windows, and its own imports likewise. kernel32 is one on
# every Windows NT and is in every process of Windows 9x. The stub loads the
# others itself from the system directory (platform/platform.h).
SYSTEM_DLLS = {"kernel32.dll"}
# What the stub may import from it: functions that both Windows 95 and
# Windows NT 4.0 export, so that it loads there to show the box that asks for
# Windows 2000. Each is in Windows 95's kernel32 export table (as listed by
# Windows 95's ordinals) and in the Win32 API of
# Windows NT from 3.51 on; a function that one of them exports only as a stub
# that fails (the wide calls of 9x) counts as exported, as the loader counts
# it. A function missing here is looked up by name at run time (RUN_TIME_ONLY,
# and the calls that only later Windows have: SetDefaultDllDirectories,
# SetDllDirectoryA, FindActCtxSectionStringA, GetLongPathNameA).
OLD_KERNEL32 = {
    "CloseHandle", "CompareFileTime", "CreateDirectoryA", "CreateFileA", "CreateFileW", "CreateProcessA",
    "DeleteFileA", "DuplicateHandle", "ExitProcess", "FileTimeToLocalFileTime", "FileTimeToSystemTime",
    "FindClose", "FindFirstFileA", "FindNextFileA", "FlushFileBuffers", "FreeLibrary", "GetACP",
    "GetCurrentDirectoryA", "GetCurrentProcess", "GetCurrentProcessId", "GetCurrentThreadId",
    "GetDriveTypeA", "GetEnvironmentVariableA", "GetExitCodeProcess", "GetFileAttributesA", "GetFileSize",
    "GetFileTime", "GetFileType", "GetFullPathNameA", "GetLastError", "GetLocalTime", "GetModuleFileNameA",
    "GetModuleFileNameW", "GetModuleHandleA", "GetOEMCP", "GetProcAddress", "GetProcessHeap",
    "GetProcessTimes", "GetShortPathNameA", "GetShortPathNameW", "GetSystemDirectoryA", "GetSystemTime",
    "GetSystemTimeAsFileTime", "GetTempPathA", "GetTickCount", "GetVersionExA", "GetWindowsDirectoryA",
    "HeapAlloc", "HeapCreate", "HeapDestroy", "HeapFree", "HeapReAlloc", "HeapSize", "IsDBCSLeadByte",
    "IsDBCSLeadByteEx", "LoadLibraryA", "LoadLibraryExA", "LocalFileTimeToFileTime", "MoveFileA",
    "MultiByteToWideChar", "OpenProcess", "ReadFile", "RemoveDirectoryA", "SetEndOfFile",
    "SetFileAttributesA", "SetFilePointer", "SetFileTime", "SetLastError", "Sleep", "SystemTimeToFileTime",
    "TerminateProcess", "WaitForSingleObject", "WideCharToMultiByte", "WriteFile",
}
# What a C run-time start-up would import. The stub has none: LauncherMain is
# the entry point, so none of these may show up.
CRT_STARTUP = {
    "__getmainargs", "__wgetmainargs", "__set_app_type", "__p__fmode", "__p__commode",
    "__p___argc", "__p___argv", "__p__environ", "__p__acmdln", "_initterm", "_initterm_e",
    "_cexit", "_c_exit", "_amsg_exit", "_XcptFilter", "__dllonexit", "_onexit", "atexit",
    "_setusermatherr", "__lconv_init", "__C_specific_handler",
}
# Looked up at run time because older Windows lacks them (or has only stubs
# that fail: the wide calls of Windows 9x). advapi32's token calls and
# ntdll's NtSetInformationFile are looked up too; their DLLs are no SYSTEM_DLLS.
RUN_TIME_ONLY = {"MakeSureDirectoryPathExists", "FindFirstFileW", "FindNextFileW",
                 "DeleteFileW", "RemoveDirectoryW", "SetFileAttributesW", "CreateFileW",
                 "GetFullPathNameW", "GetModuleFileNameW", "GetTempPathW", "GetLongPathNameW",
                 "GetShortPathNameW", "GetLongPathNameA", "GetShortPathNameA"}
# The most the stub may take: every byte of it is in every packed file.
BUDGET_BYTES = 41984


# ---- Checks ----------------------------------------------------------------------

def check_format(a, problems):
    header = run(a.objdump, "-f", a.stub)
    private = run(a.objdump, "-p", a.stub)
    require(re.search(r"file format pei-i386\b", header), "not a PE image for i386", problems)
    require(re.search(r"^architecture: i386\b", header, re.M), "architecture is not i386", problems)
    require(re.search(r"^Magic\s+010b\s+\(PE32\)", private, re.M), "not PE32 (magic 010b)", problems)
    require(re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", private, re.M),
            "subsystem is not Windows GUI", problems)




def check_entry(a, problems):
    """The stub is stripped, so its entry cannot be named from the stub itself.
    A copy linked from the same inputs without -s can: when its entry and its
    code are the stub's, the stub's entry is the copy's symbol there."""
    entry = start_address(a.objdump, a.stub)
    text = sections(a.objdump, a.stub).get(".text")
    require(text is not None, "no .text section", problems)
    if text:
        require(text[0] <= entry < text[0] + text[1],
                "entry point 0x%x is outside .text (0x%x, %d bytes)" % (entry, text[0], text[1]), problems)
    if not a.symbols:
        problems.append("no unstripped copy given (--symbols)")
        return
    require(start_address(a.objdump, a.symbols) == entry,
            "the unstripped copy's entry point differs from the stub's", problems)
    require_same_code(a, problems)
    names = []
    for line in run(a.nm, a.symbols).splitlines():
        parts = line.split()
        if len(parts) == 3 and int(parts[0], 16) == entry:
            names.append(parts[2])
    require("_LauncherMain@0" in names,
            "entry point 0x%x is %s, not _LauncherMain@0" % (entry, ", ".join(names) or "no symbol"),
            problems)


def imports(objdump, exe):
    """dll name (lower case) -> list of imported names."""
    table, dll = {}, None
    for line in run(objdump, "-p", exe).splitlines():
        m = re.match(r"^\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            table.setdefault(dll, [])
            continue
        if dll is None:
            continue
        if not line.strip():
            dll = None
            continue
        m = re.match(r"^\s*[0-9a-f]+\s+\d+\s+(\S+)", line)
        if m:
            table[dll].append(m.group(1))
    return table


def check_imports(a, problems):
    table = imports(a.objdump, a.stub)
    require(table, "no import table found", problems)
    for dll, names in sorted(table.items()):
        require(dll in SYSTEM_DLLS,
                "imports %s, which Windows may take from beside the packed file" % dll, problems)
        for name in names:
            require(name not in CRT_STARTUP, "imports %s!%s: C run-time start-up" % (dll, name), problems)
            require(name not in RUN_TIME_ONLY,
                    "imports %s!%s statically: old Windows lacks it" % (dll, name), problems)
            require(dll != "kernel32.dll" or name in OLD_KERNEL32,
                    "imports %s!%s, which is not known to be there on Windows 95 and NT 4.0" % (dll, name),
                    problems)
    for dll, names in sorted(table.items()):
        print("%s: %s" % (dll, " ".join(names)))


# ---- Resources -----------------------------------------------------------------------

def resource_list(wrestool, exe):
    """(type, name, language) of every resource."""
    found = []
    for m in re.finditer(r"--type=(\d+) --name=(\S+) --language=(\d+)", run(wrestool, "-l", exe)):
        found.append((int(m.group(1)), m.group(2), int(m.group(3))))
    return found


def extract(wrestool, exe, kind, raw=True):
    args = [wrestool, "-x", "--type=%d" % kind]
    if raw:
        args.append("--raw")
    return run(*args, exe, binary=True)


def version_blocks(data, offset=0, end=None):
    """Walks a VS_VERSIONINFO tree: yields (key, value bytes, children range)."""
    end = len(data) if end is None else end
    while offset + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        if length == 0:
            break
        pos = offset + 6
        key_end = pos
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[pos:key_end].decode("utf-16-le")
        pos = (key_end + 2 + 3) & ~3
        size = value_length * 2 if kind == 1 else value_length
        value = data[pos:pos + size]
        children = ((pos + size + 3) & ~3, offset + length)
        yield key, kind, value, children
        offset = (offset + length + 3) & ~3


def check_version(data, problems):
    tree = list(version_blocks(data))
    require(tree and tree[0][0] == "VS_VERSION_INFO", "version resource is not VS_VERSION_INFO", problems)
    if not tree:
        return
    _, _, fixed, (start, end) = tree[0]
    if len(fixed) >= 52:
        sig, _, fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from("<IIIIII", fixed)
        require(sig == 0xFEEF04BD, "fixed file info has a wrong signature", problems)
        require((fv_ms, fv_ls) == (0x00010001, 0), "FILEVERSION is not 1,1,0,0", problems)
        require((pv_ms, pv_ls) == (0x00010001, 0), "PRODUCTVERSION is not 1,1,0,0", problems)
    else:
        problems.append("version resource has no fixed file info")
    strings, translation = {}, None
    for key, _, value, (cs, ce) in version_blocks(data, start, end):
        if key == "StringFileInfo":
            for table, _, _, (ts, te) in version_blocks(data, cs, ce):
                strings[table] = {k: v.decode("utf-16-le").rstrip("\0")
                                  for k, _, v, _ in version_blocks(data, ts, te)}
        elif key == "VarFileInfo":
            for k, _, v, _ in version_blocks(data, cs, ce):
                if k == "Translation" and len(v) >= 4:
                    translation = struct.unpack_from("<HH", v)
    require(list(strings) == ["041904B0"], "string table is %s, not 041904B0 alone" % list(strings), problems)
    table = strings.get("041904B0", {})
    for name in ("FileVersion", "ProductVersion"):
        require(table.get(name) == "1.1", "%s reads %r, not '1.1'" % (name, table.get(name)), problems)
    require(translation == (0x0419, 1200), "Translation is %r, not (0x0419, 1200)" % (translation,), problems)
    for k, v in sorted(table.items()):
        print("version %s: %s" % (k, v))


def check_icon(a, problems):
    with tempfile.TemporaryDirectory() as tmp:
        ico = os.path.join(tmp, "launcher.ico")
        with open(ico, "wb") as out:
            out.write(extract(a.wrestool, a.stub, 14, raw=False))
        listing = run(a.icotool, "-l", ico)
    images = sorted((int(w), int(h), int(b)) for w, h, b in
                    re.findall(r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)", listing))
    require(images == [(16, 16, 24), (32, 32, 24)],
            "icon images are %s, not 16x16 and 32x32 at 24 bits" % images, problems)


def check_manifest(data, problems):
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        problems.append("manifest is not XML: %s" % e)
        return
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    controls = [e for e in root.iter(ns + "assemblyIdentity")
                if e.get("name") == "Microsoft.Windows.Common-Controls"]
    require(len(controls) == 1, "manifest does not ask for the common controls", problems)
    for e in controls:
        require(e.get("version") == "6.0.0.0", "common controls version is %s" % e.get("version"), problems)
        require(e.get("processorArchitecture") == "x86",
                "common controls architecture is %s" % e.get("processorArchitecture"), problems)
    levels = [e.get("level") for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
    require(levels == ["asInvoker"], "execution level is %s, not asInvoker" % levels, problems)


def check_resources(a, problems):
    found = resource_list(a.wrestool, a.stub)
    print("\n".join("type %d name %s language %d" % r for r in found))
    kinds = [r[0] for r in found]
    require(kinds.count(3) == 2 and kinds.count(14) == 1, "not one icon group of two images", problems)
    require([r for r in found if r[0] == 16 and r[2] == 0x0419],
            "no version resource in Russian (language 1049)", problems)
    require(kinds.count(16) == 1, "not exactly one version resource", problems)
    require((24, "1") in [(r[0], r[1]) for r in found], "no manifest (RT_MANIFEST 1)", problems)
    if 14 in kinds:
        check_icon(a, problems)
    if 16 in kinds:
        check_version(extract(a.wrestool, a.stub, 16), problems)
    if 24 in kinds:
        check_manifest(extract(a.wrestool, a.stub, 24), problems)


def check_size(a, problems):
    size = os.path.getsize(a.stub)
    print("%s: %d bytes (budget %d)" % (os.path.basename(a.stub), size, BUDGET_BYTES))
    require(size <= BUDGET_BYTES, "the stub is %d bytes, past its budget of %d" % (size, BUDGET_BYTES), problems)


CHECKS = {"format": check_format, "entry": check_entry, "imports": check_imports,
          "resources": check_resources, "size": check_size, "relocations": check_relocations,
          "instructions": check_instructions, "families": check_families}
# The checks that read no stub.
WITHOUT_STUB = {"families"}


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("check", choices=sorted(CHECKS))
    p.add_argument("--stub")
    p.add_argument("--symbols")
    p.add_argument("--map", help="the linker map of the unstripped copy")
    p.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    p.add_argument("--nm", default="i686-w64-mingw32-nm")
    p.add_argument("--as", dest="assembler", default="i686-w64-mingw32-as")
    p.add_argument("--wrestool", default="wrestool")
    p.add_argument("--icotool", default="icotool")
    p.add_argument("--relocations", choices=("on", "off"), default="on",
                   help="whether the stub is built with relocations (ZIPSTUB_STUB_RELOCATIONS)")
    a = p.parse_args()
    if a.check not in WITHOUT_STUB and not a.stub:
        p.error("%s needs --stub" % a.check)
    if a.check not in WITHOUT_STUB and not os.path.isfile(a.stub):
        print("%s has not been built" % a.stub)
        return 1
    problems = []
    try:
        CHECKS[a.check](a, problems)
    except NotApplicable as e:
        print("skipped: %s" % e)
        return 77
    except (Failed, subprocess.CalledProcessError) as e:
        problems.append(str(e))
    for message in problems:
        print("FAIL: " + message)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
