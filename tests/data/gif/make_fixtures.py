#!/usr/bin/python3
"""Makes the GIF decoding fixtures of this folder with independent encoders:
Pillow, ImageMagick's convert and gifsicle. Run from anywhere; writes beside
itself. The files are small; the tests compare our decoding of each with
giftopnm's."""
import os
import random
import subprocess
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
rnd = random.Random(1234)


def path(name):
    return os.path.join(HERE, name)


def noise_image(w, h, colours):
    im = Image.new("P", (w, h))
    pal = []
    for _ in range(colours):
        pal += [rnd.randrange(256) for _ in range(3)]
    im.putpalette(pal)
    im.putdata([rnd.randrange(colours) for _ in range(w * h)])
    return im


def gifsicle(*args):
    subprocess.run(["gifsicle", *args], check=True)


def convert(*args):
    subprocess.run(["convert", *args], check=True)


# Pillow: palettes of 2, 4, 16 and 256 entries (1, 2, 4 and 8 bits).
for bits in (1, 2, 4, 8):
    noise_image(33, 17, 1 << bits).save(path(f"bits{bits}.gif"))

# Interlaced images of the heights where the passes start and end oddly.
with tempfile.TemporaryDirectory() as tmp:
    for h in (1, 2, 3, 4, 5, 9, 17):
        src = os.path.join(tmp, f"h{h}.gif")
        noise_image(7, h, 16).save(src)
        gifsicle("-i", src, "-o", path(f"interlace_h{h}.gif"))

    # Frames with their own colour tables, offsets and per-frame delays.
    frames = [noise_image(12, 9, n) for n in (4, 16, 64)]
    frames[0].save(path("local_tables.gif"), save_all=True, append_images=frames[1:], duration=[30, 70, 120], loop=0)

    # Transparency in one frame.
    im = noise_image(16, 16, 8)
    im.save(path("transparent.gif"), transparency=3)

    # A plain single image: Pillow writes GIF87a when no extension is needed.
    noise_image(10, 6, 16).save(path("gif87a.gif"))

    # Loop counts: none, for ever (0) and 2.
    base = os.path.join(tmp, "base.gif")
    frames = [noise_image(6, 5, 4) for _ in range(3)]
    frames[0].save(base, save_all=True, append_images=frames[1:], duration=100)
    gifsicle("--no-loopcount", base, "-o", path("loop_none.gif"))
    gifsicle("--loopcount=0", base, "-o", path("loop0.gif"))
    gifsicle("--loopcount=2", base, "-o", path("loop2.gif"))

    # Disposal methods 0 to 3 on frames at offsets, transparent pixels included.
    parts = []
    for k, (method, off) in enumerate(zip(("none", "asis", "background", "previous"), ("0,0", "3,2", "1,4", "5,1"))):
        p = os.path.join(tmp, f"d{k}.gif")
        noise_image(8 + k, 6 + k, 8).save(p, transparency=k + 1)
        parts += ["-D", method, "-d", "5", "-p", off, p]
    gifsicle("--loopcount=0", "-c", "disposals", *parts, "-o", path("disposals.gif"))

# ImageMagick: a gradient in 8 colours, and an animation with offsets.
convert("-size", "19x11", "gradient:red-blue", "-colors", "8", path("im_gradient.gif"))
convert("-size", "9x5", "pattern:checkerboard", "-colors", "2", path("im_bits1.gif"))
convert("-delay", "20", "-dispose", "Background", "-size", "20x10", "xc:green",
        "-page", "+5+2", "-size", "6x4", "xc:red", "-page", "+1+1", "-size", "4x4", "xc:blue",
        "-loop", "3", path("im_anim.gif"))


def move_global_to_local(src, dst):
    """The same picture with its global colour table moved into the image
    descriptor (a file without a global table)."""
    data = bytearray(open(src, "rb").read())
    packed = data[10]
    assert packed & 0x80
    size = 3 << ((packed & 7) + 1)
    table = data[13:13 + size]
    del data[13:13 + size]
    data[10] = packed & 0x70
    at = data.index(b",", 13)
    data[at + 9] = (data[at + 9] & 0x40) | 0x80 | (packed & 7)
    data[at + 10:at + 10] = table
    open(dst, "wb").write(bytes(data))


move_global_to_local(path("bits4.gif"), path("noglobal.gif"))
