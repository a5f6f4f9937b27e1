#!/usr/bin/env python3
"""Toss benchmark: generates a node, runs `kelvane TOSS` on it, reports the figures.

Scenarios (all in a scratch directory, POSIX paths):
  spread  N TICs of small files spread over 20 areas with 10 links each, against a
          dupe base of 200,000 records (the areas have DUPE and CRC).
  single  N TICs into one area (its files.bbs grows to N entries), 10 links.
  small   N TICs over 20 areas of a small node: the sender and one other link.

Reported per run: TICs per second of wall time and of CPU time (user + system of
the kelvane process), and its peak resident memory.

Usage: bench/toss_bench.py [--binary build/kelvane] [--counts 1000,5000,10000,20000]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

AREAS = 20
LINKS = 10
DUPES = 200_000


def config(root, areas, links, loglevel, general=()):
    lines = [
        "[GENERAL]", f"LOG={root}/kelvane.log", f"LogLevel={loglevel}", "DispLevel=0",
        "CREATEDIRS=Y", f"FLAGDIR={root}/flags", f"INBOUND={root}/inbound", "OBTYPE=BT",
        f"OUTBOUND={root}/outbound", f"TICOUT={root}/ticout", f"NETMAIL=F{root}/netmail",
        f"BAD={root}/bad", f"PASSTHROUGH={root}/pt", "MAXDUPEAGE=3650", "LOCALPWD=LOCAL",
        "SYSOP=Bench", "BBS=Bench", *general,
        "[ADDRESSES]", "A=2:240/500", "[GROUPS]", "G=1,Files",
        "[FILEAREAS]",
    ]
    for a in range(areas):
        lines += [f"AREA=BENCH.{a:02d}", f"PATH={root}/files/a{a:02d}", "ADDR=2:240/500",
                  "FLAGS=DUPE,CRC"]
    lines.append("[USER]")
    lines += ["USER=Hub", "ADDR=2:240/1", "PWD=HUB", "ACTIVE=Y", "FLAGS=SENDTIC"]
    lines += [f"AREA=BENCH.{a:02d},RS" for a in range(areas)]
    for l in range(links - 1):
        lines += [f"USER=Link {l}", f"ADDR=2:240/{10 + l}", f"PWD=L{l}", "ACTIVE=Y",
                  "FLAGS=SENDTIC"]
        lines += [f"AREA=BENCH.{a:02d}" for a in range(areas)]
    lines += ["[MGRNAMES]", "MGRNAME=FileFix"]
    return "\r\n".join(lines) + "\r\n"


def pstr(text, room):
    data = text.encode()[:room]
    return bytes([len(data)]) + data + b"\0" * (room - len(data))


def make_node(root, count, areas, loglevel, dupes, links=LINKS, general=()):
    """`general`: more lines for [GENERAL]."""
    os.makedirs(f"{root}/inbound")
    with open(f"{root}/kelvane.cfg", "w", newline="") as f:
        f.write(config(root, areas, links, loglevel, general))
    with open(f"{root}/kelvane.dup", "wb") as f:
        rec = bytearray()
        for i in range(dupes):
            rec += pstr(f"OLD.AREA{i % 50}", 40) + pstr(f"old{i:07d}.zip", 30)
            rec += struct.pack("<Ii", (i * 2654435761) & 0xFFFFFFFF, 1_700_000_000)
        f.write(rec)
    for i in range(count):
        name = f"f{i:07d}.zip"
        data = f"bench file {i}\r\n".encode() * 4
        with open(f"{root}/inbound/{name}", "wb") as f:
            f.write(data)
        tic = [f"Area BENCH.{i % areas:02d}", f"File {name}", f"Desc Benchmark file {i}",
               "From 2:240/1", "To Bench, 2:240/500", f"Crc {zlib.crc32(data):08X}",
               "Origin 2:240/1", "Path 2:240/1 6943d1c0 Fri Dec 18 09:00:00 2026",
               "Seenby 2:240/1", "Pw HUB"]
        with open(f"{root}/inbound/t{i:07d}.tic", "w", newline="") as f:
            f.write("\r\n".join(tic) + "\r\n")


def run(binary, root):
    """Exit code, wall and CPU seconds, peak resident KiB of one kelvane run."""
    return run_command([binary, "TOSS"], root)


def run_command(cmd, root):
    """Exit code, wall and CPU seconds, peak resident KiB of one command run in root.

    GNU time measures the peak: a child forked from this (large) Python process
    would count the parent's pages in its own peak."""
    gnu_time = os.path.exists("/usr/bin/time")
    report = os.path.join(root, ".time")
    if gnu_time:
        cmd = ["/usr/bin/time", "-o", report, "-f", "%M"] + cmd
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    peak = usage.ru_maxrss
    if gnu_time:
        with open(report) as f:
            peak = int(f.read().split()[-1])
    return os.waitstatus_to_exitcode(status), wall, usage.ru_utime + usage.ru_stime, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/kelvane")
    parser.add_argument("--counts", default="1000,5000,10000,20000")
    parser.add_argument("--loglevel", default="5")
    parser.add_argument("--scenario", default="spread,single,small")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    print(f"{'scenario':8} {'TICs':>6} {'wall s':>8} {'cpu s':>8} {'TICs/s wall':>12} "
          f"{'TICs/s cpu':>11} {'peak MB':>8} {'left':>5}")
    for scenario in args.scenario.split(","):
        for count in [int(c) for c in args.counts.split(",")]:
            root = tempfile.mkdtemp(prefix=f"kv-bench-{scenario}-")
            areas, dupes, links = {"spread": (AREAS, DUPES, LINKS), "single": (1, 0, LINKS),
                                   "small": (AREAS, 0, 2)}[scenario]
            make_node(root, count, areas, args.loglevel, dupes, links)
            rc, wall, cpu, rss = run(binary, root)
            left = len([n for n in os.listdir(f"{root}/inbound") if n.endswith(".tic")])
            bad = len(os.listdir(f"{root}/bad")) if os.path.isdir(f"{root}/bad") else 0
            print(f"{scenario:8} {count:6d} {wall:8.2f} {cpu:8.2f} {count / wall:12.0f} "
                  f"{count / max(cpu, 1e-9):11.0f} {rss / 1024:8.1f} {left + bad:5d}"
                  + ("" if rc == 0 else f"  exit {rc}"))
            sys.stdout.flush()
            if not args.keep:
                shutil.rmtree(root)


if __name__ == "__main__":
    main()
