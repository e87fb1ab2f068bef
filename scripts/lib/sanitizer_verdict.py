#!/usr/bin/env python3
"""The sanitizer stage's one retry (scripts/sanitize).

LeakSanitizer stops every thread at a process's exit with a tracer of its own, and that tracer
sometimes crashes (the runtime's fault, most often while a thread is starting or ending): the test
fails with nothing found. A failed test whose output has that crash and no finding is run once
more; a leak report, any other sanitizer report, a failed assertion or a second failure fails the
stage.

  sanitizer_verdict.py JUNIT CTEST...

JUNIT is the failed run's `ctest --output-junit` file; a test run again is run with
`CTEST... -R '^NAME$'`. Exits 0 when every failed test was the tracer's crash alone and passed
when run again.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# What GCC 12's runtime prints when the tracer dies; the second line follows a "==PID==" prefix.
TRACER_CRASH = ("Tracer caught signal ", "LeakSanitizer has encountered a fatal error.")
# A leak report, another sanitizer's report (AddressSanitizer's, UndefinedBehaviorSanitizer's),
# a failed GoogleTest assertion.
FINDINGS = re.compile(r"ERROR: \w*Sanitizer|SUMMARY: \w*Sanitizer|runtime error:|\[  FAILED  \]")


def tracer_crash_only(output):
    return all(line in output for line in TRACER_CRASH) and FINDINGS.search(output) is None


def failed_tests(junit_path):
    """The run's failed tests, name to output (none when the file is missing or cut short)."""
    try:
        root = ElementTree.parse(junit_path).getroot()
    except (OSError, ElementTree.ParseError):
        return {}
    return {case.get("name"): case.findtext("system-out") or ""
            for case in root.iter("testcase") if case.get("status") == "fail"}


def say_now(line):
    print(line, flush=True)


def settle(failures, run_again, say=say_now):
    """Whether the stage passes after the failed tests that qualify are run again once."""
    if not failures or not all(tracer_crash_only(output) for output in failures.values()):
        return False
    for name in failures:
        say(f"sanitize: {name}: LeakSanitizer's tracer crashed at exit and nothing was found; "
            "running it again once")
        if not run_again(name):
            return False
    return True


def ctest_pattern(name):
    return "^" + re.sub(r"([][\\^$.*+?()|])", r"\\\1", name) + "$"


def main(argv):
    junit, ctest = argv[1], argv[2:]

    def run_again(name):
        return subprocess.run(ctest + ["--no-tests=error", "-R", ctest_pattern(name)]).returncode == 0

    return 0 if settle(failed_tests(junit), run_again) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
