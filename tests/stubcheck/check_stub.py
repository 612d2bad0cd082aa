#!/usr/bin/env python3
"""Checks the built stub (launcher.exe) as Windows will load it.

Usage: check_stub.py CHECK [--stub EXE] [--symbols EXE] [--map FILE] [--objdump P]
                     [--nm P] [--as P] [--wrestool P] [--icotool P]
CHECK is one of: format, entry, imports, resources, size, instructions (the
stub's code keeps to the 386's instructions), families (the table of
instructions newer than the 386 against a sample that the assembler builds;
needs no stub).
Exits 0 when the check holds, 1 with the reasons when it does not.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# The DLLs every Windows from 95 on has; nothing else may be imported.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "ole32.dll", "shell32.dll", "comctl32.dll", "msvcrt.dll"}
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
RUN_TIME_ONLY = {"GetLongPathNameA", "MakeSureDirectoryPathExists", "FindFirstFileW", "FindNextFileW",
                 "DeleteFileW", "RemoveDirectoryW", "SetFileAttributesW", "CreateFileW",
                 "GetFullPathNameW"}
GOAL_BYTES = 40960


class Failed(Exception):
    pass


def run(*cmd, binary=False):
    out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return out.stdout if binary else out.stdout.decode("utf-8", "replace")


def require(condition, message, problems):
    if not condition:
        problems.append(message)


def start_address(objdump, exe):
    m = re.search(r"^start address 0x([0-9a-f]+)", run(objdump, "-f", exe), re.M)
    if not m:
        raise Failed("%s: objdump shows no start address" % exe)
    return int(m.group(1), 16)


def sections(objdump, exe):
    """name -> (vma, size, file offset)."""
    found = {}
    for m in re.finditer(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s",
                         run(objdump, "-h", exe), re.M):
        found[m.group(1)] = (int(m.group(3), 16), int(m.group(2), 16), int(m.group(4), 16))
    return found


def section_dump(objdump, exe, name):
    lines = run(objdump, "-s", "-j", name, exe).splitlines()
    # Everything after "Contents of section": the file name line differs.
    for i, line in enumerate(lines):
        if line.startswith("Contents of section"):
            return lines[i:]
    return []


# ---- Checks ----------------------------------------------------------------------

def check_format(a, problems):
    header = run(a.objdump, "-f", a.stub)
    private = run(a.objdump, "-p", a.stub)
    require(re.search(r"file format pei-i386\b", header), "not a PE image for i386", problems)
    require(re.search(r"^architecture: i386\b", header, re.M), "architecture is not i386", problems)
    require(re.search(r"^Magic\s+010b\s+\(PE32\)", private, re.M), "not PE32 (magic 010b)", problems)
    require(re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", private, re.M),
            "subsystem is not Windows GUI", problems)


def require_same_code(a, problems):
    """The copy's symbols and map describe the stub only where its .text is
    the stub's, byte for byte and at the same addresses."""
    same = section_dump(a.objdump, a.stub, ".text") == section_dump(a.objdump, a.symbols, ".text")
    require(same, "the unstripped copy's code differs from the stub's: it proves nothing", problems)
    return same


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
        require(dll in SYSTEM_DLLS, "imports %s, which is not a system DLL" % dll, problems)
        for name in names:
            require(name not in CRT_STARTUP, "imports %s!%s: C run-time start-up" % (dll, name), problems)
            require(name not in RUN_TIME_ONLY,
                    "imports %s!%s statically: old Windows lacks it" % (dll, name), problems)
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
    verdict = "within" if size <= GOAL_BYTES else "OVER"
    print("%s: %d bytes (%s the goal of %d bytes)" % (os.path.basename(a.stub), size, verdict, GOAL_BYTES))


# ---- Processor -----------------------------------------------------------------------
# Windows 95 runs on a 386, and the stub must show it the box that asks for
# Windows 2000 rather than stop on an illegal instruction; Windows 98 runs on
# a 486 and 2000 on a Pentium. So the stub's code keeps to the 386's
# instructions. The 387's floating-point instructions stay allowed; the later
# ones (fcmov, fcomi, fisttp) are in the table. Each row: a family of instructions that came later, the processor that
# brought it, and the mnemonics as objdump prints them (AT&T syntax), matched
# by prefix so that every condition and operand size of a family is caught
# (cmovne, fcmovnbe, fcomip, cmpxchg8b, xaddl ...). No 386 mnemonic begins
# with any of them: fcom, fcomp, fucom, fucompp, fist and fistp do not.
NEWER_THAN_386 = [
    ("cmov", "Pentium Pro", ("cmov",)),
    ("fcmov", "Pentium Pro", ("fcmov",)),
    ("fcomi/fucomi", "Pentium Pro", ("fcomi", "fucomi")),
    ("bswap", "486", ("bswap",)),
    ("xadd", "486", ("xadd",)),
    ("cmpxchg", "486", ("cmpxchg",)),
    ("cmpxchg8b", "Pentium", ("cmpxchg8b", "cmpxchg16b")),
    ("rdtsc", "Pentium", ("rdtsc",)),
    ("cpuid", "late 486", ("cpuid",)),
    ("ud0/ud1/ud2", "Pentium Pro", ("ud0", "ud1", "ud2")),
    ("sysenter/syscall", "Pentium II, K6", ("sysenter", "sysexit", "syscall", "sysret")),
    # The long no-operation, 0f 1f: an assembler's choice for padding.
    ("long nop", "Pentium Pro", ("nopw", "nopl")),
    ("fisttp", "SSE3", ("fisttp",)),
    ("MMX/SSE state and hints", "Pentium MMX, Pentium III",
     ("emms", "femms", "fxsave", "fxrstor", "ldmxcsr", "stmxcsr", "prefetch", "lfence", "mfence",
      "sfence", "movnti", "clflush")),
    ("bit counts", "later x86", ("popcnt", "lzcnt", "tzcnt")),
    ("movbe/crc32", "later x86", ("movbe", "crc32")),
    ("endbr32", "later x86", ("endbr",)),
]
# Any MMX, SSE or AVX register in an operand.
NEWER_REGISTER = re.compile(r"%(?:mm[0-7]|[xyz]mm\d+|k[0-7])\b")
# Prefix bytes that objdump prints before the mnemonic; all are the 386's.
PREFIX_WORDS = {"lock", "rep", "repz", "repe", "repnz", "repne", "data16", "data32", "addr16",
                "addr32", "cs", "ds", "es", "fs", "gs", "ss", "notrack", "bnd", "xacquire",
                "xrelease"}


def family_of(text):
    """The NEWER_THAN_386 family (name, processor) of one instruction as
    objdump prints it, or None for a 386 instruction."""
    text = re.sub(r"<[^>]*>|#.*", "", text)  # objdump's notes name symbols
    words = text.split()
    while len(words) > 1 and words[0] in PREFIX_WORDS:
        words.pop(0)
    if not words:
        return None
    mnemonic, operands = words[0], " ".join(words[1:])
    if mnemonic == "(bad)":
        return ("undecodable", "none")
    best = None
    for name, cpu, prefixes in NEWER_THAN_386:
        for prefix in prefixes:
            if mnemonic.startswith(prefix) and (best is None or len(prefix) > best[0]):
                best = (len(prefix), name, cpu)
    if best:
        return best[1:]
    # 0f 1f with a register operand prints as a plain nop with an operand.
    if mnemonic == "nop" and operands:
        return ("long nop", "Pentium Pro")
    if NEWER_REGISTER.search(operands):
        return ("MMX/SSE register", "Pentium MMX, Pentium III")
    return None


def disassembly(objdump, exe, start=None, stop=None):
    """(address, instruction text) in order: one line per instruction (-w),
    and runs of zero bytes decoded too rather than left out (-z), so that
    every byte between start and stop is accounted for."""
    cmd = [objdump, "-d", "-w", "-z"]
    if start is not None:
        cmd += ["--start-address=0x%x" % start, "--stop-address=0x%x" % stop]
    found = []
    for line in run(*(cmd + [exe])).splitlines():
        parts = line.split("\t")
        m = re.match(r"^\s*([0-9a-f]+):$", parts[0])
        if m and len(parts) >= 3 and parts[2].strip():
            found.append((int(m.group(1), 16), parts[2].strip()))
    return found


def map_pieces(path, output=".text"):
    """The input sections that the linker map places in one output section:
    (name, address, size, input file), less the empty ones, in address order.
    Fill between input sections goes to the piece before it, whose padding it
    is."""
    pieces, inside, pending = [], False, None
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    for line in lines:
        if line and not line[0].isspace():
            inside = line.split()[0] == output
            pending = None
            if not inside and pieces:
                break
            continue
        if not inside:
            continue
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "*fill*" and len(fields) >= 3 and pieces:
            name, start, size, where = pieces[-1]
            pieces[-1] = (name, start, int(fields[2], 16) + int(fields[1], 16) - start, where)
            continue
        if line.startswith(" ") and not line.startswith("  ") and not fields[0].startswith("*"):
            if len(fields) >= 3 and fields[1].startswith("0x"):
                pieces.append((fields[0], int(fields[1], 16), int(fields[2], 16), " ".join(fields[3:])))
            elif len(fields) == 1:
                pending = fields[0]  # a long name: address and size follow on the next line
            continue
        if pending and len(fields) >= 2 and fields[0].startswith("0x") and fields[1].startswith("0x"):
            pieces.append((pending, int(fields[0], 16), int(fields[1], 16), " ".join(fields[2:])))
        pending = None
    return sorted((p for p in pieces if p[2] > 0), key=lambda p: p[1])


def is_code(name):
    """Whether an input section of the stub's .text holds code: True, False,
    or None where its name does not tell."""
    if name == ".text" or name.startswith((".text$", ".text.")):
        return True
    if name == ".rdata" or name.startswith((".rdata$", ".rdata.")):
        return False
    return None


def code_ranges(pieces):
    """[start, end) of the code, adjacent code pieces joined."""
    ranges = []
    for name, start, size, _ in pieces:
        if not is_code(name):
            continue
        if ranges and ranges[-1][1] == start:
            ranges[-1][1] = start + size
        else:
            ranges.append([start, start + size])
    return ranges


def nearest_symbols(nm, exe):
    """Sorted (address, name) of the copy's code symbols, less section names."""
    found = []
    for line in run(nm, "-C", "--defined-only", exe).splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "Tt" and not parts[2].startswith("."):
            found.append((int(parts[0], 16), parts[2]))
    return sorted(found)


def check_instructions(a, problems):
    """Every instruction of the stub's code is the 386's. .text holds the
    constants after the code (cmake/stub-sections.ld), and bytes of a
    constant decoded as instructions would both show families that are not
    there and lose objdump's step into the code after them. So the linker
    map of the unstripped copy, whose .text is the stub's, tells which input
    sections are code (.text*) and which are constants (.rdata*); only the
    code is disassembled, from the stub itself, and every code section's
    first byte must begin an instruction, or the disassembly is out of step
    and proves nothing. The copy's symbols name where a finding is."""
    if not a.symbols or not a.map:
        problems.append("no unstripped copy and its linker map given (--symbols, --map)")
        return
    if not require_same_code(a, problems):
        return
    text = sections(a.objdump, a.stub).get(".text")
    pieces = map_pieces(a.map)
    if not text or not pieces:
        problems.append("no .text in the stub or in the map %s" % a.map)
        return
    vma, size, offset = text
    for name, start, length, where in pieces:
        require(is_code(name) is not None,
                "%s at 0x%x (%s): neither code nor constants by its name" % (name, start, where), problems)
        require(vma <= start and start + length <= vma + size,
                "%s at 0x%x is outside the stub's .text: the map is not the stub's" % (name, start), problems)
    ranges = code_ranges(pieces)
    symbols = nearest_symbols(a.nm, a.symbols)
    starts = set()
    findings = []
    for start, end in ranges:
        for address, text_ in disassembly(a.objdump, a.stub, start, end):
            starts.add(address)
            # Bytes objdump cannot finish an instruction with before the end.
            require(not text_.startswith(".byte"),
                    "the disassembly is out of step at 0x%x: %s" % (address, text_), problems)
            family = family_of(text_)
            if family:
                findings.append((address, text_, family))
    for name, start, _, where in pieces:
        require(not is_code(name) or start in starts,
                "the disassembly is out of step at 0x%x, where %s begins" % (start, name), problems)
    for address, text_, (family, cpu) in findings:
        named = [s for s in symbols if s[0] <= address]
        piece = [p for p in pieces if p[1] <= address < p[1] + p[2]]
        where = "%s+0x%x" % (named[-1][1], address - named[-1][0]) if named else "no symbol"
        if piece:
            where += ", from %s" % os.path.basename(piece[0][3])
        problems.append("0x%x (.text+0x%x, file offset 0x%x) in %s: %s: %s, not the 386's (%s)"
                        % (address, address - vma, address - vma + offset, where, text_, family, cpu))
    counts = {}
    for _, _, (family, _) in findings:
        counts[family] = counts.get(family, 0) + 1
    code = sum(end - start for start, end in ranges)
    print("%d instructions in %d bytes of code (%d bytes of constants not decoded); newer than "
          "the 386: %s" % (len(starts), code, sum(p[2] for p in pieces if is_code(p[0]) is False),
                           ", ".join("%d %s" % (n, f) for f, n in sorted(counts.items())) or "none"))
    # The libraries' pieces (libgcc's helpers, import thunks) by archive.
    outside = {}
    for name, _, length, where in pieces:
        if is_code(name) and where and ".ltrans" not in where:
            archive = os.path.basename(where.split("(")[0])
            outside[archive] = outside.get(archive, []) + [length]
    print("code linked from libraries: %s" % (", ".join(
        "%s (%d pieces, %d bytes)" % (k, len(v), sum(v)) for k, v in sorted(outside.items())) or "none"))


# Instructions as the assembler reads them and the family each must be found
# in (None: the 386's, which must not be). Operands and symbols that spell a
# family's name, prefixes before a mnemonic, and the 386's own x87 compares
# and short padding are the edge cases.
FAMILY_CASES = [
    ("cmovne %eax,%edx", "cmov"),
    ("cmovbe (%eax),%ecx", "cmov"),
    ("fcmovnbe %st(1),%st", "fcmov"),
    ("fcmovu %st(2),%st", "fcmov"),
    ("fcomi %st(2),%st", "fcomi/fucomi"),
    ("fcomip %st(1),%st", "fcomi/fucomi"),
    ("fucomi %st(1),%st", "fcomi/fucomi"),
    ("fucomip %st(1),%st", "fcomi/fucomi"),
    ("bswap %eax", "bswap"),
    ("lock xaddl %eax,(%edx)", "xadd"),
    ("xaddb %al,(%edx)", "xadd"),
    ("lock cmpxchg %ecx,(%edx)", "cmpxchg"),
    ("cmpxchg8b (%esi)", "cmpxchg8b"),
    ("lock cmpxchg8b (%esi)", "cmpxchg8b"),
    ("rdtsc", "rdtsc"),
    ("rdtscp", "rdtsc"),
    ("cpuid", "cpuid"),
    ("ud2", "ud0/ud1/ud2"),
    ("ud1 %eax,%ecx", "ud0/ud1/ud2"),
    ("sysenter", "sysenter/syscall"),
    ("syscall", "sysenter/syscall"),
    ("nopw 0x0(%eax,%eax,1)", "long nop"),
    ("nopl (%eax)", "long nop"),
    (".byte 0x0f,0x1f,0xc0", "long nop"),
    (".byte 0x66,0x2e,0x0f,0x1f,0x84,0,0,0,0,0", "long nop"),
    ("fisttpl (%eax)", "fisttp"),
    ("emms", "MMX/SSE state and hints"),
    ("prefetchnta (%eax)", "MMX/SSE state and hints"),
    ("sfence", "MMX/SSE state and hints"),
    ("popcnt %eax,%ecx", "bit counts"),
    ("endbr32", "endbr32"),
    ("movd %eax,%mm0", "MMX/SSE register"),
    ("movq %mm7,(%eax)", "MMX/SSE register"),
    ("movss (%eax),%xmm1", "MMX/SSE register"),
    ("paddd %xmm7,%xmm0", "MMX/SSE register"),
    ("fcom %st(1)", None),
    ("fcomp %st(1)", None),
    ("fcompp", None),
    ("fucom %st(1)", None),
    ("fucomp %st(1)", None),
    ("fucompp", None),
    ("fistpl (%eax)", None),
    ("fnstsw %ax", None),
    ("sahf", None),
    ("nop", None),
    ("xchg %ax,%ax", None),
    (".byte 0x8d,0xb4,0x26,0,0,0,0", None),  # lea 0x0(%esi,%eiz,1),%esi: padding
    ("lea 0x0(%esi),%esi", None),
    ("rep movsb", None),
    ("repnz scasb", None),
    ("lock incl (%eax)", None),
    ("call cmovne_bswap", None),
    ("jmp cmovne_bswap", None),
    ("bsf %eax,%ecx", None),
    ("shld $4,%eax,%edx", None),
    ("movzbl (%eax),%ecx", None),
    ("cmpl $1,(%eax)", None),
    ("cmpsb", None),
    ("cltd", None),
    ("setne %al", None),
    ("xlat", None),
]


def check_families(a, problems):
    """Assembles FAMILY_CASES, one label before each, and holds what objdump
    prints of each to its row: the table and the reading of objdump's lines
    are what check_instructions relies on."""
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "cases.s")
        obj = os.path.join(tmp, "cases.o")
        with open(source, "w") as out:
            out.write("\t.text\n")
            for i, (insn, _) in enumerate(FAMILY_CASES):
                out.write("case%d:\t%s\n" % (i, insn))
            out.write("cmovne_bswap:\tret\n")
        run(a.assembler, "--32", "-o", obj, source)
        labels = {}
        for address, name in re.findall(r"^([0-9a-f]+) <case(\d+)>:$", run(a.objdump, "-d", obj), re.M):
            labels[int(address, 16)] = int(name)
        seen = {}
        for address, text in disassembly(a.objdump, obj):
            if address in labels:
                seen[labels[address]] = text
    for i, (insn, expected) in enumerate(FAMILY_CASES):
        if i not in seen:
            problems.append("%r: objdump shows no instruction at its label" % insn)
            continue
        found = family_of(seen[i])
        found = found[0] if found else None
        require(found == expected, "%r (objdump: %r) is found as %s, not %s"
                % (insn, seen[i], found or "the 386's", expected or "the 386's"), problems)
    print("%d instructions held to the table of %d families" % (len(seen), len(NEWER_THAN_386)))

CHECKS = {"format": check_format, "entry": check_entry, "imports": check_imports,
          "resources": check_resources, "size": check_size, "instructions": check_instructions,
          "families": check_families}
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
    a = p.parse_args()
    if a.check not in WITHOUT_STUB and not a.stub:
        p.error("%s needs --stub" % a.check)
    if a.check not in WITHOUT_STUB and not os.path.isfile(a.stub):
        print("%s has not been built" % a.stub)
        return 1
    problems = []
    try:
        CHECKS[a.check](a, problems)
    except (Failed, subprocess.CalledProcessError) as e:
        problems.append(str(e))
    for message in problems:
        print("FAIL: " + message)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
