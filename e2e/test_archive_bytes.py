"""The snapshot archive, byte for byte: the installed program checks a fixed set of pages twice (the
first check, then one after a paragraph changed in two of them) and every file it stores must be
the one kept in e2e/archive_expected/, apart from what differs from run to run: the vigilet Id,
the run folders' time stamps, the dates in the descriptions, the temporary home's path and the server's port.

Run it:                   MQ_BUILD_DIR=<build> /usr/bin/python3 test_archive_bytes.py
Write the expected files: MQ_WRITE_EXPECTED=1 MQ_BUILD_DIR=<build> /usr/bin/python3 test_archive_bytes.py
"""

import base64
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mq_e2e as e2e  # noqa: E402
from test_e2e import InstalledTest  # noqa: E402

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "archive_expected")

# A 2 x 2 PNG and a 1 x 1 GIF.
PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVQI12P4z8DAwMDAxMDAwMAAAA4AAwG0ZUleAAAAAElFTkSuQmCC")
GIF = base64.b64decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")

CHANGED = "This sentence was added between the two checks."


def table_page():
    rows = "".join("<tr><td>Row %d</td><td>Value &amp; %d &lt;%d&gt;</td><td><a href=\"item%d.html\">item %d</a></td>"
                   "</tr>" % (n, n * 7, n * 3, n, n) for n in range(1, 41))
    return ("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html><head><title>Prices</title>"
            "<meta name=\"description\" content=\"The price list\"><link rel=\"stylesheet\" href=\"style.css\">"
            "<script>var tracking = 1;</script></head><body bgcolor=\"#ffffff\" onload=\"start()\">"
            "<h1>Price list</h1><p>The prices below are those of this week, &copy; the shop.</p>"
            "<img src=\"images/logo.png\" alt=\"Logo\"><table border=\"1\">%s</table>"
            "<p>Questions? Write to <a href=\"mailto:shop@example.org\">the shop</a>.</p>"
            "<p>Second paragraph with <b>bold</b>, <i>italic</i> and a <font color=red>font left open.</p>"
            "</body></html>" % rows).encode("utf-8")


def article_page():
    items = "".join("<li>Point %d of the list, with <em>emphasis</em> and a link to "
                    "<a href=\"/docs/part%d.html#s%d\">part %d</a></li>" % (n, n, n, n) for n in range(1, 16))
    return ("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "<title>Article \u00e9t\u00e9</title></head><body><div id=\"main\" class=\"content\">"
            "<h2>Caf\u00e9 notes \u2014 \u65e5\u672c\u8a9e</h2><p>First paragraph: caf\u00e9, na\u00efve, \u00fcber "
            "and \u20ac 10.</p><ul>%s</ul><pre>  preformatted   text\n    keeps  its   spaces &amp; lines\n</pre>"
            "<p>A paragraph with a line<br>break and a</br>stray end tag.</p>"
            "<img src=\"/pics/photo.gif\" width=\"1\" height=\"1\"><img src=\"http://127.0.0.1:1/far.png\">"
            "<object data=\"movie.swf\"><param name=\"q\" value=\"1\"></object><embed src=\"x.swf\">"
            "<form action=\"/search\"><input type=\"text\" name=\"q\"><input type=\"image\" src=\"go.png\"></form>"
            "<p>Last paragraph of the article.</p></div></body></html>" % items).encode("utf-8")


def latin1_page():
    return ("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
            "<title>Ancienne page</title></head><body><center><font face=\"Arial\" size=\"2\">"
            "<p>Une page encod\u00e9e en Latin-1, avec des accents : \u00e0 \u00e2 \u00e7 \u00e8 \u00e9.</p>"
            "<table><tr><td><p>Cellule une<td>Cellule deux</table>"
            "<p>Derni\u00e8re ligne &nbsp; avec espace ins\u00e9cable.</p></font></center></body></html>"
            ).encode("iso-8859-1")


def nested_page():
    depth = "".join("<div class=\"d%d\">" % n for n in range(30))
    close = "</div>" * 30
    return ("<html><head><title>Nested</title><style>p { color: red }</style></head><body>%s"
            "<p>Deep paragraph one.</p><p>Deep paragraph two with <span>a span <a href=\"x\">and a link</a></span>.</p>"
            "%s<dl><dt>Term</dt><dd>Definition of the term.</dd></dl><blockquote>Quoted text.</blockquote>"
            "<p onclick=\"go()\">Clickable paragraph.</p></body></html>" % (depth, close)).encode("utf-8")


PAGES = [
    ("/shop/prices.html", table_page(), "text/html; charset=utf-8"),
    ("/articles/summer.html", article_page(), "text/html"),
    ("/old/page.html", latin1_page(), "text/html; charset=iso-8859-1"),
    ("/nested.html", nested_page(), "text/html; charset=utf-8"),
]
CHANGED_PAGES = ("/shop/prices.html", "/nested.html")


def changed(body):
    at = body.index(b"<p>") + 3
    return body[:at] + CHANGED.encode() + b" " + body[at:]


class ArchiveBytes(InstalledTest):
    """Every stored file of two checks, compared with the expected files."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        server, mq = cls.server, cls.mq
        server.set("/shop/images/logo.png", e2e.Route(PNG, content_type="image/png"))
        server.set("/pics/photo.gif", e2e.Route(GIF, content_type="image/gif"))
        for path, body, content_type in PAGES:
            server.set(path, e2e.Route(body, content_type=content_type))
        cls.vigilets = [mq.make_vigilet(server.url(path), "Bytes %d" % n) for n, (path, _, _) in enumerate(PAGES, 1)]
        mq.run(*cls.vigilets)
        for path, body, content_type in PAGES:
            if path in CHANGED_PAGES:
                server.set(path, e2e.Route(changed(body), content_type=content_type))
        mq.clear_lastrun(*cls.vigilets)
        mq.run(*cls.vigilets)

    def normalized(self, vigilet):
        """{relative path: bytes} of the vigilet's archive folder, with the run-dependent parts replaced."""
        folder = self.mq.vigilet_folder(vigilet)
        self.assertIsNotNone(folder)
        runs = self.mq.runs(vigilet)
        replacements = [(self.mq.root.encode(), b"<root>"), (vigilet.bare_id.encode(), b"<id>"),
                        (self.server.url("").encode(), b"http://<server>")]
        for number, run in enumerate(runs, 1):
            replacements.append((os.path.basename(run).encode(), b"run%d" % number))
        files = {}
        for number, run in enumerate(runs, 1):
            for name, data in e2e.normalized_files(run, replacements).items():
                files[os.path.join("run%d" % number, name)] = data
        return files

    def test_every_stored_file_is_as_expected(self):
        write = os.environ.get("MQ_WRITE_EXPECTED") == "1"
        for vigilet in self.vigilets:
            files = self.normalized(vigilet)
            expected_root = os.path.join(EXPECTED, vigilet.name)
            if write:
                shutil.rmtree(expected_root, ignore_errors=True)
                for name, data in files.items():
                    os.makedirs(os.path.dirname(os.path.join(expected_root, name)), exist_ok=True)
                    with open(os.path.join(expected_root, name), "wb") as fh:
                        fh.write(data)
                continue
            with self.subTest(vigilet=vigilet.name):
                expected = {}
                for base, _, names in os.walk(expected_root):
                    for name in names:
                        path = os.path.join(base, name)
                        expected[os.path.relpath(path, expected_root)] = e2e.read_bytes(path)
                self.assertTrue(expected, "no expected files for %s" % vigilet.name)
                self.assertEqual(sorted(files), sorted(expected))
                for name in sorted(files):
                    self.assertEqual(files[name], expected[name], "%s/%s differs" % (vigilet.name, name))

    def test_the_changed_pages_and_only_they_kept_a_second_snapshot(self):
        for (path, _, _), vigilet in zip(PAGES, self.vigilets):
            self.assertEqual(len(self.mq.runs(vigilet)), 2 if path in CHANGED_PAGES else 1, vigilet.name)


if __name__ == "__main__":
    unittest.main()
