"""The whole check, side by side with urlwatch: the installed QLMain with its real plug-ins and
urlwatch (Debian's command-line page watcher) check the same real HTML pages, served on
127.0.0.1, three times: the first check (every snapshot new), an unchanged check, and a check
after one paragraph changed in a fifth of the pages. For each check it prints the user+system
CPU and the peak resident memory of both programs and the ratios.

QLMain opens its window, so this runs under an X server (scripts/bench starts Xvfb). A QLMain
check is one start of QLMain that runs one whole-page vigilet per page ("Once only" vigilets
whose last run is cleared, so that every one is due at once; the full scheduling pass runs every
second, so that the check's wall time is the work's, not the scheduler's) and is ended
with SIGTERM once every vigilet has printed its run line. The window's own start-up is measured
apart, as a start of QLMain with nothing due that is ended the same way once it has settled, and
"check" is the whole process less that start; urlwatch's figures are its whole process.

Usage: whole_check.py BUILD_DIR [--pages FOLDER] [--repeat N]
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import mq_e2e as e2e  # noqa: E402

# HTML documentation that a Debian package ships (scripts/install-deps installs it); the journey
# (e2e/Journey_test.cpp) serves the same pages.
DEFAULT_PAGES = "/usr/share/doc/libxslt1-dev"
MIN_PAGES = 40
MIN_BYTES = 2_000_000
CHANGED_SHARE = 5  # one page in five gets a changed paragraph
SETTLE_SECONDS = 3.0
CHECK_TIMEOUT = 900  # seconds one check of every page may take  # how long the start-up measure lets a QLMain with nothing due run
CONTENT_TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css", ".gif": "image/gif",
                 ".png": "image/png", ".jpg": "image/jpeg"}


class Measure:
    def __init__(self, user, system, peak_kib, wall):
        self.cpu = user + system
        self.peak_mib = peak_kib / 1024.0
        self.wall = wall


def wait_measured(proc, started):
    """Reaps the program and returns its own CPU and peak memory (getrusage of that child)."""
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return Measure(usage.ru_utime, usage.ru_stime, usage.ru_maxrss, time.monotonic() - started)


def collect_pages(folder):
    """(route path, bytes) of every file under the folder, and the sorted HTML page paths."""
    files, pages = {}, []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            extension = os.path.splitext(name)[1].lower()
            if extension not in CONTENT_TYPES or os.path.islink(path):
                continue
            route = "/" + os.path.relpath(path, folder)
            with open(path, "rb") as fh:
                files[route] = fh.read()
            if extension == ".html":
                pages.append(route)
    return files, sorted(pages)


def change_paragraph(body):
    """The page with its first paragraph's text changed, or None without a paragraph."""
    lower = body.lower()
    at = 0
    while True:
        at = lower.find(b"<p", at)
        if at < 0:
            return None
        if lower[at + 2:at + 3] in (b">", b" "):
            end = lower.find(b">", at)
            close = lower.find(b"</p>", end)
            if end > 0 and close > end:
                return body[:end + 1] + b"This paragraph was changed between two checks. " + body[end + 1:]
        at += 2


def pick_changed(files, pages):
    """A fifth of the pages, spread over the list, each with a paragraph to change."""
    candidates = [p for p in pages if change_paragraph(files[p]) is not None]
    wanted = max(1, len(pages) // CHANGED_SHARE)
    if len(candidates) < wanted:
        raise SystemExit("whole_check: only %d pages have a paragraph to change" % len(candidates))
    step = len(candidates) / wanted
    return [candidates[int(i * step)] for i in range(wanted)]


class QLMainSide:
    def __init__(self, build_dir, server, pages):
        self.inst = e2e.Installation(build_dir, tag="bench")
        self.vigilets = {}
        for number, route in enumerate(pages, 1):
            self.vigilets[route] = self.inst.make_vigilet(server.url(route), "Page %03d" % number)
        # A full scheduling pass every second: a vigilet that found no free worker slot starts as
        # soon as one is free, not at the next default pass a minute later.
        self.inst.set_setting("AnalyzeTaskPeriodSec", "1")

    def close(self):
        self.inst.close()

    @staticmethod
    def record(proc, profile):
        """perf sampling the process and its threads into `profile`, or None without one."""
        if not profile:
            return None
        return subprocess.Popen(["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000", "--call-graph", "dwarf,16384",
                                 "-p", str(proc.pid), "-o", profile], stdout=subprocess.DEVNULL)

    def check(self, profile=None):
        """One start of QLMain that runs every vigilet; (measure, {route: (status, count)}). With
        `profile` (a file), perf samples the process until every vigilet has run."""
        inst = self.inst
        if os.path.exists(inst.list_path):
            inst.clear_lastrun(*self.vigilets.values())
        proc = inst.start_qlmain()
        started = time.monotonic()
        recorder = self.record(proc, profile)
        lines, errors, seen, readers = e2e.read_run_lines(proc, {v.name for v in self.vigilets.values()})
        seen.wait(CHECK_TIMEOUT)
        if recorder:
            recorder.send_signal(signal.SIGINT)
            recorder.wait()
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        measure = wait_measured(proc, started)
        for r in readers:
            r.join(e2e.EXIT_TIMEOUT)
        result = e2e.RunResult(lines, "".join(errors), proc.returncode)
        outcome = {route: result.line_of(v) for route, v in self.vigilets.items()}
        missing = [r for r, line in outcome.items() if line is None]
        if missing or proc.returncode != 0:
            raise SystemExit("whole_check: QLMain ran incompletely (exit %s, no line for %d pages)\n%s"
                             % (proc.returncode, len(missing), result.stderr[-2000:]))
        return measure, outcome

    def start_up(self, profile=None):
        """A start of QLMain with nothing due, until it has settled."""
        started = time.monotonic()
        proc = self.inst.start_qlmain()
        recorder = self.record(proc, profile)
        self.inst.wait_for_lock(proc)
        time.sleep(SETTLE_SECONDS)
        if recorder:
            recorder.send_signal(signal.SIGINT)
            recorder.wait()
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        threads = [threading.Thread(target=s.read, daemon=True) for s in (proc.stdout, proc.stderr)]
        for t in threads:
            t.start()
        measure = wait_measured(proc, started)
        for t in threads:
            t.join(e2e.EXIT_TIMEOUT)
        return measure

    def snapshots(self):
        return {route: len(self.inst.runs(v)) for route, v in self.vigilets.items()}


class UrlwatchSide:
    def __init__(self, server, pages, env):
        self.root = tempfile.mkdtemp(prefix="mq-bench-urlwatch-")
        self.env = dict(env)
        self.env["HOME"] = self.root
        self.urls = os.path.join(self.root, "urls.yaml")
        self.config = os.path.join(self.root, "urlwatch.yaml")
        self.cache = os.path.join(self.root, "cache.db")
        with open(self.urls, "w") as fh:
            fh.write("\n---\n".join("name: Page %03d\nurl: %s" % (n, server.url(r)) for n, r in enumerate(pages, 1)))
            fh.write("\n")
        # Writes the default configuration, so that no check writes it.
        subprocess.run(self.command("--list"), env=self.env, stdout=subprocess.DEVNULL, check=True)

    def command(self, *extra):
        return ["urlwatch", "--urls", self.urls, "--config", self.config, "--cache", self.cache] + list(extra)

    def check(self):
        """One urlwatch run over every page; (measure, {"NEW": n, "CHANGED": n, ...})."""
        report = os.path.join(self.root, "report.txt")
        started = time.monotonic()
        with open(report, "w") as out:
            proc = subprocess.Popen(self.command(), env=self.env, stdout=out, stderr=subprocess.STDOUT)
            measure = wait_measured(proc, started)
        counts = {}
        with open(report, errors="replace") as fh:
            for line in fh:
                head = line.split(":", 1)[0].split(". ", 1)[-1]
                if line[:2].isdigit() and head in ("NEW", "CHANGED", "ERROR", "UNCHANGED"):
                    counts[head] = counts.get(head, 0) + 1
        if proc.returncode != 0 or counts.get("ERROR"):
            raise SystemExit("whole_check: urlwatch failed (exit %s): %s" % (proc.returncode, counts))
        return measure, counts

    def close(self):
        import shutil
        shutil.rmtree(self.root, ignore_errors=True)


def row(cells, widths):
    return "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"


def print_table(results, start):
    header = ("check", "QLMain CPU (whole)", "QLMain CPU (check)", "urlwatch CPU", "CPU ratio whole",
              "CPU ratio check", "QLMain peak", "above start-up", "urlwatch peak", "peak ratio", "QLMain wall",
              "urlwatch wall")
    rows = [("start-up alone", "%.2f s" % start.cpu, "", "", "", "", "%.0f MiB" % start.peak_mib, "", "", "",
             "", "")]
    for name, ql, uw in results:
        check_cpu = max(ql.cpu - start.cpu, 0.0)
        rows.append((name, "%.2f s" % ql.cpu, "%.2f s" % check_cpu, "%.2f s" % uw.cpu, "%.2f" % (ql.cpu / uw.cpu),
                     "%.2f" % (check_cpu / uw.cpu), "%.0f MiB" % ql.peak_mib,
                     "%.0f MiB" % max(ql.peak_mib - start.peak_mib, 0.0), "%.0f MiB" % uw.peak_mib,
                     "%.2f" % (ql.peak_mib / uw.peak_mib), "%.2f s" % ql.wall, "%.2f s" % uw.wall))
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    print(row(header, widths))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(row(r, widths))


def main():
    # SIGTERM ends the benchmark as Ctrl+C does: every program it started is ended.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--pages", default=DEFAULT_PAGES)
    parser.add_argument("--repeat", type=int, default=1, help="runs of the unchanged and the changed check; the lowest CPU of each is kept")
    parser.add_argument("--profile", metavar="PREFIX",
                        help="perf records QLMain in each check into PREFIX-<check>.data (the figures then "
                             "include perf's own cost)")
    args = parser.parse_args()

    files, pages = collect_pages(args.pages)
    total = sum(len(files[p]) for p in pages)
    if len(pages) < MIN_PAGES or total < MIN_BYTES:
        raise SystemExit("whole_check: %s holds %d pages of %d bytes; at least %d pages of %d bytes are needed "
                         "(scripts/install-deps --bench installs them)" % (args.pages, len(pages), total, MIN_PAGES,
                                                                          MIN_BYTES))
    changed = pick_changed(files, pages)
    server = e2e.Server()
    for route, body in files.items():
        server.set(route, e2e.Route(body, content_type=CONTENT_TYPES[os.path.splitext(route)[1].lower()]))
    print("whole check: %d pages of %s (%.2f MB), %d changed in the third check" % (len(pages), args.pages,
                                                                                   total / 1e6, len(changed)))
    ql = QLMainSide(os.path.abspath(args.build_dir), server, pages)
    uw = UrlwatchSide(server, pages, ql.inst.env)
    try:
        def best(measure_once):
            kept = None
            for _ in range(max(1, args.repeat)):
                m = measure_once()
                kept = m if kept is None or m.cpu < kept.cpu else kept
            return kept

        results, problems = [], []
        # The first check: every snapshot new.
        profile = (lambda check: "%s-%s.data" % (args.profile, check)) if args.profile else (lambda check: None)
        q1, outcome = ql.check(profile("first"))
        u1, counts = uw.check()
        if any(line[0] != "Success" for line in outcome.values()) or ql.snapshots() != {p: 1 for p in pages}:
            problems.append("first check: not every page kept one snapshot")
        if counts.get("NEW") != len(pages):
            problems.append("first check: urlwatch reported %s" % counts)
        results.append(("first", q1, u1))

        # Unchanged checks.
        unchanged = []

        def unchanged_ql():
            m, _ = ql.check(profile("unchanged"))
            return m

        def unchanged_uw():
            m, c = uw.check()
            unchanged.append(c)
            return m

        results.append(("unchanged", best(unchanged_ql), best(unchanged_uw)))
        if ql.snapshots() != {p: 1 for p in pages}:
            problems.append("unchanged check: QLMain kept a snapshot")
        if any(c for c in unchanged):
            problems.append("unchanged check: urlwatch reported %s" % unchanged)

        # The changed check: one paragraph in a fifth of the pages (repeats change it again).
        version = [0]

        def change_pages():
            version[0] += 1
            for route in changed:
                body = files[route]
                for _ in range(version[0]):
                    body = change_paragraph(body)
                server.set(route, e2e.Route(body, content_type=CONTENT_TYPES[".html"]))

        def changed_ql():
            before = ql.snapshots()
            m, _ = ql.check(profile("changed"))
            after = ql.snapshots()
            grown = sorted(p for p in pages if after[p] != before[p])
            if grown != sorted(changed):
                problems.append("changed check: QLMain kept snapshots of %d pages, %d changed"
                                % (len(grown), len(changed)))
            return m

        def changed_uw():
            m, c = uw.check()
            if c.get("CHANGED") != len(changed) or len(c) != 1:
                problems.append("changed check: urlwatch reported %s for %d changed" % (c, len(changed)))
            return m

        # Each side sees every version of the pages once.
        q3 = u3 = None
        for _ in range(max(1, args.repeat)):
            change_pages()
            m = changed_ql()
            q3 = m if q3 is None or m.cpu < q3.cpu else q3
            m = changed_uw()
            u3 = m if u3 is None or m.cpu < u3.cpu else u3
        results.append(("changed", q3, u3))

        start = best(lambda: ql.start_up(profile("start-up")))
        print_table(results, start)
        print("(CPU: user+system of the process; check: QLMain less its start-up alone; peak: resident memory; "
              "above start-up: QLMain's peak less that of its start-up alone)")
        if problems:
            print("PROBLEMS:\n  " + "\n  ".join(problems))
            return 1
        print("every change found by both, no false one")
        return 0
    finally:
        uw.close()
        ql.close()
        server.close()


if __name__ == "__main__":
    sys.exit(main())
