#!/usr/bin/env python3
"""STATUS benchmark: a node of 50 links with N queued files (half files of an area, half
their TICs, in the links' flow files) and N/10 TICs in BAD (three reject reasons from
five senders, each with its file); reports the wall and CPU time of `kelvane STATUS`
and of `kelvane STATUS --json`, and checks the document parses.

Usage: bench/status_bench.py [--binary build/kelvane] [--queued 100000]
"""
import argparse
import json
import os
import resource
import shutil
import subprocess
import tempfile
import time

LINKS = 50
REASONS = ["ERROR #6: Wrong password", "ERROR #8: Dupe", "ERROR #3: Unknown area"]


def config(root):
    lines = [
        "[GENERAL]", f"LOG={root}/kelvane.log", "LogLevel=2", "DispLevel=0",
        f"FLAGDIR={root}/flags", f"INBOUND={root}/inbound", "OBTYPE=BT",
        f"OUTBOUND={root}/outbound", f"TICOUT={root}/ticout", f"NETMAIL=F{root}/netmail",
        f"BAD={root}/bad", f"PASSTHROUGH={root}/pt", "MAXDUPEAGE=30", "LOCALPWD=LOCAL",
        "SYSOP=Bench", "BBS=Bench", "[ADDRESSES]", "A=2:240/500", "[GROUPS]", "G=1,Files",
        "[FILEAREAS]", "AREA=BENCH", f"PATH={root}/files", "ADDR=2:240/500", "[USER]",
    ]
    for i in range(LINKS):
        lines += [f"USER=Link {i}", f"ADDR=2:240/{10 + i}", f"PWD=L{i}", "ACTIVE=Y",
                  "FLAGS=SENDTIC"]
    lines += ["[MGRNAMES]", "MGRNAME=FileFix"]
    return "\r\n".join(lines) + "\r\n"


def build(root, queued):
    for d in ("flags", "inbound", "outbound", "ticout", "netmail", "bad", "pt", "files"):
        os.makedirs(f"{root}/{d}")
    with open(f"{root}/kelvane.cfg", "w", newline="") as f:
        f.write(config(root))
    per_link = queued // LINKS // 2
    for i in range(LINKS):
        lines = []
        for n in range(per_link):
            name = f"{root}/files/l{i}f{n}.zip"
            tic = f"{root}/ticout/l{i}t{n}.tic"
            for path in (name, tic):
                with open(path, "w") as f:
                    f.write("x" * 100)
            lines += [name, "^" + tic]
        with open(f"{root}/outbound/00f0{10 + i:04x}.flo", "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
    for n in range(queued // 10):
        with open(f"{root}/bad/b{n:06d}.tic", "w", newline="") as f:
            f.write(f"Area BENCH\r\nFile b{n}.zip\r\nFrom 2:240/{10 + n % 5}\r\n"
                    f"Crc 12345678\r\nPw L0\r\n{REASONS[n % 3]}\r\n")
        with open(f"{root}/bad/b{n}.zip", "w") as f:
            f.write("x")


def timed(cmd, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    out = subprocess.run(cmd, cwd=cwd, capture_output=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return out, wall, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/kelvane")
    parser.add_argument("--queued", type=int, default=100_000)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    root = tempfile.mkdtemp(prefix="kv-status-bench-")
    try:
        build(root, args.queued)
        for cmd in (["STATUS"], ["STATUS", "--json"]):
            out, wall, cpu = timed([binary, "-C" + root + "/kelvane.cfg"] + cmd, root)
            if cmd[-1] == "--json":
                doc = json.loads(out.stdout)
                queued = sum(link["files"] for link in doc["links"])
                print(f"  queued {queued}, BAD {doc['bad']['tics']} TICs in "
                      f"{len(doc['bad']['groups'])} groups")
            print(f"{' '.join(cmd):15} exit {out.returncode}  wall {wall:.3f} s  cpu {cpu:.3f} s")
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
