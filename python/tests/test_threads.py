# SPDX-License-Identifier: MIT
"""Threads: eight loading and storing at once get their own right results,
and a call blocked inside the library lets other Python threads run."""
import subprocess
import sys
import threading

import numpy as np

import ximg_bmp
from conftest import bmp_file


def test_eight_threads_at_once(tmp_path):
    files = []
    for index in range(8):
        data, want = bmp_file(64 + index, 48, (1, 4, 8, 24)[index % 4], seed=index)
        path = tmp_path / f"{index}.bmp"
        path.write_bytes(data)
        files.append((path, data, want))
    failures = []
    start = threading.Barrier(8)

    def work(index):
        path, data, want = files[index]
        start.wait()
        for round_ in range(40):
            source = path if round_ % 2 else data
            rgb = ximg_bmp.load_rgb(source)
            grey = ximg_bmp.load_grey(source)
            again = ximg_bmp.load_rgb(ximg_bmp.store_rgb(rgb))
            if not (np.array_equal(rgb, want) and np.array_equal(again, want)
                    and np.array_equal(grey, want.astype(np.uint16).sum(2) // 3)):
                failures.append(f"thread {index}, round {round_}")
                return

    threads = [threading.Thread(target=work, args=(index,)) for index in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures, failures


# Run in a process of its own: with the GIL held by the thread blocked in the
# library, the other thread could never run, and the process would hang.
FIFO_SCRIPT = """
import os, sys, threading, numpy, ximg_bmp
fifo, data = sys.argv[1], open(sys.argv[2], "rb").read()
results = []
os.mkfifo(fifo)
reader = threading.Thread(target=lambda: results.append(ximg_bmp.load_grey(fifo)))
reader.start()
with open(fifo, "wb") as writer:  # opens once the library has opened the other end
    writer.write(data)
reader.join()
os.unlink(fifo)
os.mkfifo(fifo)
stored = numpy.arange(12, dtype=numpy.uint8).reshape(3, 4)
writer = threading.Thread(target=ximg_bmp.store_grey, args=(stored, fifo))
writer.start()
with open(fifo, "rb") as reader:
    block = reader.read()
writer.join()
sys.stdout.write(repr((results[0].tolist(), ximg_bmp.load_grey(block).tolist())))
"""


def test_the_gil_is_released_while_the_library_waits(tmp_path):
    # The library opens and reads (writes) a FIFO whose other end this
    # process's other thread holds.
    data, want = bmp_file(16, 16, 24)
    source = tmp_path / "source.bmp"
    source.write_bytes(data)
    try:
        done = subprocess.run([sys.executable, "-c", FIFO_SCRIPT, str(tmp_path / "fifo"), str(source)],
                              capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        raise AssertionError("a thread in the library kept the GIL: the other thread never ran") from None
    assert done.returncode == 0, done.stderr
    loaded, stored = eval(done.stdout)
    assert loaded == (want.astype(np.uint16).sum(2) // 3).tolist()
    assert stored == np.arange(12).reshape(3, 4).tolist()
