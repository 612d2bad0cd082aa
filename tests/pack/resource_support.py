"""Helpers of the tests of --icon, --version-string and --file-version:
icon files made with icotool and ImageMagick from pictures drawn here (and
broken on purpose), a PE's headers and sections as Python reads them, the
PE checksum, the version resource taken apart, and wrestool's view of a
file's resources. Written apart from the packer's own code, so that the
two must agree."""
import os
import shutil
import struct
import subprocess
import zlib


# ---- Pictures and icon files ------------------------------------------------------
def write_png(path, width, height, pixel):
    """An RGBA PNG whose pixel(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def _smooth(size):
    """Many colours and a soft alpha edge: only 24 and 32 bits hold it."""
    return lambda x, y: ((x * 255) // size, (y * 255) // size, (x * y) & 0xFF,
                         255 if x > size // 8 else (x * 255) // max(1, size // 8))


def _blocks(size, levels):
    """At most levels * levels colours, opaque: a picture for 4 and 8 bits."""
    step = max(1, size // levels)
    return lambda x, y: ((x // step) * (255 // max(1, levels - 1)) & 0xFF,
                         (y // step) * (255 // max(1, levels - 1)) & 0xFF, 0x40, 255)


def icon_entries(data):
    """The directory of an .ico: (width, height, colours, reserved, planes, bits, bytes, offset)."""
    count = struct.unpack_from("<H", data, 4)[0]
    return [struct.unpack_from("<BBBBHHII", data, 6 + 16 * i) for i in range(count)]


def icon_images(data):
    return [data[e[7]:e[7] + e[6]] for e in icon_entries(data)]


def _run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{args[0]} failed: {done.stderr}")


def make_good_icons(folder):
    """name -> path of the icon files the packer must take, each made by
    icotool or ImageMagick."""
    os.makedirs(folder, exist_ok=True)
    pngs = {}
    for size in (16, 32, 48, 256):
        pngs[size] = os.path.join(folder, f"smooth{size}.png")
        write_png(pngs[size], size, size, _smooth(size))
    # 256 colours for 8 bits, 16 for 4.
    for size, levels in ((16, 16), (32, 16), (16, 4), (48, 4)):
        pngs[(size, levels)] = os.path.join(folder, f"blocks{size}_{levels}.png")
        write_png(pngs[(size, levels)], size, size, _blocks(size, levels))
    rows = {
        # One size, one image.
        "one_size": ["icotool", "-c", "-b", "32", "-o", "one_size.ico", pngs[48]],
        # Four sizes, the largest a PNG image (ImageMagick writes 256 pixels so).
        "four_sizes_png256": ["convert", pngs[16], pngs[32], pngs[48], pngs[256], "four_sizes_png256.ico"],
        # Palette images of 8 and 4 bits, bitmaps of 24 and 32 bits.
        "8_bit": ["icotool", "-c", "-b", "8", "-o", "8_bit.ico", pngs[(16, 16)], pngs[(32, 16)]],
        "4_bit": ["icotool", "-c", "-b", "4", "-o", "4_bit.ico", pngs[(16, 4)], pngs[(48, 4)]],
        "24_bit": ["icotool", "-c", "-b", "24", "-o", "24_bit.ico", pngs[16], pngs[32]],
        "32_bit": ["icotool", "-c", "-b", "32", "-o", "32_bit.ico", pngs[16], pngs[32], pngs[48]],
        # icotool's PNG image beside bitmaps.
        "raw_png_beside_bitmaps": ["icotool", "-c", "-b", "32", "-o", "raw_png_beside_bitmaps.ico", pngs[32],
                                   "--raw=" + pngs[256]],
    }
    made = {}
    for name, args in rows.items():
        _run(args, folder)
        made[name] = os.path.join(folder, name + ".ico")
    return made


def make_bad_icons(folder, good):
    """name -> (path, what the packer's one line must say): files that are no
    icon, cut short, or lie about their sizes. good: a four-size icon file."""
    with open(good, "rb") as f:
        data = f.read()
    entries = icon_entries(data)
    bmp = next(i for i, e in enumerate(entries) if data[e[7]:e[7] + 4] != b"\x89PNG")
    png = next(i for i, e in enumerate(entries) if data[e[7]:e[7] + 4] == b"\x89PNG")

    def entry_changed(index, **fields):
        out = bytearray(data)
        names = ("width", "height", "colors", "reserved", "planes", "bits", "bytes", "offset")
        values = dict(zip(names, entries[index]))
        values.update(fields)
        struct.pack_into("<BBBBHHII", out, 6 + 16 * index, *(values[n] for n in names))
        return bytes(out)

    last = max(entries, key=lambda e: e[7])
    bmp_entry = entries[bmp]
    rows = {
        "not_an_icon": (b"\x89PNG\r\n\x1a\n" + b"\0" * 40, "is no icon file (.ico)"),
        "empty": (b"", "is no icon file (.ico)"),
        "text": (b"icon\r\n" * 20, "is no icon file (.ico)"),
        "cursor": (data[:2] + b"\x02\x00" + data[4:], "is a cursor file, not an icon"),
        "no_images": (data[:4] + b"\0\0", "holds no images"),
        "cut_in_directory": (data[:6 + 16 * len(entries) - 5], "is cut short inside its directory of"),
        "cut_in_last_image": (data[:last[7] + last[6] // 2], "is cut short or lies about its sizes"),
        "size_past_the_end": (entry_changed(bmp, bytes=len(data)), "is cut short or lies about its sizes"),
        "offset_past_the_end": (entry_changed(bmp, offset=len(data) + 100), "is cut short or lies about its sizes"),
        "offset_in_directory": (entry_changed(bmp, offset=2), "inside the icon directory"),
        "size_zero": (entry_changed(bmp, bytes=0), "has no bytes"),
        "bitmap_short_of_its_pixels": (entry_changed(bmp, bytes=bmp_entry[6] - 64), "is cut short: a "),
        "directory_says_other_size": (entry_changed(bmp, width=bmp_entry[0] * 2 % 256, height=bmp_entry[1] * 2 % 256),
                                      "by its own header, but the directory says"),
        "png_of_other_size": (entry_changed(png, width=128, height=128), "by its own header, but the directory says"),
    }
    made = {}
    for name, (content, message) in rows.items():
        path = os.path.join(folder, name + ".ico")
        with open(path, "wb") as f:
            f.write(content)
        made[name] = (path, message)
    return made


# ---- PE headers -------------------------------------------------------------------------
def pe_headers(data):
    """The fields of a PE32's headers that a rebuilt resource section touches."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections_count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    h = {"optional": opt,
         "initialized": struct.unpack_from("<I", data, opt + 8)[0],
         "section_alignment": struct.unpack_from("<I", data, opt + 32)[0],
         "file_alignment": struct.unpack_from("<I", data, opt + 36)[0],
         "image_size": struct.unpack_from("<I", data, opt + 56)[0],
         "checksum_at": opt + 64,
         "checksum": struct.unpack_from("<I", data, opt + 64)[0],
         "directories": [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(16)],
         "sections": []}
    table = opt + optional_size
    for i in range(sections_count):
        name, vsize, va, rsize, roff = struct.unpack_from("<8sIIII", data, table + 40 * i)
        h["sections"].append({"name": name.rstrip(b"\0").decode(), "vsize": vsize, "va": va, "rsize": rsize,
                              "roff": roff, "header": table + 40 * i})
    return h


def pe_checksum(data, at):
    """The standard PE checksum, the 4 bytes at at counted as zero."""
    b = bytearray(data)
    b[at:at + 4] = b"\0\0\0\0"
    if len(b) % 2:
        b += b"\0"
    s = 0
    for (w,) in struct.iter_unpack("<H", bytes(b)):
        s += w
        s = (s & 0xFFFF) + (s >> 16)
    return ((s & 0xFFFF) + (s >> 16)) + len(data)


def align(n, a):
    return (n + a - 1) // a * a


# ---- The version resource ------------------------------------------------------------------
def _block(data, at):
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    p = at + 6
    while data[p:p + 2] != b"\0\0":
        p += 2
    key = data[at + 6:p].decode("utf-16-le")
    value = align(p + 2, 4)
    value_bytes = value_length * 2 if kind == 1 else value_length
    children = []
    c = align(value + value_bytes, 4)
    while c + 6 <= end:
        child = _block(data, c)
        children.append(child)
        c = align(c + struct.unpack_from("<H", data, c)[0], 4)
    return {"key": key, "text": kind == 1, "value": data[value:value + value_bytes], "children": children,
            "length": length}


def parse_version(data):
    """(fixed (file, product) as 'A.B.C.D', {table key: {name: value}}, translation [(lang, cp)])."""
    root = _block(data, 0)
    assert root["key"] == "VS_VERSION_INFO" and root["length"] == len(data), (root["key"], root["length"])
    sig, _, fms, fls, pms, pls = struct.unpack_from("<6I", root["value"])
    assert sig == 0xFEEF04BD
    dotted = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    tables, translation = {}, []
    for section in root["children"]:
        if section["key"] == "StringFileInfo":
            for table in section["children"]:
                tables[table["key"]] = {s["key"]: s["value"].decode("utf-16-le").rstrip("\0")
                                        for s in table["children"]}
        elif section["key"] == "VarFileInfo":
            for var in section["children"]:
                if var["key"] == "Translation":
                    translation = list(struct.iter_unpack("<HH", var["value"]))
    return (dotted(fms, fls), dotted(pms, pls)), tables, translation


# ---- wrestool ----------------------------------------------------------------------------
def wrestool():
    return shutil.which("wrestool")


def resource_list(path):
    """[(type, name, language)] of a PE's resources, as wrestool lists them."""
    out = subprocess.run([wrestool(), "-l", path], capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        fields = dict(f.lstrip("-").split("=", 1) for f in line.split() if f.startswith("--"))
        found.append((fields["type"], fields["name"], fields.get("language", "")))
    return found


def resource_bytes(path, kind, name=None, language=None):
    """One resource's raw bytes, as wrestool extracts them."""
    args = [wrestool(), "-x", "--raw", "--type=" + str(kind)]
    if name is not None:
        args.append("--name=" + str(name))
    if language is not None:
        args.append("--language=" + str(language))
    return subprocess.run(args + [path], capture_output=True, check=True).stdout


def group_entries(group):
    """An RT_GROUP_ICON's entries: (width, height, colours, reserved, planes, bits, bytes, id)."""
    count = struct.unpack_from("<H", group, 4)[0]
    return [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
