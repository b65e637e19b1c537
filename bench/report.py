# SPDX-License-Identifier: MIT
"""Formats the benchmark runs of bench/report and checks the speed targets.

    report.py SYSTEM_JSON NO_THP_JSON PEAK_TXT PILLOW_TXT

SYSTEM_JSON and NO_THP_JSON are Google Benchmark outputs, with transparent
huge pages as the system gives them and with them disabled for the process;
PEAK_TXT holds the `--peak-rss` lines, PILLOW_TXT Pillow's times (may be empty).
"""
import json
import sys

SIZES = (64, 512, 4096)


def medians(path):
    data = json.load(open(path))
    rows = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        impl, op, size = b["run_name"].split("/")[:3]
        rows[(impl, op, int(size))] = b
    return data["context"], rows


def peer_of(op):
    for suffix in ("_unbound", "_bound"):
        if op.endswith(suffix):
            return op[: -len(suffix)]
    return op


def ms(bench):
    return bench["real_time"] / 1000.0 if bench else float("nan")


def over_stb(rows, op, size):
    ours, peer = rows.get(("ours", op, size)), rows.get(("stb", peer_of(op), size))
    return ms(ours) / ms(peer) if ours and peer else float("nan")


def over_memcpy(rows, op, size):
    """Our time over memcpy's for as many bytes as the benchmark is measured
    against, at the rate memcpy between touched buffers reached in this run:
    of the 24-bit file for 24-bit operations, of the grey image otherwise."""
    kind = "file_bytes" if ("24" in op or "colour" in op) else "image_bytes"
    ours, copy = rows.get(("ours", op, size)), rows.get(("memcpy", kind, size))
    if not ours or not copy:
        return float("nan")
    return copy["bytes_per_second"] / ours["bytes_per_second"]


NEW_STORAGE_LOADS = ("grey_load_24_unbound", "grey_load_8_ramp", "grey_load_8_palette",
                     "grey_load_1", "plane_load_24_file")


def over_fresh(rows, op, size):
    """For a 4096 load into new storage, our time over memcpy of the same bytes
    as ours/memcpy into pages fresh from the system and asked for as huge
    pages, unmapped again: the floor of writing new storage (its page faults
    and the zeroing of its pages included). Smaller images take their storage
    from the heap, where no such floor applies."""
    if op not in NEW_STORAGE_LOADS or size != 4096:
        return float("nan")
    kind = "file_bytes" if "24" in op else "image_bytes"
    ours, copy = rows.get(("ours", op, size)), rows.get(("memcpy_fresh_huge", kind, size))
    return ms(ours) / ms(copy) if ours and copy else float("nan")


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "?"


def pillow_times(path):
    times = {}
    for line in open(path):
        name, value = line.split()
        kind, size = name.rsplit("_", 1)
        times[(kind, int(size))] = float(value)
    return times


PILLOW_FILE = {"grey_load_24_unbound": "colour24", "grey_load_8_ramp": "grey8",
               "grey_load_8_palette": "palette8"}


def print_table(title, rows, pillow):
    print(title)
    print(f"{'operation':24} {'size':>5} {'ours ms':>9} {'stb ms':>9} {'ours/stb':>9} "
          f"{'ours/memcpy':>12} {'ours/fresh':>11} {'pillow ms':>10}")
    ops = sorted({op for impl, op, _ in rows if impl == "ours"})
    for size in SIZES:
        for op in ops:
            ours = rows.get(("ours", op, size))
            if not ours:
                continue
            peer = rows.get(("stb", peer_of(op), size))
            pil = pillow.get((PILLOW_FILE.get(op), size))
            pil_text = f"{pil:10.3f}" if pil is not None else f"{'':10}"
            fresh = over_fresh(rows, op, size)
            fresh_text = f"{fresh:11.2f}" if fresh == fresh else f"{'':11}"
            print(f"{op:24} {size:>5} {ms(ours):9.3f} {ms(peer):9.3f} "
                  f"{over_stb(rows, op, size):9.3f} {over_memcpy(rows, op, size):12.2f} "
                  f"{fresh_text} {pil_text}")
        touched = rows.get(("memcpy", "file_bytes", size))
        fresh = rows.get(("memcpy_fresh", "file_bytes", size))
        huge = rows.get(("memcpy_fresh_huge", "file_bytes", size))
        print(f"{'memcpy, 24-bit file':24} {size:>5} {ms(touched):9.3f}   (into fresh memory: "
              f"{ms(fresh):.3f} ms; into fresh pages asked for as huge pages: {ms(huge):.3f} ms)")
    plane = rows.get(("ours", "plane_load_24_file", 4096))
    huge = rows.get(("memcpy_fresh_huge", "file_bytes", 4096))
    if plane and huge and "faults" in plane and "faults" in huge:
        print(f"page faults per 4096 three-plane load: {plane['faults']:.0f} "
              f"(fresh-page copy of the file: {huge['faults']:.0f})")
    print()


LOADS = ("grey_load_24_unbound", "grey_load_24_bound", "grey_load_8_ramp",
         "grey_load_8_palette", "grey_load_1", "plane_load_24_file")
GREY_LOADS = LOADS[:-1]
STORES = ("grey_store_memory", "colour_store_memory", "grey_store_file", "colour_store_file")


def print_large(rows):
    """The loads of one file past 2 GiB of rows beside memcpy of its rows."""
    copy = rows.get(("memcpy", "large_rows", 43700))
    if not copy:
        return
    print("24-bit 16384 x 43700 file from a FILE into new storage (2.0 GiB of rows)")
    print(f"{'operation':24} {'ms':>9} {'ours/memcpy':>12}")
    for op in ("large_grey_load_file", "large_plane_load_file"):
        ours = rows.get(("ours", op, 43700))
        print(f"{op:24} {ms(ours):9.1f} {ms(ours) / ms(copy):12.2f}")
    print(f"{'memcpy of the rows':24} {ms(copy):9.1f}")
    print()


def targets(system, no_thp, peaks, pillow):
    """(description, measured, limit, met) for every target."""
    out = []
    memcpy_limits = [("grey_load_24_unbound", 1.5), ("grey_load_24_bound", 1.3),
                     ("grey_load_8_palette", 3.0), ("grey_load_8_ramp", 1.5),
                     ("grey_load_1", 2.0), ("plane_load_24_file", 3.5),
                     ("grey_store_memory", 1.2), ("colour_store_memory", 1.2),
                     ("grey_store_file", 1.5), ("colour_store_file", 1.5)]
    for op, limit in memcpy_limits:
        value = over_memcpy(system, op, 4096)
        out.append((f"{op} 4096 ours/memcpy", value, limit, value <= limit))
    value = over_fresh(system, "plane_load_24_file", 4096)
    out.append(("plane_load_24_file 4096 ours/fresh", value, 2.0, value <= 2.0))
    grey_ramp = pillow.get(("grey8", 4096))
    if grey_ramp is not None:
        value = ms(system.get(("ours", "grey_load_8_ramp", 4096))) / grey_ramp
        out.append(("grey_load_8_ramp 4096 ours/pillow", value, 1.0, value < 1.0))
    for size in SIZES:
        for op in LOADS + STORES:
            limit = 1 / 3 if op in STORES else 1 / 8
            if op == "plane_load_24_file" and size != 4096:
                limit = 1 / 2
            value = over_stb(system, op, size)
            out.append((f"{op} {size} ours/stb", value, limit, value <= limit))
    for op in LOADS:
        limit = 1 / 3 if op == "plane_load_24_file" else 1 / 4
        value = over_stb(no_thp, op, 4096)
        out.append((f"{op} 4096 ours/stb, no huge pages", value, limit, value <= limit))
    if "grey_load_24_unbound" in peaks:
        grown, storage = peaks["grey_load_24_unbound"]
        limit = (storage + 2 * 1024 * 1024) / 2**20
        out.append(("grey_load_24_unbound 4096 peak MiB", grown / 2**20, limit, grown / 2**20 <= limit))
    return out


def main():
    context, system = medians(sys.argv[1])
    _, no_thp = medians(sys.argv[2])
    peaks = {}
    for line in open(sys.argv[3]):
        _, op, grown, storage = line.split()
        peaks[op] = (int(grown), int(storage))
    pillow = pillow_times(sys.argv[4])

    print(f"host: {context.get('host_name', '?')}, {cpu_model()}, {context.get('num_cpus', '?')} CPUs "
          f"at {context.get('mhz_per_cpu', '?')} MHz; medians of repeated runs")
    print("ours/stb: our time over stb_image's; ours/memcpy: over memcpy of as many bytes between "
          "buffers already touched")
    print("ours/fresh (4096 loads into new storage): over memcpy of those bytes into fresh pages "
          "asked for as huge pages, faults and unmap included")
    print()
    print_table("huge pages as the system gives them", system, pillow)
    print_table("huge pages disabled for the process", no_thp, {})
    print_large(system)
    print(f"{'peak resident memory added, 4096 loads':40} {'MiB':>8} {'storage MiB':>12}")
    for op, (grown, storage) in peaks.items():
        print(f"{op:40} {grown / 2**20:8.2f} {storage / 2**20:12.2f}")
    if not pillow:
        print("(Pillow not found: no Pillow column)")
    print()
    print(f"{'target':48} {'limit':>7} {'measured':>9}")
    results = targets(system, no_thp, peaks, pillow)
    for name, value, limit, met in results:
        print(f"{name:48} {limit:7.3f} {value:9.3f}  {'met' if met else 'SHORT'}")
    short = sum(1 for *_, met in results if not met)
    print()
    print(f"{len(results) - short} of {len(results)} targets met" + (f", {short} short" if short else ""))


main()
