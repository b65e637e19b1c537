# SPDX-License-Identifier: MIT
"""Pillow's load of the benchmark's files, timed in this process of its own.

Prints one line per file: name, then the median milliseconds of opening the
file's bytes (already in memory) and loading its pixels.
    pillow_peer.py DIR REPETITIONS
"""
import io
import os
import statistics
import sys
import time

from PIL import Image


def load_ms(data, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        with Image.open(io.BytesIO(data)) as image:
            image.load()
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def main():
    directory, repetitions = sys.argv[1], int(sys.argv[2])
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as source:
            data = source.read()
        load_ms(data, 1)  # warm-up
        print(name[: -len(".bmp")], f"{load_ms(data, repetitions):.4f}")


main()
