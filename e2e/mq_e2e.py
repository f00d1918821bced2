"""The end-to-end harness: an installed My Quorrel in a private home, a web server on 127.0.0.1
whose pages the test sets, QLNewVigilet from the build tree (the installation does not hold it)
to make vigilets, one start of the real QLMain per run, and readers of the vigilet list and the
snapshot archive on disk.

Nothing here reaches outside the machine: the server listens on 127.0.0.1 only and every
program runs with NO_PROXY=127.0.0.1 and the setting ProxyEnable "no".
"""

import hashlib
import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

# The suite's helpers that the installation does not hold, by their paths in the build tree.
BUILD_TREE_HELPERS = {"QLNewVigilet": os.path.join("core", "tools", "QLNewVigilet")}

# Every wait ends on its event; these bounds only keep a hung program from holding the suite, and
# nothing is asserted on wall time. RUN_TIMEOUT bounds the waits for one step of a run (the program
# asks for a page, a gate opens, the list file changes); RUN_HANG_GUARD bounds the wait for a whole
# run's lines, far above the program's own limits of a run (a page gives up after 120 s, the images
# of a snapshot after 300 s) and above what a loaded machine adds to them; EXIT_TIMEOUT bounds the
# end after SIGTERM, which the program keeps short by giving up runs that do not stop.
RUN_TIMEOUT = 120
RUN_HANG_GUARD = 1200
EXIT_TIMEOUT = 60


class Route:
    """One address of the server: what it answers."""

    def __init__(self, body=b"", status=200, headers=None, content_type="text/html; charset=utf-8",
                 stream_bytes=0, gate=None, trickle=None, hold=False, length=None):
        self.body = body
        self.status = status
        self.headers = dict(headers or {})
        self.content_type = content_type
        self.stream_bytes = stream_bytes  # > 0: that many bytes of filler after `body`
        self.gate = gate                  # a threading.Event the answer waits for
        self.trickle = trickle            # seconds: after `body`, one byte ("x") per interval
        self.hold = hold                  # after `body`, send nothing more and keep the connection
        self.length = length              # the Content-Length announced, when not the real one


class Server:
    """An HTTP server on 127.0.0.1 in a thread of the test process."""

    def __init__(self):
        self.routes = {}
        self.hits = {}
        self._lock = threading.Lock()
        self.closing = threading.Event()  # ends every trickling or held answer
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                with server._lock:
                    route = server.routes.get(path)
                    server.hits.setdefault(path, threading.Event()).set()
                if route is None:
                    route = Route(b"<html><body><p>Not found</p></body></html>", status=404)
                if route.gate is not None:
                    route.gate.wait(RUN_TIMEOUT)
                try:
                    self.send_response(route.status)
                    self.send_header("Content-Type", route.content_type)
                    for name, value in route.headers.items():
                        self.send_header(name, value)
                    length = route.length if route.length is not None else len(route.body) + route.stream_bytes
                    self.send_header("Content-Length", str(length))
                    self.end_headers()
                    self.wfile.write(route.body)
                    left = route.stream_bytes
                    chunk = b"<div>" + b"x" * 1018 + b"</div>"
                    while left > 0:
                        piece = chunk[:left]
                        self.wfile.write(piece)
                        left -= len(piece)
                    self.wfile.flush()
                    if route.trickle:
                        while not server.closing.wait(route.trickle):
                            self.wfile.write(b"x")
                            self.wfile.flush()
                    elif route.hold:
                        server.closing.wait()
                    self.close_connection = True
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the client gave up, as it should for a page that is too large

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def set(self, path, route):
        with self._lock:
            self.routes[path] = route if isinstance(route, Route) else Route(route)

    def hit_event(self, path):
        with self._lock:
            return self.hits.setdefault(path, threading.Event())

    def close(self):
        self.closing.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def closed_port():
    """A port on 127.0.0.1 that nothing listens on."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def page(*paragraphs, title="E2E page", extra=""):
    """A small HTML page with one paragraph per text, in a fixed element tree."""
    body = "".join("<p>%s</p>" % p for p in paragraphs)
    return ("<html><head><title>%s</title></head><body><h1>Daily news</h1>%s%s</body></html>"
            % (title, body, extra)).encode("utf-8")


def tree_digest(root, skip_hidden=False):
    """Relative path -> sha256 of every file (and None for every folder) under root."""
    result = {}
    if not os.path.isdir(root):
        return result
    for folder, dirs, files in os.walk(root):
        if skip_hidden:
            dirs[:] = [d for d in dirs if not d.startswith(".")]
        for d in dirs:
            result[os.path.relpath(os.path.join(folder, d), root) + "/"] = None
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as fh:
                result[os.path.relpath(path, root)] = hashlib.sha256(fh.read()).hexdigest()
    return result


class Vigilet:
    def __init__(self, name, vid, path):
        self.name = name
        self.id = vid
        self.path = path

    @property
    def bare_id(self):
        return self.id.strip("{}")


class RunResult:
    def __init__(self, lines, stderr, returncode):
        self.lines = lines
        self.stderr = stderr
        self.returncode = returncode

    def fields_of(self, vigilet):
        """The fields of the vigilet's run line (name, status, result count and, for an Error or
        a Warning, the reason), or None."""
        for line in self.lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) in (3, 4) and fields[0] == vigilet.name:
                return fields
        return None

    def line_of(self, vigilet):
        """(status, result count) of the vigilet's run line, or None."""
        fields = self.fields_of(vigilet)
        return (fields[1], int(fields[2])) if fields else None

    def reason_of(self, vigilet):
        """The reason an Error or Warning run line gives ("" for other runs), or None without a line."""
        fields = self.fields_of(vigilet)
        return (fields[3] if len(fields) == 4 else "") if fields else None


def finish_refused(proc, message):
    """Waits until a started program that refuses to start has said `message` on standard error
    (it also shows it in a box, which waits for an answer), then ends the box with SIGTERM.
    Returns (stdout, stderr, True when the message came and the program ended)."""
    err = []

    def read_err():
        for line in proc.stderr:
            err.append(line)
            if message in "".join(err) and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)

    reader = threading.Thread(target=read_err, daemon=True)
    reader.start()
    try:
        out = proc.stdout.read() if proc.stdout else ""
        proc.wait(RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return "", "".join(err), False
    reader.join(EXIT_TIMEOUT)
    return out, "".join(err), message in "".join(err)


def finish(proc, sig=None):
    """Sends sig (when given) to a started program and waits for it to end; one that has not
    ended within EXIT_TIMEOUT is killed. Returns (stdout, stderr, True when it ended by itself)."""
    if sig is not None and proc.poll() is None:
        proc.send_signal(sig)
    try:
        out, err = proc.communicate(timeout=EXIT_TIMEOUT)
        return out, err, True
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return "", "", False


def check_toolkit_faults(result):
    """A toolkit assertion or a GLib CRITICAL message on QLMain's standard error is a fault of the
    program."""
    faults = [l for l in result.stderr.splitlines() if "QLMain: wx assertion failed" in l or "-CRITICAL **" in l]
    if faults:
        raise AssertionError("QLMain reported toolkit faults:\n" + "\n".join(faults))


class Installation:
    """My Quorrel installed into a temporary prefix and set up for a temporary user. close()
    ends every QLMain it started and removes the whole temporary folder."""

    def __init__(self, build_dir, tag="e2e"):
        self.build = build_dir
        self.root = tempfile.mkdtemp(prefix="mq-%s-" % tag)
        self._started = []
        try:
            self._set_up(build_dir)
        except BaseException:
            self.close()
            raise

    def _set_up(self, build_dir):
        self.prefix = os.path.join(self.root, "prefix")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "NO_PROXY": "127.0.0.1,localhost",
            "no_proxy": "127.0.0.1,localhost",
        })
        self.env.pop("XDG_DOCUMENTS_DIR", None)
        subprocess.run(["cmake", "--install", build_dir, "--prefix", self.prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=RUN_TIMEOUT)
        self.data = os.path.join(self.env["XDG_DATA_HOME"], "My Quorrel")
        self.settings = os.path.join(self.data, "settings.xml")
        self.list_path = os.path.join(self.data, "vigilet_list.xml")
        self.documents = os.path.join(self.home, "Documents", "My Quorrel")
        self.vigilets = os.path.join(self.documents, "Vigilets")
        self.snapshots = os.path.join(self.documents, "Web page snapshots")
        self.program("QLSetup")
        self.set_setting("ProxyEnable", "no")
        self.set_setting("ShowStartupWizard", "no")
        self._made_at = 0.0

    def close(self):
        for proc in self._started:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def program(self, name, *args, check=True):
        path = os.path.join(self.build, BUILD_TREE_HELPERS[name]) if name in BUILD_TREE_HELPERS \
            else os.path.join(self.prefix, name)
        done = subprocess.run([path] + list(args), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=EXIT_TIMEOUT)
        if check and done.returncode != 0:
            raise AssertionError("%s %s failed (%d): %s%s" % (name, args, done.returncode, done.stdout,
                                                             done.stderr))
        return done

    # ---- settings, vigilets and the vigilet list ----

    def set_setting(self, name, value):
        tree = ET.parse(self.settings)
        for param in tree.iter("Param"):
            if param.get("name") == name:
                param.set("value", value)
                break
        else:
            raise AssertionError("no setting " + name)
        tree.write(self.settings, encoding="utf-8", xml_declaration=True)

    def make_vigilet(self, url, name, *extra):
        done = self.program("QLNewVigilet", "--name", name, *extra, url)
        fields = dict(re.findall(r"^(\w[\w ]*?):\s+(.*)$", done.stdout, re.M))
        self._made_at = time.time()
        return Vigilet(name, fields["Id"], fields["File"])

    def list_entries(self):
        if not os.path.exists(self.list_path):
            return {}
        return {t.get("path"): dict(t.attrib) for t in ET.parse(self.list_path).getroot().iter("Task")}

    def clear_lastrun(self, *vigilets):
        """Makes these "Once only" vigilets due again."""
        tree = ET.parse(self.list_path)
        paths = {v.path for v in vigilets}
        for task in tree.getroot().iter("Task"):
            if task.get("path") in paths:
                task.set("lastrun", "")
                paths.discard(task.get("path"))
        if paths:
            raise AssertionError("not in the vigilet list: %s" % sorted(paths))
        tree.write(self.list_path, encoding="utf-8", xml_declaration=True)

    def mark_run(self, *vigilets):
        """Gives these vigilets a last run, so that a start does not run them."""
        tree = ET.parse(self.list_path)
        paths = {v.path for v in vigilets}
        for task in tree.getroot().iter("Task"):
            if task.get("path") in paths:
                task.set("lastrun", time.strftime("%m/%d/%Y %H:%M:%S"))
        tree.write(self.list_path, encoding="utf-8", xml_declaration=True)

    @staticmethod
    def edit_vigilet(vigilet, change):
        """Calls change(root element) on the vigilet file and writes it back."""
        tree = ET.parse(vigilet.path)
        change(tree.getroot())
        tree.write(vigilet.path, encoding="utf-8", xml_declaration=True)

    @staticmethod
    def set_param(vigilet, item_id, param_id, value):
        def change(root):
            for item in root.iter("TaskItem"):
                if item.get("id") == str(item_id):
                    for param in item.findall("Param"):
                        if param.get("id") == str(param_id):
                            param.set("value", value)
                            return
            raise AssertionError("no parameter %s of item %s" % (param_id, item_id))
        Installation.edit_vigilet(vigilet, change)

    # ---- QLMain ----

    def start_qlmain(self, **extra_env):
        # A vigilet's start time has minute precision and is due once a second of it has passed.
        wait = self._made_at + 1.2 - time.time()
        if wait > 0:
            time.sleep(wait)
        proc = subprocess.Popen([os.path.join(self.prefix, "QLMain")], env=dict(self.env, **extra_env),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self._started.append(proc)
        return proc

    def run(self, *vigilets, expect_start=True):
        """One start of QLMain: waits for the run line of every given vigilet (the hang guard
        RUN_HANG_GUARD only ends a program that never gets there), then SIGTERM."""
        proc = self.start_qlmain()
        lines, errors, seen, readers = read_run_lines(proc, {v.name for v in vigilets})
        if not vigilets:
            # Nothing to wait for but the start itself: its signal handlers are set once it holds
            # its lock.
            self.wait_for_lock(proc)
            seen.set()
        got_all = seen.wait(RUN_HANG_GUARD)
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise AssertionError("QLMain did not end after SIGTERM")
        for r in readers:
            r.join(EXIT_TIMEOUT)
        proc.stdout.close()
        proc.stderr.close()
        result = RunResult(lines, "".join(errors), proc.returncode)
        check_toolkit_faults(result)
        missing = [v.name for v in vigilets if result.line_of(v) is None]
        if expect_start and (not got_all or missing or proc.returncode != 0):
            raise AssertionError("QLMain run incomplete: missing %s, exit %s\nstdout: %s\nstderr: %s"
                                 % (missing, proc.returncode, "".join(lines), result.stderr))
        return result

    @property
    def lock_path(self):
        return os.path.join(self.data, "QLMain.lock")

    def wait_for_lock(self, proc):
        """Waits until the running QLMain holds its single-instance lock (seen in /proc/locks, so
        that looking never takes the lock); False when it ended first."""
        deadline = time.time() + RUN_TIMEOUT
        while time.time() < deadline and proc.poll() is None:
            if holds_flock(proc.pid, self.lock_path):
                return True
            time.sleep(0.05)
        return False

    # ---- the snapshot archive ----

    def vigilet_folder(self, vigilet):
        """The vigilet's folder in the archive, or None."""
        if not os.path.isdir(self.snapshots):
            return None
        suffix = "(%s)" % vigilet.bare_id
        found = [n for n in os.listdir(self.snapshots) if n.endswith(suffix)]
        return os.path.join(self.snapshots, found[0]) if found else None

    def runs(self, vigilet):
        """The vigilet's visible run folders, oldest first."""
        folder = self.vigilet_folder(vigilet)
        if folder is None or not os.path.isdir(folder):
            return []
        names = [n for n in os.listdir(folder) if not n.startswith(".") and os.path.isdir(os.path.join(folder, n))]
        return [os.path.join(folder, n) for n in sorted(names, key=run_folder_key)]


def read_run_lines(proc, names):
    """Reads a started QLMain's output on threads of their own: (its run lines so far, its
    standard error once it has ended, an event set once every vigilet named has its line or the
    output ended, the reader threads)."""
    lines, errors = [], []
    seen = threading.Event()

    def read_out():
        for line in proc.stdout:
            lines.append(line)
            if names <= {l.split("\t", 1)[0] for l in lines}:
                seen.set()
        seen.set()

    readers = [threading.Thread(target=read_out, daemon=True),
               threading.Thread(target=lambda: errors.append(proc.stderr.read()), daemon=True)]
    for r in readers:
        r.start()
    return lines, errors, seen, readers


def close_main_window(pid):
    """Asks the main window of the program with this process id to close, as its close box does
    (the window manager's WM_DELETE_WINDOW message, sent straight to the window on $DISPLAY, so
    that no window manager is needed). False when no such window is shown."""
    import ctypes
    import ctypes.util

    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    Window = Atom = ctypes.c_ulong

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                    ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                    ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                    ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = Window
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = Atom
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                               ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                       Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_void_p)]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Attributes)]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        return False
    try:
        atom = {name: x11.XInternAtom(display, name.encode(), 0)
                for name in ("_NET_WM_PID", "WM_PROTOCOLS", "WM_DELETE_WINDOW")}

        def cardinal(window, name):
            kind, form, count, after, data = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), \
                ctypes.c_void_p()
            if x11.XGetWindowProperty(display, window, atom[name], 0, 1, 0, 0, ctypes.byref(kind),
                                      ctypes.byref(form), ctypes.byref(count), ctypes.byref(after),
                                      ctypes.byref(data)) != 0 or not data.value:
                return None
            value = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] if form.value == 32 and count.value else None
            x11.XFree(data)
            return value

        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(count)):
            return False
        windows = [children[k] for k in range(count.value)]
        if children:
            x11.XFree(children)
        sent = False
        for window in windows:
            attributes = Attributes()
            if cardinal(window, "_NET_WM_PID") != pid or \
                    not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) or \
                    attributes.map_state != 2 or attributes.override_redirect:  # shown, not a popup
                continue
            event = Event()
            event.client.type = 33  # ClientMessage
            event.client.window = window
            event.client.message_type = atom["WM_PROTOCOLS"]
            event.client.format = 32
            event.client.data[0] = atom["WM_DELETE_WINDOW"]
            x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            sent = True
        x11.XFlush(display)
        return sent
    finally:
        x11.XCloseDisplay(display)


def holds_flock(pid, path):
    try:
        inode = os.stat(path).st_ino
        with open("/proc/locks") as fh:
            for line in fh:
                fields = line.split()
                if "->" in fields:
                    continue  # a waiter
                if len(fields) >= 6 and fields[1] == "FLOCK" and fields[4] == str(pid) and \
                        fields[5].rsplit(":", 1)[-1] == str(inode):
                    return True
    except OSError:
        pass
    return False


def run_folder_key(name):
    """MM-DD-YYYY hh-mm-ss-ms in time order."""
    m = re.match(r"(\d+)-(\d+)-(\d+) (\d+)-(\d+)-(\d+)-(\d+)", name)
    if not m:
        return (9999,) + (0,) * 6 + (name,)
    mo, d, y, h, mi, s, ms = (int(x) for x in m.groups())
    return (y, mo, d, h, mi, s, ms, name)


def info_files(run_folder):
    """The File records of the run's .ql_info as dicts."""
    infos = [n for n in os.listdir(run_folder) if n.endswith(".ql_info")]
    assert len(infos) == 1, "run folder %s holds %s" % (run_folder, infos)
    root = ET.parse(os.path.join(run_folder, infos[0])).getroot()
    return [dict(f.attrib) for f in root.iter("File")]


def changes(run_folder, file_name):
    """{group: {id: value}} of the result's .ql_changes."""
    stem = file_name.rsplit(".", 1)[0]
    root = ET.parse(os.path.join(run_folder, stem + ".ql_changes")).getroot()
    result = {}
    for group in ("ChangesTexts", "NewHtmls", "RemovedHtmls"):
        result[group] = {i.get("id"): i.get("value") for g in root.iter(group) for i in g.findall("Item")}
    return result


def tag_id(run_folder, file_name, tag, text):
    """The mql id of the first element of that tag whose markup holds the text, from .ql_tags."""
    stem = file_name.rsplit(".", 1)[0]
    root = ET.parse(os.path.join(run_folder, stem + ".ql_tags")).getroot()
    for item in root.iter("Item"):
        if (item.get("tagname") or "").lower() == tag and text in (item.get("html") or ""):
            return item.get("id")
    raise AssertionError("no <%s> holding %r in %s" % (tag, text, run_folder))


def read_bytes(path):
    with open(path, "rb") as fh:
        return fh.read()


def normalized_files(folder, replacements):
    """{path relative to the folder: bytes} of every file under it, with each (old, new) bytes of
    `replacements` replaced and the dates of the result descriptions taken out."""
    files = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            data = read_bytes(path)
            for old, new in replacements:
                data = data.replace(old, new)
            if name.endswith(".ql_info"):
                data = re.sub(rb'(date(?:text)?=")[^"]*(")', rb"\1<date>\2", data)
            files[os.path.relpath(path, folder)] = data
    return files


def read_page(run_folder, file_name):
    return read_bytes(os.path.join(run_folder, file_name))
