"""Converts an RGBA (or opaque RGB) PNG into a 24-bit BMP with the magenta key colour.

Pixels less than half covered become the key (#FF00FF, drawn transparent by
the kit); the others are blended onto a matte colour, which should be the
colour the image is shown on. Python's standard library only.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, idat, width, height = 8, b'', 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, path
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    bpp = 4 if colour == 6 else 3
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xff
            elif kind == 2:
                line[i] = (line[i] + b) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xff
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xff
        rows.append(line if bpp == 4 else
                    bytearray(b''.join(bytes(line[x:x + 3]) + b'\xff' for x in range(0, stride, 3))))
        prev = line
    return width, height, rows


def write_bmp(path, width, height, rows, matte):
    pad = (4 - width * 3 % 4) % 4
    pixels = bytearray()
    for line in reversed(rows):
        for x in range(width):
            r, g, b, a = line[x * 4:x * 4 + 4]
            if a < 128:
                pixels += bytes((0xff, 0x00, 0xff))
            else:
                blend = lambda c, m: (c * a + m * (255 - a) + 127) // 255
                pixels += bytes((blend(b, matte[2]), blend(g, matte[1]), blend(r, matte[0])))
        pixels += b'\0' * pad
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    open(path, 'wb').write(header + info + pixels)


if __name__ == '__main__':
    source, target, matte = sys.argv[1], sys.argv[2], sys.argv[3].lstrip('#')
    w, h, rows = read_png(source)
    write_bmp(target, w, h, rows, tuple(int(matte[i:i + 2], 16) for i in (0, 2, 4)))
