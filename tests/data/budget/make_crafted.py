#!/usr/bin/env python3
"""Writes small files made to be costly: each declares a picture far larger
than its bytes (one colour, or data that ends early), or holds thousands of
scans. The viewer must refuse each quickly or show it within the picture
budget. Usage: make_crafted.py OUTDIR"""
import os
import struct
import sys
import zlib


# --- GIF: one colour over the whole frame -----------------------------------

def lzw_one_colour(count):
    """The LZW data (minimum code size 2) of `count` pixels of index 0, as
    sub-blocks with their terminator. A run of one colour is coded by
    strings of lengths 1, 2, 3... while the table grows, then by the longest
    string it holds; code widths follow the decoder's table."""
    clear, end, first = 4, 5, 6

    def width(k):  # the width the decoder reads the k-th code after a clear at
        held = min(first + max(k - 1, 0), 4096)
        return 3 + sum(1 for limit in (8, 16, 32, 64, 128, 256, 512, 1024, 2048) if held >= limit)

    codes = [(clear, 3)]
    k, left, longest = 0, count, 1
    while left > 0:
        n = min(longest, left)
        codes.append((0 if n == 1 else first + n - 2, width(k)))
        left -= n
        if first + k < 4096:
            longest = k + 2
        k += 1
    codes.append((end, width(k)))
    bits, acc, nbits = bytearray(), 0, 0
    for code, w in codes:
        acc |= code << nbits
        nbits += w
        while nbits >= 8:
            bits.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        bits.append(acc & 0xFF)
    out = bytearray([2])
    for i in range(0, len(bits), 255):
        chunk = bits[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def gif(screen, frames, loop=True, data=True):
    """frames: (width, height) each, one colour. data=False leaves the
    frames without pixels (a clear and an end code) and ends the file with a
    long comment, so that their sizes stay ones the data could encode."""
    out = bytearray(b'GIF89a' + struct.pack('<HHBBB', screen[0], screen[1], 0x81, 0, 0))
    out += bytes([255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0])  # four entries
    if loop and len(frames) > 1:
        out += b'\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'
    for w, h in frames:
        out += b'\x21\xf9\x04\x00\x0a\x00\x00\x00'
        out += b',' + struct.pack('<HHHHB', 0, 0, w, h, 0)
        out += lzw_one_colour(w * h) if data else b'\x02\x01\x2c\x00'
    if not data:
        out += b'\x21\xfe' + b'\xff' + b'.' * 255 + b'\x00'
        out = out[:-1] + (b'\xff' + b'.' * 255) * 24 + b'\x00'
    out += b';'
    return bytes(out)


# --- JPEG: one flat grey, or data that ends early ------------------------------

def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload


def huffman(table_class, ident, symbols, length):
    counts = [0] * 16
    counts[length - 1] = len(symbols)
    return segment(0xC4, bytes([table_class << 4 | ident]) + bytes(counts) + bytes(symbols))


class BitWriter:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.acc = self.acc << 1 | (value >> i & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def bytes(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)
        return bytes(self.out)


# The end-of-band symbols EOB0..EOB14 of a progressive AC scan, 4-bit codes.
EOB_SYMBOLS = [r << 4 for r in range(15)]


def eob_runs(blocks):
    w = BitWriter()
    while blocks > 0:
        run = min(blocks, 32767)
        r = run.bit_length() - 1
        w.put(r, 4)
        w.put(run - (1 << r), r)
        blocks -= run
    return w.bytes()


def jpeg(width, height, components=1, scans=1, data_limit=None, subsampled=False):
    """A progressive JPEG of one flat colour: a DC scan (every difference 0),
    then `scans` AC scans of each component that are end-of-band runs only.
    data_limit cuts the DC scan's data short (the rest of the file follows).
    subsampled: the first component at twice the others' resolution both
    ways, as most photographs are stored."""
    ids = range(1, components + 1)
    out = bytearray(b'\xff\xd8')
    out += segment(0xDB, b'\x00' + bytes([1] * 64))
    out += segment(0xC2, struct.pack('>BHHB', 8, height, width, components) +
                   b''.join(bytes([c, 0x22 if subsampled and c == 1 else 0x11, 0]) for c in ids))
    out += huffman(0, 0, [0], 1)
    out += huffman(1, 0, EOB_SYMBOLS, 4)
    out += segment(0xDA, bytes([components]) + b''.join(bytes([c, 0x00]) for c in ids) + b'\x00\x00\x00')
    def blocks(c):
        unit = 16 if subsampled and c > 1 else 8
        return ((width + unit - 1) // unit) * ((height + unit - 1) // unit)
    dc_bytes = (sum(blocks(c) for c in ids) + 7) // 8
    if data_limit is not None:
        dc_bytes = min(dc_bytes, data_limit)
    out += b'\x00' * dc_bytes
    ac = b''.join(segment(0xDA, bytes([1, c, 0x00, 1, 63, 0])) + eob_runs(blocks(c)) for c in ids)
    if data_limit is not None:
        ac = ac[:data_limit]
    out += ac * scans
    out += b'\xff\xd9'
    return bytes(out)


# --- BMP: RLE8 that ends at once -------------------------------------------------

def bmp_rle8(width, height):
    palette = b''.join(bytes([i, i, i, 0]) for i in range(256))
    data = b'\x00\x01'  # end of bitmap
    offset = 14 + 40 + len(palette)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    return b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + palette + data


# --- PNG: one grey ----------------------------------------------------------------

def png_grey(width, height):
    def chunk(kind, payload):
        return struct.pack('>I', len(payload)) + kind + payload + struct.pack('>I', zlib.crc32(kind + payload))
    z = zlib.compressobj(9)
    row = bytes(width + 1)
    idat = bytearray()
    for _ in range(height):
        idat += z.compress(row)
    idat += z.flush()
    ihdr = struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', bytes(idat)) + chunk(b'IEND', b'')


FILES = {
    # A screen of 12000 x 12000 with one pixel in it (35 bytes).
    'screen12000.gif': lambda: gif((12000, 12000), [(1, 1)]),
    # A whole 12000 x 12000 picture of one colour.
    'picture12000.gif': lambda: gif((12000, 12000), [(12000, 12000)]),
    # The largest square picture of one frame within the budget (46 KB).
    'picture10900.gif': lambda: gif((10900, 10900), [(10900, 10900)]),
    # Animations whose frames together pass the budget.
    'frames16x8000.gif': lambda: gif((8000, 8000), [(8000, 8000)] * 16),
    'frames60x4000.gif': lambda: gif((4000, 4000), [(4000, 4000)] * 60),
    # Progressive files whose coefficients alone take gigabytes.
    'progressive30000.jpg': lambda: jpeg(30000, 30000, 3, data_limit=4096),
    'progressive65500.jpg': lambda: jpeg(65500, 65500, 1, data_limit=4096),
    'progressive12300.jpg': lambda: jpeg(12300, 12300, 3, data_limit=4096, subsampled=True),
    # A grey picture in ten thousand scans.
    'scans10000.jpg': lambda: jpeg(2048, 2048, 1, scans=10000),
    # 500 scans (a DC scan, then end-of-band runs over every block), each
    # cheap in bytes and a pass over 1.7 million blocks (283 KB) or, in
    # 22000 x 22000, 7.6 million (1.2 MB, whose coefficients nearly fill the
    # budget).
    'scans500x10500.jpg': lambda: jpeg(10500, 10500, 1, scans=499),
    'scans500x22000.jpg': lambda: jpeg(22000, 22000, 1, scans=499),
    # Fewer scans than the cap, yet more work than the bound (40 KB).
    'scans200x4096.jpg': lambda: jpeg(4096, 4096, 1, scans=199),
    # Its pixels alone fit the budget, and its coefficients libjpeg's own
    # memory cap, but not both together.
    'coefficients14000.jpg': lambda: jpeg(14000, 14000, 1, data_limit=4096),
    # A whole progressive photo of 64 megapixels (190 KB).
    'progressive8000.jpg': lambda: jpeg(8000, 8000, 3, subsampled=True),
    # 14000 x 14000 declared in 1 KB.
    'rle14000.bmp': lambda: bmp_rle8(14000, 14000),
    # A 10000 x 10000 grey picture.
    'grey10000.png': lambda: png_grey(10000, 10000),
}


# --- Metafiles: a frame far larger than the file, or work far beyond it ------

def wmf(records, window=None):
    """A WMF without a placeable header: the window extent (x, y) first when
    given, then the records (function, 16-bit parameters), then the end."""
    body = b''
    if window:
        body += struct.pack('<IHhh', 5, 0x020C, window[1], window[0])
    for func, params in records:
        words = [v & 0xFFFF for v in params]
        body += struct.pack('<IH', 3 + len(params), func) + struct.pack('<%dH' % len(words), *words)
    body += struct.pack('<IH', 3, 0)
    words = (18 + len(body)) // 2
    largest = max([3 + len(p) for _, p in records] + [5, 3])
    return struct.pack('<HHHIHIH', 1, 9, 0x300, words, 0, largest, 0) + body


def emf(frame_px, records, bounds=None):
    """An EMF whose frame is frame_px (left, top, right, bottom) reference
    pixels on a 96-per-inch device, holding the records (type, payload)."""
    dev, mm = (1920, 1080), (508, 286)
    hundredths = [round(v * mm[i % 2] * 100 / dev[i % 2]) for i, v in enumerate(frame_px)]
    bounds = bounds or (frame_px[0], frame_px[1], frame_px[2] - 1, frame_px[3] - 1)
    body = b''.join(struct.pack('<II', t, 8 + len(p)) + p for t, p in records)
    body += struct.pack('<IIIII', 14, 20, 0, 16, 20)
    size = 88 + len(body)
    head = struct.pack('<II4i4iIIIIHHIIIiiii', 1, 88, *[max(-2**31, min(2**31 - 1, b)) for b in bounds],
                       *[max(-2**31, min(2**31 - 1, h)) for h in hundredths], 0x464D4520, 0x10000,
                       size, len(records) + 2, 1, 0, 0, 0, 0, dev[0], dev[1], mm[0], mm[1])
    return head + body


def zigzag(count, width, height):
    """count points from left to right, each edge from top to bottom."""
    return [(i * width // count, 0 if i % 2 else height - 1) for i in range(count)]


def emf_polygons(polygons, points, side):
    pts = zigzag(points, side, side)
    payload = struct.pack('<4iI', 0, 0, side, side, points) + b''.join(struct.pack('<ii', x, y) for x, y in pts)
    return emf((0, 0, side, side), [(3, payload)] * polygons)


def wmf_polygons(polygons, points, side):
    pts = zigzag(points, side, side)
    params = [points] + [v for x, y in pts for v in (x, y)]
    return wmf([(0x0324, params)] * polygons, window=(side, side))


FILES.update({
    # 48 bytes: a window of 32767 x 32767 and one rectangle.
    'window32767.wmf': lambda: wmf([(0x041B, [32766, 32766, 0, 0])], window=(32767, 32767)),
    # 132 bytes: a frame of 20000 x 20000 pixels and one rectangle.
    'frame20000.emf': lambda: emf((0, 0, 20000, 20000), [(43, struct.pack('<4i', 0, 0, 19999, 19999))]),
    # A frame of 2^31 hundredths of a millimetre each way.
    'frame2g.emf': lambda: emf((-(2**30) * 1920 // 50800, -(2**30) * 1080 // 28600,
                               2**30 * 1920 // 50800, 2**30 * 1080 // 28600),
                              [(43, struct.pack('<4i', 0, 0, 1000, 1000))], bounds=(0, 0, 1000, 1000)),
    # 8 MB: 50 polygons of 20,000 points, every edge across the picture.
    'polygons50x20000.emf': lambda: emf_polygons(50, 20000, 2000),
    # 30 polygons of 65,535 points.
    'polygons30x65535.wmf': lambda: wmf_polygons(30, 65535, 1000),
    # A million saved drawing states.
    'savedc1000000.emf': lambda: emf((0, 0, 100, 100), [(33, b''), (34, struct.pack('<i', -1))] * 500000 +
                                     [(43, struct.pack('<4i', 10, 10, 90, 90))]),
    # Small ones of the same kinds, for the metafile fuzz target's corpus.
    'polygons2x4000.emf': lambda: emf_polygons(2, 4000, 2000),
    'polygons2x4000.wmf': lambda: wmf_polygons(2, 4000, 2000),
    'savedc20000.emf': lambda: emf((0, 0, 100, 100), [(33, b'')] * 20000 +
                                   [(43, struct.pack('<4i', 10, 10, 90, 90))]),
})


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    names = sys.argv[2:] or FILES
    for name in names:
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(FILES[name]())


if __name__ == '__main__':
    main()
