#!/usr/bin/env python3
"""Self-checks of the archive generator and the event-archive summariser.

Run: python3 tools/test_tools.py   (standard library only, a few seconds)
"""

import calendar
import contextlib
import filecmp
import gzip
import io
import json
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import check_archive  # noqa: E402
import gen_archive  # noqa: E402
import summarize  # noqa: E402

DAY = 86400
T0 = 1041811200  # 2003-01-06T00:00:00Z


def quiet(fn, *args):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = fn(*args)
    return status, out.getvalue(), err.getvalue()


def all_files(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, fs in os.walk(root) for f in fs)


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gen_test_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def generate(self, name, *extra):
        out = os.path.join(self.dir, name)
        args = ["--out", out + "/archive", "--truth", out + "/truth.json", "--lines", "1500",
                "--days", "2", "--poll-interval", "10"] + list(extra)
        self.assertEqual(gen_archive.main(args), 0)
        with open(out + "/truth.json") as fh:
            return out + "/archive", json.load(fh)

    def test_same_seed_gives_identical_files_in_parallel_or_not_and_another_seed_does_not(self):
        a, _ = self.generate("a", "--seed", "7", "--jobs", "2")
        b, _ = self.generate("b", "--seed", "7", "--jobs", "1")
        c, _ = self.generate("c", "--seed", "8")
        self.assertEqual(all_files(a), all_files(b))
        _, mismatch, errors = filecmp.cmpfiles(a, b, all_files(a), shallow=False)
        self.assertEqual((mismatch, errors), ([], []))
        self.assertTrue(filecmp.cmp(a + "/../truth.json", b + "/../truth.json", shallow=False))
        self.assertFalse(filecmp.cmp(a + "/../truth.json", c + "/../truth.json", shallow=False))

    def test_polls_match_log_and_truth_matches_replay(self):
        # Four products cover GMT offsets +60, -300, 0 and +330 minutes.
        for extra in ([], ["--products", "4", "--gzip", "none"], ["--slice-hours", "24"]):
            with self.subTest(extra=extra):
                archive, truth = self.generate("c%d" % len(extra), *extra)
                status, out, _ = quiet(check_archive.main, ["", archive, archive + "/../truth.json"])
                self.assertEqual(status, 0, out)
                self.assertRegex(out, r"checked [1-9]\d* polls")
                self.assertTrue(any(u["license_seconds"] > 0 for u in truth["usage"]))

    def test_layout_headers_and_first_poll_of_each_day(self):
        archive, truth = self.generate("l", "--products", "2")
        files = all_files(archive)
        for f in files:
            self.assertRegex(f, r"^(tessalin|zaldor2)/2003/1/[67]/[^/]+\.in(\.gz)?$")
        self.assertTrue(any(f.endswith(".gz") for f in files))
        self.assertTrue(any(f.endswith(".in") for f in files))
        starts = {}
        for f in files:
            lines = check_archive.lines_of(os.path.join(archive, f))
            if f.startswith("zaldor2/"):
                self.assertEqual(lines[0], "Type=zaldor")
                self.assertTrue(lines[-1].startswith("@END "))
                tz = [l for l in lines if l.startswith("TZ=")][0]
                product = [l for l in lines if l.startswith("Product=")][0][8:]
                self.assertEqual(int(tz[3:]), truth["products"][product]["tz_minutes"])
            else:
                self.assertEqual(lines[0], "Type=flex")
                product = lines[3][8:]
                for l in lines:
                    if l.startswith("Start="):
                        starts.setdefault(product, set()).add(int(l[6:]))
        for product, s in starts.items():
            for d in range(truth["days"]):
                self.assertIn(T0 + d * DAY, s, product)

    def test_shutdown_lines_and_downtime_without_polls(self):
        archive, truth = self.generate("s")
        ev = [e for e in truth["events"] if "shut down" in e]
        self.assertEqual(len(ev), 1)
        files = [f for f in all_files(archive) if "/alfcad-" in f or "-alfcad-" in f]
        text = "\n".join(l for f in files if f.startswith("zaldor2/")
                         for l in check_archive.lines_of(os.path.join(archive, f)))
        for needle in ("(lmgrd) SHUTDOWN request", "(SHUTDOWN)", "shutting down",
                       "Starting vendor daemons"):
            self.assertIn(needle, text)
        down, up = [calendar.timegm(time.strptime(x, "%Y-%m-%dT%H:%M:%SZ"))
                    for x in re.findall(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", ev[0])]
        self.assertEqual(up - down, 17 * 60)
        starts = [int(l[6:]) for f in files if f.startswith("tessalin/")
                  for l in check_archive.lines_of(os.path.join(archive, f)) if l.startswith("Start=")]
        self.assertTrue(any(s < down for s in starts) and any(s >= up for s in starts))
        self.assertFalse([s for s in starts if down <= s < up])

    def test_anomalies_are_written_and_bounded(self):
        archive, truth = self.generate("x", "--anomalies", "--lines", "6000")
        files = all_files(archive)
        self.assertIn("zaldor2/2003/1/6/junk-binary.in", files)
        self.assertIn("tessalin/2003/1/6/LMSTAT-empty.in", files)
        truncated = [e for e in truth["events"] if "truncated" in e]
        self.assertTrue(truncated)
        with self.assertRaises((EOFError, OSError)):
            with gzip.open(os.path.join(archive, re.search(r"poll file (\S+)", truncated[0]).group(1))) as fh:
                fh.read()
        lost = [e for e in truth["events"] if "lost" in e]
        self.assertTrue(lost)
        # Each lost line allows one poll interval (10 minutes here) plus the poll's own length
        # per license of the use.
        tol = sum(u["tolerance_seconds"] for u in truth["usage"])
        self.assertGreaterEqual(tol, 610 * len(lost))
        self.assertEqual(tol % 610, 0)
        status, out, _ = quiet(check_archive.main, ["", archive, archive + "/../truth.json"])
        self.assertEqual(status, 0, out)


def write_events(path, lines, gz=True):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = ("\n".join(lines) + "\n").encode()
    if gz:
        with gzip.open(path, "wb") as fh:
            fh.write(data)
    else:
        with open(path, "wb") as fh:
            fh.write(data)


def rec(t, n, user, used, feature="f1", code=2, zero=0, host="h1", queued=0):
    return "%d;%d;p;vd;%s;1.0;10;%s;%s;%d;%d;%d;%d" % (t, n, feature, user, host if user else "",
                                                       used, queued, zero, code)


class SummarizeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sum_test_")
        self.day0 = os.path.join(self.dir, "tessalin/2003/1/6/EVENTS-20030106T000000Z-p.in.gz")
        self.day1 = os.path.join(self.dir, "tessalin/2003/1/7/EVENTS-20030107T000000Z-p.in.gz")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def summary(self, *extra):
        status, out, err = quiet(summarize.main, [self.dir, "--csv"] + list(extra))
        self.assertEqual(status, 0, err)
        rows = {}
        for line in out.splitlines()[1:]:
            c = line.split(",")
            rows[(c[1], c[2])] = (int(c[3]), int(c[5]), int(c[6]))
        return rows, err

    def test_records_become_intervals(self):
        d0, d1 = "2003-01-06", "2003-01-07"
        end = ["--end", "2003-01-09"]
        cases = [
            ("one use of an hour", [rec(T0 + 1000, 1, "u", 1), rec(T0 + 4600, 2, "u", 0)], [], [],
             {("f1", d0): (3600, 1, 0)}),
            ("two users overlap, repeated state adds nothing",
             [rec(T0 + 100, 1, "u", 1), rec(T0 + 200, 2, "v", 2), rec(T0 + 300, 3, "u", 1),
              rec(T0 + 400, 4, "u", 0), rec(T0 + 500, 5, "v", 0)], [], [],
             {("f1", d0): (300 + 600, 3, 0)}),
            ("zero-second use neither counts nor raises the peak",
             [rec(T0 + 100, 1, "u", 1), rec(T0 + 100, 2, "u", 0), rec(T0 + 50, 3, "z", 0)], [], [],
             {("f1", d0): (0, 0, 0)}),
            ("a use over GMT midnight lands in both days",
             [rec(T0 + DAY - 400, 1, "u", 1)], [rec(T0 + DAY + 400, 2, "u", 0)], [],
             {("f1", d0): (400, 1, 0), ("f1", d1): (400, 1, 0)}),
            ("a record earlier than its key's previous one is skipped",
             [rec(T0 + 1000, 1, "u", 0), rec(T0 + 2000, 2, "v", 0), rec(T0 + 500, 3, "u", 3)], [], [],
             {("f1", d0): (0, 0, 0)}),
            ("a state recorded late is kept when its key has nothing later",
             [rec(T0 + 1000, 1, "u", 1), rec(T0 + 2000, 2, "u", 0), rec(T0 + 500, 3, "v", 1),
              rec(T0 + 3000, 4, "v", 0)], [], [],
             {("f1", d0): (2500 + 1000, 2, 0)}),
            ("a back-dated block in the previous day's file is skipped",
             [rec(T0 + 18000, 1, "u", 1), rec(T0 + 36000, 2, "u", 2), rec(T0 + 18000, 9, "u", 2)],
             [rec(T0 + DAY + 3600, 3, "u", 0)], [],
             {("f1", d0): (18000 + 2 * 50400, 2, 0), ("f1", d1): (7200, 2, 0)}),
            ("an open use lasts until the end",
             [rec(T0 + DAY - 100, 1, "u", 2)], [rec(T0 + DAY + 10, 2, "", 0)], end,
             {("f1", d0): (200, 2, 0), ("f1", d1): (2 * DAY, 2, 0)}),
            ("zero-count records and feature records",
             [rec(T0 + 10, 1, "", 0), rec(T0 + 20, 2, "u", 0, code=9, zero=3),
              rec(T0 + 30, 3, "u", 1, feature="f2"), rec(T0 + 90, 4, "u", 0, feature="f2")], [], [],
             {("f1", d0): (0, 0, 3), ("f2", d0): (60, 1, 0)}),
            ("hosts are separate keys",
             [rec(T0 + 0, 1, "u", 1, host="a"), rec(T0 + 0, 2, "u", 1, host="b"),
              rec(T0 + 10, 3, "u", 0, host="a")], [], [],
             {("f1", d0): (10 + DAY, 2, 0)}),
        ]
        for name, first, second, extra, want in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.dir, "tessalin"), ignore_errors=True)
                write_events(self.day0, first)
                if second:
                    write_events(self.day1, second, gz=False)
                    os.rename(self.day1, self.day1[:-3])
                rows, _ = self.summary(*extra)
                self.assertEqual({k: rows.get(k) for k in want}, want)

    def test_counts_and_malformed_lines_reported(self):
        write_events(self.day0, [rec(T0 + 5, 1, "u", 1), "1;2;3", rec(T0 + 1, 2, "u", 0),
                                 rec(T0 + 9, 3, "u", 0)])
        _, err = self.summary()
        self.assertIn("records: 3 (p 3)", err)
        self.assertIn("back-dated skipped: 1", err)
        self.assertIn("malformed: 1", err)

    def test_check_against_truth(self):
        write_events(self.day0, [rec(T0 + 100, 1, "u", 1), rec(T0 + 200, 2, "u", 0)])
        truth = {"period_start": T0, "period_end": T0 + DAY, "usage": [
            {"product": "p", "feature": "f1", "day": "2003-01-06", "license_seconds": 100,
             "peak": 1, "tolerance_seconds": 0},
            {"product": "p", "feature": "f9", "day": "2003-01-06", "license_seconds": 50,
             "peak": 1, "tolerance_seconds": 60, "zero_uses": 0}]}
        path = os.path.join(self.dir, "truth.json")
        # f9 has no record: the reconstruction gives 0 seconds.
        for f9_seconds, zero, extra, want in ((50, 0, [], 0), (70, 0, [], 1), (-70, 0, [], 1),
                                              (-70, 10, ["--zero-as-one"], 0),
                                              (-70, 10, [], 1), (-75, 10, ["--zero-as-one"], 1)):
            with self.subTest(f9_seconds=f9_seconds, zero=zero, extra=extra):
                truth["usage"][1]["license_seconds"] = f9_seconds
                truth["usage"][1]["zero_uses"] = zero
                with open(path, "w") as fh:
                    json.dump(truth, fh)
                status, out, _ = quiet(summarize.main,
                                       [self.dir, "--truth", path, "--check"] + extra)
                self.assertEqual(status, want, out)
                self.assertRegex(out, r"p\s+f1\s+2003-01-06\s+100\s+0.03\s+1\s+0\s+100\s+1\s+0\s+0\s+ok")


if __name__ == "__main__":
    unittest.main()
