"""unittest's main for a test that ctest runs: a skip is reported as a skip.

unittest exits 0 when a test (or a sub-test) was skipped, which ctest counts as passed;
then a check that could not run what it is for would pass unseen. Here the exit status is
1 when anything failed or nothing ran, 77 (the suite's SKIP_RETURN_CODE) when anything was
skipped and nothing failed, else 0; each skip's reason is repeated at the end.
"""
import sys
import unittest

SKIPPED = 77


def exit_status(result):
    """The exit status for a finished unittest run."""
    if not result.wasSuccessful() or result.testsRun == 0:
        return 1
    if result.skipped:
        return SKIPPED
    return 0


def main(verbosity=2):
    result = unittest.main(verbosity=verbosity, exit=False).result
    status = exit_status(result)
    if status == SKIPPED:
        print("\nskipped, so this test is reported as skipped:")
        for test, reason in result.skipped:
            print("  %s: %s" % (test.id(), reason))
    sys.exit(status)
