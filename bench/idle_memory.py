"""Idle memory of the program as a user leaves it running: the installed QLMain with its real
plug-ins, one whole-page vigilet per page of the whole check's documentation pages (served on
127.0.0.1, see whole_check.py) and their runs in the archive, measured together with the web
engine's helper processes (WebKitWebProcess, WebKitNetworkProcess and whatever else QLMain
started), and the CPU time of one check of all the pages beside urlwatch's.

Memory is read from /proc/<pid>/smaps_rollup of QLMain and every process below it once the whole
tree has settled (its CPU time stands still): PSS, where each shared page counts once, shared out
between the processes that map it (the figure to hold against the target), and RSS, which counts
a shared page in every process that maps it. Two idle states are measured:

- "after start": a start of QLMain with nothing due, the window painted and settled;
- "after a check": a start of QLMain that runs every vigilet (each page unchanged), left to
  settle once every vigilet has printed its run line.

The check's CPU is whole_check.py's: the first check (every snapshot new) and an unchanged one,
user+system of QLMain's process, less a start of QLMain with nothing due, beside urlwatch's whole
process on the same pages in the same run.

QLMain opens its window, so this runs under an X server (scripts/bench starts Xvfb).

Usage: idle_memory.py BUILD_DIR [--pages FOLDER] [--repeat N]
"""

import argparse
import os
import signal
import subprocess
import sys
import time

import whole_check as wc
from whole_check import e2e

SETTLE_QUIET = 2.0  # seconds in which the tree's CPU time must stay still
SETTLE_SLACK = 0.02  # CPU seconds the tree may spend in that time and still count as idle
SETTLE_LONGEST = 60.0  # the measure is taken after this long even if the tree never settles
POLL = 0.25


def children_of():
    """{pid: [child pids]} of every process on the machine."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as fh:
                stat = fh.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(name))
    return children


def tree(pid):
    """The process and every process below it."""
    children, found, todo = children_of(), [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as fh:
            fields = fh.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def tree_cpu(pid):
    return sum(cpu_seconds(p) for p in tree(pid))


def rollup(pid):
    """(name, PSS KiB, RSS KiB) of one process, or None once it has gone."""
    try:
        with open("/proc/%d/comm" % pid) as fh:
            name = fh.read().strip()
        values = {}
        with open("/proc/%d/smaps_rollup" % pid) as fh:
            for line in fh:
                key, _, rest = line.partition(":")
                if key in ("Rss", "Pss"):
                    values[key] = int(rest.split()[0])
    except OSError:
        return None
    return name, values.get("Pss", 0), values.get("Rss", 0)


def settle(proc):
    """Waits until the tree's CPU time stands still for SETTLE_QUIET seconds (at most
    SETTLE_LONGEST); True when it did."""
    deadline = time.monotonic() + SETTLE_LONGEST
    history = []
    while time.monotonic() < deadline and proc.poll() is None:
        now = time.monotonic()
        history.append((now, tree_cpu(proc.pid)))
        old = [h for h in history if h[0] <= now - SETTLE_QUIET]
        if old and history[-1][1] - old[-1][1] <= SETTLE_SLACK:
            return True
        time.sleep(POLL)
    return False


class Idle:
    def __init__(self, processes, settled):
        self.processes = processes  # [(pid, name, PSS KiB, RSS KiB)]
        self.settled = settled

    @property
    def pss_mib(self):
        return sum(p[2] for p in self.processes) / 1024.0

    @property
    def rss_mib(self):
        return sum(p[3] for p in self.processes) / 1024.0

    def own(self, pid):
        return [p for p in self.processes if p[0] == pid]


def measure_idle(side, run_all):
    """One start of QLMain (running every vigilet first with `run_all`), settled; its tree's
    memory."""
    inst = side.inst
    if run_all:
        inst.clear_lastrun(*side.vigilets.values())
    proc = inst.start_qlmain()
    names = {v.name for v in side.vigilets.values()}
    lines, _, seen, readers = e2e.read_run_lines(proc, names)
    try:
        if run_all:
            seen.wait(wc.CHECK_TIMEOUT)
        elif not inst.wait_for_lock(proc):
            raise SystemExit("idle_memory: QLMain ended before it held its lock")
        settled = settle(proc)
        processes = []
        for pid in tree(proc.pid):
            r = rollup(pid)
            if r:
                processes.append((pid,) + r)
        if proc.poll() is not None:
            raise SystemExit("idle_memory: QLMain ended while idle (exit %s)" % proc.returncode)
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(e2e.EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        for r in readers:
            r.join(e2e.EXIT_TIMEOUT)
    if run_all and not names <= {l.split("\t", 1)[0] for l in lines}:
        raise SystemExit("idle_memory: not every vigilet ran")
    return Idle(processes, settled), proc.pid


def print_idle(states):
    header = ("idle", "process", "PSS", "RSS")
    rows = []
    for label, (idle, pid) in states:
        by_name = {}
        for p in idle.processes:
            name = "QLMain" if p[0] == pid else p[1]
            count, pss, rss = by_name.get(name, (0, 0, 0))
            by_name[name] = (count + 1, pss + p[2], rss + p[3])
        for name, (count, pss, rss) in sorted(by_name.items(), key=lambda i: -i[1][1]):
            rows.append((label, name if count == 1 else "%s (%d)" % (name, count), "%.0f MiB" % (pss / 1024.0),
                         "%.0f MiB" % (rss / 1024.0)))
        rows.append((label, "all together" + ("" if idle.settled else " (never settled)"),
                     "%.0f MiB" % idle.pss_mib, "%.0f MiB" % idle.rss_mib))
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    print(wc.row(header, widths))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(wc.row(r, widths))


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--pages", default=wc.DEFAULT_PAGES)
    parser.add_argument("--repeat", type=int, default=1,
                        help="runs of each measure; the lowest CPU and the lowest memory of each are kept")
    parser.add_argument("--no-check", action="store_true",
                        help="only the idle memory: the pages' first check runs, unmeasured and without urlwatch")
    args = parser.parse_args()

    files, pages = wc.collect_pages(args.pages)
    server = e2e.Server()
    for route, body in files.items():
        server.set(route, e2e.Route(body, content_type=wc.CONTENT_TYPES[os.path.splitext(route)[1].lower()]))
    total = sum(len(files[p]) for p in pages)
    print("idle memory: %d pages of %s (%.2f MB) as vigilets" % (len(pages), args.pages, total / 1e6))
    ql = wc.QLMainSide(os.path.abspath(args.build_dir), server, pages)
    uw = None if args.no_check else wc.UrlwatchSide(server, pages, ql.inst.env)
    repeat = max(1, args.repeat)
    try:
        def lowest(measure_once, key):
            kept = None
            for _ in range(repeat):
                m = measure_once()
                kept = m if kept is None or key(m) < key(kept) else kept
            return kept

        q1, outcome = ql.check()
        if any(line[0] != "Success" for line in outcome.values()) or ql.snapshots() != {p: 1 for p in pages}:
            raise SystemExit("idle_memory: the first check did not keep one snapshot of every page")
        if uw:
            u1, _ = uw.check()
            results = [("first", q1, u1),
                       ("unchanged", lowest(lambda: ql.check()[0], lambda m: m.cpu),
                        lowest(lambda: uw.check()[0], lambda m: m.cpu))]
            start = lowest(ql.start_up, lambda m: m.cpu)
            wc.print_table(results, start)
            print()

        by_pss = lambda m: m[0].pss_mib
        states = [("after start", lowest(lambda: measure_idle(ql, False), by_pss)),
                  ("after a check", lowest(lambda: measure_idle(ql, True), by_pss))]
        print_idle(states)
        print("(PSS: proportional set size, each shared page shared out between the processes that map it; "
              "RSS: resident set size, shared pages counted in every process; both from smaps_rollup once "
              "QLMain and every process below it stood still)")
        if ql.snapshots() != {p: 1 for p in pages}:
            raise SystemExit("idle_memory: an unchanged check kept a snapshot")
        return 0
    finally:
        if uw:
            uw.close()
        ql.close()
        server.close()


if __name__ == "__main__":
    sys.exit(main())
