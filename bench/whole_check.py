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

The changed pages' own cost is the changed check's CPU above the unchanged one's; it is set against
bare libtidy reading the same pages once, in one process (bench/tidy_pass: parse, clean, save).
The resident memory of the changed check's QLMain is read --after seconds after its last run line
and set against that of the resting window (the start-up alone, once settled). With --big-page,
one new vigilet on a page of that many MB is checked too, once with the pages' bodies one after
another and once with short sections nested a few levels deep.

Usage: whole_check.py BUILD_DIR [--pages FOLDER] [--changed-share N] [--largest] [--repeat N]
                      [--after SECONDS] [--big-page MB]
"""

import argparse
import os
import shutil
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
        self.rss_mib = None  # resident memory once settled (start-up) or --after seconds after the check


def process_cpu(pid):
    """user+system CPU seconds the live process has used so far."""
    with open("/proc/%d/stat" % pid) as fh:
        fields = fh.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as fh:
        for line in fh:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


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


def pick_changed(files, pages, share=CHANGED_SHARE, largest=False):
    """One page in `share`, each with a paragraph to change: spread over the list, or the largest."""
    candidates = [p for p in pages if change_paragraph(files[p]) is not None]
    wanted = max(1, len(pages) // share)
    if len(candidates) < wanted:
        raise SystemExit("whole_check: only %d pages have a paragraph to change" % len(candidates))
    if largest:
        return sorted(sorted(candidates, key=lambda p: len(files[p]), reverse=True)[:wanted])
    step = len(candidates) / wanted
    return [candidates[int(i * step)] for i in range(wanted)]


def big_page(files, pages, megabytes):
    """One page of about `megabytes` MB: the head of the largest page, then the pages' bodies one
    after another (deeply nested, as the pages are)."""
    largest = max(pages, key=lambda p: len(files[p]))
    head = files[largest]
    open_at = head.lower().find(b"<body")
    head = head[:head.find(b">", open_at) + 1] if open_at >= 0 else b"<html><body>"
    bodies = []
    for route in pages:
        body = files[route]
        lower = body.lower()
        at, end = lower.find(b"<body"), lower.rfind(b"</body>")
        if at >= 0 and end > at:
            bodies.append(body[body.find(b">", at) + 1:end])
    out, size, wanted = [head], len(head), int(megabytes * 1e6)
    while size < wanted:
        for body in bodies:
            out.append(body)
            size += len(body)
            if size >= wanted:
                break
    out.append(b"</body></html>\n")
    return b"".join(out)


def flat_page(megabytes):
    """A page of about `megabytes` MB of headings, paragraphs with links and code, and short lists,
    right under the body."""
    out, size, number = [b"<!DOCTYPE html>\n<html><head><title>Flat page</title></head><body>\n"], 0, 0
    while size < megabytes * 1e6:
        number += 1
        section = (
            "<h2 id=\"s%d\">Section %d</h2>\n<p>The <code>open()</code> call returns a "
            "<a href=\"api/file.html#open%d\">file handle</a> that refers to the resource; the handle stays "
            "valid until it is closed with <code>close()</code>. Errors are reported through the "
            "<em>error</em> event &amp; the returned promise.</p>\n<p>Each handle counts towards the "
            "limit of open files of the process, which is %d here; a handle that is never closed keeps its "
            "file open until the process ends.</p>\n<ul><li>flags: the default is 'r'.</li><li>mode: the "
            "default is 0o666.</li></ul>\n" % (number, number, number, number)).encode()
        out.append(section)
        size += len(section)
    out.append(b"</body></html>\n")
    return b"".join(out)


def tidy_pass(program, bodies):
    """Bare libtidy's CPU seconds reading each of the bodies once (bench/tidy_pass)."""
    folder = tempfile.mkdtemp(prefix="mq-bench-tidy-")
    try:
        paths = []
        for number, body in enumerate(bodies):
            paths.append(os.path.join(folder, "%04d.html" % number))
            with open(paths[-1], "wb") as fh:
                fh.write(body)
        done = subprocess.run([program] + paths, stdout=subprocess.PIPE, text=True, check=True)
        fields = done.stdout.split()
        return float(fields[fields.index("cpu") + 1])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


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

    def check(self, profile=None, after=0.0):
        """One start of QLMain that runs every vigilet; (measure, {route: (status, count)}). With
        `profile` (a file), perf samples the process until every vigilet has run. With `after`,
        QLMain runs on that many seconds before its resident memory is read; the CPU it uses
        meanwhile is not counted."""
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
        idle_cpu, rss = 0.0, None
        if after > 0 and proc.poll() is None:
            ran = process_cpu(proc.pid)
            time.sleep(after)
            if proc.poll() is None:
                rss = resident_mib(proc.pid)
                idle_cpu = process_cpu(proc.pid) - ran
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        measure = wait_measured(proc, started)
        measure.cpu -= idle_cpu
        measure.rss_mib = rss
        for r in readers:
            r.join(e2e.EXIT_TIMEOUT)
        result = e2e.RunResult(lines, "".join(errors), proc.returncode)
        outcome = {route: result.line_of(v) for route, v in self.vigilets.items()}
        self.reasons = {route: result.reason_of(v) for route, v in self.vigilets.items()}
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
        rss = resident_mib(proc.pid) if proc.poll() is None else None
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
        measure.rss_mib = rss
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


def print_costs(rows):
    """The changed pages' own cost against bare libtidy, and memory above the resting window."""
    header = ("pages", "QLMain CPU", "bare libtidy CPU", "CPU ratio (target)", "peak above rest", "against",
              "peak ratio (target)", "resident at rest", "resident after", "ratio (<= 1.10)")
    rows = [header] + rows
    widths = [max(len(str(r[i])) for r in rows) for i in range(len(header))]
    print(row(rows[0], widths))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows[1:]:
        print(row(r, widths))


def cost_row(name, cpu, tidy_cpu, cpu_target, above, against_name, against_mib, peak_target, rest, after):
    return (name, "%.2f s" % cpu, "%.2f s" % tidy_cpu, "%.2f (%s)" % (cpu / tidy_cpu if tidy_cpu else 0, cpu_target),
            "%.0f MiB" % above, "%s %.0f MiB" % (against_name, against_mib),
            "%.2f (%s)" % (above / against_mib if against_mib else 0, peak_target),
            "%.0f MiB" % rest if rest else "-", "%.0f MiB" % after if after else "-",
            "%.2f" % (after / rest) if rest and after else "-")


def check_big_page(args, body, name, tidy_program):
    """One new vigilet on one large page: its first check against bare libtidy, and its peak
    against the page's size."""
    server = e2e.Server()
    server.set("/big.html", e2e.Route(body, content_type=CONTENT_TYPES[".html"]))
    side = QLMainSide(os.path.abspath(args.build_dir), server, ["/big.html"])
    try:
        # The start-up alone comes after the check: before it, the new vigilet would run in it.
        measure, outcome = side.check(after=args.after)
        start = side.start_up()
        status = outcome["/big.html"][0]
        if status != "Success":
            status += ": " + str(side.reasons["/big.html"])
        tidy_cpu = tidy_pass(tidy_program, [body])
        size_mib = len(body) / 1048576.0
        return cost_row("%.1f MB %s page, new" % (len(body) / 1e6, name), max(measure.cpu - start.cpu, 0.0), tidy_cpu, "5",
                        max(measure.peak_mib - start.peak_mib, 0.0), "page x 8", 8 * size_mib, "1",
                        start.rss_mib, measure.rss_mib), status
    finally:
        side.close()
        server.close()


def main():
    # SIGTERM ends the benchmark as Ctrl+C does: every program it started is ended.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--pages", default=DEFAULT_PAGES)
    parser.add_argument("--changed-share", type=int, default=CHANGED_SHARE,
                        help="one page in N gets a changed paragraph in the changed check")
    parser.add_argument("--largest", action="store_true", help="the changed pages are the largest ones")
    parser.add_argument("--after", type=float, default=60.0,
                        help="seconds after the (first) changed check at which QLMain's resident memory is read")
    parser.add_argument("--big-page", type=float, default=0.0, metavar="MB",
                        help="also checks one new vigilet on a page of MB megabytes")
    parser.add_argument("--tidy-pass", help="the bench/tidy_pass program (default: BUILD_DIR/bench/tidy_pass)")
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
    changed = pick_changed(files, pages, args.changed_share, args.largest)
    tidy_program = args.tidy_pass or os.path.join(args.build_dir, "bench", "tidy_pass")
    server = e2e.Server()
    for route, body in files.items():
        server.set(route, e2e.Route(body, content_type=CONTENT_TYPES[os.path.splitext(route)[1].lower()]))
    print("whole check: %d pages of %s (%.2f MB), %d changed in the third check (%.2f MB)"
          % (len(pages), args.pages, total / 1e6, len(changed), sum(len(files[p]) for p in changed) / 1e6))
    ql = QLMainSide(os.path.abspath(args.build_dir), server, pages)
    uw = UrlwatchSide(server, pages, ql.inst.env)
    try:
        def best(measure_once):
            kept = None
            for _ in range(max(1, args.repeat)):
                m = measure_once()
                kept = m if kept is None or m.cpu < kept.cpu else kept
            return kept

        results, problems, notes = [], [], []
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
        kept = sorted(p for p, n in ql.snapshots().items() if n != 1)
        if kept:
            problems.append("unchanged check: QLMain kept a snapshot of %s" % ", ".join(kept))
        if any(c for c in unchanged):
            problems.append("unchanged check: urlwatch reported %s" % unchanged)

        # The changed check: one paragraph in a fifth of the pages (repeats change it again).
        version = [0]

        served = {}

        def change_pages():
            version[0] += 1
            for route in changed:
                body = files[route]
                for _ in range(version[0]):
                    body = change_paragraph(body)
                served[route] = body
                server.set(route, e2e.Route(body, content_type=CONTENT_TYPES[".html"]))

        def changed_ql(after):
            before = ql.snapshots()
            m, _ = ql.check(profile("changed"), after=after)
            after = ql.snapshots()
            grown = sorted(p for p in pages if after[p] != before[p])
            if grown != sorted(changed):
                problems.append("changed check: QLMain kept snapshots of %d pages, %d changed (%s)"
                                % (len(grown), len(changed), ", ".join(sorted(set(grown) ^ set(changed)))))
            return m

        def changed_uw():
            m, c = uw.check()
            if c.get("CHANGED") != len(changed) or len(c) != 1:
                problems.append("changed check: urlwatch reported %s for %d changed" % (c, len(changed)))
            return m

        # Each side sees every version of the pages once.
        # Resident memory is read after the first changed check only.
        q3 = u3 = None
        rss_after = None
        for repeat in range(max(1, args.repeat)):
            change_pages()
            m = changed_ql(args.after if repeat == 0 else 0.0)
            rss_after = m.rss_mib if repeat == 0 else rss_after
            q3 = m if q3 is None or m.cpu < q3.cpu else q3
            m = changed_uw()
            u3 = m if u3 is None or m.cpu < u3.cpu else u3
        results.append(("changed", q3, u3))

        start = best(lambda: ql.start_up(profile("start-up")))
        print_table(results, start)
        print("(CPU: user+system of the process; check: QLMain less its start-up alone; peak: resident memory; "
              "above start-up: QLMain's peak less that of its start-up alone)")
        print()
        tidy_cpu = min(tidy_pass(tidy_program, [served[r] for r in changed]) for _ in range(max(1, args.repeat)))
        costs = [cost_row("%d changed" % len(changed), max(q3.cpu - results[1][1].cpu, 0.0), tidy_cpu, "3",
                          max(q3.peak_mib - start.peak_mib, 0.0), "urlwatch", u3.peak_mib, "0.5", start.rss_mib,
                          rss_after)]
        if args.big_page > 0:
            # The pages' bodies one after another, nested as deeply as they are, and a page of
            # the same size nested a few levels deep.
            for name, body in (("deep", big_page(files, pages, args.big_page)), ("flat", flat_page(args.big_page))):
                big_row, status = check_big_page(args, body, name, tidy_program)
                costs.append(big_row)
                if status != "Success":
                    notes.append("the %s big page's run ended %s" % (name, status))
        print_costs(costs)
        print("(QLMain CPU: the changed check's above the unchanged one's, or the big page's check above its "
              "start-up; peak above rest: the check's peak above the start-up alone; resident after: %.0f s "
              "after the check's last run line)" % args.after)
        for note in notes:
            print("note: " + note)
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
