# SPDX-License-Identifier: MIT
"""ximg_bmp from Python beside Pillow and OpenCV, in one process.

Loads (grey, three planes, interleaved RGB) and stores (grey, RGB; to memory
and to a file) at 4096, 1024 and 64 pixels square (targets at 4096 and 64),
each the way a user of each library writes it, from files
in the page cache. Three runs, each taking the median of its repetitions,
the peers' cases interleaved with ours; the table shows each run's median
range (lowest-highest ms) and the ratios of the medians of the runs, then
every target with whether these runs met it, the floors of a load from a
path (reading the file), and eight threads loading at once beside
one.
    python3 bench/python_bench.py [--quick] [--runs N]
--quick: one run of few repetitions (a smoke run: the targets are shown but
do not decide the exit status, as no timing does).
"""
import argparse
import io
import os
import statistics
import sys
import tempfile
import threading
import time

import cv2
import numpy as np
from PIL import Image

import ximg_bmp

cv2.setNumThreads(1)  # one call on one thread, as ours and Pillow's


def picture(size):
    # A smooth picture with noise: what a photograph's rows look like to a codec.
    y, x = np.mgrid[0:size, 0:size]
    rng = np.random.default_rng(size)
    rgb = np.stack([(x * 255 // max(size - 1, 1)), (y * 255 // max(size - 1, 1)),
                    ((x + y) * 127 // max(size - 1, 1))], axis=-1)
    rgb = rgb + rng.integers(0, 16, rgb.shape)
    return np.clip(rgb, 0, 255).astype(np.uint8)


def cases(folder, size):
    """(operation, {library: callable}) for one size."""
    rgb = picture(size)
    bgr = np.ascontiguousarray(rgb[..., ::-1])
    grey = np.ascontiguousarray(rgb.sum(axis=2) // 3, dtype=np.uint8)
    colour_file = os.path.join(folder, f"colour{size}.bmp")
    Image.fromarray(rgb).save(colour_file)
    out = os.path.join(folder, f"out{size}.bmp")
    with open(colour_file, "rb") as file:
        data = file.read()
    encoded = np.frombuffer(data, np.uint8)
    return [
        ("load grey", {
            "ximg_bmp": lambda: ximg_bmp.load_grey(colour_file),
            "Pillow": lambda: np.asarray(Image.open(colour_file).convert("L")),
            "OpenCV": lambda: cv2.imread(colour_file, cv2.IMREAD_GRAYSCALE),
        }),
        ("load planes", {
            "ximg_bmp": lambda: ximg_bmp.load_planes(colour_file),
            "Pillow": lambda: [np.asarray(p) for p in Image.open(colour_file).split()],
            "OpenCV": lambda: cv2.split(cv2.imread(colour_file)),
        }),
        ("load RGB", {
            "ximg_bmp": lambda: ximg_bmp.load_rgb(colour_file),
            "Pillow": lambda: np.asarray(Image.open(colour_file)),
            "OpenCV": lambda: cv2.imread(colour_file),
        }),
        ("load grey from memory", {
            "ximg_bmp": lambda: ximg_bmp.load_grey(data),
            "Pillow": lambda: np.asarray(Image.open(io.BytesIO(data)).convert("L")),
            "OpenCV": lambda: cv2.imdecode(encoded, cv2.IMREAD_GRAYSCALE),
        }),
        ("load planes from memory", {
            "ximg_bmp": lambda: ximg_bmp.load_planes(data),
            "Pillow": lambda: [np.asarray(p) for p in Image.open(io.BytesIO(data)).split()],
            "OpenCV": lambda: cv2.split(cv2.imdecode(encoded, cv2.IMREAD_COLOR)),
        }),
        ("load RGB from memory", {
            "ximg_bmp": lambda: ximg_bmp.load_rgb(data),
            "Pillow": lambda: np.asarray(Image.open(io.BytesIO(data))),
            "OpenCV": lambda: cv2.imdecode(encoded, cv2.IMREAD_COLOR),
        }),
        ("store grey to memory", {
            "ximg_bmp": lambda: ximg_bmp.store_grey(grey),
            "Pillow": lambda: Image.fromarray(grey).save(io.BytesIO(), "BMP"),
            "OpenCV": lambda: cv2.imencode(".bmp", grey),
        }),
        ("store RGB to memory", {
            "ximg_bmp": lambda: ximg_bmp.store_rgb(rgb),
            "Pillow": lambda: Image.fromarray(rgb).save(io.BytesIO(), "BMP"),
            "OpenCV": lambda: cv2.imencode(".bmp", bgr),
        }),
        ("store grey to a file", {
            "ximg_bmp": lambda: ximg_bmp.store_grey(grey, out),
            "Pillow": lambda: Image.fromarray(grey).save(out, "BMP"),
            "OpenCV": lambda: cv2.imwrite(out, grey),
        }),
        ("store RGB to a file", {
            "ximg_bmp": lambda: ximg_bmp.store_rgb(rgb, out),
            "Pillow": lambda: Image.fromarray(rgb).save(out, "BMP"),
            "OpenCV": lambda: cv2.imwrite(out, bgr),
        }),
    ]


def median_ms(call, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def repetitions_for(size, quick):
    if quick:
        return 2 if size >= 1024 else 20
    return 15 if size > 1024 else 60 if size == 1024 else 500


def run_once(table, size, quick):
    repetitions = repetitions_for(size, quick)
    for operation, calls in table:
        for library, call in calls.items():
            call()  # warm-up: first touch of the file and the code
        # Libraries in turn, a few repetitions at a time, so that a passing
        # load on the machine falls on all of them alike.
        results = {library: [] for library in calls}
        rounds = 1 if quick else 5
        for _ in range(rounds):
            for library, call in calls.items():
                results[library].append(median_ms(call, max(1, repetitions // rounds)))
        yield operation, {library: statistics.median(ms) for library, ms in results.items()}


TARGETS = {
    # (operation prefix, size): (peer, least ratio of the peer's time to ours)
    "load": {4096: [("Pillow", 10.0), ("OpenCV", 5.0)], 64: [("OpenCV", 2.0)]},
    "store": {4096: [("Pillow", 5.0)], 64: [("Pillow", 5.0)]},
    # One store to a file of Pillow's and ours each pays the file system for
    # the same bytes; the memory rows show the codecs.
}


def read_floor(path, size, quick):
    """The bare read of the file into a buffer already touched: what a load
    from a path that reads the file pays before it decodes a byte."""
    buffer = bytearray(os.path.getsize(path))

    def read():
        with open(path, "rb", buffering=0) as file:
            file.readinto(buffer)

    read()
    return median_ms(read, repetitions_for(size, quick))


def scaling(call, calls):
    """Throughput of eight threads making calls each, over one thread making them all.

    Both warm up first (one round of calls each, then all threads meet), so
    that neither counts the first touch of memory a thread's loads reuse."""
    def work():
        for _ in range(calls):
            call()

    work()
    start = time.perf_counter()
    for _ in range(8):
        work()
    alone = time.perf_counter() - start
    ready = threading.Barrier(9)

    def warmed():
        work()
        ready.wait()
        work()

    threads = [threading.Thread(target=warmed) for _ in range(8)]
    for thread in threads:
        thread.start()
    ready.wait()
    start = time.perf_counter()
    for thread in threads:
        thread.join()
    return alone / (time.perf_counter() - start)


def thread_scaling(folder, quick):
    """Our loads of a 1024-square file in eight threads, beside numpy's own
    copy of as many bytes (which releases the GIL too): the machine's share."""
    path = os.path.join(folder, "threads.bmp")
    Image.fromarray(picture(1024)).save(path)
    with open(path, "rb") as file:
        data = np.frombuffer(file.read(), np.uint8)
    calls = 8 if quick else 64
    return {
        "load_grey from a path": scaling(lambda: ximg_bmp.load_grey(path), calls),
        "load_planes from a path": scaling(lambda: ximg_bmp.load_planes(path), calls),
        "load_grey from memory": scaling(lambda: ximg_bmp.load_grey(data), calls),
        "numpy copy of the file's bytes": scaling(data.copy, calls),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    runs = 1 if args.quick else args.runs
    libraries = ["ximg_bmp", "Pillow", "OpenCV"]
    with tempfile.TemporaryDirectory(prefix="python-bench-") as folder:
        tables = {size: cases(folder, size) for size in (4096, 1024, 64)}
        medians = {}  # (size, operation, library) -> [ms per run]
        for _ in range(runs):
            for size, table in tables.items():
                for operation, ms in run_once(table, size, args.quick):
                    for library, value in ms.items():
                        medians.setdefault((size, operation, library), []).append(value)
        floors = {size: read_floor(os.path.join(folder, f"colour{size}.bmp"), size, args.quick)
                  for size in tables}
        threads = thread_scaling(folder, args.quick)

    print(f"Python {sys.version.split()[0]}, numpy {np.__version__}, Pillow {Image.__version__}, "
          f"OpenCV {cv2.__version__}; {runs} run(s), ms per call (range over runs)")
    print()
    print("| size | operation | ximg_bmp | Pillow | OpenCV | Pillow / ours | OpenCV / ours |")
    print("|---|---|---|---|---|---|---|")
    verdicts = []
    for size, table in tables.items():
        for operation, _ in table:
            cells, mid = [], {}
            for library in libraries:
                values = medians[(size, operation, library)]
                mid[library] = statistics.median(values)
                low, high = min(values), max(values)
                cells.append(f"{low:.3f}" if runs == 1 else f"{low:.3f}-{high:.3f}")
            ratios = [f"{mid[peer] / mid['ximg_bmp']:.1f}x" for peer in ("Pillow", "OpenCV")]
            print(f"| {size}² | {operation} | " + " | ".join(cells + ratios) + " |")
            for peer, least in TARGETS[operation.split()[0]].get(size, []):
                ratio = mid[peer] / mid["ximg_bmp"]
                verdicts.append((f"{operation} {size}²: >= {least:g}x {peer}", ratio, ratio >= least))
    print()
    for text, ratio, met in verdicts:
        print(f"{'met' if met else 'MISSED':6} {text} (had {ratio:.1f}x)")
    print()
    for size, ms in floors.items():
        print(f"Reading the {size}² file into a buffer already touched: {ms:.3f} ms")
    print()
    print("Eight threads at once, 1024² 24-bit file: throughput over one thread's")
    for what, ratio in threads.items():
        print(f"  {what}: {ratio:.2f}x")
    missed = [text for text, _, met in verdicts if not met]
    return 0 if args.quick or not missed else 1


sys.exit(main())
