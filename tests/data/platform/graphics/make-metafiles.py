#!/usr/bin/env python3
"""Writes small EMF and WMF files that use the records the metafile player
draws (no tool here writes metafiles, so they are put together by hand):
rich.emf and rich.wmf, 100 x 100 units at 96 per inch."""
import struct, os

def dib_2x2():
    # 2 x 2, 24 bits, bottom-up: bottom row blue, blue; top row green, green.
    hdr = struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0)
    rows = (b'\xff\x00\x00' * 2 + b'\x00\x00') + (b'\x00\xff\x00' * 2 + b'\x00\x00')
    return hdr, rows

def emf():
    recs = []
    def rec(t, body):
        body += b'\0' * (-len(body) % 4)
        recs.append(struct.pack('<II', t, 8 + len(body)) + body)
    rec(17, struct.pack('<I', 8))                       # map mode anisotropic
    rec(9, struct.pack('<ii', 200, 200))                # window extent
    rec(11, struct.pack('<ii', 100, 100))               # viewport extent: half scale
    rec(38, struct.pack('<IIiiI', 1, 0, 1, 0, 0x000000))  # pen 1 black
    rec(37, struct.pack('<I', 1))
    rec(39, struct.pack('<IIII', 2, 0, 0x00FF00, 0))    # brush 2 green (0x00BBGGRR)
    rec(37, struct.pack('<I', 2))
    rec(43, struct.pack('<iiii', 0, 0, 40, 40))         # rectangle -> (0,0)-(20,20)
    rec(33, b'')                                        # save
    rec(39, struct.pack('<IIII', 3, 0, 0x0000FF, 0))    # brush 3 red
    rec(37, struct.pack('<I', 3))
    pts = [(100, 100), (160, 100), (160, 160), (100, 160)]
    rec(86, struct.pack('<iiiiI', 0, 0, 0, 0, len(pts)) + b''.join(struct.pack('<hh', *p) for p in pts))  # polygon16
    rec(34, struct.pack('<i', -1))                      # restore: green brush again
    rec(42, struct.pack('<iiii', 0, 160, 40, 200))      # ellipse
    rec(27, struct.pack('<ii', 0, 190))
    rec(54, struct.pack('<ii', 190, 190))
    line = [(0, 50), (50, 60), (100, 50)]
    rec(4, struct.pack('<iiiiI', 0, 0, 0, 0, len(line)) + b''.join(struct.pack('<ii', *p) for p in line))
    face = 'Arial'.encode('utf-16-le').ljust(64, b'\0')
    logfont = struct.pack('<iiiiiBBBBBBBB', -24, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face
    rec(82, struct.pack('<I', 4) + logfont + b'\0' * 320)
    rec(37, struct.pack('<I', 4))
    rec(24, struct.pack('<I', 0x000080))
    rec(18, struct.pack('<I', 1))                       # transparent text
    text = 'Hi'.encode('utf-16-le')
    off = 8 + 16 + 12 + 40 + 4 * 2                      # string after emrtext and dx
    emrtext = struct.pack('<iiIIIiiiiI', 10, 120, 2, off, 0, 0, 0, 0, 0, off + 4)
    rec(84, struct.pack('<iiiiIff', 0, 0, 0, 0, 1, 1.0, 1.0) + emrtext + struct.pack('<ii', 10, 10) + text)
    h, bits = dib_2x2()
    # STRETCHDIBITS: 2 x 2 DIB into (140, 0)-(180, 40) logical = (70,0)-(90,20)
    fixed = 80
    body = struct.pack('<iiiiiiiiiiIIIIIIii', 0, 0, 0, 0, 140, 0, 0, 0, 2, 2, fixed, len(h), fixed + len(h), len(bits), 0, 0x00CC0020, 40, 40)
    rec(81, body + h + bits)
    # World transform: a translation by (160, 0) for one blue square.
    rec(39, struct.pack('<IIII', 5, 0, 0xFF0000, 0))
    rec(37, struct.pack('<I', 5))
    rec(35, struct.pack('<ffffff', 1, 0, 0, 1, 160, 0))
    rec(43, struct.pack('<iiii', 0, 100, 20, 120))     # -> (160,100)-(180,120) -> (80,50)-(90,60)
    rec(36, struct.pack('<ffffffI', 1, 0, 0, 1, 0, 0, 1))  # back to identity
    rec(14, struct.pack('<III', 0, 16, 20))
    data = b''.join(recs)
    header = struct.pack('<II', 1, 88) + struct.pack('<iiii', 0, 0, 99, 99) + struct.pack('<iiii', 0, 0, 2646, 2646)
    header += struct.pack('<IIIIHHIIIiiii', 0x464D4520, 0x10000, 88 + len(data), len(recs) + 1, 5, 0, 0, 0, 0, 960, 960, 254, 254)
    return header + data

def wmf():
    recs = []
    def rec(func, words=b''):
        if len(words) % 2: words += b'\0'
        recs.append(struct.pack('<IH', 3 + len(words) // 2, func) + words)
    rec(0x020B, struct.pack('<hh', 0, 0))       # window org (y, x)
    rec(0x020C, struct.pack('<hh', 200, 200))   # window ext: 200 units over the box
    rec(0x02FA, struct.pack('<HhhI', 0, 1, 0, 0x000000))   # pen
    rec(0x02FC, struct.pack('<HIH', 0, 0x00FF00, 0))       # brush green
    rec(0x012D, struct.pack('<H', 0))
    rec(0x012D, struct.pack('<H', 1))
    rec(0x041B, struct.pack('<hhhh', 40, 40, 0, 0))        # rectangle (bottom, right, top, left)
    rec(0x02FC, struct.pack('<HIH', 0, 0x0000FF, 0))       # brush red (slot 2)
    rec(0x012D, struct.pack('<H', 2))
    rec(0x0324, struct.pack('<H', 4) + b''.join(struct.pack('<hh', *p) for p in [(100, 100), (160, 100), (160, 160), (100, 160)]))
    rec(0x0325, struct.pack('<H', 3) + b''.join(struct.pack('<hh', *p) for p in [(0, 50), (50, 60), (100, 50)]))
    rec(0x01F0, struct.pack('<H', 2))                      # delete the red brush
    rec(0x0418, struct.pack('<hhhh', 200, 40, 160, 0))     # ellipse
    face = b'Arial'.ljust(32, b'\0')
    rec(0x02FB, struct.pack('<hhhhhBBBBBBBB', -24, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face)
    rec(0x012D, struct.pack('<H', 2))
    rec(0x0209, struct.pack('<I', 0x000080))
    rec(0x0102, struct.pack('<H', 1))
    rec(0x0521, struct.pack('<H', 2) + b'Hi' + struct.pack('<hh', 120, 10))
    rec(0x0A32, struct.pack('<hhHH', 150, 10, 2, 0) + b'Yo')
    h, bits = dib_2x2()
    # STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDst, xDst, DIB
    rec(0x0F43, struct.pack('<IHhhhhhhhh', 0x00CC0020, 0, 2, 2, 0, 0, 40, 40, 0, 140) + h + bits)
    rec(0x0000)
    data = b''.join(recs)
    maxrec = max(len(r) // 2 for r in recs)
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, (18 + len(data)) // 2, 3, maxrec, 0)
    placeable = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 100, 100, 96, 0)
    check = 0
    for i in range(0, 20, 2):
        check ^= struct.unpack('<H', placeable[i:i + 2])[0]
    placeable += struct.pack('<H', check)
    return placeable + header + data

here = os.path.dirname(os.path.abspath(__file__))
open(os.path.join(here, 'rich.emf'), 'wb').write(emf())
open(os.path.join(here, 'rich.wmf'), 'wb').write(wmf())
