"""Small PE and ELF stubs, resource directories, version resources and icon files
of a precise (and often hostile) form, for the tests of the packer's
readers: each knob is a field a real file could carry. Written apart from
the packer's own code, from the formats, so that the two must agree."""
import struct
import zlib

from pe_support import _node, _text


# ---- ELF programs ------------------------------------------------------------------
def elf(segments=(), sections=()):
    """A 64-bit x86-64 ELF program of 4 KiB: a PT_LOAD over all of it, then
    the segments [(type, offset, size)] and the section headers [(type,
    offset, size)] given, their tables behind the ELF header."""
    programs = [(1, 0, 4096)] + list(segments)
    phoff = 64
    shoff = phoff + 56 * len(programs)
    ident = b"\x7fELF" + bytes([2, 1, 1]) + b"\0" * 9
    header = ident + struct.pack("<HHIQQQIHHHHHH", 2, 62, 1, 0x401000, phoff, shoff if sections else 0, 0, 64, 56,
                                 len(programs), 64, len(sections), 0)
    tables = b"".join(struct.pack("<IIQQQQQQ", t, 5, offset, 0x400000, 0x400000, size, size, 8)
                      for t, offset, size in programs)
    tables += b"".join(struct.pack("<IIQQQQIIQQ", 0, t, 0, 0, offset, size, 0, 0, 1, 0) for t, offset, size in sections)
    body = header + tables
    return body + bytes((i * 13) & 0xFF for i in range(4096 - len(body)))


# ---- Resource directories ----------------------------------------------------------
def resource_section(resources, rva, order=None):
    """A resource section at rva holding resources [(type, name, language,
    data)], numbers only, each table sorted as Windows' look-up needs, but
    the names of a type in the order order(names) gives where it is given."""
    tree = {}
    for t, n, lang, data in resources:
        tree.setdefault(t, {}).setdefault(n, {})[lang] = data
    types = sorted(tree)
    names_of = {t: (order or sorted)(sorted(tree[t])) for t in types}
    leaves = [(t, n, lang) for t in types for n in names_of[t] for lang in sorted(tree[t][n])]
    # The tables: the root, a table of names per type, a table of languages
    # per name; then the data entries, then the data.
    tables = [("root", None, None)] + [("names", t, None) for t in types]
    tables += [("languages", t, n) for t in types for n in names_of[t]]

    def ids(kind, t, n):
        if kind == "root":
            return [(x, ("names", x, None)) for x in types]
        if kind == "names":
            return [(x, ("languages", t, x)) for x in names_of[t]]
        return [(lang, (t, n, lang)) for lang in sorted(tree[t][n])]

    where, at = {}, 0
    for table in tables:
        where[table] = at
        at += 16 + 8 * len(ids(*table))
    entries_at = at
    out = bytearray(entries_at + 16 * len(leaves))
    for table in tables:
        entries = ids(*table)
        struct.pack_into("<IIHHHH", out, where[table], 0, 0, 0, 0, 0, len(entries))
        for i, (ident, target) in enumerate(entries):
            pointer = 0x80000000 | where[target] if table[0] != "languages" else entries_at + 16 * leaves.index(target)
            struct.pack_into("<II", out, where[table] + 16 + 8 * i, ident, pointer)
    for i, (t, n, lang) in enumerate(leaves):
        out += b"\0" * (-len(out) % 8)
        struct.pack_into("<IIII", out, entries_at + 16 * i, rva + len(out), len(tree[t][n][lang]), 0, 0)
        out += tree[t][n][lang]
    out += b"\0" * (-len(out) % 8)
    return bytes(out)


def shared_tables(rva, width):
    """A root of width types that all lead to one table of width names that
    all lead to one table of width languages that all name one data entry:
    width ** 3 resources in a few kilobytes, if a reader follows them."""
    root, names, languages = 0, 16 + 8 * width, 2 * (16 + 8 * width)
    entry = 3 * (16 + 8 * width)
    out = bytearray(entry + 16 + 8)
    for base, target in ((root, 0x80000000 | names), (names, 0x80000000 | languages), (languages, entry)):
        struct.pack_into("<IIHHHH", out, base, 0, 0, 0, 0, 0, width)
        for i in range(width):
            struct.pack_into("<II", out, base + 16 + 8 * i, i + 1, target)
    struct.pack_into("<IIII", out, entry, rva + entry + 16, 8, 0, 0)
    return bytes(out)


# ---- PE images ---------------------------------------------------------------------
def pe_image(sections, file_alignment=0x200, section_alignment=0x1000, size_of_image=None, resource=-1,
             size_of_headers=None, checksum=0, directories=None):
    """A PE32 GUI image for i386. sections: [(name, rva, data, raw_offset or
    None, virtual_size or None)], written in the table's order; data lies at
    raw_offset, or packed behind the headers at the file alignment. The
    resource directory names section number resource (all of its data);
    directories {index: (rva, size)} the others."""
    count = len(sections)
    headers_end = 0x40 + 24 + 224 + 40 * count
    headers = size_of_headers if size_of_headers is not None else -(-headers_end // file_alignment) * file_alignment
    placed, at = [], max(headers, headers_end)
    for name, rva, data, raw_offset, vsize in sections:
        raw = data + b"\0" * (-len(data) % max(1, min(file_alignment, 0x10000)))
        offset = raw_offset if raw_offset is not None else at
        placed.append((name, rva, data, raw, offset, vsize if vsize is not None else len(data)))
        if raw_offset is None:
            at = offset + len(raw)
    end_of_memory = max(rva + max(vsize, len(data)) for _, rva, data, _, _, vsize in placed)
    image = size_of_image if size_of_image is not None else -(-end_of_memory // section_alignment) * section_alignment
    dos = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40)
    file_header = b"PE\0\0" + struct.pack("<HHIIIHH", 0x14C, count, 0, 0, 0, 224, 0x102)
    optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 0, 0, 0, 0, 0, 0x1000, 0x1000, 0x1000,
                           0x400000, section_alignment, file_alignment, 4, 0, 0, 0, 4, 0, 0, image, headers,
                           checksum, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    dirs = bytearray(16 * 8)
    for index, (rva, size) in (directories or {}).items():
        struct.pack_into("<II", dirs, index * 8, rva, size)
    if resource is not None and placed:
        _, rva, data, _, _, _ = placed[resource]
        struct.pack_into("<II", dirs, 2 * 8, rva, len(data))
    table = b""
    for name, rva, data, raw, offset, vsize in placed:
        table += name.encode().ljust(8, b"\0") + struct.pack("<IIIIIIHHI", vsize, rva, len(raw), offset, 0, 0, 0, 0,
                                                            0x40000040)
    head = dos + file_header + optional + bytes(dirs) + table
    size = max([len(head)] + [offset + len(raw) for _, _, _, raw, offset, _ in placed])
    out = bytearray(size)
    for _, _, _, raw, offset, _ in placed:
        out[offset:offset + len(raw)] = raw
    # The headers last: a section placed over them is written over by them,
    # as the loader would see the file.
    out[:len(head)] = head
    return bytes(out)


def stub_of(resources, **knobs):
    """A stub of one .text section and a last .rsrc section holding
    resources [(type, name, language, data)]."""
    rsrc = resource_section(resources, 0x2000, knobs.pop("order", None))
    return pe_image([(".text", 0x1000, b"\xc3" * 16, None, None), (".rsrc", 0x2000, rsrc, None, None)], **knobs)


# ---- Version resources --------------------------------------------------------------
FIXED = struct.pack("<13I", 0xFEEF04BD, 0x10000, 1 << 16 | 1, 0, 1 << 16 | 1, 0, 0x3F, 0, 4, 1, 0, 0, 0)


def string(key, value):
    return _node(key, _text(value), True)


def version(strings, table_value=b""):
    """VS_VERSION_INFO with one table "041904B0" of these string blocks; its
    own value table_value (a writer gives none)."""
    table = bytearray(_node("041904B0", children=strings))
    if table_value:
        # The value sits behind the key, and the strings behind the value.
        key_end = 6 + len("041904B0") * 2 + 2
        key_end += -key_end % 4
        table = table[:key_end] + table_value + table[key_end:]
        struct.pack_into("<HH", table, 0, len(table), len(table_value))
    translation = _node("VarFileInfo", children=[_node("Translation", struct.pack("<HH", 0x419, 1200))])
    return _node("VS_VERSION_INFO", FIXED, children=[_node("StringFileInfo", children=[bytes(table)]), translation])


def swallowing(strings):
    """The strings of a table, the first one's length stretched over the
    others, which become blocks inside it."""
    first = bytearray(strings[0])
    first += b"\0" * (-len(first) % 4)
    rest = b""
    for s in strings[1:]:
        rest += s + b"\0" * (-len(s) % 4)
    whole = first + rest
    struct.pack_into("<H", whole, 0, len(whole))
    return [bytes(whole)]


# ---- Icons -----------------------------------------------------------------------------
def bitmap(width, height, bits):
    """An icon's bitmap: header (height counting the mask), palette, colour and mask rows."""
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b"\x11\x22\x33\0" * (1 << bits) if bits <= 8 else b""
    rows = ((width * bits + 31) // 32 * 4 + (width + 31) // 32 * 4) * height
    return header + palette + bytes((i * 7) & 0xFF for i in range(rows))


def png(width, height, cut=None):
    """An RGBA PNG (its pixels of no interest), or its first cut bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    pixels = zlib.compress(b"".join(b"\0" + b"\x80" * 4 * width for _ in range(height)))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
    return data if cut is None else data[:cut]


def ico(images, entries=None):
    """An icon file of images [(width, height, bits in the directory, bytes)];
    entries, when given, is the directory's count, every entry past the
    images naming the last image's bytes again."""
    count = entries or len(images)
    offset = 6 + 16 * count
    directory, blobs, last = b"", b"", None
    for w, h, bits, data in images:
        last = struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, bits, len(data), offset)
        directory += last
        blobs += data
        offset += len(data)
    directory += last * (count - len(images))
    return struct.pack("<HHH", 0, 1, count) + directory + blobs
