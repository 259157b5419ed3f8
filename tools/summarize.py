#!/usr/bin/env python3
"""Summarise the event archives nesk wrote: license-hours and peak use per
product, feature and GMT day, optionally next to a generator truth file.

Input: every file named EVENTS-<YYYYMMDDT000000Z>-<product>.in.gz (or the
same name without ".gz") below ARCHIVE/tessalin/.  Each line is one record,
thirteen fields separated by ";":

   time ; record number ; product ; vendor ; feature ; version ; issued ;
   user ; host ; used ; queued ; zero count ; type code

How records become usage intervals
----------------------------------
* A record with type code 2 and a non-empty user is the state of one use key
  (product, vendor, feature, user, host) from its time on: that key holds
  `used` licenses (and waits for `queued`) until the next record of the same
  key.  A state is recorded when it ends or changes, again at every local
  midnight and at the end of each built day, so consecutive records of a key
  often repeat the same count; that is harmless.
* Records of a key at the same second: the last one in file order wins, so
  a zero-second use (the key goes up and down again within the second) adds
  nothing and does not raise the peak.
* A key's last state lasts until --end (default: the end of the latest GMT
  day that has an event archive file).
* Records without a user (feature states with the license count, code 2),
  end-of-log markers (code 8) carry no use.  Code 9 records are
  zero-second uses counted by nesk ("count-all"): their zero count is shown
  in the zero column and adds no time.
* A state is recorded with the time it began, often long after that (when
  it ends, at a midnight, at the end of the day), so a file is not sorted by
  time.  But the records of one key are written in time order: each one
  records a later state than the one before.  The one exception is the
  status block that a day's first event writes for the previous local
  midnight when that midnight has already been passed (west of GMT, stamped
  on the previous GMT day and appended to its file): it carries the state
  of the new day's start under the old midnight's time.  So, reading files
  day by day and each file from the top, a record whose time is earlier
  than the latest record already read for the same key is skipped and
  counted in the report ("back-dated").
* Per feature the licenses in use are the sum over its keys; the
  license-seconds of a GMT day are the integral of that sum over the day,
  the peak its largest value held for at least one second.

Usage: summarize.py ARCHIVE [--truth truth.json] [--end SECONDS|YYYY-MM-DD]
                    [--check] [--csv] [--zero-as-one]
With --check the exit status is 1 when a product-feature-day differs from
the truth by more than its tolerance (the truth's "tolerance_seconds"; with
--zero-as-one the reconstruction may also exceed the truth by the row's
"zero_uses" seconds, since nesk then makes each zero-second use last one
second, except where a same-second give-back cancels the checkout).
"""

import argparse
import calendar
import collections
import gzip
import json
import os
import re
import sys
import time

DAY = 86400
NAME = re.compile(r"^EVENTS-(\d{8})T000000Z-(.+)\.in(\.gz)?$")


def find_files(archive):
    found = []
    base = os.path.join(archive, "tessalin")
    for root, _dirs, files in os.walk(base):
        for f in files:
            m = NAME.match(f)
            if m:
                day = calendar.timegm(time.strptime(m.group(1), "%Y%m%d"))
                found.append((day, m.group(2), os.path.join(root, f)))
    found.sort()
    return found


def read_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    try:
        with opener(path, "rb") as fh:
            for raw in fh:
                yield raw.rstrip(b"\r\n").decode("utf-8", "replace")
    except (OSError, EOFError) as exc:
        print("warning: %s: %s" % (path, exc), file=sys.stderr)


def load(archive):
    """Reads every event archive file.  Returns (deltas, states, zero, stats,
    last_day): deltas per (product, feature) a map second -> change of the
    licenses in use, for the states that have ended; states per use key the
    (time, used) of its latest state, still open; zero per (product, feature,
    day) the zero count.  Memory stays bounded by the seconds of the period
    and the number of keys, not by the number of records."""
    deltas = collections.defaultdict(collections.Counter)
    states = {}
    zero = collections.Counter()
    stats = collections.Counter()
    last_day = None
    for day, _product, path in find_files(archive):
        stats["files"] += 1
        last_day = day if last_day is None else max(last_day, day)
        for line in read_lines(path):
            f = line.split(";")
            if len(f) != 13:
                stats["malformed"] += 1
                continue
            try:
                t, used, code, zc = int(f[0]), int(f[9]), int(f[12]), int(f[11])
            except ValueError:
                stats["malformed"] += 1
                continue
            stats["records"] += 1
            stats["records " + f[2]] += 1
            if code == 9:
                zero[(f[2], f[4], t - t % DAY)] += zc
            elif code == 2 and f[7]:
                key = (f[2], f[4], f[3], f[7], f[8])  # product, feature, vendor, user, host
                zero[(f[2], f[4], t - t % DAY)] += 0  # the row exists even without use
                prev = states.get(key)
                if prev is not None:
                    t0, u0 = prev
                    if t < t0:
                        stats["back-dated"] += 1
                        continue
                    if u0 and t > t0:
                        d = deltas[key[:2]]
                        d[t0] += u0
                        d[t] -= u0
                states[key] = (t, used)
    return deltas, states, zero, stats, last_day


def integrate(deltas, states, end):
    """Per (product, feature, day): [license_seconds, peak], up to `end`."""
    for key, (t0, u0) in states.items():
        if u0 and t0 < end:
            d = deltas[key[:2]]
            d[t0] += u0
            d[end] -= u0
    out = collections.defaultdict(lambda: [0, 0])
    for (product, feature), d in deltas.items():
        times = sorted(d)
        level = 0
        for i, t in enumerate(times):
            level += d[t]
            nxt = min(times[i + 1] if i + 1 < len(times) else end, end)
            a = t
            while a < nxt:
                b = min(nxt, a - a % DAY + DAY)
                cell = out[(product, feature, a - a % DAY)]
                cell[0] += level * (b - a)
                cell[1] = max(cell[1], level)
                a = b
    return out


def day_text(t):
    return time.strftime("%Y-%m-%d", time.gmtime(t))


def parse_end(text):
    if text.isdigit():
        return int(text)
    return calendar.timegm(time.strptime(text, "%Y-%m-%d"))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("archive")
    ap.add_argument("--truth", help="generator truth file (JSON)")
    ap.add_argument("--end", help="end of the last state: UTC seconds or YYYY-MM-DD (GMT midnight)")
    ap.add_argument("--check", action="store_true",
                    help="exit 1 when a row differs from the truth by more than its tolerance")
    ap.add_argument("--csv", action="store_true", help="print CSV instead of a table")
    ap.add_argument("--zero-as-one", action="store_true",
                    help="nesk ran with count-zero-as-one: a row may exceed the truth by up to "
                         "its zero-second uses (one second per license each)")
    args = ap.parse_args(argv)

    deltas, states, zero, stats, last_day = load(args.archive)
    truth = {}
    meta = {}
    if args.truth:
        with open(args.truth) as fh:
            meta = json.load(fh)
        for u in meta["usage"]:
            d = calendar.timegm(time.strptime(u["day"], "%Y-%m-%d"))
            truth[(u["product"], u["feature"], d)] = u
    if args.end:
        end = parse_end(args.end)
    elif meta:
        end = meta["period_end"]
    elif last_day is not None:
        end = last_day + DAY
    else:
        end = 0
    got = integrate(deltas, states, end)

    keys = set(got) | set(truth) | set(zero)
    if meta:
        keys = {k for k in keys if meta["period_start"] <= k[2] < meta["period_end"]}
    rows = []
    bad = 0
    for k in sorted(keys, key=lambda k: (k[0], k[2], k[1])):
        ls, peak = got.get(k, (0, 0))
        row = [k[0], k[1], day_text(k[2]), ls, "%.2f" % (ls / 3600.0), peak, zero.get(k, 0)]
        if truth:
            u = truth.get(k)
            tls = u["license_seconds"] if u else 0
            tpeak = u["peak"] if u else 0
            tol = u["tolerance_seconds"] if u else 0
            extra = u.get("zero_uses", 0) if (u and args.zero_as_one) else 0
            diff = ls - tls
            ok = -tol <= diff <= tol + extra and (tol > 0 or extra > 0 or peak == tpeak)
            bad += not ok
            row += [tls, tpeak, diff, tol, "ok" if ok else "DIFF"]
        rows.append(row)

    head = ["product", "feature", "day", "lic_seconds", "lic_hours", "peak", "zero"]
    if truth:
        head += ["true_seconds", "true_peak", "diff", "tolerance", "check"]
    if args.csv:
        print(",".join(head))
        for r in rows:
            print(",".join(str(c) for c in r))
    else:
        table = [head] + [[str(c) for c in r] for r in rows]
        widths = [max(len(r[i]) for r in table) for i in range(len(head))]
        for r in table:
            print("  ".join(c.rjust(w) if i >= 3 else c.ljust(w)
                            for i, (c, w) in enumerate(zip(r, widths))))
    per_product = sorted((k[8:], v) for k, v in stats.items() if k.startswith("records "))
    print("event archive files: %d, records: %d (%s), back-dated skipped: %d, malformed: %d"
          % (stats["files"], stats["records"],
             ", ".join("%s %d" % pv for pv in per_product) or "none",
             stats["back-dated"], stats["malformed"]), file=sys.stderr)
    if truth:
        print("rows outside tolerance: %d of %d" % (bad, len(rows)), file=sys.stderr)
    return 1 if (args.check and bad) else 0


if __name__ == "__main__":
    sys.exit(main())
