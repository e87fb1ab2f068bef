#!/usr/bin/env python3
"""The sanitizer stage's retry rule: only the tracer's crash with nothing found runs again, once."""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
import sanitizer_verdict  # noqa: E402

PASSED = "[       OK ] Chat.AFirstLoadFails (412 ms)\n[  PASSED  ] 1 test.\n"
TRACER_CRASH = (
    "Tracer caught signal 11: addr=0x0 pc=0x7f3a7b6710f0 sp=0x7f3a75e32d10\n"
    "==4711==LeakSanitizer has encountered a fatal error.\n"
    "==4711==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n"
    "==4711==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)\n")
LEAK_REPORT = (
    "=================================================================\n"
    "==4711==ERROR: LeakSanitizer: detected memory leaks\n\n"
    "Direct leak of 24 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7f3a7b6710f0 in operator new(unsigned long)\n\n"
    "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).\n")
ASAN_REPORT = (
    "==4711==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n"
    "SUMMARY: AddressSanitizer: heap-use-after-free app/core/x.cpp:12 in f\n")
UBSAN_REPORT = "app/core/x.cpp:12:5: runtime error: signed integer overflow\n"
ASSERTION = ("tests/app/x_test.cpp:40: Failure\n[  FAILED  ] Chat.AFirstLoadFails (12 ms)\n"
             "[  FAILED  ] 1 test, listed below:\n")


def junit_of(failures):
    suite = ElementTree.Element("testsuite")
    passing = ElementTree.SubElement(suite, "testcase", name="Chat.Passing", status="run")
    ElementTree.SubElement(passing, "system-out").text = PASSED
    for name, output in failures.items():
        case = ElementTree.SubElement(suite, "testcase", name=name, status="fail")
        ElementTree.SubElement(case, "failure", message="")
        ElementTree.SubElement(case, "system-out").text = output
    return ElementTree.tostring(suite, encoding="unicode")


class RetryRule(unittest.TestCase):
    def test_only_the_tracer_crash_with_nothing_found_runs_again_once(self):
        # name, the failed tests' outputs, whether a second run passes, run again, stage passes
        cases = [
            ("tracer crash, then passes", {"Chat.AFirstLoadFails": PASSED + TRACER_CRASH}, True,
             ["Chat.AFirstLoadFails"], True),
            ("leak report", {"Chat.AFirstLoadFails": PASSED + LEAK_REPORT}, True, [], False),
            ("tracer crash twice", {"Chat.AFirstLoadFails": PASSED + TRACER_CRASH}, False,
             ["Chat.AFirstLoadFails"], False),
            ("tracer crash and a leak report",
             {"Chat.AFirstLoadFails": PASSED + LEAK_REPORT + TRACER_CRASH}, True, [], False),
            ("tracer crash and a failed assertion",
             {"Chat.AFirstLoadFails": ASSERTION + TRACER_CRASH}, True, [], False),
            ("tracer crash and an address report",
             {"Chat.AFirstLoadFails": ASAN_REPORT + TRACER_CRASH}, True, [], False),
            ("tracer crash and undefined behaviour",
             {"Chat.AFirstLoadFails": UBSAN_REPORT + PASSED + TRACER_CRASH}, True, [], False),
            ("a failure without the crash", {"Chat.AFirstLoadFails": "exit code 3\n"}, True, [], False),
            ("the tracer's signal line alone", {"Chat.AFirstLoadFails": "Tracer caught signal 11\n"},
             True, [], False),
            ("one crash beside a leak report",
             {"Chat.A": PASSED + TRACER_CRASH, "Chat.B": PASSED + LEAK_REPORT}, True, [], False),
            ("two tracer crashes, both pass", {"Chat.A": TRACER_CRASH, "Suite/Sizes.B/2": TRACER_CRASH},
             True, ["Chat.A", "Suite/Sizes.B/2"], True),
        ]
        for name, failures, second_run_passes, expected_runs, expected_pass in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                junit = os.path.join(folder, "junit.xml")
                with open(junit, "w", encoding="utf-8") as file:
                    file.write(junit_of(failures))
                runs, said = [], []

                def run_again(test):
                    runs.append(test)
                    return second_run_passes

                passed = sanitizer_verdict.settle(sanitizer_verdict.failed_tests(junit), run_again,
                                                  said.append)
                self.assertEqual(runs, expected_runs)
                self.assertEqual(passed, expected_pass)
                # The stage says which test it ran again.
                self.assertEqual(len(said), len(runs))
                for test, line in zip(runs, said):
                    self.assertIn(test, line)

    def test_a_run_that_left_no_results_is_not_passed(self):
        self.assertFalse(sanitizer_verdict.settle(
            sanitizer_verdict.failed_tests("/nonexistent/junit.xml"), lambda test: True))

    def test_the_stage_runs_the_named_test_again_through_ctest(self):
        # Names alike differ in a regular expression's special characters and a trailing digit;
        # a parameterised case's name carries its parameter.
        names = ["Suite/Sizes.B/2  # GetParam() = 2", "Suite/Sizes.B/2  # GetParam() = 20",
                 "Suite/SizesXB/2  # GetParam() = 2", "Suite/Sizes.B/2"]
        with tempfile.TemporaryDirectory() as folder:
            runs = os.path.join(folder, "runs")
            with open(os.path.join(folder, "CMakeLists.txt"), "w", encoding="utf-8") as file:
                file.write("cmake_minimum_required(VERSION 3.20)\nproject(tests NONE)\nenable_testing()\n")
                for index, name in enumerate(names):
                    file.write(f'add_test(NAME "{name}" COMMAND sh -c "echo {index} >> {runs}")\n')
            subprocess.run([os.environ.get("CMAKE", "cmake"), "-S", folder, "-B", folder + "/build"],
                           check=True, stdout=subprocess.DEVNULL)
            junit = os.path.join(folder, "junit.xml")
            with open(junit, "w", encoding="utf-8") as file:
                file.write(junit_of({names[0]: PASSED + TRACER_CRASH}))
            ctest = [os.environ.get("CTEST", "ctest"), "--test-dir", folder + "/build"]
            self.assertEqual(sanitizer_verdict.main(["sanitizer_verdict.py", junit] + ctest), 0)
            with open(runs, encoding="utf-8") as file:
                self.assertEqual(file.read().split(), ["0"])

if __name__ == "__main__":
    unittest.main()
