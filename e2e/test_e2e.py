"""End-to-end tests of a whole vigilet, from the download to the archive, on the installed
program, its plug-ins and pages of a local server. Every start of QLMain is one run of the
"Once only" vigilets whose last run was cleared in the vigilet list.

Run one group:  MQ_BUILD_DIR=<build> /usr/bin/python3 test_e2e.py ChangeFinding
"""

import os
import shutil
import signal
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mq_e2e as e2e  # noqa: E402

BUILD = os.environ.get("MQ_BUILD_DIR", "")
PAGE_FILE = "Download web page.html"

STAYS = "The first paragraph stays the same in every version of this page."
PRICE_1 = "The watched price is 10 EUR per item today."
PRICE_2 = "The watched price is 12 EUR per item today."
WEATHER_1 = "The weather is sunny and warm in the valley this morning."
WEATHER_2 = "The weather is rainy and cold in the valley this morning."
OFFER = "A Discount of twenty percent is offered on every order."


def versioned(price, weather):
    return e2e.page(STAYS, price, weather)


def elements_document(mql_id):
    return ('<?xml version="1.0" encoding="utf-8" standalone="yes" ?>\r\n<MonitoringItems>\r\n'
            '<MonitoringItem id="001" name="Price" type="By Unique Id" bgcolor="#ffcc00" bordercolor="#c0c0c0">\r\n'
            '<SubItem uniqueid="%s" idattr="" classattr="" nameattr="" tagname="P" />\r\n'
            '</MonitoringItem>\r\n</MonitoringItems>' % mql_id)


def keywords_group(keyword, new_only):
    """A "Keywords analysis group" item with the parameters a new one has, over all earlier results."""
    def p(name, description, group, pid, ptype, maxsize, value, flags=""):
        attrs = {"name": name, "description": description, "groupname": group, "id": str(pid), "type": ptype,
                 "maxsize": str(maxsize), "value": value}
        for key, letter in (("editable", "E"), ("hidden", "H"), ("disabled", "D"), ("setfocus", "F"),
                            ("openbeforesaveastask", "T"), ("openbeforesaveastemplate", "P")):
            attrs[key] = "yes" if letter in flags else "no"
        attrs["minvalue"] = attrs["maxvalue"] = "-1"
        return ET.Element("Param", attrs)

    item = ET.Element("TaskItem", {"type": "Keywords analysis group", "id": "3"})
    for args in (
        ("Source", "The source for current task.", "Source", 27, "logicalsource", 255,
         "All previous task with all monitoring elements", "TP"),
        ("Task Id", 'One or more task Id. For example, "2, 3, 10".', "Source", 32, "taskid", 255, "", "EHTP"),
        ("Name of monitoring element", "Type a name of monitoring element.", "Source", 47, "pageelementname", 255,
         "", "EHTP"),
        ("Condition type", "The condition type for keywords. Select it from combobox.", "Keywords", 28,
         "conditiontype", 255, "Contain", "TP"),
        ("Keywords", "The one or more keywords which will be used at comparison. Each keyword should begin since a "
         "new line.", "Keywords", 29, "multilinestring", 1024, keyword, "ETPF"),
        ("Keywords grouping", "The logical groupind all keywords as AND or OR.", "Keywords", 36, "logicaloper", -1,
         "And", "TP"),
        ("Ignore character case", 'Choose "Yes" if you wish to ignore the character case at comparison of texts.',
         "Keywords", 30, "logical", -1, "Yes", "P"),
        ("Search keywords in new context only", "You can search keywords in changes of context (new context) or in "
         "context with ignore changes.", "Keywords", 48, "logical", -1, new_only, "P"),
        ("Highlight new context color", "You can change background color of highlight new context.", "Highlight", 54,
         "color", -1, "10289068", "P"),
        ("Highlight removed context color", "You can change background color of highlight removed context.",
         "Highlight", 55, "color", -1, "8487421", "P"),
        ("Use highlight for keywords", "You can use highlight for keywords.", "Highlight", 49, "logical", -1, "Yes",
         "P"),
        ("Highlight keywords color", "You can change background color of highlight keywords.", "Highlight", 50,
         "color", -1, "10092542", "HP"),
        ("Description", 'The description of a task. Use the "..." button for type a multiline description.', "Other",
         2, "multilinestring", 1024, "", "P"),
        ("Hidden name", "", "Other", 1, "string", 255, "Keywords analysis group", "H"),
        ("Type", "The type of the vigilet item.", "System", 24, "string", -1, "Keywords analysis group", "D"),
    ):
        item.append(p(*args))
    return item


def use_keywords_group(vigilet, keyword, new_only):
    """Replaces the vigilet's context analysis group by a keywords group with the same child."""
    def change(root):
        old = root.find("TaskItem[@id='3']")
        new = keywords_group(keyword, new_only)
        for child in old.findall("TaskItem"):
            new.append(child)
        root.insert(list(root).index(old), new)
        root.remove(old)
    e2e.Installation.edit_vigilet(vigilet, change)


class InstalledTest(unittest.TestCase):
    """A fresh installation and server for the whole class. Both are taken down as class
    clean-ups, which run also when a subclass's set-up fails half-way."""

    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("MQ_BUILD_DIR is not set")
        cls.mq = e2e.Installation(BUILD, cls.__name__)
        cls.addClassCleanup(cls.mq.close)
        cls.server = e2e.Server()
        cls.addClassCleanup(cls.server.close)

    def assertRuns(self, vigilet, count, msg=None):
        runs = self.mq.runs(vigilet)
        self.assertEqual(len(runs), count, msg or "snapshots of %s: %s" % (vigilet.name, runs))
        return runs


class ChangeFinding(InstalledTest):
    """Snapshots appear only when the page changed against the latest snapshot."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mq, server = cls.mq, cls.server
        cls.history = {}

        def snap(tag, *vigilets):
            cls.history[tag] = {v.name: len(mq.runs(v)) for v in vigilets}

        server.set("/news", versioned(PRICE_1, WEATHER_1))
        server.set("/offers", e2e.page(STAYS, PRICE_1))
        cls.page = mq.make_vigilet(server.url("/news"), "news page")
        cls.keywords = mq.make_vigilet(server.url("/offers"), "offers keywords")
        use_keywords_group(cls.keywords, "discount", "Yes")

        # Run 1: the page as it is; no keyword yet.
        cls.run1 = mq.run(cls.page, cls.keywords)
        snap(1, cls.page, cls.keywords)
        cls.run1_folder = mq.runs(cls.page)[0] if mq.runs(cls.page) else None
        cls.run1_digest = e2e.tree_digest(cls.run1_folder) if cls.run1_folder else None
        cls.page_file_bytes = e2e.read_bytes(cls.page.path)

        # The element to watch, by the id the page processor gave it.
        cls.price_id = e2e.tag_id(cls.run1_folder, PAGE_FILE, "p", PRICE_1) if cls.run1_folder else "0"
        cls.weather_id = e2e.tag_id(cls.run1_folder, PAGE_FILE, "p", WEATHER_1) if cls.run1_folder else "0"
        server.set("/price", versioned(PRICE_1, WEATHER_1))
        elements_file = os.path.join(mq.root, "elements.xml")
        with open(elements_file, "w", encoding="utf-8", newline="") as fh:
            fh.write(elements_document(cls.price_id))
        cls.elements = mq.make_vigilet(server.url("/price"), "price element", "--elements", elements_file)

        # Run 2: the same page again; the keyword appears; the element vigilet's first run.
        server.set("/offers", e2e.page(STAYS, PRICE_1, OFFER))
        mq.clear_lastrun(cls.page, cls.keywords)
        cls.run2 = mq.run(cls.page, cls.keywords, cls.elements)
        snap(2, cls.page, cls.keywords, cls.elements)

        # Run 3: one paragraph's text changed (same element tree); the offers page unchanged with
        # "Search keywords in new context only" "Yes"; a change outside the watched element.
        server.set("/news", versioned(PRICE_1, WEATHER_2))
        server.set("/price", versioned(PRICE_1, WEATHER_2))
        mq.clear_lastrun(cls.page, cls.keywords, cls.elements)
        cls.run3 = mq.run(cls.page, cls.keywords, cls.elements)
        snap(3, cls.page, cls.keywords, cls.elements)

        # Run 4: the page as in run 3 (compared with the latest snapshot after a restart); the
        # offers page still unchanged, now with "No"; a change inside the watched element.
        mq.set_param(cls.keywords, 3, 48, "No")
        server.set("/price", versioned(PRICE_2, WEATHER_2))
        mq.clear_lastrun(cls.page, cls.keywords, cls.elements)
        cls.run4 = mq.run(cls.page, cls.keywords, cls.elements)
        snap(4, cls.page, cls.keywords, cls.elements)

    def test_run1_first_run_keeps_a_snapshot(self):
        self.assertEqual(self.history[1]["news page"], 1)
        self.assertEqual(self.run1.line_of(self.page)[0], "Success")
        files = e2e.info_files(self.run1_folder)
        self.assertIn(PAGE_FILE, [f["filename"] for f in files])
        self.assertIn(PRICE_1.encode(), e2e.read_page(self.run1_folder, PAGE_FILE))

    def test_run2_same_page_keeps_nothing(self):
        self.assertEqual(self.history[2]["news page"], 1)
        self.assertEqual(self.run2.line_of(self.page)[0], "Success")

    def test_run3_changed_paragraph_is_marked(self):
        self.assertEqual(self.history[3]["news page"], 2)
        newest = self.mq.runs(self.page)[1]
        files = e2e.info_files(newest)
        self.assertIn(PAGE_FILE, [f["filename"] for f in files])
        self.assertIn(WEATHER_2.encode(), e2e.read_page(newest, PAGE_FILE))
        # Exactly the changed paragraph is marked, with what was inserted into it.
        marked = e2e.changes(newest, PAGE_FILE)
        self.assertEqual(set(marked["ChangesTexts"]), {self.weather_id}, marked)
        self.assertTrue(marked["ChangesTexts"][self.weather_id])
        self.assertIn("mql=\"%s\"" % self.weather_id, marked["NewHtmls"][self.weather_id])

    def test_run4_restart_compares_with_the_latest_snapshot(self):
        # Run 4 is a new start of QLMain: it read the archive back, and its page equals run 3's
        # snapshot but not run 1's.
        self.assertEqual(self.history[4]["news page"], 2)
        self.assertEqual(self.run4.line_of(self.page)[0], "Success")

    def test_later_runs_leave_the_first_snapshot_and_the_vigilet_file_alone(self):
        self.assertEqual(e2e.tree_digest(self.run1_folder), self.run1_digest)
        self.assertEqual(e2e.read_bytes(self.page.path), self.page_file_bytes)

    def test_keywords_absent_then_present(self):
        self.assertEqual(self.history[1]["offers keywords"], 0, "keyword absent")
        self.assertEqual(self.history[2]["offers keywords"], 1, "keyword appears")

    def test_keywords_in_new_context_only(self):
        self.assertEqual(self.history[3]["offers keywords"], 1, 'page unchanged, new context only "Yes"')
        self.assertEqual(self.history[4]["offers keywords"], 2, 'page unchanged, new context only "No"')

    def test_page_elements_watch_only_their_element(self):
        self.assertEqual(self.history[2]["price element"], 1, "first run of the element vigilet")
        self.assertEqual(self.history[3]["price element"], 1, "a change outside the element")
        self.assertEqual(self.history[4]["price element"], 2, "a change inside the element")
        newest = self.mq.runs(self.elements)[-1]
        types = {f["filename"]: f["type"] for f in e2e.info_files(newest)}
        element_file = "Download web page - Price.html"
        self.assertEqual(types.get(element_file), "PageElement", types)
        self.assertIn(PRICE_2.encode(), e2e.read_page(newest, element_file))



def files_containing(root, needle):
    hits = []
    for folder, _, files in os.walk(root):
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as fh:
                if needle in fh.read():
                    hits.append(path)
    return hits


class BadInput(InstalledTest):
    """Bad pages, files and names: each has its outcome, nothing crashes and nothing is lost."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mq, server = cls.mq, cls.server
        # The first start records the data folder and puts the folder settings right.
        cls.warm_up = mq.run()

        server.set("/r1", e2e.Route(e2e.page("First response"), status=301, headers={"Location": server.url("/r2")}))
        server.set("/r2", e2e.Route(e2e.page("Second response body is no page"), status=302,
                                    headers={"Location": "/r3"}))
        server.set("/r3", e2e.page("Third response is the page"))
        server.set("/huge", e2e.Route(b"<html><body><p>Huge page</p>", stream_bytes=50 * 1024 * 1024))
        depth = 100000
        server.set("/nested", b"<html><body>" + b"<div>" * depth + b"deep" + b"</div>" * depth + b"</body></html>")
        server.set("/badutf8", b"<html><head><meta charset='utf-8'><title>t</title></head><body>"
                               b"<p>Before \xff\xfe\xc3 after the bad bytes.</p></body></html>")
        server.set("/plain", e2e.page("A plain page for a vigilet with an odd name."))
        server.set("/plain2", e2e.page("A plain page whose archive folder is taken."))

        cls.unreachable = mq.make_vigilet("http://127.0.0.1:%d/" % e2e.closed_port(), "unreachable host")
        cls.missing = mq.make_vigilet(server.url("/missing"), "missing page")
        cls.redirect = mq.make_vigilet(server.url("/r1"), "two redirects")
        cls.huge = mq.make_vigilet(server.url("/huge"), "huge page")
        cls.nested = mq.make_vigilet(server.url("/nested"), "nested page")
        cls.badutf8 = mq.make_vigilet(server.url("/badutf8"), "invalid utf8")
        cls.fileurl = mq.make_vigilet(server.url("/plain"), "local file")
        for param in (21, 39):
            mq.set_param(cls.fileurl, 2, param, "file:///etc/passwd")
        cls.dotdot = mq.make_vigilet(server.url("/plain"), "../../x")
        cls.unwritable = mq.make_vigilet(server.url("/plain2"), "unwritable")
        cls.blocker = os.path.join(mq.snapshots, "unwritable (%s)" % cls.unwritable.bare_id)
        os.makedirs(mq.snapshots, exist_ok=True)
        with open(cls.blocker, "wb") as fh:
            fh.write(b"a regular file where the vigilet's archive folder would be")

        # A picked element that the page no longer has, and a keywords group with no page before it.
        elements_file = os.path.join(mq.root, "gone-element.xml")
        with open(elements_file, "w", encoding="utf-8", newline="") as fh:
            fh.write(elements_document("99999"))
        cls.gone_element = mq.make_vigilet(server.url("/plain"), "gone element", "--elements", elements_file)
        cls.no_page = mq.make_vigilet(server.url("/plain"), "keywords only")
        use_keywords_group(cls.no_page, "plain", "No")
        mq.edit_vigilet(cls.no_page, lambda root: root.remove(root.find("TaskItem[@id='2']")))

        # A vigilet file that is not XML, listed like the others.
        cls.garbage = mq.make_vigilet(server.url("/plain"), "not xml")
        cls.garbage_bytes = b"\x00\x01 this is not a vigilet <Task ver="
        with open(cls.garbage.path, "wb") as fh:
            fh.write(cls.garbage_bytes)

        # The tool refuses a local file, and adds nothing.
        list_before = e2e.read_bytes(mq.list_path)
        cls.file_refusal = mq.program("QLNewVigilet", "--name", "passwd", "file:///etc/passwd", check=False)
        cls.list_unchanged_by_refusal = e2e.read_bytes(mq.list_path) == list_before

        cls.untouched = []  # (what, before, after)

        def start(*vigilets):
            others = [v for v in cls.all_vigilets() if v not in vigilets and v is not cls.garbage]
            mq.mark_run(*others)
            mq.clear_lastrun(*vigilets)
            before = (e2e.tree_digest(mq.vigilets), e2e.tree_digest(mq.data), e2e.tree_digest(mq.snapshots))
            result = mq.run(*vigilets)
            after = (e2e.tree_digest(mq.vigilets), e2e.tree_digest(mq.data), e2e.tree_digest(mq.snapshots))
            cls.untouched.append(("vigilet files", before[0], after[0]))
            cls.untouched.append(("settings", before[1].get("settings.xml"), after[1].get("settings.xml")))
            cls.untouched.append(("earlier snapshots", before[2], {k: after[2].get(k) for k in before[2]}))
            return result

        cls.list_before_start1 = mq.list_entries()
        cls.start1 = start(cls.unreachable, cls.missing, cls.redirect, cls.huge)
        cls.list_after_start1 = mq.list_entries()
        cls.start2 = start(cls.nested, cls.badutf8, cls.fileurl, cls.dotdot, cls.unwritable, cls.gone_element,
                           cls.no_page)

    @classmethod
    def all_vigilets(cls):
        return [cls.unreachable, cls.missing, cls.redirect, cls.huge, cls.nested, cls.badutf8, cls.fileurl,
                cls.dotdot, cls.unwritable, cls.gone_element, cls.no_page, cls.garbage]

    def status(self, vigilet, run):
        line = run.line_of(vigilet)
        listed = self.mq.list_entries().get(vigilet.path, {}).get("lastrun_status")
        self.assertEqual(line[0], listed, "run line and vigilet list disagree")
        return line[0]

    def assertFailedWithoutSnapshot(self, vigilet, run):
        self.assertEqual(self.status(vigilet, run), "Error")
        self.assertTrue(run.reason_of(vigilet), "an Error without its reason")
        self.assertEqual(self.mq.runs(vigilet), [])

    def test_unreachable_host_fails(self):
        self.assertFailedWithoutSnapshot(self.unreachable, self.start1)

    def test_404_fails(self):
        self.assertFailedWithoutSnapshot(self.missing, self.start1)

    def test_analysis_groups_with_nothing_to_look_in_say_why(self):
        for vigilet, reason in ((self.gone_element, 'The picked element "Price" was not found on the page.'),
                                (self.no_page, "There was no page to look in.")):
            with self.subTest(vigilet=vigilet.name):
                self.assertFailedWithoutSnapshot(vigilet, self.start2)
                self.assertEqual(self.start2.reason_of(vigilet), reason)

    def test_redirects_in_a_row_are_followed(self):
        self.assertEqual(self.status(self.redirect, self.start1), "Success")
        runs = self.assertRuns(self.redirect, 1)
        body = e2e.read_page(runs[0], PAGE_FILE)
        self.assertIn(b"Third response is the page", body)
        self.assertNotIn(b"response body is no page", body)

    def test_page_over_the_size_cap_fails(self):
        self.assertFailedWithoutSnapshot(self.huge, self.start1)

    def test_deeply_nested_page_is_refused(self):
        self.assertFailedWithoutSnapshot(self.nested, self.start2)

    def test_invalid_utf8_is_replaced_and_processed(self):
        self.assertEqual(self.status(self.badutf8, self.start2), "Success")
        runs = self.assertRuns(self.badutf8, 1)
        body = e2e.read_page(runs[0], PAGE_FILE)
        self.assertIn("Before \ufffd".encode(), body)
        self.assertIn(b"after the bad bytes", body)

    def test_vigilet_file_that_is_not_xml_stays_listed_and_is_kept(self):
        self.assertIn(self.garbage.path, self.list_before_start1)
        self.assertEqual(self.list_after_start1.get(self.garbage.path), self.list_before_start1[self.garbage.path])
        self.assertIsNone(self.start1.line_of(self.garbage), "it ran")
        self.assertIn(self.garbage.path + ": ", self.start1.stderr)
        self.assertIn(self.redirect.path, self.list_after_start1)
        with open(self.garbage.path, "rb") as fh:
            self.assertEqual(fh.read(), self.garbage_bytes)

    def test_local_file_address_is_refused(self):
        self.assertNotEqual(self.file_refusal.returncode, 0)
        self.assertIn("http", self.file_refusal.stderr)
        self.assertTrue(self.list_unchanged_by_refusal)
        self.assertFailedWithoutSnapshot(self.fileurl, self.start2)
        with open("/etc/passwd", "rb") as fh:
            first_line = fh.readline().strip()
        self.assertEqual(files_containing(self.mq.snapshots, first_line), [])

    def test_name_with_dot_dots_stays_inside_the_archive(self):
        self.assertEqual(self.status(self.dotdot, self.start2), "Success")
        self.assertRuns(self.dotdot, 1)
        inside = os.path.realpath(self.mq.snapshots) + os.sep
        for folder, dirs, files in os.walk(self.mq.root):
            for name in dirs + files:
                if self.dotdot.bare_id in name:
                    path = os.path.realpath(os.path.join(folder, name))
                    self.assertTrue(path.startswith(inside), path)
        self.assertTrue(os.path.realpath(self.mq.vigilet_folder(self.dotdot)).startswith(inside))

    def test_archive_folder_that_cannot_be_written_fails(self):
        self.assertEqual(self.status(self.unwritable, self.start2), "Error")
        with open(self.blocker, "rb") as fh:
            self.assertEqual(fh.read(), b"a regular file where the vigilet's archive folder would be")
        visible = [n for n in os.listdir(self.mq.snapshots)
                   if self.unwritable.bare_id in n and not n.startswith(".")]
        self.assertEqual(visible, [os.path.basename(self.blocker)])

    def test_runs_leave_vigilet_files_settings_and_earlier_snapshots_alone(self):
        self.assertEqual(len(self.untouched), 6)
        for what, before, after in self.untouched:
            self.assertEqual(before, after, what)
        self.assertIsNotNone(self.untouched[1][1], "settings.xml read")

    def test_tool_refuses_while_qlmain_runs(self):
        self.mq.mark_run(*[v for v in self.all_vigilets() if v is not self.garbage])
        proc = self.mq.start_qlmain()
        try:
            held = self.mq.wait_for_lock(proc)
            self.assertTrue(held, "QLMain never took its lock")
            list_before = e2e.read_bytes(self.mq.list_path)
            refused = self.mq.program("QLNewVigilet", "--name", "while running", self.server.url("/plain"),
                                      check=False)
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn("running", refused.stderr)
            self.assertEqual(e2e.read_bytes(self.mq.list_path), list_before)
            self.assertFalse(os.path.exists(os.path.join(self.mq.vigilets, "while running.ql_vigilet")))
        finally:
            e2e.finish(proc, signal.SIGTERM)


class StartUp(InstalledTest):
    """What start-up does with a plug-in list entry outside its folder and a broken settings file."""

    CANT_START = "Can't start application. Please reinstall."

    def whole_tree(self):
        # Everything but the single-instance lock file, which a start takes before anything else.
        lock = os.path.relpath(self.mq.lock_path, self.mq.root)
        return {k: v for k, v in e2e.tree_digest(self.mq.root).items() if k != lock}

    def assertRefusedToStart(self):
        before = self.whole_tree()
        proc = self.mq.start_qlmain()
        out, err, ended = e2e.finish_refused(proc, self.CANT_START)
        self.assertTrue(ended, "QLMain started instead of refusing")
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn(self.CANT_START, err.splitlines())
        self.assertEqual(out, "")
        after = self.whole_tree()
        self.assertEqual(sorted(set(after) ^ set(before)), [], "files appeared or went")
        self.assertEqual(after, before, "files changed")

    def test_a_plugin_outside_the_modules_folder_is_refused(self):
        mq = self.mq
        if not os.environ.get("MQ_FAKE_PLUGIN_DIR"):
            self.skipTest("MQ_FAKE_PLUGIN_DIR is not set")
        # CTest names the folder; a missing library there is a failure, not a skip.
        fake = os.path.join(os.environ["MQ_FAKE_PLUGIN_DIR"], "FakeArchive2.so")
        self.assertTrue(os.path.exists(fake), fake)
        # A library outside "Modules" that would take over module code 4 if it were loaded.
        outside = os.path.join(mq.prefix, "x.so")
        shutil.copy(fake, outside)
        config = os.path.join(mq.prefix, "Modules", "config.xml")
        tree = ET.parse(config)
        modules = tree.getroot().find("Modules")
        for file_name in ("../x.so", outside):
            ET.SubElement(modules, "Module", {"filename": file_name, "name": "x", "description": "", "ver": "1",
                                              "release_date": "", "code": "4"})
        tree.write(config, encoding="utf-8", xml_declaration=True)
        log = os.path.join(mq.root, "fake-plugin.log")
        mq.env["MQ_FAKE_PLUGIN_LOG"] = log
        try:
            self.server.set("/modules", e2e.page("The plug-ins of the Modules folder still run."))
            vigilet = mq.make_vigilet(self.server.url("/modules"), "modules check")
            run = mq.run(vigilet)
        finally:
            del mq.env["MQ_FAKE_PLUGIN_LOG"]
        self.assertFalse(os.path.exists(log) and e2e.read_bytes(log), "the library outside Modules was loaded")
        self.assertEqual(run.line_of(vigilet)[0], "Success")
        self.assertRuns(vigilet, 1)

    def test_an_unreadable_vigilet_keeps_its_entry_until_it_reads_again(self):
        mq, server = self.mq, self.server
        server.set("/cut", e2e.page("A vigilet whose file is cut in half for one start."))
        cut = mq.make_vigilet(server.url("/cut"), "cut file")
        gone = mq.make_vigilet(server.url("/cut"), "deleted file")
        mq.run(cut, gone)
        before = mq.list_entries()[cut.path]
        self.assertTrue(before["lastrun"])
        whole = e2e.read_bytes(cut.path)
        with open(cut.path, "wb") as fh:
            fh.write(whole[:len(whole) // 2])
        os.remove(gone.path)

        # One start with the cut file: it says which file and why, and closing writes the list.
        proc = mq.start_qlmain()
        out, err, told = e2e.finish_refused(proc, cut.path + ": ")
        self.assertTrue(told, err)
        self.assertEqual(proc.returncode, 0, err)
        self.assertNotIn(cut.name + "\t", out, "the cut file ran")
        entries = mq.list_entries()
        self.assertIn(cut.path, entries, "the entry of the unreadable file was dropped")
        for field in ("lastrun", "lastrun_status", "result_count"):
            self.assertEqual(entries[cut.path][field], before[field], field)
        self.assertNotIn(gone.path, entries, "the entry of the deleted file stayed")

        # Mended, it is listed and runs again.
        with open(cut.path, "wb") as fh:
            fh.write(whole)
        mq.clear_lastrun(cut)
        run = mq.run(cut)
        status, count = run.line_of(cut)
        self.assertEqual(status, "Success")
        self.assertGreaterEqual(count, int(before["result_count"]), "the count began anew")
        self.assertNotIn(cut.path, run.stderr)

    def test_missing_or_truncated_settings_stop_the_start(self):
        mq = self.mq
        mq.run()  # the data folder is recorded
        good = e2e.read_bytes(mq.settings)
        try:
            os.remove(mq.settings)
            with self.subTest("missing"):
                self.assertRefusedToStart()
            with open(mq.settings, "wb") as fh:
                fh.write(good[:len(good) // 2])
            with self.subTest("truncated"):
                self.assertRefusedToStart()
        finally:
            with open(mq.settings, "wb") as fh:
                fh.write(good)

    def test_truncated_settings_on_the_very_first_start(self):
        fresh = e2e.Installation(BUILD, "first-start")
        try:
            good = e2e.read_bytes(fresh.settings)
            with open(fresh.settings, "wb") as fh:
                fh.write(good[:len(good) // 2])
            mq, self.mq = self.mq, fresh
            try:
                self.assertRefusedToStart()
            finally:
                self.mq = mq
        finally:
            fresh.close()


class Interrupted(InstalledTest):
    """SIGKILL in the middle of a run loses nothing and leaves no visible half-written run."""

    def test_sigkill_during_a_snapshot(self):
        mq, server = self.mq, self.server
        server.set("/news", versioned(PRICE_1, WEATHER_1))
        vigilet = mq.make_vigilet(server.url("/news"), "killed run")
        mq.run(vigilet)
        first = self.assertRuns(vigilet, 1)
        first_digest = e2e.tree_digest(first[0])
        archive_before = e2e.tree_digest(mq.snapshots, skip_hidden=True)

        # The next page has a picture that the snapshot downloads; the server holds it back
        # until QLMain has been killed, so the kill lands while the run folder is being written.
        gate = threading.Event()
        server.set("/picture.png", e2e.Route(b"\x89PNG\r\n\x1a\n", content_type="image/png", gate=gate))
        server.set("/news", versioned(PRICE_2, WEATHER_2).replace(b"</body>", b'<img src="/picture.png"></body>'))
        mq.clear_lastrun(vigilet)
        list_before = e2e.read_bytes(mq.list_path)
        proc = mq.start_qlmain()
        try:
            self.assertTrue(server.hit_event("/picture.png").wait(e2e.RUN_TIMEOUT), "the snapshot never asked")
        finally:
            e2e.finish(proc, signal.SIGKILL)
            gate.set()
        self.assertEqual(proc.returncode, -signal.SIGKILL)
        # The kill came while the run folder was being built (under a hidden name).
        folder = mq.vigilet_folder(vigilet)
        self.assertTrue([n for n in os.listdir(folder) if n.startswith(".")], "no run folder under way")
        self.assertEqual(e2e.tree_digest(mq.snapshots, skip_hidden=True), archive_before)
        self.assertEqual(e2e.read_bytes(mq.list_path), list_before)

        # The next start reads the archive (ignoring the hidden leftovers), runs the vigilet again
        # and compares with the intact earlier snapshot.
        run = mq.run(vigilet)
        self.assertEqual(run.line_of(vigilet)[0], "Success")
        runs = self.assertRuns(vigilet, 2)
        self.assertEqual(runs[0], first[0])
        self.assertEqual(e2e.tree_digest(runs[0]), first_digest)
        marked = e2e.changes(runs[1], PAGE_FILE)
        self.assertTrue(marked["ChangesTexts"], "the new run was compared with the earlier snapshot")

    def test_sigkill_after_a_run_keeps_that_run_in_the_list(self):
        mq, server = self.mq, self.server
        server.set("/before-kill", e2e.page("A run that ends before the program is killed."))
        vigilet = mq.make_vigilet(server.url("/before-kill"), "run before a kill")
        proc = mq.start_qlmain()
        entry = {}
        try:
            # The run ends; its outcome reaches the list file while the program goes on.
            deadline = time.time() + e2e.RUN_TIMEOUT
            while time.time() < deadline and not entry.get("lastrun"):
                entry = mq.list_entries().get(vigilet.path, {})
                time.sleep(0.1)
        finally:
            e2e.finish(proc, signal.SIGKILL)
        self.assertEqual(proc.returncode, -signal.SIGKILL)
        self.assertTrue(entry.get("lastrun"), "the ended run is not in the list file")
        self.assertEqual(entry["lastrun_status"], "Success")
        self.assertEqual(entry["result_count"], "1")
        self.assertRuns(vigilet, 1)

        # The next start takes the run from the list: the vigilet, due once only, does not run
        # again while another one that is due runs.
        server.set("/after-kill", e2e.page("The start after the kill."))
        marker = mq.make_vigilet(server.url("/after-kill"), "after the kill")
        run = mq.run(marker)
        self.assertIsNone(run.line_of(vigilet), "the killed program's run was lost")
        entries = mq.list_entries()
        self.assertEqual(entries[vigilet.path]["lastrun"], entry["lastrun"])
        self.assertEqual(entries[vigilet.path]["result_count"], "1")
        self.assertRuns(vigilet, 1)

if __name__ == "__main__":
    unittest.main()
