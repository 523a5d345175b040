"""Image files made by hand for tests, in every format the engine reads and a few it refuses: small, exact
encoders written with the standard library (and libwebp's encoder through ctypes), so that a test can make
sound files, cut them short or bend their headers as it needs."""
import ctypes
import ctypes.util
import struct
import zlib


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def be16(v):
    return struct.pack(">H", v & 0xFFFF)


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def grid(width, height, colour):
    """Rows of pixels: colour(x, y) for each."""
    return [[colour(x, y) for x in range(width)] for y in range(height)]


# --- PNG ---------------------------------------------------------------------------------------------------

def png_chunk(kind, data):
    return be32(len(data)) + kind + data + be32(zlib.crc32(kind + data))


def png(rows, alpha=True, extra_chunks=b""):
    """An 8-bit RGB or RGBA PNG of the rows of (r, g, b, a) pixels."""
    height, width = len(rows), len(rows[0])
    channels = 4 if alpha else 3
    raw = b"".join(b"\x00" + b"".join(bytes(p[:channels]) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)) +
            extra_chunks + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def write(path, data):
    """Writes the bytes `data` to `path`; returns the path."""
    with open(path, "wb") as f:
        f.write(data)
    return path


def plain_png(width, height, colour=(30, 60, 90, 255), alpha=True):
    """An RGBA (or, without `alpha`, RGB) PNG of `width` x `height` pixels of one colour."""
    return png(grid(width, height, lambda x, y: colour), alpha)


def write_png(path, width, height, colour=(30, 60, 90, 255), alpha=True):
    """Writes plain_png(width, height, colour, alpha) to `path`; returns the path."""
    return write(path, plain_png(width, height, colour, alpha))


def png_header(width, height, chunk_length=None):
    """The header of an RGBA PNG and the start of its image data: what a file claiming a size needs. With
    `chunk_length`, a text chunk that claims that many bytes follows the header instead."""
    head = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    if chunk_length is not None:
        return head + be32(chunk_length) + b"tEXtcomment\x00some text that stops"
    return head + png_chunk(b"IDAT", zlib.compress(b"\x00" * 64)[:8])


# --- JPEG (baseline, one DC value per 8 x 8 block) -------------------------------------------------------

# The luminance DC table of the JPEG standard's annex K: code lengths, then symbols.
_DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
_DC_VALUES = list(range(12))


def _huffman_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.count = 0

    def flush(self):
        while self.count:
            self.put(1, 1)
        return bytes(self.out)


def _segment(marker, data):
    return b"\xff" + bytes([marker]) + be16(len(data) + 2) + data


def jpeg(blocks_x, blocks_y, block_samples, adobe_transform=None, scan=True):
    """A baseline JPEG of blocks_x x blocks_y blocks of 8 x 8 pixels, each of one value a component:
    block_samples(bx, by) gives the samples (1, 3 or 4 of them, 0 to 255) as the file stores them. With
    `adobe_transform` (0: none, 1: YCbCr, 2: YCCK) the file carries Adobe's marker. Without `scan` the file
    stops after its headers and the start of its scan."""
    components = len(block_samples(0, 0))
    out = b"\xff\xd8"
    if adobe_transform is not None:
        out += _segment(0xEE, b"Adobe" + be16(100) + be16(0) + be16(0) + bytes([adobe_transform]))
    out += _segment(0xDB, b"\x00" + bytes([1] * 64))  # every coefficient quantised by 1
    frame = bytes([8]) + be16(blocks_y * 8) + be16(blocks_x * 8) + bytes([components])
    for c in range(components):
        frame += bytes([c + 1, 0x11, 0])
    out += _segment(0xC0, frame)
    out += _segment(0xC4, b"\x00" + bytes(_DC_BITS) + bytes(_DC_VALUES))
    out += _segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")  # AC: only the end of block, code "0"
    out += _segment(0xDA, bytes([components]) + b"".join(bytes([c + 1, 0x00]) for c in range(components)) +
                    bytes([0, 63, 0]))
    if not scan:
        return out
    dc = _huffman_codes(_DC_BITS, _DC_VALUES)
    bits = _Bits()
    previous = [0] * components
    for by in range(blocks_y):
        for bx in range(blocks_x):
            for c, sample in enumerate(block_samples(bx, by)):
                value = 8 * (sample - 128)  # the DC coefficient of a block of one sample value
                diff = value - previous[c]
                previous[c] = value
                category = abs(diff).bit_length()
                bits.put(*dc[category])
                if category:
                    bits.put(diff if diff > 0 else diff + (1 << category) - 1, category)
                bits.put(0, 1)  # end of block
    return out + bits.flush() + b"\xff\xd9"


def jpeg_header(width, height):
    """The headers of a JPEG claiming a size, up to the start of its scan."""
    out = b"\xff\xd8" + _segment(0xDB, b"\x00" + bytes([1] * 64))
    out += _segment(0xC0, bytes([8]) + be16(height) + be16(width) + b"\x01\x01\x11\x00")
    out += _segment(0xC4, b"\x00" + bytes(_DC_BITS) + bytes(_DC_VALUES))
    out += _segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    return out + _segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")


# --- GIF ---------------------------------------------------------------------------------------------------

def gif_raw_codes(codes, code_size):
    """Image data of LZW codes as they are, each of code_size + 1 bits (a table that grows is not followed)."""
    width = code_size + 1
    acc = count = 0
    out = bytearray()
    for code in codes:
        acc |= code << count
        count += width
        while count >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            count -= 8
    if count:
        out.append(acc & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return bytes([code_size]) + blocks + b"\x00"


def gif_image_data(indices, code_size=8):
    """LZW data of the colour indices, every code a literal (a clear code before the table would grow)."""
    clear, end = 1 << code_size, (1 << code_size) + 1
    run = (1 << code_size) - 2
    codes = []
    for i, index in enumerate(indices):
        if i % run == 0:
            codes.append(clear)
        codes.append(index)
    return gif_raw_codes(codes + [end], code_size)


def gif_descriptor(width, height, left=0, top=0):
    return b"," + le16(left) + le16(top) + le16(width) + le16(height) + b"\x00"


def gif(images, palette, screen=None, transparent=None, trailer=True):
    """A GIF of the images ((width, height, indices) each, indices in row order) with a global colour map of
    256 entries (palette: (r, g, b) for the first ones, black for the rest)."""
    width, height = screen or images[0][:2]
    colours = b"".join(bytes(c) for c in palette) + bytes(3 * (256 - len(palette)))
    out = b"GIF89a" + le16(width) + le16(height) + b"\xf7\x00\x00" + colours
    for w, h, indices in images:
        if transparent is not None:
            out += b"!\xf9\x04\x01\x00\x00" + bytes([transparent]) + b"\x00"
        out += gif_descriptor(w, h) + (gif_image_data(indices) if w * h else b"\x08\x00")
    return out + (b";" if trailer else b"")


# --- TIFF --------------------------------------------------------------------------------------------------

# TIFF field types: (number, size in bytes, struct code).
TIFF_TYPES = {"BYTE": (1, 1, "B"), "SHORT": (3, 2, "H"), "LONG": (4, 4, "I"), "SBYTE": (6, 1, "b"),
              "SSHORT": (8, 2, "h"), "SLONG": (9, 4, "i"), "LONG8": (16, 8, "Q"), "SLONG8": (17, 8, "q")}


def tiff(rows, size_type="LONG", claimed=None):
    """An uncompressed little-endian RGBA TIFF of the rows, one strip. Its width and length tags have the
    integer type `size_type`; `claimed` (width, height) puts other values in them."""
    height, width = len(rows), len(rows[0])
    pixels = b"".join(bytes(p) for row in rows for p in row)
    claim_w, claim_h = claimed or (width, height)
    entries = [(256, size_type, [claim_w]), (257, size_type, [claim_h]), (258, "SHORT", [8, 8, 8, 8]),
               (259, "SHORT", [1]), (262, "SHORT", [2]), (273, "LONG", [None]), (277, "SHORT", [4]),
               (278, "LONG", [height]), (279, "LONG", [len(pixels)]), (284, "SHORT", [1]), (338, "SHORT", [2])]
    ifd_at = 8
    ifd_size = 2 + 12 * len(entries) + 4
    extra_at = ifd_at + ifd_size
    extra = b""
    fields = []
    pixels_at = None
    # Values that do not fit in an entry go after the directory, the pixels after them.
    sizes = [(tag, kind, values, TIFF_TYPES[kind][1] * len(values)) for tag, kind, values in entries]
    pixels_at = extra_at + sum(size for _, _, _, size in sizes if size > 4)
    for tag, kind, values, size in sizes:
        number, item, code = TIFF_TYPES[kind]
        values = [pixels_at if v is None else v for v in values]
        data = struct.pack("<%d%s" % (len(values), code), *values)
        if size > 4:
            field = le32(extra_at + len(extra))
            extra += data
        else:
            field = data + bytes(4 - size)
        fields.append(le16(tag) + le16(number) + le32(len(values)) + field)
    return b"II*\x00" + le32(ifd_at) + le16(len(entries)) + b"".join(fields) + le32(0) + extra + pixels


# --- BMP and TGA -------------------------------------------------------------------------------------------

def bmp(rows):
    """A 24-bit BMP of the rows, stored from the bottom row up."""
    height, width = len(rows), len(rows[0])
    pad = (4 - (width * 3) % 4) % 4
    data = b"".join(b"".join(bytes((p[2], p[1], p[0])) for p in row) + bytes(pad) for row in reversed(rows))
    return (b"BM" + le32(54 + len(data)) + le32(0) + le32(54) + le32(40) + le32(width) + le32(height) + le16(1) +
            le16(24) + le32(0) + le32(len(data)) + le32(2835) + le32(2835) + le32(0) + le32(0) + data)


def bmp_header(width, height, bits=24):
    return (b"BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(width) + le32(-height) + le16(1) + le16(bits) +
            bytes(24))


def tga(rows, rle=False, top_down=True):
    """A 32-bit TGA of the rows (stored as B, G, R, A), plain or run-length encoded."""
    height, width = len(rows), len(rows[0])
    ordered = rows if top_down else list(reversed(rows))
    pixels = [bytes((p[2], p[1], p[0], p[3])) for row in ordered for p in row]
    if rle:
        body = bytearray()
        i = 0
        while i < len(pixels):
            run = 1
            while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
                run += 1
            if run > 1:
                body += bytes([0x80 | (run - 1)]) + pixels[i]
            else:
                body += b"\x00" + pixels[i]
            i += run
        body = bytes(body)
    else:
        body = b"".join(pixels)
    return (bytes([0, 0, 10 if rle else 2]) + bytes(5) + le16(0) + le16(0) + le16(width) + le16(height) +
            bytes([32, 0x28 if top_down else 0x08]) + body)


# --- WebP (libwebp's encoder) ------------------------------------------------------------------------------

def _libwebp():
    name = ctypes.util.find_library("webp")
    if not name:
        raise RuntimeError("libwebp is not installed (tools/setup.sh installs libwebp-dev)")
    lib = ctypes.CDLL(name)
    lib.WebPEncodeLosslessRGBA.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.POINTER(ctypes.c_void_p)]
    lib.WebPEncodeLosslessRGBA.restype = ctypes.c_size_t
    lib.WebPFree.argtypes = [ctypes.c_void_p]
    return lib


def webp(rows):
    """A lossless WebP of the rows of RGBA pixels."""
    lib = _libwebp()
    height, width = len(rows), len(rows[0])
    pixels = b"".join(bytes(p) for row in rows for p in row)
    out = ctypes.c_void_p()
    size = lib.WebPEncodeLosslessRGBA(pixels, width, height, width * 4, ctypes.byref(out))
    if not size:
        raise RuntimeError("libwebp could not encode the image")
    data = ctypes.string_at(out, size)
    lib.WebPFree(out)
    return data


def webp_header(width, height):
    """The extended header of a WebP claiming a canvas size."""
    return (b"RIFF" + le32(22) + b"WEBPVP8X" + le32(10) + bytes(4) + (width - 1).to_bytes(3, "little") +
            (height - 1).to_bytes(3, "little"))


def write_seeds(folder):
    """Small sound files of every format the engine reads, as seeds for the image fuzzer."""
    import os
    os.makedirs(folder, exist_ok=True)
    rows = grid(9, 7, lambda x, y: (x * 28, y * 36, (x * y * 7) % 256, 255 if (x + y) % 3 else 128))
    files = {
        "rgba.png": png(rows),
        "rgb.png": png(rows, alpha=False),
        "grey.jpg": jpeg(2, 2, lambda bx, by: [40 + 60 * bx + 30 * by]),
        "colour.jpg": jpeg(2, 1, lambda bx, by: [90 + 50 * bx, 100, 160]),
        "cmyk.jpg": jpeg(2, 1, lambda bx, by: [200, 90 + 50 * bx, 255, 30], adobe_transform=0),
        "image.gif": gif([(9, 7, [(x + y) % 5 for y in range(7) for x in range(9)])],
                         [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9), (200, 100, 0)], transparent=3),
        "image.tif": tiff(rows),
        "long8.tif": tiff(rows, "LONG8"),
        "image.bmp": bmp(rows),
        "image.tga": tga(rows),
        "rle.tga": tga(rows, rle=True, top_down=False),
    }
    try:
        files["lossless.webp"] = webp(rows)
    except RuntimeError:  # no libwebp here: the other seeds still serve
        pass
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
