#!/usr/bin/env python3
"""Toss against its floor: how much CPU `kelvane TOSS` spends beyond the least work.

The floor is bench/floor_toss.cpp: plain POSIX calls doing only what every toss
must do per TIC (read + parse the TIC, read + CRC the file, move it, files.bbs
line, forwarded TIC + flow lines per receiving link, dupe record, unlink).  Both
programs run on identical nodes made by toss_bench.make_node, each in its own
directory, and the figures below are of one invocation of this script.

Scenarios:
  one      1 area, the hub and one downlink, no dupe base; run at --counts TICs.
  spread   20 areas, 10 links, a dupe base of 200,000 records, --spread-count TICs.
  spread0  spread without the dupe base; only used for the dupe base's memory per
           record: (peak(spread) - peak(spread0)) / 200,000.

Printed: CPU µs per TIC (user and user+system) of both, the ratio kelvane/floor,
kelvane's peak memory; the flatness of CPU per TIC from the smallest to the
largest count of "one"; under strace, system calls per TIC; a summary of targets.
Every run is checked to have tossed everything (no TIC left in the inbound,
nothing in bad/, one forwarded TIC per receiving link); a run that did not is
reported as an error.

With --sync, the cost of DISKSYNC instead: the same toss at each level (NONE,
RUN, TIC), taking turns on freshly made nodes, in wall time (a sync is time
spent waiting for the disk, not CPU), each as a ratio to NONE.  The nodes are
made under --dir; on tmpfs a sync costs nothing, so give a directory on the
disk the node would live on.  Before every run the node's own making is
synced, so that no level pays for it.

Every run is pinned with taskset to the cores of --cpus (default: one core, the
last one), so that neither program is moved between cores mid-run and both run
on the same core; medians of --repeat runs (default 5) damp a machine shared
with other work.  --cpus none turns pinning off.

Usage: bench/toss_floor.py [--binary build/kelvane] [--floor BIN] [--repeat 5] [--cpus 14]
         [--counts 1000,5000,20000] [--spread-count 5000] [--scenario one,spread]
         [--loglevel 1] [--keep] [--no-strace] [--dir DIR]
       bench/toss_floor.py --sync [--sync-count 1000] [--scenario one,spread] [--dir DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # importing toss_bench must not leave __pycache__ in bench/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from toss_bench import make_node  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (areas, links including the hub, dupe records)
SCENARIOS = {"one": (1, 2, 0), "spread": (20, 10, 200_000), "spread0": (20, 10, 0)}

TARGET_RATIO = 1.25      # kelvane CPU / floor CPU
TARGET_FLAT = 1.15       # CPU per TIC at the largest count / at the smallest
TARGET_CALLS = 25        # kelvane system calls per TIC, scenario "one"
STRACE_COUNT = 5000
STAT_CALLS = {"newfstatat", "stat", "lstat", "statx", "fstatat64", "stat64", "lstat64"}


def build_floor(scratch):
    """Compiles floor_toss.cpp into the scratch directory; plain C++20, no project code."""
    out = os.path.join(scratch, "floor_toss")
    cxx = os.environ.get("CXX", "c++")
    subprocess.run([cxx, "-O2", "-std=c++20", os.path.join(HERE, "floor_toss.cpp"), "-o", out],
                   check=True)
    return out


PIN = []   # the taskset prefix of every measured command, set from --cpus


def command(program, binary, root):
    return PIN + ([binary, "TOSS"] if program == "kelvane" else [binary, root])


def timed(cmd, root):
    """Exit code, user and system CPU seconds, peak resident KiB of one child.

    GNU time measures the peak: a child forked from this (large) Python process
    would count the parent's pages in its own peak.  The CPU comes from wait4 on
    the time process, which includes the program it waited for."""
    gnu_time = os.path.exists("/usr/bin/time")
    report = os.path.join(root, ".time")
    if gnu_time:
        cmd = ["/usr/bin/time", "-o", report, "-f", "%M"] + cmd
    proc = subprocess.Popen(cmd, cwd=root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    peak = usage.ru_maxrss
    if gnu_time:
        with open(report) as f:
            peak = int(f.read().split()[-1])
    return os.waitstatus_to_exitcode(status), usage.ru_utime, usage.ru_stime, peak


def leftovers(root, count, links):
    """What a run failed to toss: TICs still in the inbound, files in bad/, and
    the forwarded TICs missing from (or extra in) the TIC outbound."""
    inbound = os.listdir(f"{root}/inbound")
    left = len([n for n in inbound if n.lower().endswith(".tic")])
    bad = len(os.listdir(f"{root}/bad")) if os.path.isdir(f"{root}/bad") else 0
    ticout = f"{root}/ticout"
    forwarded = len(os.listdir(ticout)) if os.path.isdir(ticout) else 0
    return {"left": left, "bad": bad, "fwd_missing": count * (links - 1) - forwarded}


def problems(run):
    text = []
    if run["rc"] != 0:
        text.append(f"exit {run['rc']}")
    if run["left"]:
        text.append(f"{run['left']} TICs left")
    if run["bad"]:
        text.append(f"{run['bad']} in bad/")
    if run["fwd_missing"]:
        text.append(f"{run['fwd_missing']} forwarded TICs missing")
    return ", ".join(text)


def fresh_node(scratch, tag, scenario, count, loglevel, general=()):
    areas, links, dupes = SCENARIOS[scenario]
    root = tempfile.mkdtemp(prefix=f"{tag}-{scenario}-{count}-", dir=scratch)
    make_node(root, count, areas, loglevel, dupes, links, general)
    return root, links


def run_once(program, binary, scenario, count, args, scratch):
    root, links = fresh_node(scratch, program, scenario, count, args.loglevel)
    rc, user, system, peak = timed(command(program, binary, root), root)
    run = {"rc": rc, "user": user, "total": user + system, "peak": peak}
    run.update(leftovers(root, count, links))
    if not args.keep:
        shutil.rmtree(root)
    return run


def median_of(runs):
    """Median CPU and peak of repeated runs; the problems of any failed run are kept."""
    med = {k: statistics.median(r[k] for r in runs) for k in ("user", "total", "peak")}
    med["errors"] = "; ".join(p for p in (problems(r) for r in runs) if p)
    med["left"] = max(r["left"] for r in runs)
    med["bad"] = max(r["bad"] for r in runs)
    return med


def measure(programs, scenario, count, args, scratch):
    """Medians of --repeat runs per program, each on a freshly made node.  The
    programs take turns so that a change of the machine's load hits both."""
    runs = {name: [] for name in programs}
    for _ in range(args.repeat):
        for name, binary in programs.items():
            runs[name].append(run_once(name, binary, scenario, count, args, scratch))
    return {name: median_of(r) for name, r in runs.items()}


def parse_strace(path):
    """{syscall: (calls, errors)} and the total calls from `strace -c` output."""
    calls, total = {}, 0
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 5 or not fields[3].isdigit():
                continue
            errors = int(fields[4]) if len(fields) == 6 else 0
            if fields[-1] == "total":
                total = int(fields[3])
            else:
                calls[fields[-1]] = (int(fields[3]), errors)
    return calls, total


def straced(program, binary, args, scratch):
    root, links = fresh_node(scratch, f"strace-{program}", "one", STRACE_COUNT, args.loglevel)
    out = os.path.join(scratch, f"strace-{program}.txt")
    cmd = ["strace", "-c", "-f", "-o", out] + command(program, binary, root)
    rc = subprocess.call(cmd, cwd=root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run = {"rc": rc}
    run.update(leftovers(root, STRACE_COUNT, links))
    if not args.keep:
        shutil.rmtree(root)
    calls, total = parse_strace(out)
    return calls, total, problems(run)


def us(seconds, count):
    return seconds * 1e6 / count


def ratio(a, b):
    return a / b if b > 0 else float("inf")


SYNC_LEVELS = ("NONE", "RUN", "TIC")


def file_system(path):
    """The type and device of the file system that holds path."""
    for cmd in (["findmnt", "-n", "-o", "FSTYPE,SOURCE", "-T", path],
                ["stat", "-f", "-c", "%T", path]):
        try:
            return subprocess.run(cmd, capture_output=True, text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            pass
    return "unknown"


def measure_sync(binary, args, scratch):
    """Wall and CPU seconds of the toss at each DISKSYNC level: medians of
    --repeat rounds, the levels taking turns within each round."""
    errors = []
    scenarios = [s for s in args.scenario.split(",") if s in ("one", "spread")]
    print(f"{'scenario':8} {'TICs':>6} {'DISKSYNC':>8} | {'wall s':>7} {'µs/TIC':>8} "
          f"{'/NONE':>6} | {'cpu µs/TIC':>10} | {'left/bad':>8}")
    for scenario in scenarios:
        count = args.sync_count
        runs = {level: [] for level in SYNC_LEVELS}
        for _ in range(args.repeat):
            for level in SYNC_LEVELS:
                root, links = fresh_node(scratch, f"sync-{level}", scenario, count, args.loglevel,
                                         [f"DISKSYNC={level}"])
                os.sync()  # the node's making is no level's cost
                start = time.perf_counter()
                rc, user, system, _ = timed(command("kelvane", binary, root), root)
                run = {"rc": rc, "wall": time.perf_counter() - start, "cpu": user + system}
                run.update(leftovers(root, count, links))
                runs[level].append(run)
                if not args.keep:
                    shutil.rmtree(root)
        base = statistics.median(r["wall"] for r in runs["NONE"])
        for level in SYNC_LEVELS:
            wall = statistics.median(r["wall"] for r in runs[level])
            cpu = statistics.median(r["cpu"] for r in runs[level])
            trouble = "; ".join(p for p in (problems(r) for r in runs[level]) if p)
            left = max(r["left"] for r in runs[level])
            bad = max(r["bad"] for r in runs[level])
            line = (f"{scenario:8} {count:6d} {level:>8} | {wall:7.2f} {us(wall, count):8.1f} "
                    f"{ratio(wall, base):6.2f} | {us(cpu, count):10.1f} | {left}/{bad}")
            if trouble:
                line += f"  ERROR: {trouble}"
                errors.append(f"DISKSYNC={level} {scenario}: {trouble}")
            print(line)
        sys.stdout.flush()
    for e in errors:
        print(f"  ERROR {e}")
    return 1 if errors else 0


def main():
    parser = argparse.ArgumentParser(description="kelvane TOSS against a floor program")
    parser.add_argument("--binary", default="build/kelvane")
    parser.add_argument("--floor", help="floor_toss binary (default: compile bench/floor_toss.cpp)")
    parser.add_argument("--counts", default="1000,5000,20000", help="TICs of scenario one")
    parser.add_argument("--spread-count", type=int, default=5000, help="TICs of scenario spread")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--cpus", default=str((os.cpu_count() or 1) - 1),
                        help="cores to pin the runs to (taskset -c LIST); 'none': no pinning")
    parser.add_argument("--scenario", default="one,spread")
    parser.add_argument("--loglevel", default="1",
                        help="kelvane's LogLevel; the floor never logs (default 1: errors)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--no-strace", action="store_true")
    parser.add_argument("--dir", help="where the nodes are made (default: the temporary directory)")
    parser.add_argument("--sync", action="store_true",
                        help="measure the DISKSYNC levels against each other instead")
    parser.add_argument("--sync-count", type=int, default=1000, help="TICs per run with --sync")
    args = parser.parse_args()

    binary = os.path.abspath(args.binary)
    if args.cpus != "none" and shutil.which("taskset"):
        PIN[:] = ["taskset", "-c", args.cpus]
    pinned = f"pinned to cores {args.cpus}" if PIN else "not pinned"
    scratch = tempfile.mkdtemp(prefix="kv-floor-", dir=args.dir)
    if args.sync:
        print(f"kelvane {binary}\nrepeat {args.repeat}, medians, {pinned}; "
              f"kelvane LogLevel={args.loglevel}; "
              f"scratch {scratch} on {file_system(scratch)}\n")
        rc = measure_sync(binary, args, scratch)
        if args.keep:
            print(f"\nkept {scratch}")
        else:
            shutil.rmtree(scratch)
        return rc
    floor = os.path.abspath(args.floor) if args.floor else build_floor(scratch)
    programs = {"kelvane": binary, "floor": floor}
    scenarios = args.scenario.split(",")
    counts = sorted(int(c) for c in args.counts.split(","))
    print(f"kelvane {binary}\nfloor   {floor}\nrepeat {args.repeat}, medians, {pinned}; "
          f"kelvane LogLevel={args.loglevel}; scratch {scratch}\n")

    jobs = []   # (scenario, count)
    if "one" in scenarios:
        jobs += [("one", c) for c in counts]
    if "spread" in scenarios:
        jobs += [("spread", args.spread_count), ("spread0", args.spread_count)]

    results, targets, errors = {}, [], []
    print(f"{'scenario':8} {'TICs':>6} | {'kelvane µs/TIC':>15} | {'floor µs/TIC':>13} | "
          f"{'kelvane/floor':>13} | {'peak MB':>7} {'floor MB':>8} | {'left/bad':>8}")
    print(f"{'':8} {'':6} | {'user':>7} {'total':>7} | {'user':>6} {'total':>6} | "
          f"{'user':>6} {'total':>6} | {'':16} | {'kv':>3} {'fl':>4}")
    for scenario, count in jobs:
        started = time.perf_counter()
        med = measure(programs, scenario, count, args, scratch)
        k, f = med["kelvane"], med["floor"]
        results[(scenario, count)] = (k, f)
        rt = ratio(k["total"], f["total"])
        line = (f"{scenario:8} {count:6d} | {us(k['user'], count):7.1f} {us(k['total'], count):7.1f} | "
                f"{us(f['user'], count):6.1f} {us(f['total'], count):6.1f} | "
                f"{ratio(k['user'], f['user']):6.2f} {rt:6.2f} | "
                f"{k['peak'] / 1024:7.1f} {f['peak'] / 1024:8.1f} | "
                f"{k['left']}/{k['bad']} {f['left']}/{f['bad']}")
        for name, r in (("kelvane", k), ("floor", f)):
            if r["errors"]:
                line += f"  ERROR {name}: {r['errors']}"
                errors.append(f"{name} {scenario} {count}: {r['errors']}")
        print(line + f"   ({time.perf_counter() - started:.0f} s)")
        sys.stdout.flush()
        if scenario != "spread0":
            targets.append((f"CPU ratio {scenario} {count}", rt, TARGET_RATIO))

    if ("spread", args.spread_count) in results:
        kp = results[("spread", args.spread_count)][0]["peak"]
        k0 = results[("spread0", args.spread_count)][0]["peak"]
        dupes = SCENARIOS["spread"][2]
        print(f"\ndupe base memory: {(kp - k0) * 1024 / dupes:.1f} bytes per record "
              f"(kelvane peak {kp / 1024:.1f} MB with {dupes} records, {k0 / 1024:.1f} MB without)")

    if len(counts) > 1 and ("one", counts[0]) in results:
        lo, hi = counts[0], counts[-1]
        print(f"\nflatness, CPU per TIC at {hi} / at {lo} TICs (scenario one):")
        for name, idx in (("kelvane", 0), ("floor", 1)):
            a, b = results[("one", lo)][idx], results[("one", hi)][idx]
            fu = ratio(us(b["user"], hi), us(a["user"], lo))
            ft = ratio(us(b["total"], hi), us(a["total"], lo))
            print(f"  {name:8} user {fu:5.2f}   total {ft:5.2f}")
            if name == "kelvane":
                targets.append(("flatness user", fu, TARGET_FLAT))
                targets.append(("flatness total", ft, TARGET_FLAT))

    if not args.no_strace and shutil.which("strace"):
        print(f"\nsystem calls per TIC under strace -c -f (scenario one, {STRACE_COUNT} TICs):")
        print(f"  {'':8} {'total':>7} {'stat failed':>11} {'getdents64':>10} {'openat':>7}")
        top = None
        for name, binary_ in programs.items():
            calls, total, trouble = straced(name, binary_, args, scratch)
            failed = sum(calls.get(c, (0, 0))[1] for c in STAT_CALLS)
            per = lambda n: n / STRACE_COUNT  # noqa: E731
            line = (f"  {name:8} {per(total):7.2f} {per(failed):11.3f} "
                    f"{per(calls.get('getdents64', (0, 0))[0]):10.3f} "
                    f"{per(calls.get('openat', (0, 0))[0] + calls.get('open', (0, 0))[0]):7.2f}")
            if trouble:
                line += f"  ERROR: {trouble}"
                errors.append(f"{name} under strace: {trouble}")
            print(line)
            if name == "kelvane":
                targets.append(("kelvane calls per TIC", per(total), TARGET_CALLS))
                top = sorted(calls.items(), key=lambda kv: -kv[1][0])[:12]
        print("  kelvane's top system calls per TIC (calls, failed):")
        for call, (n, err) in top:
            print(f"    {call:16} {n / STRACE_COUNT:7.3f} {err / STRACE_COUNT:7.3f}")

    print("\nsummary:")
    for name, value, limit in targets:
        print(f"  {name:28} {value:7.2f}  target <= {limit:<5}  "
              f"{'ok' if value <= limit else 'MISSED'}")
    print(f"  {'everything tossed':28} {'':7}  {'':15} {'ok' if not errors else 'MISSED'}")
    for e in errors:
        print(f"    ERROR {e}")

    if args.keep:
        print(f"\nkept {scratch}")
    else:
        shutil.rmtree(scratch)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
