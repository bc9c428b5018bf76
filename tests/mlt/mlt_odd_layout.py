#!/usr/bin/env python3
"""MLT's yuv420p pictures of odd sizes and YUV4MPEG2, both ways.

MLT lays a W x H picture out as W*H luma bytes, then U at W*H and V at
W*H + W*H/4, each W*H/4 bytes in rows of W/2 samples: chroma for
(W/2) x (H/2) samples, where YUV4MPEG2 has (W+1)/2 x (H+1)/2.

  mlt_odd_layout.py to-y4m IN OUT   frames as mlt_mix_host writes them to
                                    YUV4MPEG2, the chroma MLT lacks repeating
                                    its last column and row
  mlt_odd_layout.py to-mlt IN OUT   YUV4MPEG2 to MLT's layout, each chroma
                                    plane's bytes filled row by row, the last
                                    row repeated where MLT holds more bytes
"""
import sys


def read_clip(path, frame_bytes_of):
    data = open(path, 'rb').read()
    header, _, rest = data.partition(b'\n')
    tags = {t[:1]: t[1:] for t in header.split()[1:]}
    w, h = int(tags[b'W']), int(tags[b'H'])
    size = frame_bytes_of(w, h)
    frames = []
    while rest:
        marker, _, rest = rest.partition(b'\n')
        assert marker.startswith(b'FRAME'), 'not a frame'
        frames.append(rest[:size])
        rest = rest[size:]
    return header, w, h, frames


def mlt_bytes(w, h):
    return w * h * 3 // 2


def y4m_bytes(w, h):
    return w * h + 2 * ((w + 1) // 2) * ((h + 1) // 2)


def to_y4m(frame, w, h):
    luma = w * h
    columns, rows = w // 2, h // 2
    cw, ch = (w + 1) // 2, (h + 1) // 2
    out = bytearray(frame[:luma])
    for offset in (luma, luma + luma // 4):
        for r in range(ch):
            if columns == 0 or rows == 0:
                out += bytes([128]) * cw
                continue
            start = offset + min(r, rows - 1) * columns
            row = frame[start:start + columns]
            out += row + row[-1:] * (cw - columns)
    return bytes(out)


def to_mlt(frame, w, h):
    luma = w * h
    pitch = max(w // 2, 1)
    cw, ch = (w + 1) // 2, (h + 1) // 2
    out = bytearray(frame[:luma])
    for plane in (frame[luma:luma + cw * ch], frame[luma + cw * ch:]):
        for i in range(luma // 4):
            r = min(i // pitch, ch - 1)
            out.append(plane[r * cw + i % pitch])
    out += bytes(mlt_bytes(w, h) - len(out))
    return bytes(out)


def main():
    mode, source, target = sys.argv[1:4]
    header, w, h, frames = read_clip(source, mlt_bytes if mode == 'to-y4m' else y4m_bytes)
    convert = to_y4m if mode == 'to-y4m' else to_mlt
    with open(target, 'wb') as out:
        out.write(header + b'\n')
        for frame in frames:
            out.write(b'FRAME\n' + convert(frame, w, h))


if __name__ == '__main__':
    main()
