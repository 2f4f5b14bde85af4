#!/usr/bin/env python3
"""The memory a group of processes holds, measured so that what runs beside it does not count.

    bench/process/pages.py PID [PID ...] [--beside PID ...]

Per process and in total, two figures (MiB):
- alone: PSS as it would read with the processes after --beside not running. Each resident
  page counts as 1/k, k being the number of mappings of it (the kernel's count) less those of
  the processes beside. Another copy of the program started side by side lowers every PSS
  reading, since its library pages are shared; this figure does not move.
- once: each of the group's distinct pages counted once, shared only within the group, an
  upper bound: pages it shares with the X server (shared-memory images) count in full.
Needs root: page frame numbers and the kernel's page counts are hidden from other users.
"""
import os
import struct
import sys
from collections import Counter

PAGE = os.sysconf("SC_PAGE_SIZE")


def resident_frames(pid):
    """The page frame numbers of the process's resident pages (one entry per mapping)."""
    frames = []
    ranges = []
    with open(f"/proc/{pid}/smaps") as smaps:
        current = None
        for line in smaps:
            head = line.split(None, 1)[0]
            if "-" in head and not head.endswith(":"):
                start, end = (int(x, 16) for x in head.split("-"))
                current = (start, end)
            elif head == "Rss:" and current is not None:
                if int(line.split()[1]) > 0:
                    ranges.append(current)
                current = None
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end in ranges:
            first = start // PAGE
            count = (end - start) // PAGE
            done = 0
            while done < count:  # in chunks: some mappings reserve gigabytes
                n = min(count - done, 1 << 16)
                pagemap.seek((first + done) * 8)
                data = pagemap.read(n * 8)
                for (entry,) in struct.iter_unpack("<Q", data):
                    if entry >> 63:  # present in memory
                        frames.append(entry & ((1 << 55) - 1))
                done += n
    return frames


def map_counts(frames):
    """The kernel's number of mappings of each page frame."""
    counts = {}
    with open("/proc/kpagecount", "rb") as kpagecount:
        for frame in sorted(set(frames)):
            kpagecount.seek(frame * 8)
            counts[frame] = struct.unpack("<Q", kpagecount.read(8))[0]
    return counts


def main(args):
    if os.geteuid() != 0:
        print("pages: page frame numbers need root", file=sys.stderr)
        return 1
    split = args.index("--beside") if "--beside" in args else len(args)
    pids = [int(p) for p in args[:split]]
    beside = [int(p) for p in args[split + 1:]]
    per_process = {}
    for pid in pids:
        try:
            per_process[pid] = resident_frames(pid)
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    beside_maps = Counter()
    for pid in beside:
        try:
            beside_maps.update(resident_frames(pid))
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    owners = Counter()
    for frames in per_process.values():
        owners.update(set(frames))
    counts = map_counts(owners.keys())
    mib = PAGE / 1048576
    total_alone = 0.0
    print(f"{'process':<22} {'pid':>8} {'alone':>10} {'once':>10}")
    for pid, frames in per_process.items():
        alone = sum(1 / max(1, counts[f] - beside_maps[f]) for f in frames)
        once = sum(1 / owners[f] for f in set(frames))
        total_alone += alone
        with open(f"/proc/{pid}/comm") as comm:
            name = comm.read().strip()
        print(f"{name:<22} {pid:>8} {alone * mib:10.1f} {once * mib:10.1f}")
    print(f"{'total':<22} {'':>8} {total_alone * mib:10.1f} {len(owners) * mib:10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
