"""Hostile servers, end to end: one table of rows, each a vigilet against a server that
misbehaves in one way, with the status its run must end with and what must (or must not) be
on disk afterwards. The rows of one group run side by side in one start of QLMain; a run also
shows that nothing else is lost (vigilet files, settings and the vigilet list stay as they were).

To add a row, append a Row to ROWS; a new group also needs its name in e2e/CMakeLists.txt.

Run one group:  MQ_BUILD_DIR=<build> /usr/bin/python3 test_hostile.py HostilePages
"""

import gzip
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mq_e2e as e2e  # noqa: E402

BUILD = os.environ.get("MQ_BUILD_DIR", "")
PAGE_FILE = "Download web page.html"
Route = e2e.Route

# The client's limits, as the rows meet them.
PAGE_TIME_LIMIT = 120
IMAGE_TIME_BUDGET = 300
MAX_RESPONSE_BYTES = 32 * 1024 * 1024


class Row:
    """One vigilet against one hostile server.

    group     the test class (one start of QLMain) the row belongs to
    name      the vigilet's name
    path      the address the vigilet watches, on the group's server
    routes    {path: Route or bytes} the server answers
    status    the status of the vigilet's run line and of its entry in the vigilet list
    stored    texts (str) the stored page holds, for a row that keeps a snapshot
    absent    texts (str) the stored page must not hold
    reason    a text the reason on the run line holds
    images    how many images the stored page refers to on the disk (each must be there), or None
    left_out  for a page with more images than a run stores: (images on the page, the text that
              says why the first of them are left out); the others may only be cut by the time
              budget of a run's images, which a busy machine can reach. None for other rows
    """

    def __init__(self, group, name, path, routes, status, stored=(), absent=(), reason=None, images=None,
                 left_out=None):
        self.images = images
        self.left_out = left_out
        self.group = group
        self.name = name
        self.path = path
        self.routes = routes
        self.status = status
        self.stored = stored
        self.absent = absent
        self.reason = reason


def html(text, head="", title="Hostile server row"):
    return ("<html><head>%s<title>%s</title></head><body><h1>Row</h1><p>%s</p></body></html>"
            % (head, title, text))


CYRILLIC = "Привет, мир: это страница в кодировке windows-1251."
JAPANESE = "日本語のページです。文字コードはシフトJISです。"
GERMAN = "Grüße aus Köln, ein Text in UTF-8."
TRICKLE_HEAD = b"<html><head><title>slow</title></head><body><p>"


def cp1251_page(bad_byte=False):
    page = html(CYRILLIC, '<meta charset="windows-1251">').encode("cp1251")
    # 0x98 is the one byte windows-1251 leaves undefined.
    return page.replace(",".encode(), b"\x98", 1) if bad_byte else page


def shift_jis_page(bad_byte=False):
    page = html(JAPANESE, "<meta charset=Shift_JIS>").encode("shift_jis")
    return page.replace("の".encode("shift_jis"), b"\xff", 1) if bad_byte else page


def redirect(code, target):
    return Route(b"<html><body><p>This redirect body is no page.</p></body></html>", status=code,
                 headers={"Location": target})


def redirect_rows():
    rows = []
    for code in (301, 302, 303, 307, 308):
        rows.append(Row("HostilePages", "redirect %d" % code, "/redirect%d" % code,
                        {"/redirect%d" % code: redirect(code, "/arrived%d" % code),
                         "/arrived%d" % code: html("Arrived after a %d redirect." % code).encode()},
                        "Success", stored=["Arrived after a %d redirect." % code],
                        absent=["This redirect body is no page."]))
    chain = {"/chain%d" % i: redirect(302, "/chain%d" % (i + 1)) for i in range(5)}
    chain["/chain5"] = html("Arrived after five redirects.").encode()
    rows.append(Row("HostilePages", "five redirects", "/chain0", chain, "Success",
                    stored=["Arrived after five redirects."]))
    six = {"/six%d" % i: redirect(301, "/six%d" % (i + 1)) for i in range(6)}
    six["/six6"] = html("The sixth redirect must not be followed.").encode()
    rows.append(Row("HostilePages", "sixth redirect", "/six0", six, "Error",
                    reason="more than 5 redirects in a row"))
    rows.append(Row("HostilePages", "redirect loop", "/loop-a",
                    {"/loop-a": redirect(302, "/loop-b"), "/loop-b": redirect(307, "/loop-a")}, "Error",
                    reason="the redirects run in a loop"))
    rows.append(Row("HostilePages", "redirect without location", "/nowhere",
                    {"/nowhere": Route(html("A redirect without Location is the page.").encode(), status=302)},
                    "Success", stored=["A redirect without Location is the page."]))
    return rows


def page_rows():
    # Shapes that libtidy would nest tens of thousands deep, and active content that a stored
    # page, opened from the disk, must not carry.
    title_divs = "<html><head><title>t</title></head><body>" + "<div>" * 200000 + "</body></html>"
    bold_divs = "<html><body>" + "<b><div></b>" * 100000 + "</body></html>"
    active = html('Active content is removed. <img src="/pixel.png" onerror="alert(1)">'
                  '<a href="javascript:alert(2)">link</a><a href=" VBScript:msgbox(3)">old</a>'
                  '<embed src="/movie.swf"><object data="/movie.swf"></object>'
                  '<script>alert(4)</script>').replace("<body>", '<body onload="alert(5)">')
    return [
        Row("HostilePages", "title then deep divs", "/title-divs", {"/title-divs": title_divs.encode()}, "Error",
            reason="nested too deeply"),
        Row("HostilePages", "bold reopened around divs", "/bold-divs", {"/bold-divs": bold_divs.encode()}, "Error",
            reason="nested too deeply"),
        Row("HostilePages", "handlers scripts and plug-ins", "/active",
            {"/active": active.encode(), "/pixel.png": Route(b"GIF89a", content_type="image/gif")}, "Success",
            stored=["Active content is removed."],
            absent=["onerror", "onload", "javascript:", "VBScript:", "<embed", "<object", "alert("], images=1),
    ]


def image_rows():
    # A page of 2,000 images keeps at most 1,000 of them on the disk and the rest at their web
    # addresses, and its warning says why; an image that trickles is given up at its time limit and
    # keeps its web address.
    many = html("".join('<img src="/many/%d.png">' % i for i in range(2000)))
    routes = {"/many-images": many.encode()}
    routes.update({"/many/%d.png" % i: Route(b"PNG%d" % i, content_type="image/png") for i in range(2000)})
    slow_image = html('A page with one slow image. <img src="/slow.png">')
    return [
        Row("HostilePages", "two thousand images", "/many-images", routes, "Warning",
            stored=["/many/1999.png"], left_out=(2000, "1000 over the limit of 1000 images per page")),
        Row("HostilePages", "trickling image", "/slow-image",
            {"/slow-image": slow_image.encode(),
             "/slow.png": Route(b"PNG", content_type="image/png", trickle=0.5, length=1000000)}, "Success",
            stored=["A page with one slow image.", "/slow.png"], images=0),
    ]


def slow_rows():
    # Five pages that never finish hold every worker slot (there are five); the normal page,
    # made last and so queued behind them, still runs once their time limit has ended them.
    # They send two bytes a second, more than the low-speed guard asks, so only the total time
    # limit ends them.
    rows = []
    for i in range(5):
        path = "/trickle%d" % i
        rows.append(Row("HostileServers", "trickling page %d" % i, path,
                        {path: Route(TRICKLE_HEAD, trickle=0.5, length=1000000)}, "Error",
                        reason="did not arrive within its time limit of %d seconds" % PAGE_TIME_LIMIT))
    rows.append(Row("HostileServers", "normal page behind them", "/normal",
                    {"/normal": html("The normal page runs once a slot is free.").encode()}, "Success",
                    stored=["The normal page runs once a slot is free."]))
    return rows


ROWS = [
    # Pages decode as their authors declared.
    Row("HostilePages", "windows-1251 meta charset", "/cp1251",
        {"/cp1251": Route(cp1251_page(), content_type="text/html; charset=iso-8859-1")}, "Success",
        stored=[CYRILLIC]),
    Row("HostilePages", "windows-1251 with a bad byte", "/cp1251-bad",
        {"/cp1251-bad": Route(cp1251_page(True), content_type="text/html")}, "Success",
        stored=["Привет\ufffd мир: это страница"]),
    Row("HostilePages", "Shift_JIS meta charset", "/sjis",
        {"/sjis": Route(shift_jis_page(), content_type="text/html")}, "Success", stored=[JAPANESE]),
    Row("HostilePages", "Shift_JIS with a bad byte", "/sjis-bad",
        {"/sjis-bad": Route(shift_jis_page(True), content_type="text/html")}, "Success",
        stored=["日本語\ufffdページです。文字コードはシフトJISです。"]),
    Row("HostilePages", "charset mentioned in the text", "/mention",
        {"/mention": html('%s Old mail said charset=koi8-r" in its header.' % GERMAN).encode("utf-8")}, "Success",
        stored=[GERMAN, 'charset=koi8-r']),
] + redirect_rows() + [
    # Compressed bodies.
    Row("HostilePages", "gzip body", "/gzip",
        {"/gzip": Route(gzip.compress(html("A page sent compressed, unasked.").encode()),
                        headers={"Content-Encoding": "gzip"})}, "Success",
        stored=["A page sent compressed, unasked."]),
    # A body that stops coming: the low-speed guard ends it after a minute.
    Row("HostilePages", "body that never completes", "/held",
        {"/held": Route(TRICKLE_HEAD, hold=True, length=1000000)}, "Error", reason="/held"),
    Row("HostilePages", "gzip bomb", "/bomb",
        {"/bomb": Route(gzip.compress(b"<html><body><p>" + b"\0" * (2 * MAX_RESPONSE_BYTES), 9),
                        headers={"Content-Encoding": "gzip"})}, "Error",
        reason="is larger than 32 MiB"),
] + page_rows() + image_rows() + slow_rows()


class HostileGroup:
    """The rows of one group, made as vigilets on one installation and run in one start
    (mixed into a unittest.TestCase per group by make_group)."""

    group = None

    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("MQ_BUILD_DIR is not set")
        cls.rows = [r for r in ROWS if r.group == cls.group]
        cls.mq = e2e.Installation(BUILD, cls.__name__)
        cls.addClassCleanup(cls.mq.close)
        cls.server = e2e.Server()
        cls.addClassCleanup(cls.server.close)
        mq = cls.mq
        # A full pass of the scheduler every second: a due vigilet starts as soon as a slot is
        # free, so the rows of a group share one run.
        mq.set_setting("AnalyzeTaskPeriodSec", "1")
        # The first start records the data folder and puts the folder settings right.
        mq.run()
        for row in cls.rows:
            for path, route in row.routes.items():
                cls.server.set(path, route)
        cls.vigilets = {row.name: mq.make_vigilet(cls.server.url(row.path), row.name) for row in cls.rows}
        cls.before = (e2e.tree_digest(mq.vigilets), e2e.tree_digest(mq.data).get("settings.xml"),
                      set(mq.list_entries()))
        cls.outcome = mq.run(*cls.vigilets.values())
        cls.after = (e2e.tree_digest(mq.vigilets), e2e.tree_digest(mq.data).get("settings.xml"),
                     set(mq.list_entries()))

    def check_row(self, row):
        vigilet = self.vigilets[row.name]
        line = self.outcome.line_of(vigilet)
        self.assertIsNotNone(line, "no run line")
        self.assertEqual(line[0], row.status)
        self.assertEqual(self.mq.list_entries()[vigilet.path].get("lastrun_status"), row.status)
        if row.reason is not None:
            self.assertIn(row.reason, self.outcome.reason_of(vigilet))
        runs = self.mq.runs(vigilet)
        if row.status == "Error":
            self.assertEqual(runs, [], "a failed run keeps no snapshot")
            return
        self.assertEqual(len(runs), 1, runs)
        self.assertIn(PAGE_FILE, [f["filename"] for f in e2e.info_files(runs[0])])
        stored = e2e.read_page(runs[0], PAGE_FILE).decode("utf-8")
        for text in row.stored:
            self.assertIn(text, stored)
        for text in row.absent:
            self.assertNotIn(text, stored)
        local = re.findall(r'src="(images/[^"]+)"', stored)
        for name in local:
            self.assertTrue(os.path.isfile(os.path.join(runs[0], name)), name)
        if row.images is not None:
            self.assertEqual(len(local), row.images)
        if row.left_out is not None:
            self.check_left_out(row, vigilet, stored, len(local))

    def check_left_out(self, row, vigilet, stored, local):
        """Every image of the page is on the disk or at its web address, and the warning counts
        the ones left out by the limits that cut them."""
        total, first_limit = row.left_out
        reason = self.outcome.reason_of(vigilet)
        said = re.fullmatch(r"(\d+) of %d images were not stored and keep their web addresses: %s"
                            r"(?:; (\d+) past the %d seconds that the images of a run may take)?\."
                            % (total, re.escape(first_limit), IMAGE_TIME_BUDGET), reason)
        self.assertIsNotNone(said, reason)
        first = int(re.match(r"\d+", first_limit).group())
        self.assertEqual(int(said.group(1)), first + int(said.group(2) or 0), reason)
        self.assertEqual(local, total - int(said.group(1)), reason)
        self.assertEqual(len(re.findall(r'src="%s/' % re.escape(self.server.url("")), stored)), int(said.group(1)))

    def test_nothing_else_is_lost(self):
        vigilet_files, settings, listed = self.before
        self.assertEqual(self.after[0], vigilet_files, "vigilet files")
        self.assertEqual(self.after[1], settings, "settings")
        self.assertEqual(self.after[2], listed, "vigilet list")
        self.assertEqual(self.outcome.returncode, 0)


def slug(name):
    return re.sub(r"\W+", "_", name).strip("_").lower()


def make_group(group):
    cls = type(group, (HostileGroup, unittest.TestCase), {"group": group, "__doc__": "Hostile servers: the %s rows." % group})
    for row in ROWS:
        if row.group == group:
            setattr(cls, "test_" + slug(row.name), lambda self, row=row: self.check_row(row))
    return cls


for _group in sorted({r.group for r in ROWS}):
    globals()[_group] = make_group(_group)
del _group


if __name__ == "__main__":
    unittest.main()
