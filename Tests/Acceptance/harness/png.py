"""Screenshots of the X screen: xwd's dumps of the root and its windows written as PNG, without an image library."""
import re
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


def _dump(args, env):
    return subprocess.run(["xwd", "-silent", *args], env=env, check=True, capture_output=True, timeout=30).stdout


def _shown_windows(env):
    """The root's mapped children from the bottom of the stack to the top: (id, x, y)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, check=True, capture_output=True, text=True,
                          timeout=30).stdout
    found = []
    for line in tree.splitlines():
        match = re.match(r"\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
        if not match or int(match.group(2)) < 2 or int(match.group(3)) < 2:
            continue
        info = subprocess.run(["xwininfo", "-id", match.group(1)], env=env, capture_output=True, text=True,
                              timeout=30).stdout
        if "IsViewable" in info and "InputOutput" in info:
            found.append((match.group(1), int(match.group(4)), int(match.group(5))))
    return list(reversed(found))  # xwininfo names the top one first


def save_root_window(path, env):
    """The screen as shown: the root's image with each shown window's own image laid over it, bottom
    to top. Without a compositing manager the root's image leaves windows other than the first one
    black, while each window's own image holds what it drew."""
    width, height, rows = _rows_from_xwd(_dump(["-root"], env))
    screen = bytearray(rows)
    stride = 1 + width * 3
    for window, x, y in _shown_windows(env):
        try:
            w, h, own = _rows_from_xwd(_dump(["-id", window], env))
        except (subprocess.CalledProcessError, RuntimeError):
            continue  # gone meanwhile, or of a depth not handled
        own_stride = 1 + w * 3
        left, right = max(0, x), min(width, x + w)
        if left >= right:
            continue
        for row in range(max(0, y), min(height, y + h)):
            source = (row - y) * own_stride + 1 + (left - x) * 3
            target = row * stride + 1 + left * 3
            screen[target:target + (right - left) * 3] = own[source:source + (right - left) * 3]
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(screen), 3))
                  + _chunk(b"IEND", b""))
