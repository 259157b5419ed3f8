#!/usr/bin/env python3
"""Check a generated archive against itself and its truth file.

Replays every product's debug-log slices the way nesk's log reader follows
the log clock (start at the section's Start=, wall-clock fields in the
header's TZ, a smaller hour than the previous line means the next day, lines
that go back in time are skipped), then checks that

  * with a clean archive, every poll snapshot lists exactly the licenses (per feature, user and
    host, used and queued) that the replayed log holds after the lines
    stamped before the poll's Start=;
  * with a clean archive (no anomalies), the license-seconds and peaks per
    product, feature and GMT day of the replay equal the truth file.

Usage: check_archive.py ARCHIVE TRUTH.json   (exit status 1 on a mismatch)
"""

import collections
import gzip
import json
import os
import re
import sys

DAY = 86400
TIME = re.compile(r"^(\d{1,2}):(\d{2}):(\d{2}) \(([^)]*)\) (\S+)(.*)$")
USE = re.compile(r'^\s*"?([^"\s]+)"?\s+([^@\s]+)@(\S+)(.*)$')


def lines_of(path):
    opener = gzip.open if path.endswith(".gz") else open
    out = []
    try:
        with opener(path, "rb") as fh:
            for raw in fh:
                out.append(raw.decode("utf-8", "replace").strip())
    except (OSError, EOFError):
        pass  # a truncated gzip file ends where its data ends
    return [x for x in out if x]


def files_under(archive, sub):
    found = []
    for root, _dirs, files in os.walk(os.path.join(archive, sub)):
        for f in files:
            found.append(os.path.join(root, f))
    return sorted(found)


def replay_log(archive):
    """Per product: list of (time, seq, kind, key, n), kind '+', '-', '0' or 'all0'."""
    events = collections.defaultdict(list)
    seq = 0
    for path in files_under(archive, "zaldor2"):
        lines = lines_of(path)
        product, tz, start = "", 0, 0
        i = 0
        while i < len(lines):
            while i < len(lines) and lines[i] != "DATA:":
                k, _, v = lines[i].partition("=")
                if k == "Product":
                    product = v
                elif k == "TZ":
                    tz = int(v)
                elif k == "Start":
                    start = int(v)
                i += 1
            i += 1
            clock, last = start, 0
            while i < len(lines) and not lines[i].startswith("@END"):
                m = TIME.match(lines[i])
                i += 1
                if not m:
                    continue
                h, mi, s = int(m.group(1)), int(m.group(2)), int(m.group(3))
                local = clock + tz * 60
                base = local - local % DAY
                if h < local % DAY // 3600:
                    base += DAY
                t = base + h * 3600 + mi * 60 + s - tz * 60
                if t < last:
                    continue
                clock = last = t
                word, rest = m.group(5), m.group(6)
                seq += 1
                if "SHUTDOWN request" in lines[i - 1]:
                    events[product].append((t, seq, "all0", None, 0))
                    continue
                if word not in ("OUT:", "IN:", "QUEUED:", "DEQUEUED:"):
                    continue
                u = USE.match(rest)
                if not u:
                    continue
                key = (u.group(1), u.group(2), u.group(3))
                note = u.group(4)
                cnt = re.match(r"\s*\((\d+) licenses\)", note)
                n = int(cnt.group(1)) if cnt else 1
                if "(SHUTDOWN)" in note:
                    events[product].append((t, seq, "0", key, 0))
                elif word == "OUT:":
                    events[product].append((t, seq, "+", key, n))
                elif word == "IN:":
                    events[product].append((t, seq, "-", key, n))
                elif word == "QUEUED:":
                    events[product].append((t, seq, "q+", key, 1))
                else:
                    events[product].append((t, seq, "q-", key, 1))
            i += 1
    return events


def read_polls(archive):
    """Per product: list of (start, {key: [used, queued]}) for believable polls."""
    polls = collections.defaultdict(list)
    for path in files_under(archive, "tessalin"):
        if os.path.basename(path).startswith("EVENTS-") or path.endswith("-NESK.in.gz"):
            continue
        lines = lines_of(path)
        i = 0
        hdr = {}
        while i < len(lines):
            while i < len(lines) and lines[i] != "FEATURES:":
                k, _, v = lines[i].partition("=")
                hdr[k] = v
                i += 1
            while i < len(lines) and lines[i] != "USAGE:":
                i += 1
            i += 1
            usage = collections.defaultdict(lambda: [0, 0])
            complete = False
            while i < len(lines):
                if lines[i] == "@END":
                    complete = True
                    i += 1
                    break
                f = lines[i].split(":")
                i += 1
                if len(f) == 8:
                    usage[(f[0], f[5], f[6])][0] += int(f[4])
                    usage[(f[0], f[5], f[6])][1] += int(f[7])
            start, end = int(hdr.get("Start", 0)), int(hdr.get("End", 0))
            if complete and end - start <= 600:
                polls[hdr.get("Product", "")].append((start, dict(usage)))
    return polls


def main(argv):
    archive, truth_path = argv[1], argv[2]
    with open(truth_path) as fh:
        truth = json.load(fh)
    events = replay_log(archive)
    polls = read_polls(archive)
    problems = []
    got = collections.defaultdict(lambda: [0, 0])
    t0, t_end = truth["period_start"], truth["period_end"]
    for product, evs in sorted(events.items()):
        evs.sort(key=lambda e: (e[0], e[1]))
        ps = sorted(polls.get(product, []), key=lambda p: p[0])
        held = collections.Counter()
        queued = collections.Counter()
        level = collections.Counter()
        last = t0
        pi = 0

        def account(upto):
            a = last
            while a < upto:
                b = min(upto, a - a % DAY + DAY)
                for feat, lv in level.items():
                    cell = got[(product, feat, a - a % DAY)]
                    cell[0] += lv * (b - a)
                    cell[1] = max(cell[1], lv)
                a = b

        def check_polls(before):
            nonlocal pi
            while pi < len(ps) and ps[pi][0] <= before:
                start, usage = ps[pi]
                now = {k: [held[k], queued[k]] for k in set(held) | set(queued)
                       if held[k] or queued[k]}
                if now != usage and not truth["anomalies"]:
                    problems.append("%s: poll at %d differs from the log: %d keys vs %d"
                                    % (product, start, len(usage), len(now)))
                pi += 1

        for t, _s, kind, key, n in evs + [(t_end, 0, "end", None, 0)]:
            check_polls(t)
            if t > last:
                account(t)
                last = t
            if kind == "end":
                break
            if kind == "all0":
                held.clear()
                queued.clear()
                level.clear()
            elif kind == "0":
                level[key[0]] -= held.pop(key, 0)
            elif kind == "+":
                # A checkout by a waiting user ends the wait (no DEQUEUED line needed).
                queued[key] -= min(n, queued[key])
                held[key] += n
                level[key[0]] += n
            elif kind == "-":
                take = min(n, held[key])
                held[key] -= take
                level[key[0]] -= take
            elif kind == "q+":
                queued[key] += 1
            elif kind == "q-":
                queued[key] = max(0, queued[key] - 1)
            held += collections.Counter()
            queued += collections.Counter()
    if not truth["anomalies"]:
        import calendar
        import time
        for u in truth["usage"]:
            d = calendar.timegm(time.strptime(u["day"], "%Y-%m-%d"))
            ls, peak = got.get((u["product"], u["feature"], d), (0, 0))
            if (ls, peak) != (u["license_seconds"], u["peak"]):
                problems.append("%s %s %s: log replay %d s peak %d, truth %d s peak %d" % (
                    u["product"], u["feature"], u["day"], ls, peak,
                    u["license_seconds"], u["peak"]))
    for p in problems[:20]:
        print(p)
    npolls = sum(len(v) for v in polls.values())
    print("checked %d polls and %d log events: %d problem(s)"
          % (npolls, sum(len(v) for v in events.values()), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
