"""Screenshots of the X root window: xwd's dump written as PNG, without an image library."""
import struct
import subprocess
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _rows_from_xwd(dump):
    header_size, _version, _fmt, depth, width, height = struct.unpack(">6I", dump[:24])
    (_xoff, byte_order, _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual,
     red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolors) = struct.unpack(">14I", dump[24:80])
    if bits_per_pixel not in (24, 32) or depth < 24:
        raise RuntimeError("xwd dump of %d bits per pixel is not handled" % bits_per_pixel)
    pixels = dump[header_size + ncolors * 12:]
    little = byte_order == 0
    # Byte positions of red, green and blue within a pixel.
    def position(mask):
        shift = (mask & -mask).bit_length() - 1
        index = shift // 8
        return index if little else size - 1 - index
    size = bits_per_pixel // 8
    r, g, b = position(red_mask), position(green_mask), position(blue_mask)
    rows = bytearray()
    for y in range(height):
        line = pixels[y * bytes_per_line: y * bytes_per_line + width * size]
        out = bytearray(width * 3)
        out[0::3] = line[r::size]
        out[1::3] = line[g::size]
        out[2::3] = line[b::size]
        rows += b"\x00" + out
    return width, height, bytes(rows)


def save_root_window(path, env):
    dump = subprocess.run(["xwd", "-root", "-silent"], env=env, check=True, capture_output=True, timeout=30).stdout
    width, height, rows = _rows_from_xwd(dump)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(rows, 3))
                  + _chunk(b"IEND", b""))
