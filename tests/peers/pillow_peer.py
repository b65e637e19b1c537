# SPDX-License-Identifier: MIT
"""Pillow as a peer of the BMP codec's tests.

    pillow_peer.py write SOURCE.ppm MODE OUT.bmp OUT.ppm
        Converts SOURCE to MODE and saves it as OUT.bmp, then opens OUT.bmp
        again and saves Pillow's own decoding of it as 8-bit RGB in OUT.ppm.
        MODE is one of Pillow's modes "1", "L", "P", "RGB", "RGBA", or "P16":
        a "P" image whose stored palette has 16 entries.
    pillow_peer.py decode IN.bmp OUT.ppm [IN.bmp OUT.ppm ...]
        Saves Pillow's decoding of each IN.bmp as 8-bit RGB in OUT.ppm.

Exits with 77 when Pillow cannot be imported, so that callers can skip.
"""
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(77)


def convert(source, mode):
    if mode == "P":
        return source.convert("P", palette=Image.ADAPTIVE, colors=256)
    if mode == "P16":
        image = source.convert("P", palette=Image.ADAPTIVE, colors=16)
        image.putpalette(image.getpalette()[:16 * 3])
        return image
    return source.convert(mode)


def decode(bmp_path, ppm_path):
    with Image.open(bmp_path) as image:
        image.convert("RGB").save(ppm_path, "PPM")


def main(args):
    if len(args) == 5 and args[0] == "write":
        _, source_path, mode, bmp_path, ppm_path = args
        with Image.open(source_path) as source:
            convert(source, mode).save(bmp_path, "BMP")
        decode(bmp_path, ppm_path)
        return 0
    if len(args) >= 3 and args[0] == "decode" and len(args) % 2 == 1:
        for index in range(1, len(args), 2):
            decode(args[index], args[index + 1])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
