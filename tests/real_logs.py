#!/usr/bin/env python3
"""Sites without a poller, on real server debug logs.

usage: real_logs.py NESK NESK-IMPORT-LOG SOURCE_DIR

Each real debug log in tests/fixtures/import/ is imported with nesk-import-log and built
by nesk with nesk.corrections.log-without-polls = true.  The license-seconds of every
feature and GMT day are then compared with a plain count of the log's OUT and IN lines:
per feature and "user@host", OUT adds its licenses, IN takes them back (never below zero),
and the count is held until the next line of that key or the end of the last day.

The builder differs from the plain count only where its rules say so, and each such
difference is named here with the lines that cause it:
  * a server start ("Starting vendor daemons") or shutdown ends every open use, where the
    plain count keeps a use open that the log never checks back in;
  * an IN with no OUT before it (a use older than the log): nesk repairs the missing
    checkout from the start of the day's log data, the plain count adds nothing.
Every other feature-day must be exact; the figures are printed for each log.
"""
import calendar
import os
import re
import shutil
import subprocess
import sys
import tempfile

DAY = 86400

LOGS = [
    ("joseantoniovilar__Stats_Logs_FlexLM__matlab.log.gz", "matlab", "Europe/Madrid", 120),
    ("joseantoniovilar__Stats_Logs_FlexLM__autodesk.log.gz", "autodesk", "Europe/Madrid", 120),
    ("justbennet__flexlm_reporter__ansys.2017-06-08.log.gz", "ansys", "America/Detroit", -240),
]

CLOCK = re.compile(r"^\s*(\d{1,2}):(\d\d):(\d\d) ")
STAMP = re.compile(r"\) TIMESTAMP (\d+)/(\d+)/(\d+)")
STARTED = re.compile(r" started on .*\((\d+)/(\d+)/(\d+)\)")
USE = re.compile(r'^\s*\S+ \([^)]*\) (OUT|IN): ("[^"]*"|\S+) (.*)$')
COUNT = re.compile(r"\((\d+) licenses\)")
TRAIL = re.compile(r"(\s*\([^()]*\))+\s*$")
RESTART = re.compile(r"Starting vendor daemons|EXITING|Shutting down")


def dated_lines(path, offset_minutes):
    """(instant, line) for every line with a clock, dated from lmgrd's banner and TIMESTAMP
    lines, one day on when the clock goes back; the zone's offset is fixed (no summer-time
    switch lies inside these logs)."""
    import gzip
    day, last = None, -1
    with gzip.open(path, "rt", encoding="latin-1") as fh:
        for line in fh:
            line = line.rstrip("\r\n")
            m = CLOCK.match(line)
            if not m:
                continue
            tod = int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3))
            if day is not None and tod < last:
                day += 1
            s = STAMP.search(line) or STARTED.search(line)
            if s:
                mo, d, y = (int(x) for x in s.groups())
                day = calendar.timegm((y, mo, d, 0, 0, 0)) // DAY
            if day is None:
                continue
            last = tod
            yield day * DAY + tod - offset_minutes * 60, line


def plain_count(lines, end):
    """License-seconds per (feature, GMT day) of the OUT/IN lines, and per such cell the
    lines that the builder reads differently (see the module text)."""
    held = {}   # (feature, who) -> (licenses, since)
    seconds = {}
    notes = {}

    def add(feature, since, until, n):
        t = since
        while t < until and n > 0:
            day = t - t % DAY
            stop = min(until, day + DAY)
            seconds[(feature, day)] = seconds.get((feature, day), 0) + n * (stop - t)
            t = stop

    for t, line in lines:
        if RESTART.search(line):
            for (feature, who), (n, since) in held.items():
                if n > 0:
                    notes.setdefault((feature, t - t % DAY), []).append(
                        "open at a server start/stop: %s %s | %s" % (feature, who, line.strip()))
        m = USE.match(line)
        if not m:
            continue
        kind, feature, rest = m.groups()
        feature = feature.strip('"')
        c = COUNT.search(rest)
        n = int(c.group(1)) if c else 1
        who = TRAIL.sub("", rest).strip()
        key = (feature, who)
        have, since = held.get(key, (0, t))
        add(feature, since, t, have)
        if kind == "OUT":
            have += n
        else:
            if have < n:
                notes.setdefault((feature, t - t % DAY), []).append(
                    "IN without its OUT: " + line.strip())
            have = max(0, have - n)
        held[key] = (have, t)
    for (feature, _), (n, since) in held.items():
        add(feature, since, end, n)
    return seconds, notes


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    nesk, importer, root = (os.path.abspath(a) for a in argv[1:4])
    sys.path.insert(0, os.path.join(root, "tools"))
    sys.path.insert(0, os.path.join(root, "tests"))
    import summarize
    import scenarios
    failed = 0
    for name, product, zone, offset in LOGS:
        tmp = tempfile.mkdtemp(prefix="nesk-real-log-")
        try:
            for sub in ("etc", "tmp", "log", "archive"):
                os.makedirs(os.path.join(tmp, sub))
            shutil.copytree(os.path.join(root, "etc", "LogMessages"),
                            os.path.join(tmp, "etc", "LogMessages"))
            with open(os.path.join(tmp, "etc", "nesk.conf"), "w") as fh:
                fh.write(scenarios.NESK_CONF
                         % '        log-without-polls (Bool) = "true" {}\n')
            with open(os.path.join(tmp, "quelto.conf"), "w") as fh:
                fh.write(scenarios.QUELTO_CONF)
            archive = os.path.join(tmp, "archive") + "/"
            log = os.path.join(root, "tests", "fixtures", "import", name)
            r = subprocess.run([importer, "--archive", archive, "--product", product, "--tz",
                                zone, log], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, errors="replace")
            if r.returncode != 0:
                raise RuntimeError("import failed: " + r.stderr)
            days = sorted(calendar.timegm((int(y), int(m), int(d), 0, 0, 0))
                          for y in os.listdir(archive + "zaldor2")
                          for m in os.listdir(archive + "zaldor2/" + y)
                          for d in os.listdir(archive + "zaldor2/" + y + "/" + m))
            first, last = days[0], days[-1]
            env = dict(os.environ, TZ=zone, QUELTO_CONF=os.path.join(tmp, "quelto.conf"))
            r = subprocess.run([nesk, scenarios.day_text(first), scenarios.day_text(last)],
                               cwd=tmp, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, errors="replace")
            if r.returncode != 0:
                raise RuntimeError("nesk failed (%d): %s" % (r.returncode, r.stderr[-2000:]))
            end = last + DAY
            deltas, states, _, _, _ = summarize.load(archive)
            got = summarize.integrate(deltas, states, end)
            got = {(k[1], k[2]): v[0] for k, v in got.items() if first <= k[2] < end}
            want, notes = plain_count(dated_lines(log, offset), end)
            want = {k: v for k, v in want.items() if first <= k[1] < end}
            cells = sorted(set(got) | set(want))
            differ = [k for k in cells if got.get(k, 0) != want.get(k, 0)]
            def explained(k):
                # A use ended at a server start or stop can only lose seconds; a repaired
                # checkout can only add them.
                kinds = {n.split(":")[0] for n in notes.get(k, [])}
                diff = got.get(k, 0) - want.get(k, 0)
                if kinds == {"open at a server start/stop"}:
                    return diff < 0
                if kinds == {"IN without its OUT"}:
                    return diff > 0
                return bool(kinds)
            unexplained = [k for k in differ if not explained(k)]
            worst = max(differ, key=lambda k: abs(got.get(k, 0) - want.get(k, 0)), default=None)
            built_days = len({k[1] for k in got})
            print("%s: %d GMT days in slices, %d built; %d feature-days, %d exact; %d differ%s"
                  % (product, len(days), built_days, len(cells), len(cells) - len(differ),
                     len(differ),
                     "" if worst is None else ", largest %+d s on %s %s" % (
                         got.get(worst, 0) - want.get(worst, 0), worst[0],
                         scenarios.day_text(worst[1]))))
            for k in differ:
                print("  %s %s: nesk %d s, plain count %d s" % (
                    k[0], scenarios.day_text(k[1]), got.get(k, 0), want.get(k, 0)))
                for note in notes.get(k, ["(no line explains it)"])[:3]:
                    print("      " + note)
            if built_days != len(days):
                failed += 1
                print("FAIL %s: %d of %d days built" % (product, built_days, len(days)))
            if unexplained:
                failed += 1
                print("FAIL %s: %d feature-days differ with no line to explain them"
                      % (product, len(unexplained)))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
