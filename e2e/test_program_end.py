"""Runs that the end of the program cuts short. New "Once only" vigilets whose pages the server
holds back; the program is ended (SIGTERM, or its main window closed) once it has asked for every
page. None of those runs counts: each run line says that the end of the program stopped it, the
vigilet list keeps the last run, status and count each vigilet had, no snapshot is made, and the
next start runs them all. Runs that ended before the end are in the list with the status and count
of their lines.

Run it:  MQ_BUILD_DIR=<build> /usr/bin/python3 test_program_end.py -v RunsCutShortByTheEnd SnapshotsAtTheEnd
"""

import os
import signal
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mq_e2e as e2e  # noqa: E402

BUILD = os.environ.get("MQ_BUILD_DIR", "")
STOPPED_BY_END = "The end of the program stopped the vigilet."
# What the list file says of a vigilet's last run.
LAST_RUN = ("lastrun", "lastrun_status", "result_count")


def sigterm(proc):
    proc.send_signal(signal.SIGTERM)
    return True


def ended_run(proc, lines, errors, readers):
    """The run of a QLMain that was ended (one still there is killed) once its output is read."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    for reader in readers:
        reader.join(e2e.EXIT_TIMEOUT)
    proc.stdout.close()
    proc.stderr.close()
    run = e2e.RunResult(lines, "".join(errors), proc.returncode)
    e2e.check_toolkit_faults(run)
    return run


class RunsCutShortByTheEnd(unittest.TestCase):
    RUNS = 5  # as many as run at once
    maxDiff = None

    def setUp(self):
        if not BUILD:
            raise unittest.SkipTest("MQ_BUILD_DIR is not set")
        self.mq = e2e.Installation(BUILD, "end")
        self.addCleanup(self.mq.close)
        self.server = e2e.Server()
        self.addCleanup(self.server.close)
        # Held pages answer once the program that asked has ended.
        self.gate = threading.Event()
        self.addCleanup(self.gate.set)

    def held(self, path, name, *extra):
        """A vigilet whose page the server holds back until the gate opens."""
        self.server.set(path, e2e.Route(e2e.page("The page of %s." % name), gate=self.gate))
        return self.mq.make_vigilet(self.server.url(path), name, *extra), path

    def last_runs(self):
        return {path: tuple(task.get(k) for k in LAST_RUN) for path, task in self.mq.list_entries().items()}

    def end_once_asked(self, paths, end, first_lines=()):
        """Starts QLMain; once the server has seen every path asked for and the vigilets named in
        `first_lines` have their run lines, ends the program with end(proc). Returns its run."""
        proc = self.mq.start_qlmain()
        lines, errors, seen, readers = e2e.read_run_lines(proc, set(first_lines))
        try:
            for path in paths:
                self.assertTrue(self.server.hit_event(path).wait(e2e.RUN_TIMEOUT), "%s never asked for" % path)
            if first_lines:
                self.assertTrue(seen.wait(e2e.RUN_TIMEOUT), "run lines: %s" % lines)
            self.assertTrue(end(proc), "the program could not be ended")
            proc.wait(e2e.EXIT_TIMEOUT)
        finally:
            run = ended_run(proc, lines, errors, readers)
            self.gate.set()
        return run

    def assertCutShort(self, run, vigilets, before):
        # Compared all together: a vigilet listed as run would not run at the next start.
        listed = self.last_runs()
        self.assertEqual({v.name: ((run.fields_of(v) or [None])[1:], listed.get(v.path), len(self.mq.runs(v)))
                          for v in vigilets},
                         {v.name: (["Stopped", before[v.path][2], STOPPED_BY_END], before[v.path], 0)
                          for v in vigilets}, run.stderr)

    def assertRanOnce(self, run, vigilets):
        listed = self.last_runs()
        for vigilet in vigilets:
            with self.subTest(vigilet=vigilet.name):
                self.assertEqual(run.line_of(vigilet), ("Success", 1), run.stderr)
                lastrun, status, count = listed.get(vigilet.path, (None,) * 3)
                self.assertTrue(lastrun, listed.get(vigilet.path))
                self.assertEqual((status, count), ("Success", "1"))
                self.assertEqual(len(self.mq.runs(vigilet)), 1)

    def check_end_leaves_the_runs_to_the_next_start(self, end):
        made = [self.held("/held-%d" % k, "held %d" % k) for k in range(self.RUNS)]
        vigilets = [v for v, _ in made]
        before = self.last_runs()
        run = self.end_once_asked([path for _, path in made], end)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertCutShort(run, vigilets, before)

        # The next start runs all five, as if the first had not begun.
        for vigilet, path in made:
            self.server.set(path, e2e.page("The page of %s." % vigilet.name))
        self.assertRanOnce(self.mq.run(*vigilets), vigilets)

    def test_sigterm_while_the_pages_are_asked_for(self):
        self.check_end_leaves_the_runs_to_the_next_start(sigterm)

    def test_closing_the_main_window_while_the_pages_are_asked_for(self):
        self.check_end_leaves_the_runs_to_the_next_start(lambda proc: e2e.close_main_window(proc.pid))

    def test_runs_that_ended_before_the_end_are_listed_with_their_lines(self):
        mq, server = self.mq, self.server
        quick = []
        for k in range(2):
            server.set("/quick-%d" % k, e2e.page("A page that answers at once, %d." % k))
            quick.append(mq.make_vigilet(server.url("/quick-%d" % k), "quick %d" % k))
        made = [self.held("/held-%d" % k, "held %d" % k) for k in range(2)]
        # One that ran before, hourly and due again: it keeps that run, its status and its count.
        made.append(self.held("/hourly", "hourly", "--repeat", "Each hour"))
        hourly = made[-1][0]
        mq.set_param(hourly, 1, 25, "01/01/2020 00:00:00")
        tree = ET.parse(mq.list_path)
        for task in tree.getroot().iter("Task"):
            if task.get("path") == hourly.path:
                task.set("lastrun", time.strftime("%m/%d/%Y %H:%M:%S", time.localtime(time.time() - 7200)))
                task.set("lastrun_status", "Success")
                task.set("result_count", "1")
        tree.write(mq.list_path, encoding="utf-8", xml_declaration=True)
        held = [v for v, _ in made]
        before = self.last_runs()
        run = self.end_once_asked([path for _, path in made], sigterm, [v.name for v in quick])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRanOnce(run, quick)
        self.assertCutShort(run, held, before)


class SnapshotsAtTheEnd(unittest.TestCase):
    """The end of the program comes just as a run puts its snapshot of a changed page into the
    archive: a gate in the archive writer holds the run there (MQ_TEST_SNAPSHOT_GATE) until the
    SIGTERM the test sends has asked it to stop. Once the snapshot is in place the run has finished
    (its line, the list and the archive agree); a moment before, it leaves no folder behind and
    the next start runs it. Either way the change is reported once."""

    maxDiff = None

    def setUp(self):
        if not BUILD:
            raise unittest.SkipTest("MQ_BUILD_DIR is not set")
        self.mq = e2e.Installation(BUILD, "gate")
        self.addCleanup(self.mq.close)
        self.server = e2e.Server()
        self.addCleanup(self.server.close)
        self.server.set("/news", e2e.page("The price is 10 EUR.", "The weather is sunny and warm today."))
        self.vigilet = self.mq.make_vigilet(self.server.url("/news"), "gated news")
        self.assertEqual(self.mq.run(self.vigilet).line_of(self.vigilet), ("Success", 1))
        self.assertEqual(len(self.mq.runs(self.vigilet)), 1)
        # The page changes and the vigilet is due again.
        self.server.set("/news", e2e.page("The price is 12 EUR.", "The weather is rainy and cold tonight."))
        self.mq.clear_lastrun(self.vigilet)

    def end_at_the_gate(self, point):
        """One start whose run of the vigilet waits at the writer's gate `point`; SIGTERM then."""
        gate = os.path.join(self.mq.root, "gate-" + point)
        proc = self.mq.start_qlmain(MQ_TEST_SNAPSHOT_GATE="%s:%s" % (point, gate))
        lines, errors, _, readers = e2e.read_run_lines(proc, set())
        try:
            deadline = time.time() + e2e.RUN_TIMEOUT
            while not os.path.exists(gate) and proc.poll() is None and time.time() < deadline:
                time.sleep(0.02)
            self.assertTrue(os.path.exists(gate), "the run never came to the gate")
            proc.send_signal(signal.SIGTERM)
            proc.wait(e2e.EXIT_TIMEOUT)
        finally:
            run = ended_run(proc, lines, errors, readers)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run

    def listed(self):
        task = self.mq.list_entries()[self.vigilet.path]
        return task.get("lastrun"), task.get("lastrun_status"), task.get("result_count")

    def hidden_folders(self):
        folder = self.mq.vigilet_folder(self.vigilet)
        return [n for n in os.listdir(folder) if n.startswith(".")]

    def assertChangeIn(self, run_folder):
        page = e2e.read_bytes(os.path.join(run_folder, "Download web page.html"))
        self.assertIn(b"12 EUR", page)

    def test_a_run_ended_as_its_snapshot_is_put_in_place_has_finished(self):
        run = self.end_at_the_gate("placed")
        self.assertEqual(run.line_of(self.vigilet), ("Success", 2), run.stderr)
        lastrun, status, count = self.listed()
        self.assertTrue(lastrun)
        self.assertEqual((status, count), ("Success", "2"))
        runs = self.mq.runs(self.vigilet)
        self.assertEqual(len(runs), 2)
        self.assertChangeIn(runs[1])
        self.assertEqual(self.hidden_folders(), [])

        # Run again on the same page: nothing new to report.
        self.mq.clear_lastrun(self.vigilet)
        self.assertEqual(self.mq.run(self.vigilet).line_of(self.vigilet), ("Success", 3))
        self.assertEqual(self.mq.runs(self.vigilet), runs)

    def test_a_run_ended_before_its_snapshot_is_in_place_leaves_no_folder(self):
        before = self.listed()
        run = self.end_at_the_gate("placing")
        self.assertEqual(run.fields_of(self.vigilet)[1:], ["Stopped", "1", STOPPED_BY_END], run.stderr)
        self.assertEqual(self.listed(), before)
        self.assertEqual(len(self.mq.runs(self.vigilet)), 1)
        self.assertEqual(self.hidden_folders(), [])

        # The next start runs it and reports the change.
        self.assertEqual(self.mq.run(self.vigilet).line_of(self.vigilet), ("Success", 2))
        runs = self.mq.runs(self.vigilet)
        self.assertEqual(len(runs), 2)
        self.assertChangeIn(runs[1])


if __name__ == "__main__":
    unittest.main()
