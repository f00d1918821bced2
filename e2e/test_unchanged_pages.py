"""Unchanged pages: a run whose page and everything else are as they were for an earlier run takes
that run's outcome without processing the page, and nothing anybody can see differs from a run
that processed it. Two installations check the same pages side by side, one keeping its run
records in its cache folder, the other starting every check without them (every page processed
in full); after every check their run lines, vigilet lists and archives must be the same, byte for
byte (apart from the vigilet Ids, the run folders' time stamps and the dates in the descriptions).

Run it: MQ_BUILD_DIR=<build> /usr/bin/python3 test_unchanged_pages.py
"""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mq_e2e as e2e  # noqa: E402
from test_archive_bytes import article_page, table_page  # noqa: E402
from test_e2e import BUILD, PAGE_FILE, elements_document, use_keywords_group, versioned  # noqa: E402

OFFERS = e2e.page("Our shop is open every day.", "A Discount of twenty percent is offered on every order.")
PRICE_1 = "The price of the basic plan is ten euros a month."
WEATHER_1 = "The weather is sunny and warm in the valley this morning."
WEATHER_2 = "The weather is rainy and cold in the valley this morning."
CHANGED = b"<p>This sentence was added to the article.</p>"


def record_file(installation, vigilet):
    """The run record of the vigilet in the installation's cache folder (named by the FNV-1a hash
    of the vigilet file's path)."""
    value = 0xcbf29ce484222325
    for byte in vigilet.path.encode("utf-8"):
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return os.path.join(installation.env["XDG_CACHE_HOME"], "my-quorrel", "runs", "%016x.run" % value)


def file_key(path):
    try:
        info = os.stat(path)
    except FileNotFoundError:
        return None
    return info.st_ino, info.st_mtime_ns


class Side:
    """One installation with its vigilets and the names its run folders have had, in order."""

    def __init__(self, installation):
        self.mq = installation
        self.vigilets = {}
        self.run_names = {}

    def add(self, key, vigilet):
        self.vigilets[key] = vigilet
        self.run_names[key] = []

    def note_runs(self):
        for key, vigilet in self.vigilets.items():
            for run in self.mq.runs(vigilet):
                if os.path.basename(run) not in self.run_names[key]:
                    self.run_names[key].append(os.path.basename(run))

    def archive(self, key):
        """{path relative to the vigilet folder: bytes} with the run-dependent parts replaced."""
        vigilet = self.vigilets[key]
        folder = self.mq.vigilet_folder(vigilet)
        if folder is None:
            return {}
        replacements = [(self.mq.root.encode(), b"<root>"), (vigilet.bare_id.encode(), b"<id>")]
        for number, name in enumerate(self.run_names[key], 1):
            replacements.append((name.encode(), b"run%d" % number))
        files = {}
        for name, data in e2e.normalized_files(folder, replacements).items():
            for old, new in replacements:
                name = name.replace(old.decode(), new.decode())
            files[name] = data
        return files

    def list_state(self):
        """What the vigilet list holds of each vigilet, times aside."""
        entries = self.mq.list_entries()
        return {key: {k: entries[v.path].get(k) for k in ("status", "lastrun_status", "result_count")}
                for key, v in self.vigilets.items()}


class UnchangedPages(unittest.TestCase):
    """A sequence of checks: unchanged, changed, edited, a snapshot removed, records damaged."""

    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("MQ_BUILD_DIR is not set")
        cls.server = e2e.Server()
        cls.addClassCleanup(cls.server.close)
        cls.kept = Side(e2e.Installation(BUILD, "kept"))
        cls.addClassCleanup(cls.kept.mq.close)
        cls.fresh = Side(e2e.Installation(BUILD, "fresh"))
        cls.addClassCleanup(cls.fresh.mq.close)
        cls.server.set("/article.html", e2e.Route(article_page(), content_type="text/html"))
        cls.server.set("/prices.html", e2e.Route(table_page()))
        cls.server.set("/offers", e2e.Route(OFFERS))
        cls.server.set("/price", e2e.Route(versioned(PRICE_1, WEATHER_1)))
        for side in (cls.kept, cls.fresh):
            side.add("article", side.mq.make_vigilet(cls.server.url("/article.html"), "Article"))
            side.add("prices", side.mq.make_vigilet(cls.server.url("/prices.html"), "Prices"))
            side.add("offers", side.mq.make_vigilet(cls.server.url("/offers"), "Offers keywords"))
            side.add("price page", side.mq.make_vigilet(cls.server.url("/price"), "Price page"))
            # The keyword stands on the page from the start: only new context is searched.
            use_keywords_group(side.vigilets["offers"], "discount", "Yes")

    def check(self, what):
        """One check on both sides: the kept side with its run records, the fresh one without."""
        results = {}
        for side in (self.kept, self.fresh):
            if side is self.fresh:
                shutil.rmtree(os.path.join(side.mq.env["XDG_CACHE_HOME"], "my-quorrel"), ignore_errors=True)
            vigilets = list(side.vigilets.values())
            side.mq.clear_lastrun(*vigilets)
            result = side.mq.run(*vigilets)
            side.note_runs()
            results[side] = {key: result.fields_of(v) for key, v in side.vigilets.items()}
        with self.subTest(check=what):
            self.assertEqual(results[self.kept], results[self.fresh], "run lines")
            self.assertEqual(self.kept.list_state(), self.fresh.list_state(), "vigilet lists")
            for key in self.kept.vigilets:
                kept, fresh = self.kept.archive(key), self.fresh.archive(key)
                self.assertEqual(sorted(kept), sorted(fresh), "%s: archive files" % key)
                for name in sorted(kept):
                    self.assertEqual(kept[name], fresh[name], "%s: %s differs" % (key, name))
        return results[self.kept]

    def records(self):
        return {key: file_key(record_file(self.kept.mq, v)) for key, v in self.kept.vigilets.items()}

    def assertTaken(self, before, keys, what):
        """The kept side's runs of these vigilets took their records (a run processed in full
        writes its record anew)."""
        after = self.records()
        for key in keys:
            self.assertIsNotNone(before[key], "%s: no record before the %s check" % (key, what))
            self.assertEqual(after[key], before[key], "%s: processed in full in the %s check" % (key, what))

    def runs(self, key):
        return len(self.kept.mq.runs(self.kept.vigilets[key]))

    def test_checks_side_by_side(self):
        self.check("first")
        self.assertEqual([self.runs(k) for k in ("article", "prices", "offers")], [1, 1, 1])

        # The element vigilet watches a paragraph of /price, by the id the page processor gave it.
        for side in (self.kept, self.fresh):
            folder = side.mq.runs(side.vigilets["price page"])[0]
            elements = os.path.join(side.mq.root, "elements.xml")
            with open(elements, "w", encoding="utf-8", newline="") as fh:
                fh.write(elements_document(e2e.tag_id(folder, PAGE_FILE, "p", PRICE_1)))
            side.add("element", side.mq.make_vigilet(self.server.url("/price"), "Price element", "--elements",
                                                     elements))

        before = self.records()
        self.check("unchanged")
        # Right after the snapshots were kept, the unchanged pages take the record their
        # keeping runs left; the keywords vigilet kept its first snapshot for the keyword.
        self.assertTaken(before, ("article", "prices"), "unchanged")
        self.assertEqual([self.runs(k) for k in ("article", "prices", "offers", "element")], [1, 1, 1, 1])

        self.server.set("/article.html",
                        e2e.Route(article_page().replace(b"</ul>", b"</ul>" + CHANGED), content_type="text/html"))
        self.server.set("/price", e2e.Route(versioned(PRICE_1, WEATHER_2)))  # outside the watched paragraph
        before = self.records()
        self.check("changed")
        self.assertTaken(before, ("prices", "offers"), "changed")
        self.assertEqual([self.runs(k) for k in ("article", "prices", "offers", "element")], [2, 1, 1, 1])

        before = self.records()
        self.check("unchanged after the change")
        self.assertTaken(before, ("article", "prices", "offers", "element"), "unchanged after the change")

        # Edited: every run of the prices vigilet now keeps a snapshot, changes or not.
        for side in (self.kept, self.fresh):
            side.mq.set_param(side.vigilets["prices"], 3, 51, "No")
        self.check("edited")
        self.check("unchanged after the edit")
        self.assertEqual(self.runs("prices"), 3)
        for side in (self.kept, self.fresh):
            side.mq.set_param(side.vigilets["prices"], 3, 51, "Yes")
        self.check("edited back")
        self.assertEqual(self.runs("prices"), 3)

        # The snapshot the article is compared with removed: the one before it is compared with.
        for side in (self.kept, self.fresh):
            shutil.rmtree(side.mq.runs(side.vigilets["article"])[-1])
        self.check("compared snapshot removed")
        self.assertEqual(self.runs("article"), 2)

        # Damaged records: every page processed in full, with the same outcome.
        for key, vigilet in self.kept.vigilets.items():
            path = record_file(self.kept.mq, vigilet)
            with open(path, "r+b") as fh:
                data = fh.read()
                fh.seek(len(data) // 2)
                fh.write(bytes([data[len(data) // 2] ^ 0x20]))
        before = self.records()
        self.check("records damaged")
        after = self.records()
        for key in self.kept.vigilets:
            self.assertNotEqual(after[key], before[key], "%s: a damaged record was taken" % key)
        before = after
        self.check("unchanged after the damage")
        self.assertTaken(before, tuple(self.kept.vigilets), "unchanged after the damage")


if __name__ == "__main__":
    unittest.main()
