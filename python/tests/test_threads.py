# SPDX-License-Identifier: MIT
"""Threads: eight loading and storing at once get their own right results,
and a call blocked inside the library lets other Python threads run."""
import os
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


def test_the_gil_is_released_while_the_library_waits(tmp_path):
    # The library opens and reads a FIFO whose writer is this thread: with the
    # GIL held by the loading thread, the writer could never run (the join's
    # timeout only keeps a regression from hanging the suite).
    data, want = bmp_file(16, 16, 24)
    fifo = tmp_path / "fifo.bmp"
    results = []
    os.mkfifo(fifo)
    reader = threading.Thread(target=lambda: results.append(ximg_bmp.load_grey(fifo)), daemon=True)
    reader.start()
    with open(fifo, "wb") as writer:
        writer.write(data)
    reader.join(timeout=60)
    assert not reader.is_alive(), "the load kept the GIL"
    assert len(results) == 1 and np.array_equal(results[0], want.astype(np.uint16).sum(2) // 3)
    os.unlink(fifo)
    os.mkfifo(fifo)
    writer = threading.Thread(target=ximg_bmp.store_grey, args=(want[..., 0].copy(), fifo), daemon=True)
    writer.start()
    with open(fifo, "rb") as reader:
        stored = reader.read()
    writer.join(timeout=60)
    assert not writer.is_alive()
    assert np.array_equal(ximg_bmp.load_grey(stored), want[..., 0])
