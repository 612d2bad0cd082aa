"""Reading the stub with the cross binutils, for the checks of check_stub.py
and check_processor.py: each check appends what does not hold to a list of
problems, and Failed stops a check that cannot go on."""
import re
import subprocess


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


def require_same_code(a, problems):
    """The copy's symbols and map describe the stub only where its .text is
    the stub's, byte for byte and at the same addresses."""
    same = section_dump(a.objdump, a.stub, ".text") == section_dump(a.objdump, a.symbols, ".text")
    require(same, "the unstripped copy's code differs from the stub's: it proves nothing", problems)
    return same

