"""The stub's code keeps to the 386's instructions (the checks instructions
and families of check_stub.py)."""
import os
import re
import tempfile

from stub_tools import require, require_same_code, run, sections

# Windows 95 runs on a 386, and the stub must show it the box that asks for
# Windows 2000 rather than stop on an illegal instruction; Windows 98 runs on
# a 486 and 2000 on a Pentium. So the stub's code keeps to the 386's
# instructions. The 387's floating-point instructions stay allowed; the later
# ones (fcmov, fcomi, fisttp) are in the table. Each row: a family of
# instructions that came later, the processor that brought it, and the
# mnemonics as objdump prints them (AT&T syntax), matched by prefix so that
# every condition and operand size of a family is caught (cmovne, fcmovnbe,
# fcomip, cmpxchg8b, xaddl ...). No 386 mnemonic begins with any of them:
# fcom, fcomp, fucom, fucompp, fist and fistp do not.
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
