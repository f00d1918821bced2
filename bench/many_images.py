"""A page of 2,000 small images on 127.0.0.1, fetched by the installed QLMain (one vigilet that
stores the page with its images on the disk) and by `wget --page-requisites` in the same run,
quiet and then beside one busy loop per core.

The server is this script's own and is not the bottleneck: a thread per connection, Nagle off,
each answer (headers and body) sent in one write, connections kept open between requests
(HTTP/1.1 keep-alive) as long as the client keeps them. It counts the connections each program
opens and the time it spends answering.

QLMain's time is from the server's answer to the page's first request until the vigilet's run
line: the download, the page's processing, the snapshot with its images and the list's update,
without the program's own start. It stores at most 1,000 images of one page (the rest keep their
web addresses); wget fetches all 2,000. The phases of QLMain's time come from the server: the
first and the last image asked for. The figures to compare are the times per image: QLMain's
images phase over the images it stored, and wget's whole time over the images it fetched.

QLMain opens its window, so this runs under an X server; wget comes with
`scripts/install-deps --bench`:
  xvfb-run -a /usr/bin/python3 bench/many_images.py BUILD_DIR [--repeat N] [--loads quiet,busy]
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import mq_e2e as e2e  # noqa: E402

IMAGES = 2000
PAGE = "/many-images"
# QLMain's time per stored image may be at most this many times wget's per fetched image.
TARGET_RATIO = 2.0


class FastServer:
    """An HTTP/1.1 server on 127.0.0.1 that answers GET requests with canned responses."""

    def __init__(self):
        self.routes = {}
        self.first = {}
        self.last = {}
        self.connections = 0
        self.busy = 0.0  # seconds spent between a request's arrival and its answer's send
        self._lock = threading.Lock()
        self._listen = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listen.bind(("127.0.0.1", 0))
        self._listen.listen(128)
        self.port = self._listen.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def set(self, path, body, content_type):
        head = ("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
                % (content_type, len(body))).encode()
        self.routes[path] = head + body

    def reset(self):
        with self._lock:
            self.first.clear()
            self.last.clear()
            self.connections = 0
            self.busy = 0.0

    def close(self):
        self._listen.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._listen.accept()
            except OSError:
                return
            client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self._lock:
                self.connections += 1
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        pending = b""
        not_found = b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
        try:
            while True:
                end = pending.find(b"\r\n\r\n")
                while end < 0:
                    data = client.recv(65536)
                    if not data:
                        return
                    pending += data
                    end = pending.find(b"\r\n\r\n")
                started = time.monotonic()
                head, pending = pending[:end], pending[end + 4:]
                lines = head.split(b"\r\n")
                parts = lines[0].split(b" ")
                path = parts[1].split(b"?", 1)[0].decode("latin-1") if len(parts) > 2 else ""
                close = any(l.lower().startswith(b"connection:") and b"close" in l.lower() for l in lines[1:]) \
                    or lines[0].endswith(b"HTTP/1.0")
                client.sendall(self.routes.get(path, not_found))
                now = time.monotonic()
                with self._lock:
                    self.first.setdefault(path, started)
                    self.last[path] = started
                    self.busy += now - started
                if close:
                    return
        except OSError:
            pass
        finally:
            client.close()


def serve_page(server):
    body = "".join('<img src="/many/%d.png">' % i for i in range(IMAGES))
    server.set(PAGE, ("<html><head><title>Many images</title></head><body><p>%s</p></body></html>"
                      % body).encode(), "text/html; charset=utf-8")
    for i in range(IMAGES):
        server.set("/many/%d.png" % i, b"PNG%d" % i, "image/png")


def image_times(server, since):
    times = [t for path, t in server.first.items() if path.startswith("/many/") and t >= since]
    if not times:
        return None, None, 0
    return min(times), max(t for p, t in server.last.items() if p.startswith("/many/")), len(times)


def qlmain_once(build, server):
    mq = e2e.Installation(build, "bench-images")
    try:
        mq.set_setting("AnalyzeTaskPeriodSec", "1")
        mq.run()
        vigilet = mq.make_vigilet(server.url(PAGE), "many images")
        server.reset()
        proc = mq.start_qlmain()
        lines, _, seen, readers = e2e.read_run_lines(proc, {vigilet.name})
        seen.wait(e2e.RUN_HANG_GUARD)
        ended = time.monotonic()
        e2e.finish(proc, e2e.signal.SIGTERM)
        for r in readers:
            r.join(e2e.EXIT_TIMEOUT)
        fields = e2e.RunResult(lines, "", proc.returncode).fields_of(vigilet)
        asked = server.first.get(PAGE)
        if asked is None:
            raise SystemExit("many_images: QLMain never asked for the page: %s" % "".join(lines))
        first_image, last_image, count = image_times(server, asked)
        runs = mq.runs(vigilet)
        stored = len(os.listdir(os.path.join(runs[0], "images"))) if runs else 0
        return {"status": fields[1] if fields else "no run line", "total": ended - asked,
                "to_first_image": first_image - asked if first_image else None,
                "images": last_image - first_image if first_image else None,
                "after_images": ended - last_image if last_image else None,
                "asked": count, "stored": stored, "connections": server.connections, "busy": server.busy}
    finally:
        mq.close()


def wget_once(server):
    folder = tempfile.mkdtemp(prefix="mq-bench-wget-")
    try:
        server.reset()
        started = time.monotonic()
        subprocess.run(["wget", "--page-requisites", "--no-verbose", "--no-proxy", "-e", "robots=off",
                        "-P", folder, server.url(PAGE)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wall = time.monotonic() - started
        stored = sum(len(names) for _, _, names in os.walk(folder)) - 1  # less the page
        return {"total": wall, "stored": stored, "connections": server.connections, "busy": server.busy}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def busy_loops(count):
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(count)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--loads", default="quiet,busy",
                        help="quiet: nothing of its own beside; busy: one busy loop per core (%d)" % os.cpu_count())
    args = parser.parse_args()
    if not shutil.which("wget"):
        raise SystemExit("many_images: wget is not installed (scripts/install-deps --bench installs it)")
    server = FastServer()
    try:
        serve_page(server)
        print("%-7s %-6s %-8s %8s %8s %8s %7s %7s %6s %8s %9s %6s" % (
            "program", "load", "status", "total", "to img", "images", "asked", "stored", "conns", "server",
            "per image", "ratio"))
        for load in args.loads.split(","):
            loops = busy_loops(os.cpu_count()) if load == "busy" else []
            ratios = []
            try:
                for _ in range(args.repeat):
                    q = qlmain_once(args.build, server)
                    q_per = (q["images"] or 0) / q["stored"] if q["stored"] else float("nan")
                    w = wget_once(server)
                    w_per = w["total"] / w["stored"] if w["stored"] else float("nan")
                    print("%-7s %-6s %-8s %7.2fs %7.2fs %7.2fs %7d %7d %6d %7.2fs %7.2fms %6.2f" % (
                        "QLMain", load, q["status"], q["total"], q["to_first_image"] or 0, q["images"] or 0,
                        q["asked"], q["stored"], q["connections"], q["busy"], q_per * 1000, q_per / w_per))
                    print("%-7s %-6s %-8s %7.2fs %8s %8s %7s %7d %6d %7.2fs %7.2fms" % (
                        "wget", load, "", w["total"], "", "", "", w["stored"], w["connections"], w["busy"],
                        w_per * 1000))
                    sys.stdout.flush()
                    ratios.append(q_per / w_per)
                ratios.sort()
                median = ratios[len(ratios) // 2]
                print("%s: QLMain's time per image is %.2f times wget's (median of %d; target: at most %g, %s); "
                      "load average %.1f %.1f %.1f" % ((load, median, len(ratios), TARGET_RATIO,
                                                       "met" if median <= TARGET_RATIO else "MISSED")
                                                      + os.getloadavg()))
            finally:
                for loop in loops:
                    loop.kill()
                    loop.wait()
    finally:
        server.close()


if __name__ == "__main__":
    main()
