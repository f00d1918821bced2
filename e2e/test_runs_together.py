"""Two vigilets whose pages arrive at the same moment, so that their runs end together, over
several starts of the installed program. The program's scripts/test runs this group once more
on a build with AddressSanitizer and UndefinedBehaviorSanitizer, where any report of theirs on
standard error fails it. And five runs that end in a burst before the program is killed: every
one of them is in the vigilet list at the next start.

Run it:  MQ_BUILD_DIR=<build> /usr/bin/python3 test_runs_together.py -v RunsEndingTogether
         MQ_BUILD_DIR=<build> /usr/bin/python3 test_runs_together.py -v RunsEndingInABurst
"""

import os
import signal
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mq_e2e as e2e  # noqa: E402

BUILD = os.environ.get("MQ_BUILD_DIR", "")
STARTS = 4
# What the sanitizers and glibc's allocator write when they find a fault.
FAULT_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior",
               "malloc assertion", "malloc(): ", "free(): ", "double free")


class InstalledWithServer(unittest.TestCase):
    """An installation of its own and a page server for each test."""
    TAG = "together"

    def setUp(self):
        if not BUILD:
            raise unittest.SkipTest("MQ_BUILD_DIR is not set")
        self.mq = e2e.Installation(BUILD, self.TAG)
        self.addCleanup(self.mq.close)
        self.server = e2e.Server()
        self.addCleanup(self.server.close)


class RunsEndingTogether(InstalledWithServer):

    def answer_together(self, paths, gate):
        """Opens the gate once every path has been asked for: both answers then go out at once."""
        for path in paths:
            self.server.hit_event(path).wait(e2e.RUN_TIMEOUT)
        gate.set()

    def test_two_runs_that_end_at_the_same_moment_over_several_starts(self):
        mq = self.mq
        paths = ["/first", "/second"]
        vigilets = [mq.make_vigilet(self.server.url(path), "together %d" % k) for k, path in enumerate(paths, 1)]
        for start in range(STARTS):
            with self.subTest(start=start):
                gate = threading.Event()
                with self.server._lock:
                    for path in paths:
                        self.server.hits.pop(path, None)
                for k, path in enumerate(paths):
                    self.server.set(path, e2e.Route(e2e.page("Page %d of start %d." % (k, start)), gate=gate))
                opener = threading.Thread(target=self.answer_together, args=(paths, gate), daemon=True)
                opener.start()
                run = mq.run(*vigilets)
                opener.join(e2e.EXIT_TIMEOUT)
                faults = [line for line in run.stderr.splitlines() if any(mark in line for mark in FAULT_MARKS)]
                self.assertEqual(faults, [], run.stderr)
                self.assertEqual(run.returncode, 0, run.stderr)
                for vigilet in vigilets:
                    self.assertEqual(run.line_of(vigilet)[0], "Success", run.stderr)
                mq.clear_lastrun(*vigilets)


class RunsEndingInABurst(InstalledWithServer):
    TAG = "burst"
    RUNS = 5          # as many as run at once
    APART = 0.4       # seconds between two pages' answers
    KILL_AFTER = 1.0  # seconds from the last run line to the kill

    def answer_apart(self, paths, gates):
        """Once every page has been asked for (the runs started together), lets the answers go
        one after another, APART seconds between them."""
        for path in paths:
            self.server.hit_event(path).wait(e2e.RUN_TIMEOUT)
        for gate in gates:
            gate.set()
            time.sleep(self.APART)

    def test_a_kill_soon_after_a_burst_of_ends_keeps_every_run_in_the_list(self):
        mq, server = self.mq, self.server
        paths = ["/burst-%d" % k for k in range(self.RUNS)]
        gates = [threading.Event() for _ in paths]
        for k, (path, gate) in enumerate(zip(paths, gates)):
            server.set(path, e2e.Route(e2e.page("Page %d of the burst." % k), gate=gate))
        vigilets = [mq.make_vigilet(server.url(path), "burst %d" % k) for k, path in enumerate(paths)]
        opener = threading.Thread(target=self.answer_apart, args=(paths, gates), daemon=True)
        opener.start()
        proc = mq.start_qlmain()
        lines, _errors, seen, readers = e2e.read_run_lines(proc, {v.name for v in vigilets})
        try:
            all_lines = seen.wait(e2e.RUN_TIMEOUT)
            if all_lines:
                time.sleep(self.KILL_AFTER)
        finally:
            e2e.finish(proc, signal.SIGKILL)
            for r in readers:
                r.join(e2e.EXIT_TIMEOUT)
        self.assertEqual(proc.returncode, -signal.SIGKILL)
        ran = {line.split("\t", 1)[0] for line in lines}
        self.assertTrue(all_lines and ran >= {v.name for v in vigilets}, "run lines: %s" % lines)

        entries = mq.list_entries()
        for vigilet in vigilets:
            with self.subTest(vigilet=vigilet.name):
                entry = entries.get(vigilet.path, {})
                self.assertTrue(entry.get("lastrun"), "the run is not in the list file: %s" % entry)
                self.assertEqual(entry.get("lastrun_status"), "Success", entry)
                self.assertEqual(entry.get("result_count"), "1", entry)

        # The next start takes the runs from the list: none of the five, due once only, runs again.
        server.set("/after-burst", e2e.page("The start after the kill."))
        marker = mq.make_vigilet(server.url("/after-burst"), "after the burst")
        run = mq.run(marker)
        self.assertEqual([v.name for v in vigilets if run.line_of(v) is not None], [])


if __name__ == "__main__":
    unittest.main()
