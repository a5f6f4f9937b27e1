#!/usr/bin/env python3
"""Large files across file systems: Kelvane against `cp` (`mv`) plus a CRC at memory speed.

The node's inbound lies on a tmpfs (default /dev/shm), everything else on the file
system of the scratch directory (default: the system's temporary directory); the
script refuses to run when both are one file system.  Every case handles one file
of --size MB, which must cross from one file system to the other:

  toss         a TIC into an area with CRC: the file's CRC is checked, the file
               moves from the inbound into the area's directory.
  passthrough  the same for a passthrough area: into PASSTHROUGH.
  hatch        HATCH of a file on the scratch file system: copied into the inbound,
               its CRC taken for the TIC.
  hatchmove    the same with Move=Yes.

The floor of each case is `cp` of the same file between the same two file systems
(`mv` for the three cases that move it: a copy, then the removal of the source,
which on a tmpfs alone takes about 0.14 s per GB) plus the CRC of as many bytes at
memory speed (bench/floor_crc.cpp, the program's own CRC routine over a buffer of
64 MB).  Printed: CPU seconds (user + system) and
wall seconds, medians of --repeat runs that take turns with the floor, the ratio
kelvane / (cp + CRC), and Kelvane's peak memory, which must not grow with the file.

Usage: bench/cross_fs_bench.py [--binary build/kelvane] [--size 1000] [--repeat 5]
         [--tmpfs /dev/shm] [--scratch DIR] [--cases toss,passthrough,hatch,hatchmove]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True   # importing toss_bench must not leave __pycache__ in bench/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toss_bench import run_command  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..", "src")
TARGET_RATIO = 1.25
CASES = ("toss", "passthrough", "hatch", "hatchmove")


def build_floor(scratch):
    """Compiles the CRC floor with the program's own CRC routine."""
    out = os.path.join(scratch, "floor_crc")
    cxx = os.environ.get("CXX", "c++")
    sources = [os.path.join(HERE, "floor_crc.cpp"), os.path.join(SRC, "util", "crc32.cpp"),
               os.path.join(SRC, "util", "crc32_clmul.cpp")]
    subprocess.run([cxx, "-O2", "-std=c++20", "-I", SRC] + sources + ["-o", out], check=True)
    return out


def config(root, inbound):
    lines = [
        "[GENERAL]", f"LOG={root}/kelvane.log", "LogLevel=1", "DispLevel=0", "CREATEDIRS=Y",
        f"FLAGDIR={root}/flags", f"INBOUND={inbound}", "OBTYPE=BT", f"OUTBOUND={root}/outbound",
        f"TICOUT={root}/ticout", f"NETMAIL=F{root}/netmail", f"BAD={root}/bad",
        f"PASSTHROUGH={root}/pt", "MAXDUPEAGE=3650", "LOCALPWD=LOCAL", "SYSOP=Bench", "BBS=Bench",
        "[ADDRESSES]", "A=2:240/500", "[GROUPS]", "G=1,Files", "[FILEAREAS]",
        "AREA=BIG", f"PATH={root}/files", "ADDR=2:240/500", "FLAGS=CRC",
        "AREA=BIGPT", "ADDR=2:240/500", "FLAGS=CRC,PASSTHROUGH",
        "[USER]", "USER=Hub", "ADDR=2:240/1", "PWD=HUB", "ACTIVE=Y", "FLAGS=SENDTIC",
        "AREA=BIG,RS", "AREA=BIGPT,RS",
        "USER=Down", "ADDR=2:240/10", "PWD=DOWN", "ACTIVE=Y", "FLAGS=SENDTIC",
        "AREA=BIG", "AREA=BIGPT", "[MGRNAMES]", "MGRNAME=FileFix",
    ]
    return "\r\n".join(lines) + "\r\n"


def make_master(path, size_mb):
    """A file of size_mb MB (a 4 MB random block repeated) and its CRC."""
    block = os.urandom(4 << 20)
    crc = 0
    with open(path, "wb") as f:
        for _ in range(size_mb // 4):
            f.write(block)
            crc = zlib.crc32(block, crc)
    return crc


def fresh_node(scratch, inbound_fs, case, master, crc):
    """A node for one case: its root on the scratch file system, its inbound on the
    tmpfs; the file to handle in place.  Returns (root, inbound, command)."""
    root = tempfile.mkdtemp(prefix=f"kv-xfs-{case}-", dir=scratch)
    inbound = tempfile.mkdtemp(prefix=f"kv-xfs-{case}-in-", dir=inbound_fs)
    with open(f"{root}/kelvane.cfg", "w", newline="") as f:
        f.write(config(root, inbound))
    if case in ("toss", "passthrough"):
        shutil.copyfile(master["tmpfs"], f"{inbound}/big.zip")
        area = "BIG" if case == "toss" else "BIGPT"
        tic = [f"Area {area}", "File big.zip", "Desc A large file", "From 2:240/1",
               "To Bench, 2:240/500", f"Crc {crc:08X}", "Origin 2:240/1",
               "Path 2:240/1 6943d1c0 Fri Dec 18 09:00:00 2026", "Seenby 2:240/1", "Pw HUB"]
        with open(f"{inbound}/big.tic", "w", newline="") as f:
            f.write("\r\n".join(tic) + "\r\n")
        return root, inbound, ["TOSS"]
    os.makedirs(f"{root}/upload")
    shutil.copyfile(master["disk"], f"{root}/upload/big.zip")
    command = ["HATCH", f"File={root}/upload/big.zip", "Area=BIG"]
    return root, inbound, command + (["Move=Yes"] if case == "hatchmove" else [])


MOVES = ("toss", "passthrough", "hatchmove")


def floor_paths(scratch, inbound_fs, case, master):
    """The floor's source and target for the case: the same two file systems, a fresh
    target; a move (mv) gets a copy of the master of its own to take away."""
    if case in ("toss", "passthrough"):
        source, target = master["tmpfs"], os.path.join(scratch, "floor-target")
    else:
        source, target = master["disk"], os.path.join(inbound_fs, "kv-xfs-floor-target")
    if case in MOVES:
        shutil.copyfile(source, source + ".move")
        source += ".move"
    return source, target


def timed(cmd, cwd):
    """Exit code, CPU seconds (user + system), wall seconds, peak resident KiB."""
    # Earlier runs' dirty pages are written out before, not during, the run.
    os.sync()
    rc, wall, cpu, peak = run_command(cmd, cwd)
    if os.path.exists(os.path.join(cwd, ".time")):
        os.unlink(os.path.join(cwd, ".time"))
    return rc, cpu, wall, peak


def placed(root, inbound, case):
    """Where the file must be after the run."""
    return {"toss": f"{root}/files/big.zip", "passthrough": f"{root}/pt/big.zip",
            "hatch": f"{inbound}/big.zip", "hatchmove": f"{inbound}/big.zip"}[case]


def run_kelvane(binary, scratch, inbound_fs, case, master, crc, size):
    root, inbound, command = fresh_node(scratch, inbound_fs, case, master, crc)
    rc, cpu, wall, peak = timed([binary] + command, root)
    target = placed(root, inbound, case)
    error = "" if rc == 0 else f"exit {rc}"
    if not os.path.exists(target) or os.path.getsize(target) != size:
        error += f" {target} missing or not whole"
    if case == "hatchmove" and os.path.exists(f"{root}/upload/big.zip"):
        error += " the hatched file is still there"
    shutil.rmtree(root)
    shutil.rmtree(inbound)
    return {"cpu": cpu, "wall": wall, "peak": peak, "error": error.strip()}


def run_floor(floor, scratch, inbound_fs, case, master, size):
    """cp or mv, then the CRC floor; their CPU seconds are added."""
    source, target = floor_paths(scratch, inbound_fs, case, master)
    rc, cp_cpu, cp_wall, _ = timed(["mv" if case in MOVES else "cp", source, target], scratch)
    os.unlink(target)
    # The floor program times its CRC loop itself, without filling its buffer.
    out = subprocess.run([floor, str(size)], capture_output=True, text=True)
    crc_cpu = float(out.stdout.split()[0]) if out.returncode == 0 else 0.0
    error = "" if rc == 0 and out.returncode == 0 else f"floor exit {rc}/{out.returncode}"
    return {"cpu": cp_cpu + crc_cpu, "wall": cp_wall + crc_cpu, "cp": cp_cpu, "crc": crc_cpu,
            "error": error}


def same_fs(a, b):
    return os.stat(a).st_dev == os.stat(b).st_dev


def main():
    parser = argparse.ArgumentParser(description="kelvane against cp + CRC across file systems")
    parser.add_argument("--binary", default="build/kelvane")
    parser.add_argument("--size", type=int, default=1000, help="MB, a multiple of 4")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--tmpfs", default="/dev/shm", help="the inbound's file system")
    parser.add_argument("--scratch", default=None, help="the other file system (a directory)")
    parser.add_argument("--cases", default=",".join(CASES))
    args = parser.parse_args()

    binary = os.path.abspath(args.binary)
    scratch = tempfile.mkdtemp(prefix="kv-xfs-", dir=args.scratch)
    inbound_fs = tempfile.mkdtemp(prefix="kv-xfs-", dir=args.tmpfs)
    errors = []
    try:
        if same_fs(scratch, inbound_fs):
            print(f"{scratch} and {inbound_fs} are one file system: give --scratch or --tmpfs")
            return 2
        size = (args.size // 4) * 4 << 20
        floor = build_floor(scratch)
        master = {"tmpfs": os.path.join(inbound_fs, "master"),
                  "disk": os.path.join(scratch, "master")}
        crc = make_master(master["tmpfs"], args.size)
        shutil.copyfile(master["tmpfs"], master["disk"])
        print(f"kelvane {binary}\nfile {size >> 20} MB; inbound {inbound_fs}, the rest "
              f"{scratch}; repeat {args.repeat}, medians\n")
        print(f"{'case':11} | {'kelvane s':>15} | {'cp/mv + CRC s':>21} | {'ratio':>11} | "
              f"{'peak MB':>7}")
        print(f"{'':11} | {'cpu':>7} {'wall':>7} | {'cp/mv':>6} {'crc':>6} {'wall':>7} | "
              f"{'cpu':>5} {'wall':>5} |")
        results = []
        for case in args.cases.split(","):
            kv, fl = [], []
            for _ in range(args.repeat):
                kv.append(run_kelvane(binary, scratch, inbound_fs, case, master, crc, size))
                fl.append(run_floor(floor, scratch, inbound_fs, case, master, args.size))
            med = lambda runs, key: statistics.median(r[key] for r in runs)  # noqa: E731
            k_cpu, k_wall, peak = med(kv, "cpu"), med(kv, "wall"), med(kv, "peak")
            f_cpu, f_wall = med(fl, "cpu"), med(fl, "wall")
            ratio = k_cpu / f_cpu if f_cpu > 0 else float("inf")
            line = (f"{case:11} | {k_cpu:7.3f} {k_wall:7.3f} | {med(fl, 'cp'):6.3f} "
                    f"{med(fl, 'crc'):6.3f} {f_wall:7.3f} | {ratio:5.2f} "
                    f"{k_wall / f_wall:5.2f} | {peak / 1024:7.1f}")
            trouble = "; ".join(r["error"] for r in kv + fl if r["error"])
            if trouble:
                line += f"  ERROR {trouble}"
                errors.append(f"{case}: {trouble}")
            print(line)
            sys.stdout.flush()
            results.append((case, ratio))
        print("\nsummary (CPU ratio):")
        for case, ratio in results:
            print(f"  {case:11} {ratio:5.2f}  target <= {TARGET_RATIO}  "
                  f"{'ok' if ratio <= TARGET_RATIO else 'MISSED'}")
        for e in errors:
            print(f"  ERROR {e}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(inbound_fs, ignore_errors=True)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
