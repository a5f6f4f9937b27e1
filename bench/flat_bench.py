#!/usr/bin/env python3
"""Is every command flat as its work grows? The cost per item at two sizes ten times apart.

Each scenario makes a node at a small and a large size, runs one command on it, and prints
the CPU time (user + system of the kelvane process, and user alone) per item at both sizes
and their ratios (large / small); a ratio above --target (1.25) is marked. The user
ratio is left out (-) where the small run's user time is too short to be told apart from
the kernel's tick-based split of CPU time into user and system. The two sizes of a scenario run
in one invocation, one after the other, so the ratio is taken on one machine at one time.

Scenarios (all in a scratch directory, POSIX paths):
  scan-msg   SCAN over a *.MSG netmail area of N messages, the one FileFix request last
             (1,000 and 10,000).
  scan-jam   SCAN over a JAM netmail base of N messages, every 100th deleted, the one
             FileFix request last (10,000 and 100,000); the base is made by
             build/bench/kv_make_base (make bench) with the program's own writer.
  scan-sq    The same over a Squish netmail base.
  announce   TOSS of N new files in 100 areas, each area announced into one JAM echomail
             area (1,000 and 10,000 files).
  nfh        NEWFILESHATCH over one area directory of N files (1,000 and 10,000).
  pack       PACK of an ArcList of N records for 50 links (1,000 and 10,000), the packer
             `cat`, as in pack_maint_bench.py.
  maint      MAINT over a PTList of N records and a dupe base of N records, half of them
             too old (10,000 and 100,000).

The message bases' own walks are also in the micro benchmarks (make bench;
build/bench/kv_bench_jam and the others).

Usage: bench/flat_bench.py [--binary build/kelvane] [--scenario scan-msg,announce,...]
                           [--make-base build/bench/kv_make_base]
                           [--repeat 3] [--target 1.25] [--keep]
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True   # the imports must not leave __pycache__ in bench/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pack_maint_bench  # noqa: E402

SIZES = {"scan-msg": (1_000, 10_000), "scan-jam": (10_000, 100_000),
         "scan-sq": (10_000, 100_000), "announce": (1_000, 10_000), "nfh": (1_000, 10_000),
         "pack": (1_000, 10_000), "maint": (10_000, 100_000)}
COMMANDS = {"scan-msg": "SCAN", "scan-jam": "SCAN", "scan-sq": "SCAN",
            "announce": "TOSS", "nfh": "NFH", "pack": "PACK",
            "maint": "MAINT"}
ANNOUNCE_AREAS = 100


def base_config(root, loglevel):
    return [
        "[GENERAL]", f"LOG={root}/kelvane.log", f"LogLevel={loglevel}", "DispLevel=0",
        "CREATEDIRS=Y", f"FLAGDIR={root}/flags", f"INBOUND={root}/inbound", "OBTYPE=BT",
        f"OUTBOUND={root}/outbound", f"TICOUT={root}/ticout", f"NETMAIL=F{root}/netmail",
        f"BAD={root}/bad", f"PASSTHROUGH={root}/pt", "MAXDUPEAGE=3650", "LOCALPWD=LOCAL",
        "SYSOP=Bench", "BBS=Bench", "[ADDRESSES]", "A=2:240/500", "[GROUPS]", "G=1,Files",
    ]


def write_config(root, lines):
    with open(f"{root}/kelvane.cfg", "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def users(areas):
    lines = ["[USER]", "USER=Hub", "ADDR=2:240/1", "PWD=HUB", "ACTIVE=Y", "FLAGS=SENDTIC"]
    lines += [f"AREA={a},RS" for a in areas]
    lines += ["USER=Link 0", "ADDR=2:240/10", "PWD=L0", "ACTIVE=Y", "FLAGS=SENDTIC"]
    lines += [f"AREA={a}" for a in areas]
    return lines + ["[MGRNAMES]", "MGRNAME=FileFix"]


def cstr(text, room):
    data = text.encode()[:room - 1]
    return data + b"\0" * (room - len(data))


def stored_msg(sender, to, subject, orig_node, text):
    """One *.MSG file: the 190-byte header (net 240 both ways) and the text."""
    head = cstr(sender, 36) + cstr(to, 36) + cstr(subject, 72) + cstr("18 Dec 26  09:00:00", 20)
    head += struct.pack("<HHHHHHIIHHH", 0, 500, orig_node, 0, 240, 240, 0, 0, 0, 0x0101, 0)
    assert len(head) == 190
    return head + text.encode() + b"\0"


def make_scan_node(root, count, loglevel):
    write_config(root, base_config(root, loglevel) + ["[FILEAREAS]", "AREA=BENCH",
                 f"PATH={root}/files", "ADDR=2:240/500"] + users(["BENCH"]))
    os.makedirs(f"{root}/netmail")
    for n in range(1, count):
        text = f"\x01INTL 2:240/500 2:240/20\r\x01MSGID: 2:240/20 {n:08x}\rHello\r"
        with open(f"{root}/netmail/{n}.msg", "wb") as f:
            f.write(stored_msg("Someone", "Bench", f"Message {n}", 20, text))
    text = "\x01INTL 2:240/500 2:240/10\r\x01MSGID: 2:240/10 00000001\r%LIST\r"
    with open(f"{root}/netmail/{count}.msg", "wb") as f:
        f.write(stored_msg("Link 0", "FileFix", "L0", 10, text))


MAKE_BASE = "build/bench/kv_make_base"   # set from --make-base


def make_base_scan_node(letter, root, count, loglevel):
    lines = base_config(root, loglevel)
    lines = [f"NETMAIL={letter}{root}/mail/net" if line.startswith("NETMAIL=") else line
             for line in lines]
    write_config(root, lines + ["[FILEAREAS]", "AREA=BENCH", f"PATH={root}/files",
                                "ADDR=2:240/500"] + users(["BENCH"]))
    os.makedirs(f"{root}/mail")
    subprocess.run([MAKE_BASE, letter, f"{root}/mail/net", str(count)], check=True)


def make_jam_scan_node(root, count, loglevel):
    make_base_scan_node("J", root, count, loglevel)


def make_squish_scan_node(root, count, loglevel):
    make_base_scan_node("S", root, count, loglevel)


def make_announce_node(root, count, loglevel):
    areas = [f"BENCH.{a:03d}" for a in range(ANNOUNCE_AREAS)]
    lines = base_config(root, loglevel)
    lines += ["[ANNOUNCEGROUPS]", "GROUP=1,New files", f"AREA=J{root}/mail/files",
              "SUBJ=New files", "FROM=Kelvane,2:240/500", "TO=All,2:240/500", "TYPE=EchoMail",
              "[FILEAREAS]"]
    for a, tag in enumerate(areas):
        lines += [f"AREA={tag}", f"PATH={root}/files/a{a:03d}", "ADDR=2:240/500", "GROUP=1",
                  "ANNOUNCE=1"]
    write_config(root, lines + users(areas))
    os.makedirs(f"{root}/inbound")
    for i in range(count):
        name = f"f{i:07d}.zip"
        data = f"bench file {i}\r\n".encode() * 4
        with open(f"{root}/inbound/{name}", "wb") as f:
            f.write(data)
        tic = [f"Area {areas[i % ANNOUNCE_AREAS]}", f"File {name}", f"Desc Benchmark file {i}",
               "From 2:240/1", "To Bench, 2:240/500", f"Crc {zlib.crc32(data):08X}",
               "Origin 2:240/1", "Path 2:240/1 6943d1c0 Fri Dec 18 09:00:00 2026",
               "Seenby 2:240/1", "Pw HUB"]
        with open(f"{root}/inbound/t{i:07d}.tic", "w", newline="") as f:
            f.write("\r\n".join(tic) + "\r\n")


def make_nfh_node(root, count, loglevel):
    write_config(root, base_config(root, loglevel) + ["[FILEAREAS]", "AREA=BENCH",
                 f"PATH={root}/files", "ADDR=2:240/500", "FLAGS=NEWFILESHATCH"]
                 + users(["BENCH"]))
    os.makedirs(f"{root}/files")
    os.makedirs(f"{root}/inbound")
    with open(f"{root}/files/files.bbs", "w", newline="") as bbs:
        for i in range(count):
            name = f"n{i:07d}.zip"
            with open(f"{root}/files/{name}", "wb") as f:
                f.write(f"new file {i}\r\n".encode() * 4)
            bbs.write(f"{name:12} New file {i}\r\n")


def make_pack_node(root, count, loglevel):
    pack_maint_bench.make_pack_node(root, count, "cat %F > /dev/null", loglevel)


def make_maint_node(root, count, loglevel):
    pack_maint_bench.DUPES = count   # the dupe base grows with the PTList
    pack_maint_bench.make_maint_node(root, count, loglevel)


MAKERS = {"scan-msg": make_scan_node, "scan-jam": make_jam_scan_node,
          "scan-sq": make_squish_scan_node, "announce": make_announce_node, "nfh": make_nfh_node,
          "pack": make_pack_node, "maint": make_maint_node}


def run(binary, root, command):
    """Exit code, user and system CPU seconds of one kelvane run in the node."""
    proc = subprocess.Popen([binary, command], cwd=root, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime, usage.ru_stime


def cost_per_item(binary, scenario, count, args):
    """The medians over --repeat runs of CPU and of user µs per item, each on a fresh node."""
    cpu, user = [], []
    for _ in range(args.repeat):
        root = tempfile.mkdtemp(prefix=f"kv-flat-{scenario}-{count}-")
        pack_maint_bench.generate(MAKERS[scenario], root, count, args.loglevel)
        rc, utime, stime = run(binary, root, COMMANDS[scenario])
        if rc != 0:
            print(f"  {scenario} at {count}: exit {rc} (node kept in {root})")
        elif not args.keep:
            shutil.rmtree(root)
        cpu.append((utime + stime) / count * 1e6)
        user.append(utime / count * 1e6)
    return statistics.median(cpu), statistics.median(user)


def main():
    global MAKE_BASE
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/kelvane")
    parser.add_argument("--scenario", default=",".join(SIZES))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--target", type=float, default=1.25)
    parser.add_argument("--loglevel", default="1")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--make-base", default="build/bench/kv_make_base")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    MAKE_BASE = os.path.abspath(args.make_base)
    print(f"{'':10} {'':>7} {'CPU µs per item':>15} {'':>7} {'CPU µs per item':>15} "
          f"{'ratio':>6} {'ratio':>6}")
    print(f"{'scenario':10} {'small':>7} {'all':>7} {'user':>7} {'large':>7} {'all':>7} "
          f"{'user':>7} {'all':>6} {'user':>6}")
    worst = 0.0
    for scenario in args.scenario.split(","):
        small, large = SIZES[scenario]
        cpu_small, user_small = cost_per_item(binary, scenario, small, args)
        cpu_large, user_large = cost_per_item(binary, scenario, large, args)
        ratio = cpu_large / max(cpu_small, 1e-9)
        # The kernel splits a process's CPU into user and system time by its clock
        # ticks (4 ms at 250 Hz): below some 25 ticks at the small size the split, and so
        # the user ratio, is noise. The sum of both is exact.
        user_ratio = (f"{user_large / user_small:6.2f}" if user_small * small >= 100_000
                      else f"{'-':>6}")
        worst = max(worst, ratio)
        mark = "" if ratio <= args.target else f"  above {args.target}"
        print(f"{scenario:10} {small:7d} {cpu_small:7.1f} {user_small:7.1f} {large:7d} "
              f"{cpu_large:7.1f} {user_large:7.1f} {ratio:6.2f} {user_ratio}{mark}")
        sys.stdout.flush()
    print(f"worst ratio of all CPU {worst:.2f} (target {args.target})")


if __name__ == "__main__":
    main()
