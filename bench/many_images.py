"""A page of 2,000 small images on 127.0.0.1, fetched by the installed QLMain (one vigilet that
stores the page with its images on the disk) and by `wget --page-requisites` in the same run.

QLMain's time is from the server's answer to the page's first request until the vigilet's run
line: the download, the page's processing, the snapshot with its images and the list's update,
without the program's own start. It stores at most 1,000 images of one page (the rest keep their
web addresses); wget fetches all 2,000. The phases of QLMain's time come from the server: the
first and the last image asked for.

QLMain opens its window, so this runs under an X server:
  xvfb-run -a /usr/bin/python3 bench/many_images.py BUILD_DIR [--repeat N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import mq_e2e as e2e  # noqa: E402

IMAGES = 2000
PAGE = "/many-images"


class TimedHits(dict):
    """The server's record of the paths asked for, with the time of the first and the last ask."""

    def __init__(self):
        super().__init__()
        self.first = {}
        self.last = {}

    def setdefault(self, path, default=None):
        now = time.monotonic()
        self.first.setdefault(path, now)
        self.last[path] = now
        return super().setdefault(path, default)


def serve_page(server):
    body = "".join('<img src="/many/%d.png">' % i for i in range(IMAGES))
    server.set(PAGE, ("<html><head><title>Many images</title></head><body><p>%s</p></body></html>"
                      % body).encode())
    for i in range(IMAGES):
        server.set("/many/%d.png" % i, e2e.Route(b"PNG%d" % i, content_type="image/png"))


def image_times(hits, since):
    times = [t for path, t in hits.first.items() if path.startswith("/many/") and t >= since]
    return (min(times), max(hits.last[p] for p in hits.last if p.startswith("/many/")), len(times)) \
        if times else (None, None, 0)


def qlmain_once(build, server, hits):
    mq = e2e.Installation(build, "bench-images")
    try:
        mq.set_setting("AnalyzeTaskPeriodSec", "1")
        mq.run()
        vigilet = mq.make_vigilet(server.url(PAGE), "many images")
        hits.first.clear()
        hits.last.clear()
        proc = mq.start_qlmain()
        lines, _, seen, readers = e2e.read_run_lines(proc, {vigilet.name})
        seen.wait(e2e.RUN_HANG_GUARD)
        ended = time.monotonic()
        e2e.finish(proc, e2e.signal.SIGTERM)
        for r in readers:
            r.join(e2e.EXIT_TIMEOUT)
        fields = e2e.RunResult(lines, "", proc.returncode).fields_of(vigilet)
        asked = hits.first.get(PAGE)
        first_image, last_image, count = image_times(hits, asked or 0)
        runs = mq.runs(vigilet)
        stored = len(os.listdir(os.path.join(runs[0], "images"))) if runs else 0
        return {"status": fields[1] if fields else "no run line", "total": ended - asked,
                "to_first_image": first_image - asked if first_image else None,
                "images": last_image - first_image if first_image else None,
                "after_images": ended - last_image if last_image else None,
                "asked": count, "stored": stored}
    finally:
        mq.close()


def wget_once(server):
    folder = tempfile.mkdtemp(prefix="mq-bench-wget-")
    try:
        started = time.monotonic()
        subprocess.run(["wget", "--page-requisites", "--no-verbose", "--no-proxy", "-e", "robots=off",
                        "-P", folder, server.url(PAGE)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wall = time.monotonic() - started
        stored = sum(len(names) for _, _, names in os.walk(folder)) - 1  # less the page
        return {"total": wall, "stored": stored}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=1)
    args = parser.parse_args()
    if not shutil.which("wget"):
        raise SystemExit("many_images: wget is not installed")
    server = e2e.Server()
    server.hits = hits = TimedHits()
    try:
        serve_page(server)
        print("%-7s %-8s %8s %8s %8s %8s %7s %7s" % ("program", "status", "total", "to img", "images",
                                                  "after", "asked", "stored"))
        for _ in range(args.repeat):
            q = qlmain_once(args.build, server, hits)
            print("%-7s %-8s %7.2fs %7.2fs %7.2fs %7.2fs %7d %7d" % (
                "QLMain", q["status"], q["total"], q["to_first_image"] or 0, q["images"] or 0,
                q["after_images"] or 0, q["asked"], q["stored"]))
            w = wget_once(server)
            print("%-7s %-8s %7.2fs %8s %8s %8s %7s %7d" % ("wget", "", w["total"], "", "", "", "", w["stored"]))
        print("load average: %.1f %.1f %.1f" % os.getloadavg())
    finally:
        server.close()


if __name__ == "__main__":
    main()
