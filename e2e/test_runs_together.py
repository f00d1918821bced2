"""Two vigilets whose pages arrive at the same moment, so that their runs end together, over
several starts of the installed program. The program's scripts/test runs this group once more
on a build with AddressSanitizer and UndefinedBehaviorSanitizer, where any report of theirs on
standard error fails it.

Run it:  MQ_BUILD_DIR=<build> /usr/bin/python3 test_runs_together.py -v RunsEndingTogether
"""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mq_e2e as e2e  # noqa: E402

BUILD = os.environ.get("MQ_BUILD_DIR", "")
STARTS = 4
# What the sanitizers and glibc's allocator write when they find a fault.
FAULT_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior",
               "malloc assertion", "malloc(): ", "free(): ", "double free")


class RunsEndingTogether(unittest.TestCase):
    def setUp(self):
        if not BUILD:
            raise unittest.SkipTest("MQ_BUILD_DIR is not set")
        self.mq = e2e.Installation(BUILD, "together")
        self.addCleanup(self.mq.close)
        self.server = e2e.Server()
        self.addCleanup(self.server.close)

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


if __name__ == "__main__":
    unittest.main()
