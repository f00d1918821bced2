"""Runs that the end of the program cuts short. New "Once only" vigilets whose pages the server
holds back; the program is ended (SIGTERM, or its main window closed) once it has asked for every
page. None of those runs counts: each run line says that the end of the program stopped it, the
vigilet list keeps the last run, status and count each vigilet had, no snapshot is made, and the
next start runs them all. Runs that ended before the end are in the list with the status and count
of their lines.

Run it:  MQ_BUILD_DIR=<build> /usr/bin/python3 test_program_end.py -v RunsCutShortByTheEnd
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
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            self.gate.set()
            for reader in readers:
                reader.join(e2e.EXIT_TIMEOUT)
            proc.stdout.close()
            proc.stderr.close()
        run = e2e.RunResult(lines, "".join(errors), proc.returncode)
        e2e.check_toolkit_faults(run)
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


if __name__ == "__main__":
    unittest.main()
