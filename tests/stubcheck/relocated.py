#!/usr/bin/env python3
"""The stub's code run where Windows' loader has moved it: packed files run
as e2e runs them, but with the stub's code at another address than the one
it was linked for, and every absolute address in it moved by its base
relocations, as Windows from Vista on loads it (DYNAMIC_BASE).

  relocated.py list BUILD
  relocated.py run CASE --build win32 --bin DIR --work DIR --prefix P --session S

Wine starts no program away from its own address, and moves a program that
a process loads as a module only if it is a library. So the packed file is
relocation_probe.exe (which sits at the stub's own address, 0x400000) in
the stub's place, the package behind it at the same offsets, and the stub
lies beside it as stub.exe, marked as a library in its file header and
otherwise the stub as built. The probe loads it, where Wine's loader has to
put it elsewhere and apply its relocations, writes where it went into
stub-base.txt, and runs the stub's entry point. The run must then be
e2e's in every respect: the boxes, the program, the removal.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import e2e  # noqa: E402
from e2e import expect  # noqa: E402
from e2e_cases import CHOICE, HELLO, MB_ICONERROR, MB_ICONWARNING, NO_DOTNET, PACKAGE_ERROR, Case  # noqa: E402

IMAGE_FILE_DLL = 0x2000
LINKED_AT = 0x400000


def cases():
    return [
        # A whole run: extraction, the program, the pauses, the removal.
        Case("runs", {"app.exe": HELLO}, runs="app.exe", builds=("win32",)),
        # The boxes: the package's error (no package behind the stub) and the
        # environment's (no .NET Framework 2.0).
        Case("package_box", bare=True, boxes=[(PACKAGE_ERROR, MB_ICONERROR)], builds=("win32",)),
        Case("dotnet_box", CHOICE, windir="missing", boxes=[(NO_DOTNET, MB_ICONWARNING)], builds=("win32",)),
    ]


class Runner(e2e.Runner):
    def make_packed_file(self):
        packed = super().make_packed_file()
        with open(self.stub, "rb") as f:
            stub = bytearray(f.read())
        with open(packed, "rb") as f:
            whole = f.read()
        with open(os.path.join(self.args.bin, "relocation_probe.exe"), "rb") as f:
            probe = f.read()
        expect(whole.startswith(stub), "the packed file does not begin with the stub")
        expect(len(probe) <= len(stub), "relocation_probe.exe is larger than the stub")
        # The package stays where the packer put it, as its offsets say.
        with open(packed, "wb") as f:
            f.write(probe + bytes(len(stub) - len(probe)) + whole[len(stub):])
        (lfanew,) = struct.unpack_from("<I", stub, 0x3C)
        (characteristics,) = struct.unpack_from("<H", stub, lfanew + 22)
        struct.pack_into("<H", stub, lfanew + 22, characteristics | IMAGE_FILE_DLL)
        with open(os.path.join(self.app, "stub.exe"), "wb") as f:
            f.write(stub)
        return packed

    def run(self):
        elapsed = super().run()
        with open(os.path.join(self.app, "stub-base.txt")) as f:
            base = int(f.read(), 16)
        expect(base != LINKED_AT, f"the stub's code ran at 0x{base:08x}, where it was linked for")
        return elapsed


if __name__ == "__main__":
    sys.exit(e2e.main(cases, Runner))
