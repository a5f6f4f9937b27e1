#!/usr/bin/env python3
"""PACK and MAINT benchmark: generates a node, runs `kelvane PACK` or `kelvane MAINT` on it,
reports the figures.

Scenarios (all in a scratch directory, POSIX paths, 50 links, BinkleyTerm outbound):
  pack     an ArcList of N records (half received files, half TICs) spread over the 50
           links in mixed order; the packer is `cat %F > /dev/null`, so the figures are
           those of the system, not of an archiver.
  packzip  the same with a real `zip -j -q %A -@ < %F` packer.
  maint    a PTList of N records for N/10 passthrough files: per file five TIC records
           (one in twenty TICs still in the outbound) and five "!" records for links
           whose flow files still queue one in ten of them; a dupe base of 200,000
           records, half of them older than MAXDUPEAGE.

Reported per run: records per second of wall time and of CPU time (user + system of the
kelvane process), its peak resident memory (with a floor of the few MB of this script,
which the child shares until it starts kelvane), and what is left afterwards (ArcList
records for pack, passthrough files for maint).

Usage: bench/pack_maint_bench.py [--binary build/kelvane] [--scenario pack,maint]
                                 [--scales 1,2,5,10]

Sizes are the base size times each scale: 10,000 ArcList records for pack and packzip,
100,000 PTList records (10,000 passthrough files) for maint.
"""
import argparse
import multiprocessing
import os
import random
import shlex
import shutil
import struct
import sys
import tempfile
import time

LINKS = 50
BASE = {"pack": 10_000, "packzip": 10_000, "maint": 100_000}
DUPES = 200_000
NOW = int(time.time())


def pstr(text, room):
    data = text.encode()[:room]
    return bytes([len(data)]) + data + b"\0" * (room - len(data))


def link_addr(i):
    # Every fifth link is a point, so its outbound lives in a .pnt directory.
    return (2, 240, 10 + i, 1 if i % 5 == 4 else 0)


def addr_text(addr):
    zone, net, node, point = addr
    return f"{zone}:{net}/{node}" + (f".{point}" if point else "")


def config(root, packer, loglevel):
    lines = [
        "[GENERAL]", f"LOG={root}/kelvane.log", f"LogLevel={loglevel}", "DispLevel=0",
        "CREATEDIRS=Y", f"FLAGDIR={root}/flags", f"INBOUND={root}/inbound", "OBTYPE=BT",
        f"OUTBOUND={root}/outbound", f"TICOUT={root}/ticout", f"NETMAIL=F{root}/netmail",
        f"BAD={root}/bad", f"PASSTHROUGH={root}/pt", "MAXDUPEAGE=30", "LOCALPWD=LOCAL",
        "SYSOP=Bench", "BBS=Bench", "[ADDRESSES]", "A=2:240/500", "[GROUPS]", "G=1,Files",
        "[PACKER]", f"PACKER=1,ZIP,{packer}",
        "[FILEAREAS]", "AREA=BENCH", f"PATH={root}/files", "ADDR=2:240/500",
        "[USER]",
    ]
    for i in range(LINKS):
        lines += [f"USER=Link {i}", f"ADDR={addr_text(link_addr(i))}", f"PWD=L{i}",
                  "ACTIVE=Y", "FLAGS=SENDTIC", "MAIL=HOLD" if i % 3 == 0 else "MAIL=NORMAL",
                  "PACKFILES=Y", "PACKTICS=Y", "PACKER=1"]
    lines += ["[MGRNAMES]", "MGRNAME=FileFix"]
    return "\r\n".join(lines) + "\r\n"


def write_config(root, packer="cat %F > /dev/null", loglevel="5"):
    with open(f"{root}/kelvane.cfg", "w", newline="") as f:
        f.write(config(root, packer, loglevel))


def make_pack_node(root, count, packer, loglevel):
    write_config(root, packer, loglevel)
    os.makedirs(f"{root}/files")
    os.makedirs(f"{root}/ticout")
    rng = random.Random(count)
    out = bytearray()
    for i in range(count):
        zone, net, node, point = link_addr(rng.randrange(LINKS))
        is_tic = i % 2 == 1
        path = f"{root}/ticout/t{i:07d}.tic" if is_tic else f"{root}/files/f{i:07d}.zip"
        with open(path, "wb") as f:
            f.write(b"x" * 64)
        out += struct.pack("<HHHH", zone, net, node, point) + pstr("", 20)
        out += pstr(path, 150) + bytes([1 if is_tic else 0]) + pstr("", 150)
    with open(f"{root}/arc.lst", "wb") as f:
        f.write(out)


def flow_path(root, addr, mail_hold):
    zone, net, node, point = addr
    ext = "hlo" if mail_hold else "flo"
    base = f"{root}/outbound/{net:04x}{node:04x}"
    if point:
        os.makedirs(base + ".pnt", exist_ok=True)
        return f"{base}.pnt/{point:08x}.{ext}"
    os.makedirs(f"{root}/outbound", exist_ok=True)
    return f"{base}.{ext}"


def make_maint_node(root, count, loglevel):
    write_config(root, loglevel=loglevel)
    os.makedirs(f"{root}/pt")
    os.makedirs(f"{root}/ticout")
    rng = random.Random(count)
    files = count // 10
    flows = {i: [] for i in range(LINKS)}
    out = bytearray()
    for n in range(files):
        name = f"p{n:07d}.zip"
        with open(f"{root}/pt/{name}", "wb") as f:
            f.write(b"p" * 32)
        for t in range(5):
            tic = f"{root}/ticout/k{n:07d}{t}.tic"
            if rng.random() < 0.05:
                with open(tic, "wb") as f:
                    f.write(b"tic")
            out += pstr(tic, 150) + pstr(name, 20)
        for link in rng.sample(range(LINKS), 5):
            if rng.random() < 0.1:
                flows[link].append(f"{root}/pt/{name}")
            out += pstr("!" + addr_text(link_addr(link)), 150) + pstr(name, 20)
    with open(f"{root}/pt.lst", "wb") as f:
        f.write(out)
    for link, lines in flows.items():
        with open(flow_path(root, link_addr(link), link % 3 == 0), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))
    with open(f"{root}/kelvane.dup", "wb") as f:
        rec = bytearray()
        for i in range(DUPES):
            when = NOW - (40 if i % 2 else 5) * 86400
            rec += pstr(f"AREA{i % 50}", 40) + pstr(f"old{i:07d}.zip", 30)
            rec += struct.pack("<Ii", (i * 2654435761) & 0xFFFFFFFF, when)
        f.write(rec)


def run(binary, root, command):
    # The peak memory that wait4 reports counts this process's own as well (the child
    # shares it until exec); the node is generated in another process to keep it small.
    script = f"cd {shlex.quote(root)} && exec {shlex.quote(binary)} {command} >/dev/null 2>&1"
    start = time.perf_counter()
    pid = os.posix_spawn("/bin/sh", ["sh", "-c", script], os.environ)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    return os.waitstatus_to_exitcode(status), wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def generate(make, *args):
    proc = multiprocessing.Process(target=make, args=args)
    proc.start()
    proc.join()
    if proc.exitcode != 0:
        sys.exit(f"generating the node failed ({proc.exitcode})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/kelvane")
    parser.add_argument("--scales", default="1,2,5,10")
    parser.add_argument("--loglevel", default="5")
    parser.add_argument("--scenario", default="pack,maint")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    print(f"{'scenario':8} {'records':>8} {'wall s':>8} {'cpu s':>8} {'rec/s wall':>11} "
          f"{'rec/s cpu':>10} {'peak MB':>8} {'left':>6}")
    for scenario in args.scenario.split(","):
        for scale in [float(c) for c in args.scales.split(",")]:
            count = int(BASE[scenario] * scale)
            root = tempfile.mkdtemp(prefix=f"kv-bench-{scenario}-")
            if scenario == "maint":
                generate(make_maint_node, root, count, args.loglevel)
                rc, wall, cpu, rss = run(binary, root, "MAINT")
                left = len(os.listdir(f"{root}/pt"))
            else:
                packer = "zip -j -q %A -@ < %F" if scenario == "packzip" else "cat %F > /dev/null"
                generate(make_pack_node, root, count, packer, args.loglevel)
                rc, wall, cpu, rss = run(binary, root, "PACK")
                left = os.path.getsize(f"{root}/arc.lst") // 332
            print(f"{scenario:8} {count:8d} {wall:8.2f} {cpu:8.2f} {count / wall:11.0f} "
                  f"{count / max(cpu, 1e-9):10.0f} {rss / 1024:8.1f} {left:6d}"
                  + ("" if rc == 0 else f"  exit {rc}"))
            sys.stdout.flush()
            if not args.keep:
                shutil.rmtree(root)


if __name__ == "__main__":
    main()
