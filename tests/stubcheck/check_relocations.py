"""The stub's base relocations, for check_stub.py: with them, and the flag
that says it may go anywhere (DYNAMIC_BASE), Windows from Vista on loads
the stub at a random address."""
import struct

from stub_tools import Failed, require

# From the PE format: the file header's flag for an image without
# relocations, the optional header's for one that may go anywhere and one
# whose data may not be run, and the relocation of a whole 32-bit address.
RELOCS_STRIPPED = 0x0001
DYNAMIC_BASE, NX_COMPAT = 0x0040, 0x0100
BASED_ABSOLUTE, BASED_HIGHLOW = 0, 3


class NotApplicable(Exception):
    """The check does not apply to this build: it is skipped."""


def image_layout(data):
    """What the loader reads of a PE32 image: (file header's characteristics,
    ImageBase, SizeOfImage, DllCharacteristics, data directories as (rva,
    size), sections as (name, rva, virtual size, file offset, file size))."""
    (lfanew,) = struct.unpack_from("<I", data, 0x3C)
    count, optional_size, characteristics = struct.unpack_from("<H12xHH", data, lfanew + 6)
    optional = lfanew + 24
    base, = struct.unpack_from("<I", data, optional + 28)
    size_of_image, = struct.unpack_from("<I", data, optional + 56)
    dll, = struct.unpack_from("<H", data, optional + 70)
    (directory_count,) = struct.unpack_from("<I", data, optional + 92)
    directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i) for i in range(directory_count)]
    table = optional + optional_size
    found = []
    for i in range(count):
        name, vsize, rva, fsize, offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
        found.append((name.rstrip(b"\0").decode("latin-1"), rva, vsize, offset, fsize))
    return characteristics, base, size_of_image, dll, directories, found


def check_relocations(a, problems):
    """Windows from Vista on loads the stub at a random address: it must say
    it may go anywhere (DYNAMIC_BASE) and carry the relocation of every
    absolute address in it, where the loader reads them. Every relocation
    must name a 32-bit address in the stub's own code or data, never in the
    resources, which the packer rebuilds (tests/stubcheck/relocated.py runs
    the code where Wine's loader has moved it)."""
    if a.relocations == "off":
        raise NotApplicable("the stub is built without relocations (ZIPSTUB_STUB_RELOCATIONS=OFF)")
    with open(a.stub, "rb") as f:
        data = f.read()
    characteristics, base, size_of_image, dll, directories, found = image_layout(data)
    require(not characteristics & RELOCS_STRIPPED, "the file header says it has no relocations", problems)
    require(dll & DYNAMIC_BASE, "DllCharacteristics 0x%04x lacks DYNAMIC_BASE" % dll, problems)
    require(dll & NX_COMPAT, "DllCharacteristics 0x%04x lacks NX_COMPAT" % dll, problems)
    rva, size = directories[5] if len(directories) > 5 else (0, 0)
    if not size:
        raise Failed("no base relocation directory")

    def holding(at, length):
        for s in found:
            if s[1] <= at and at + length <= s[1] + min(s[2], s[4]):
                return s
        return None
    home = holding(rva, size)
    if not home:
        raise Failed("the relocations (%d bytes at 0x%x) lie outside the sections' data" % (size, rva))
    require(home != found[-1], "the relocations lie in the last section, which the packer rebuilds", problems)
    at, end, sites = home[3] + rva - home[1], home[3] + rva - home[1] + size, []
    while at < end:
        page, block = struct.unpack_from("<II", data, at)
        if block < 8 or block % 4 or at + block > end or page % 4096:
            raise Failed("relocation block at file offset %d: page 0x%x, %d bytes" % (at, page, block))
        entries = struct.unpack_from("<%dH" % ((block - 8) // 2), data, at + 8)
        for i, e in enumerate(entries):
            kind = e >> 12
            if kind == BASED_ABSOLUTE and i == len(entries) - 1:
                continue  # the padding of a block to 4 bytes
            require(kind == BASED_HIGHLOW, "relocation of kind %d at 0x%x" % (kind, page + (e & 0xFFF)), problems)
            sites.append(page + (e & 0xFFF))
        at += block
    for site in sites:
        s = holding(site, 4)
        if not s or s in (home, found[-1]):
            problems.append("a relocation at 0x%x, outside the code and data" % site)
            continue
        (value,) = struct.unpack_from("<I", data, s[3] + site - s[1])
        require(base <= value < base + size_of_image,
                "the address at 0x%x (0x%x) is not in the image" % (site, value), problems)
    require(len(set(sites)) == len(sites), "an address is relocated twice", problems)
    print("%d relocations in %d bytes at 0x%x (%s); DllCharacteristics 0x%04x" % (
        len(sites), size, rva, home[0], dll))
