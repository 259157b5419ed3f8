#!/usr/bin/env python3
"""Generate a realistic, seeded and deterministic input archive for nesk.

The generator simulates one license server per product over a number of GMT
days and writes what the collectors would have stored for it:

  ARCHIVE/tessalin/Y/M/D/LMSTAT-<product>-<YYYYMMDDTHHMMZ>.in[.gz]
      poller snapshots (Type=flex), one file per product and poll chunk
      (default 6 hours), one snapshot every --poll-interval minutes, the first
      of each GMT day at 00:00:00;
  ARCHIVE/zaldor2/Y/M/D/<product>-<YYYYMMDDTHHMMZ>.in[.gz]
      slices of the license daemons' debug log, one file per product and
      slice (default 6 hours), one section per hour; sections after the first
      in a file leave out "Product=" (it carries over).

Y/M/D is the GMT date without leading zeros. Files never cross a GMT midnight.

Time zones.  Every product's server runs at a fixed offset from GMT (its
"TZ=" header line, minutes east of GMT, no daylight saving).  The log lines
carry that server's wall clock: clock = UTC + TZ minutes, "HH:MM:SS" with no
date; a section's "Start=" is the UTC second at which the section begins, so
the reader's clock (start at Start=, move forward, a smaller hour than the
previous line means the next day) lands every line on its true second.
Poller headers carry the same TZ; their Start=/End= are UTC seconds.

Polls.  A snapshot taken at Start=P lists exactly what the simulated server
holds after every log line stamped earlier than P (lines stamped P itself
come after the poll in the merged stream).  Each live checkout is one usage
line (so a user holding two checkouts of one feature gets two lines that the
reader adds up), each waiting user one line with used 0 and queued 1.  Polls
take 1 to 3 seconds (End = Start + 1..3).  No poll is written while the
server is down.

What the log holds: OUT/IN lines (quoted feature names for some products,
bare ones for others; "(N licenses)" for multi-license checkouts), QUEUED and
DEQUEUED when a feature is full, DENIED lines, lmgrd TIMESTAMP lines every six
local hours, same-second uses (a user gives a license back and takes it again
in one second; two checkouts of one user in one second) and zero-second uses
(checkout and check-in in the same second).  Unless --no-shutdown is given,
the first product's server is shut down once on the second day (or the only
day) and restarted 17 minutes later: every open use ends at the shutdown (IN
lines marked "(SHUTDOWN)"), nothing is served or polled while it is down.

Anomalies (--anomalies): a few malformed log lines (no time stamp, a cut
line, binary bytes), a harmless line stamped 20 seconds earlier within the
same hour (no event either way), lost OUT and lost IN lines (the polls still see the
truth, so the builder's repair is off by at most one poll interval), a poll
longer than nesk's default max-poll-time, a garbage usage line in a poll, a
second, cut-short gzip copy of one poll file (a re-delivery that broke off
after about 60% of its snapshots; it only repeats polls, so a reader may stop
anywhere in it without effect on use), an empty poll file and a binary
junk file among the log slices.  The junk and empty files lie in the first
day's directories, the malformed lines, the long poll, the garbage line and
the cut-short copy on the last day; lost lines fall anywhere except within
15 minutes of a GMT midnight and next to the damaged polls, each adding
(poll interval + 10 s) x its licenses to its feature-day's tolerance.

Load.  Checkouts arrive as a Poisson process whose rate follows a working
day in the server's local time (night, morning ramp, lunch dip, evening);
Saturdays and Sundays run at 12%.  --lines sets the expected debug-log lines
of a working day; the hold times shrink as it grows so that about 85% of the
licenses are busy at the peak hours (at millions of lines most uses last
seconds and many last zero seconds).  --users sets the number of users per
product (by default it grows with --lines up to 4000) and --hold-scale
multiplies the mean hold time: a site with tens of thousands of users and
short uses is --users 30000 --hold-scale 0.1.  Without them the output is
what it always was for the same seed.

Truth.  --truth FILE (default ARCHIVE/../truth.json) gets JSON:

  {"seed", "start", "days", "poll_interval_seconds", "anomalies",
   "period_start", "period_end"            (UTC seconds),
   "products": {name: {"tz_minutes", "vendor", "features": {feature:
                {"version", "issued"}}}},
   "usage": [{"product", "feature", "day" (YYYY-MM-DD, GMT),
              "license_seconds", "peak", "uses", "zero_uses",
              "tolerance_seconds"}, ...],
   "lines": {product: {day: debug-log lines written}},
   "events": [text, ...]                    (shutdowns and anomalies; a lost
                                             line names its use key)}

--jobs simulates products in parallel processes; the output does not
depend on it.

license_seconds is the integral over the GMT day of the licenses in use;
peak the largest number in use during a positive length of time (a
zero-second use does not raise it); uses the checkouts that began that day;
zero_uses the licenses of zero-second uses; tolerance_seconds the bound on
the difference the anomalies of that feature-day explain (0 without them).
"""

import argparse
import bisect
import calendar
import gzip
import heapq
import json
import math
import multiprocessing
import os
import random
import sys
import time
import zlib

DAY = 86400

# Built-in product catalogue: name, vendor daemon, TZ minutes, quoted names,
# space-padded hours, features (name, version, multi-license feature).
CATALOGUE = [
    ("alfcad", "alfd", 60, True, True,
     [("alf_design", "2024.1", False), ("alf_solver", "2024.1", True),
      ("alf_viewer", "2024.1", False), ("alf_export", "3.2", False)]),
    ("bormesh", "bormd", -300, False, False,
     [("mesh_base", "11.0", False), ("mesh_pro", "11.0", False),
      ("mesh_hpc", "11.0", True)]),
    ("cortis", "cortd", 0, True, False,
     [("cortis_core", "7.4", False), ("cortis_sim", "7.4", True),
      ("cortis_report", "7.0", False)]),
    ("dunelab", "duned", 330, True, False,
     [("dune_lab", "5.1", False), ("dune_stats", "5.1", False)]),
    ("elkfem", "elkd", 540, False, True,
     [("elk_pre", "9.2", False), ("elk_solve", "9.2", True),
      ("elk_post", "9.2", False)]),
    ("fjordsim", "fjsimd", -480, True, False,
     [("fjord_cfd", "4.0", True), ("fjord_gui", "4.0", False)]),
]

FIRST = ["anna", "bjorn", "carla", "dag", "eva", "finn", "greta", "hakon",
         "ines", "jonas", "kari", "lars", "mia", "nils", "oda", "per",
         "rita", "sven", "tora", "ulf", "vera", "wenche", "yngve", "zara"]
LAST = ["berg", "dahl", "eng", "foss", "haug", "lie", "moe", "nes", "rud",
        "strand", "vik", "aas"]

# Relative arrival rate per local hour on a working day.
HOUR_WEIGHT = [0.04, 0.03, 0.03, 0.03, 0.03, 0.05, 0.12, 0.35, 0.80, 1.00,
               1.00, 0.95, 0.60, 0.90, 1.00, 1.00, 0.90, 0.65, 0.35, 0.20,
               0.15, 0.10, 0.07, 0.05]
WEEKEND_FACTOR = 0.12

# HH:MM:SS for every second of a day, zero-padded and space-padded hours.
TOD0 = ["%02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60) for s in range(DAY)]
TOD1 = ["%2d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60) for s in range(DAY)]


def ymd_dir(t):
    g = time.gmtime(t)
    return "%d/%d/%d" % (g.tm_year, g.tm_mon, g.tm_mday)


def stamp(t):
    return time.strftime("%Y%m%dT%H%MZ", time.gmtime(t))


def day_text(t):
    return time.strftime("%Y-%m-%d", time.gmtime(t))


class Out:
    """A streamed output file, gzip (deterministic header) or plain."""

    def __init__(self, path, gz, level):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.path = path
        self.raw = open(path, "wb")
        self.f = gzip.GzipFile(filename="", mode="wb", fileobj=self.raw,
                               compresslevel=level, mtime=0) if gz else self.raw
        self.buf = []
        self.lines = 0

    def add(self, line):
        self.buf.append(line)
        if len(self.buf) >= 8192:
            self.flush()

    def flush(self):
        if self.buf:
            self.lines += len(self.buf)
            self.f.write(("\n".join(self.buf) + "\n").encode("utf-8", "surrogateescape"))
            self.buf = []

    def close(self):
        self.flush()
        if self.f is not self.raw:
            self.f.close()
        self.raw.close()


class Product:
    def __init__(self, index, rng, scale_lines, args):
        if index < len(CATALOGUE):
            name, vendor, tz, quoted, spaced, feats = CATALOGUE[index]
        else:
            name, vendor, tz, quoted, spaced = ("prod%d" % index, "vd%d" % index,
                                                60 * ((index % 25) - 12), index % 2 == 0,
                                                False)
            feats = [("p%d_f%d" % (index, k), "1.%d" % k, k == 0) for k in range(3)]
        self.name, self.vendor, self.tz, self.quoted = name, vendor, tz, quoted
        self.tod = TOD1 if spaced else TOD0
        self.tzs = tz * 60
        # Expected checkouts per working day, from the line target (an OUT
        # and an IN per use plus queue, denial and housekeeping lines).
        self.uses_per_day = max(20.0, (scale_lines - 200) / 2.15)
        nusers = int(max(12, min(4000, math.sqrt(self.uses_per_day) * 3)))
        if args.users is not None:
            nusers = args.users
        self.features = []
        for fname, ver, multi in feats:
            issued = rng.choice([4, 5, 6, 8, 10, 12, 15, 20, 25, 30])
            if scale_lines > 200000:
                issued *= 4
            self.features.append({"name": fname, "version": ver, "multi": multi,
                                  "issued": issued})
        self.users = []
        for k in range(nusers):
            u = FIRST[k % len(FIRST)] + LAST[(k // len(FIRST)) % len(LAST)]
            if k >= len(FIRST) * len(LAST):
                u += str(k // (len(FIRST) * len(LAST)))
            hosts = ["ws-%s" % u] if rng.random() < 0.7 else ["ws-%s" % u, "hpc%02d" % rng.randrange(1, 40)]
            self.users.append((u, hosts))
        total_issued = sum(f["issued"] for f in self.features)
        wsum = sum(HOUR_WEIGHT) * 3600.0
        self.rate_peak = self.uses_per_day / wsum  # uses per second at weight 1
        # Mean hold so that about 85% of the licenses are busy at the peak.
        self.mean_hold = 0.85 * total_issued / self.rate_peak
        if args.hold_scale is not None:
            self.mean_hold *= args.hold_scale
        self.multi = [f["multi"] for f in self.features]
        self.issued = [f["issued"] for f in self.features]
        self.fweights = []
        acc = 0
        for f in self.features:
            acc += f["issued"]
            self.fweights.append(acc)


class Sim:
    """Simulates one product's server over the whole period and writes its files."""

    def __init__(self, prod, args, rng, t0, days, truth, events):
        self.p, self.args, self.rng = prod, args, rng
        self.t0, self.days = t0, days
        self.t_end = t0 + days * DAY
        self.truth, self.events = truth, events
        nf = len(prod.features)
        self.level = [0] * nf          # licenses in use per feature
        self.last = [t0] * nf          # time up to which level is integrated
        self.used = {}                 # (fi, ui, hi) -> licenses held
        self.live = {}                 # use id -> (fi, ui, hi, n)
        self.queue = [[] for _ in range(nf)]   # FIFO of (ui, hi, qid)
        self.qlive = {}                # qid -> (fi, ui, hi)
        self.heap = []                 # (t, seq, kind, id): kind 0 = IN, 1 = give up
        self.seq = 0
        self.down_until = -1
        self.logf = None
        self.pollf = None
        self.lines_day = [0] * days
        self.suffix = {}
        self.truncate = []

    # -- truth -------------------------------------------------------------
    def acc(self, fi, t):
        last = self.last[fi]
        if t > last:
            lv = self.level[fi]
            d = (last - self.t0) // DAY
            rec = self.truth[d][fi]
            rec[0] += lv * (t - last)
            if lv > rec[1]:
                rec[1] = lv
            self.last[fi] = t

    def change(self, fi, t, delta):
        self.acc(fi, t)
        self.level[fi] += delta

    # -- lines ---------------------------------------------------------------
    def key_text(self, fi, ui, hi):
        k = (fi, ui, hi)
        s = self.suffix.get(k)
        if s is None:
            f = self.p.features[fi]["name"]
            u, hosts = self.p.users[ui]
            fq = '"%s"' % f if self.p.quoted else f
            s = " %s %s@%s" % (fq, u, hosts[hi])
            self.suffix[k] = s
        return s

    def log(self, t, text):
        p = self.p
        out = self.logf
        out.buf.append(p.tod[(t + p.tzs) % DAY] + text)
        if len(out.buf) >= 8192:
            out.flush()
        self.lines_day[(t - self.t0) // DAY] += 1

    def vline(self, t, what):
        self.log(t, " (%s) %s" % (self.p.vendor, what))

    # -- use life cycle --------------------------------------------------------
    def start_use(self, t, fi, ui, hi, n, hold, write=True):
        self.seq += 1
        uid = self.seq
        self.live[uid] = (fi, ui, hi, n)
        k = (fi, ui, hi)
        self.used[k] = self.used.get(k, 0) + n
        self.change(fi, t, n)
        d = (t - self.t0) // DAY
        self.truth[d][fi][2] += 1
        if hold == 0:
            self.truth[d][fi][3] += n
        cnt = "  (%d licenses)" % n if n > 1 else ""
        if write:
            self.vline(t, "OUT:" + self.key_text(fi, ui, hi) + cnt)
        heapq.heappush(self.heap, (t + hold, self.seq, 0, uid))

    def end_use(self, t, uid, note="", write=True):
        fi, ui, hi, n = self.live.pop(uid)
        k = (fi, ui, hi)
        left = self.used[k] - n
        if left:
            self.used[k] = left
        else:
            del self.used[k]
        self.change(fi, t, -n)
        if write:
            cnt = "  (%d licenses)" % n if n > 1 else ""
            self.vline(t, "IN:" + self.key_text(fi, ui, hi) + cnt + note)

    def free(self, fi):
        return self.p.features[fi]["issued"] - self.level[fi]

    def serve_queue(self, t, fi):
        q = self.queue[fi]
        while q and self.free(fi) > 0:
            ui, hi, qid = q.pop(0)
            self.qlive.pop(qid, None)
            if self.rng.random() < 0.7:
                self.vline(t, "DEQUEUED:" + self.key_text(fi, ui, hi))
            self.start_use(t, fi, ui, hi, 1, self.hold())

    def hold(self):
        r = self.rng.random()
        if r < 0.015:
            return 0
        h = int(-math.log(1.0 - self.rng.random()) * self.p.mean_hold)
        if r > 0.995:
            h *= 12
        return min(h, 2 * DAY)

    def lost(self, t, fi, ui, hi, n, what):
        """With anomalies on, decide whether to drop one OUT/IN line."""
        if not self.args.anomalies:
            return False
        if (t - self.t0) % DAY < 900 or (t - self.t0) % DAY > DAY - 900:
            return False
        # Keep lost lines away from the polls that are themselves damaged, so
        # that the next poll always repairs them.
        for a, b in self.no_loss:
            if a <= t < b:
                return False
        if self.rng.random() < self.p_lost:
            d = (t - self.t0) // DAY
            self.truth[d][fi][4] += (self.args.poll_interval * 60 + 10) * n
            self.events.append("%s: lost %s line of%s (%d) at %s" % (
                self.p.name, what, self.key_text(fi, ui, hi), n,
                time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(t))))
            return True
        return False

    def arrive(self, t):
        p, rng = self.p, self.rng
        rnd = rng.random
        fi = bisect.bisect_right(p.fweights, int(rnd() * p.fweights[-1]))
        ui = int(rnd() * len(p.users))
        hosts = p.users[ui][1]
        hi = 0 if len(hosts) == 1 else int(rnd() * len(hosts))
        n = 1
        if p.multi[fi] and rnd() < 0.25:
            n = (2, 2, 4)[int(rnd() * 3)]
        if p.issued[fi] - self.level[fi] >= n and not self.queue[fi]:
            hold = self.hold()
            lost_out = hold > 0 and self.lost(t, fi, ui, hi, n, "OUT")
            self.start_use(t, fi, ui, hi, n, hold, write=not lost_out)
            if n == 1 and rng.random() < 0.01 and self.free(fi) >= 1:
                # The same user starts a second job in the same second.
                self.start_use(t, fi, ui, hi, 1, self.hold())
        elif (n == 1 and (fi, ui, hi) not in self.used and rng.random() < 0.5
              and (fi, ui, hi) not in self.qlive.values()):
            # A user waits at most once per feature and host, and only with none in hand.
            self.seq += 1
            self.queue[fi].append((ui, hi, self.seq))
            self.qlive[self.seq] = (fi, ui, hi)
            self.vline(t, "QUEUED:" + self.key_text(fi, ui, hi))
            heapq.heappush(self.heap, (t + 60 + rng.randrange(1800), self.seq, 1, self.seq))
        else:
            self.vline(t, "DENIED:" + self.key_text(fi, ui, hi) +
                       "  (Licensed number of users already reached. (-4,342))")

    def depart(self, t, uid):
        if uid not in self.live:
            return
        fi, ui, hi, n = self.live[uid]
        lost_in = self.lost(t, fi, ui, hi, n, "IN")
        self.end_use(t, uid, write=not lost_in)
        if self.queue[fi]:
            self.serve_queue(t, fi)
        elif n == 1 and self.rng.random() < 0.01:
            # Gives the license back and takes it again in the same second.
            self.start_use(t, fi, ui, hi, 1, self.hold())

    def give_up(self, t, qid):
        entry = self.qlive.pop(qid, None)
        if entry is None:
            return
        fi, ui, hi = entry
        self.queue[fi] = [q for q in self.queue[fi] if q[2] != qid]
        self.vline(t, "DEQUEUED:" + self.key_text(fi, ui, hi))

    # -- polls -----------------------------------------------------------------
    def poll(self, P):
        p = self.p
        dur = 1 + self.rng.randrange(3)
        garbage = False
        if self.args.anomalies and P == self.long_poll:
            dur = 700
            self.events.append("%s: poll at %s took 700 s (usage not believed)" % (
                p.name, time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(P))))
        if self.args.anomalies and P == self.garbage_poll:
            garbage = True
            self.events.append("%s: garbage usage line in poll at %s" % (
                p.name, time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(P))))
        w = self.pollf.add
        w("Type=flex")
        w("Time=%d" % (P + dur))
        w("TZ=%d" % p.tz)
        w("Product=%s" % p.name)
        w("Server=27000@lic-%s" % p.name)
        w("Start=%d" % P)
        w("End=%d" % (P + dur))
        w("FEATURES:")
        for f in p.features:
            w("%s:%s:%s:%d" % (f["name"], f["version"], p.vendor, f["issued"]))
        w("USAGE:")
        for uid in sorted(self.live):
            fi, ui, hi, n = self.live[uid]
            f = p.features[fi]
            u, hosts = p.users[ui]
            w("%s:%s:%s:%d:%d:%s:%s:0" % (f["name"], f["version"], p.vendor,
                                          f["issued"], n, u, hosts[hi]))
        for qid in sorted(self.qlive):
            fi, ui, hi = self.qlive[qid]
            f = p.features[fi]
            u, hosts = p.users[ui]
            w("%s:%s:%s:%d:0:%s:%s:1" % (f["name"], f["version"], p.vendor,
                                         f["issued"], u, hosts[hi]))
        if garbage:
            w("this is not a usage line")
        w("@END")

    # -- shutdown ----------------------------------------------------------------
    def shutdown(self, t):
        p = self.p
        self.log(t, " (lmgrd) SHUTDOWN request from root at node lic-%s" % p.name)
        for uid in sorted(self.live):
            self.end_use(t, uid, note="  (SHUTDOWN)")
        for fi in range(len(self.queue)):
            self.queue[fi] = []
        self.qlive.clear()
        self.vline(t, "Lost lmgrd heartbeat: shutting down")
        self.log(t, " (lmgrd) EXITING DUE TO SIGNAL 15")
        self.down_until = t + 17 * 60
        self.events.append("%s: server shut down at %s, restarted at %s" % (
            p.name, time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(t)),
            time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(self.down_until))))

    def restart(self, t):
        p = self.p
        g = time.gmtime(t + p.tzs)
        self.log(t, " (lmgrd) FLEXnet Licensing (v11.16.2.0 build 1) started on lic-%s (linux) (%d/%d/%d)"
                 % (p.name, g.tm_mon, g.tm_mday, g.tm_year))
        self.log(t, " (lmgrd) Starting vendor daemons ... ")
        self.log(t, " (lmgrd) REStarted %s (internet tcp_port 27001 pid 4242)" % p.vendor)
        self.vline(t, "Server started on lic-%s for: %s" % (
            p.name, " ".join(f["name"] for f in p.features)))
        self.vline(t, "TCP_NODELAY NOT enabled")

    # -- file chunks --------------------------------------------------------------
    def gz_choice(self):
        mode = self.args.gzip
        if mode == "all":
            return True
        if mode == "none":
            return False
        return self.rng.random() < 0.75

    def open_log(self, t):
        if self.logf:
            self.logf.close()
        gz = self.gz_choice()
        path = os.path.join(self.args.out, "zaldor2", ymd_dir(t), "%s-%s.in%s" % (
            self.p.name, stamp(t), ".gz" if gz else ""))
        self.logf = Out(path, gz, self.args.gzip_level)
        self.first_section = True

    def open_poll(self, t):
        if self.pollf:
            self.pollf.close()
        gz = self.gz_choice()
        path = os.path.join(self.args.out, "tessalin", ymd_dir(t), "LMSTAT-%s-%s.in%s" % (
            self.p.name, stamp(t), ".gz" if gz else ""))
        self.pollf = Out(path, gz, self.args.gzip_level)
        if self.args.anomalies and t == self.trunc_poll_file:
            self.truncate.append(path)

    def section(self, t):
        w = self.logf.add
        if not self.first_section:
            w("@END %d" % t)
        w("Type=zaldor")
        w("Time=%d" % t)
        w("TZ=%d" % self.p.tz)
        if self.first_section:
            w("Product=%s" % self.p.name)
        w("Start=%d" % t)
        w("DATA:")
        self.first_section = False
        local = t + self.p.tzs
        if local % (6 * 3600) == 0:
            g = time.gmtime(local)
            self.log(t, " (lmgrd) TIMESTAMP %d/%d/%d" % (g.tm_mon, g.tm_mday, g.tm_year))

    def end_log_file(self, t):
        self.logf.add("@END %d" % t)

    # -- anomaly lines -------------------------------------------------------------
    def junk_lines(self, t):
        """Malformed lines and a harmless line stamped earlier in the same hour."""
        p = self.p
        self.logf.add("this line has no time stamp at all")
        self.logf.add(p.tod[(t + p.tzs) % DAY][:5])
        self.logf.add("\x01\x02\udcff\udcfe binary noise")
        tod = (t + p.tzs) % DAY
        if tod % 3600 >= 30:
            self.logf.add(p.tod[tod - 20] + " (%s) UNSUPPORTED: \"nofeature\" nobody@nowhere  (stale line)" % p.vendor)
        self.events.append("%s: malformed lines in the log at %s" % (
            p.name, time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(t))))

    # -- main loop -----------------------------------------------------------------
    def run(self, shutdown_at):
        args, p, rng = self.args, self.p, self.rng
        t0, t_end = self.t0, self.t_end
        poll_step = args.poll_interval * 60
        slice_step = args.slice_hours * 3600
        pchunk_step = args.poll_file_hours * 3600
        # Anomaly picks (one of each per product, on the last day).
        last_day = t0 + (self.days - 1) * DAY
        self.long_poll = last_day + 10 * 3600 // poll_step * poll_step
        self.garbage_poll = last_day + 11 * 3600 // poll_step * poll_step
        self.trunc_poll_file = last_day + pchunk_step if pchunk_step < DAY else -1
        junk_times = [last_day + h * 3600 + 1234 for h in (3, 9, 15)] if args.anomalies else []
        next_junk = junk_times.pop(0) if junk_times else t_end
        self.p_lost = 1.0 / p.uses_per_day if args.anomalies else 0.0
        self.no_loss = [(self.long_poll - poll_step, self.long_poll + 2 * poll_step),
                        (self.garbage_poll - poll_step, self.garbage_poll + 2 * poll_step)]

        next_poll = t0
        next_section = t0
        next_slice = t0
        next_pchunk = t0
        # Arrivals: a piecewise-constant Poisson process, one rate per minute.
        ta = float(t0)

        work = [p.rate_peak * w for w in HOUR_WEIGHT]
        rest = [r * WEEKEND_FACTOR for r in work]
        # 1970-01-01 was a Thursday: local day number + 3 mod 7 is 0 on Mondays.
        week = [work, work, work, work, work, rest, rest]

        def rate_at(sec):
            local = sec + p.tzs
            return week[(local // DAY + 3) % 7][local // 3600 % 24]

        def next_arrival(x):
            while True:
                minute_end = (math.floor(x / 60.0) + 1) * 60.0
                r = rate_at(int(x))
                y = x + rng.expovariate(r)
                if y < minute_end:
                    return y
                x = minute_end

        ta = next_arrival(ta)
        restart_at = -1
        heap = self.heap
        while True:
            tai = int(ta)
            th = heap[0][0] if heap else t_end
            t = min(tai, th, next_poll, next_section, next_junk, shutdown_at,
                    restart_at if restart_at >= 0 else t_end)
            if t >= t_end:
                break
            if t == next_section:
                if t == next_slice:
                    if self.logf:
                        self.end_log_file(t)
                    self.open_log(t)
                    next_slice = t + slice_step
                self.section(t)
                next_section = t + 3600
                for fi in range(len(self.level)):
                    self.acc(fi, t)
                continue
            if t == next_poll:
                if t == next_pchunk:
                    self.open_poll(t)
                    next_pchunk = t + pchunk_step
                if t >= self.down_until:
                    self.poll(t)
                next_poll = t + poll_step
                continue
            if t == next_junk:
                self.junk_lines(t)
                next_junk = junk_times.pop(0) if junk_times else t_end
                continue
            if t == shutdown_at:
                self.shutdown(t)
                shutdown_at = t_end
                restart_at = self.down_until
                continue
            if t == restart_at:
                self.restart(t)
                restart_at = -1
                continue
            if t == th:
                _, _, kind, ident = heapq.heappop(heap)
                if kind == 0:
                    self.depart(t, ident)
                else:
                    self.give_up(t, ident)
                continue
            # Arrival.
            if t >= self.down_until:
                self.arrive(t)
            ta = next_arrival(ta)
        for fi in range(len(self.level)):
            self.acc(fi, t_end)
        self.end_log_file(t_end)
        self.logf.close()
        self.pollf.close()


def cut_copy(path):
    """Writes a second delivery of the poller file `path` that broke off: a
    gzip file holding the first snapshots (about 60%) and no end of stream.
    It duplicates polls that the intact file also has, so wherever a reader
    stops in it, no use can look given back."""
    with open(path, "rb") as fh:
        data = fh.read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    starts = [i + 1 for i in range(len(data)) if data.startswith(b"\nType=flex\n", i)]
    cut = starts[len(starts) * 6 // 10] if starts else len(data)
    z = zlib.compressobj(6, zlib.DEFLATED, 31)
    body = z.compress(data[:cut]) + z.flush(zlib.Z_FULL_FLUSH)
    base = path[:-3] if path.endswith(".gz") else path
    copy = base[:-3] + "-resent.in.gz"
    with open(copy, "wb") as fh:
        fh.write(body)
    return copy


def simulate(work):
    """Simulates one product (own random stream) and writes its files."""
    index, args, t0 = work
    products, usage, lines, events = {}, [], {}, []
    rng = random.Random("%d/%d" % (args.seed, index))
    prod = Product(index, rng, args.lines, args)
    # Per day and feature: [license_seconds, peak, uses, zero_uses, tolerance]
    truth = [[[0, 0, 0, 0, 0] for _ in prod.features] for _ in range(args.days)]
    sim = Sim(prod, args, rng, t0, args.days, truth, events)
    if index == 0 and not args.no_shutdown:
        # Shut down 37 s after the poll at or before 14:00 server time.
        d = min(1, args.days - 1)
        local_two = (14 * 3600 - prod.tzs) % DAY
        step = args.poll_interval * 60
        shutdown_at = t0 + d * DAY + local_two // step * step + 37
    else:
        shutdown_at = t0 + args.days * DAY
    sim.run(shutdown_at)
    for path in sim.truncate:
        copy = cut_copy(path)
        events.append("%s: truncated gzip poll file %s (a cut-short copy of %s)" % (
            prod.name, os.path.relpath(copy, args.out), os.path.basename(path)))
    products[prod.name] = {
        "tz_minutes": prod.tz, "vendor": prod.vendor,
        "features": {f["name"]: {"version": f["version"], "issued": f["issued"]}
                     for f in prod.features}}
    lines[prod.name] = {day_text(t0 + d * DAY): sim.lines_day[d] for d in range(args.days)}
    for d in range(args.days):
        for fi, f in enumerate(prod.features):
            ls, peak, uses, zero, tol = truth[d][fi]
            usage.append({"product": prod.name, "feature": f["name"],
                          "day": day_text(t0 + d * DAY), "license_seconds": ls,
                          "peak": peak, "uses": uses, "zero_uses": zero,
                          "tolerance_seconds": tol})
    return {"products": products, "usage": usage, "lines": lines, "events": events}


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="archive directory to write (created)")
    ap.add_argument("--truth", help="truth file (default: <out>/../truth.json)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--products", type=int, default=2)
    ap.add_argument("--days", type=int, default=3)
    ap.add_argument("--start", default="2003-01-06", help="first GMT day, YYYY-MM-DD")
    ap.add_argument("--poll-interval", type=int, default=5, help="minutes between polls")
    ap.add_argument("--lines", type=int, default=20000,
                    help="target debug-log lines per product and working day")
    ap.add_argument("--anomalies", action="store_true", help="add malformed lines and other anomalies")
    ap.add_argument("--no-shutdown", action="store_true", help="no server shutdown and restart")
    ap.add_argument("--gzip", choices=("mixed", "all", "none"), default="mixed")
    ap.add_argument("--gzip-level", type=int, default=6)
    ap.add_argument("--slice-hours", type=int, default=6, help="hours per debug-log file (divides 24)")
    ap.add_argument("--jobs", type=int, default=0,
                    help="products simulated in parallel (default: one per CPU)")
    ap.add_argument("--poll-file-hours", type=int, default=6, help="hours per poller file (divides 24)")
    ap.add_argument("--users", type=int, default=None,
                    help="users per product (default: grows with --lines, at most 4000)")
    ap.add_argument("--hold-scale", type=float, default=None,
                    help="factor on the mean hold time (default 1: about 85%% of the licenses "
                         "busy at the peak; 0.1 makes many short uses)")
    args = ap.parse_args(argv)
    if args.poll_interval < 1 or 1440 % args.poll_interval:
        ap.error("--poll-interval must divide 1440")
    for v in (args.slice_hours, args.poll_file_hours):
        if v < 1 or 24 % v:
            ap.error("--slice-hours and --poll-file-hours must divide 24")
    if args.days < 1 or args.products < 1 or args.lines < 1:
        ap.error("--days, --products and --lines must be positive")
    if (args.users is not None and args.users < 1) or (args.hold_scale is not None
                                                       and not args.hold_scale > 0):
        ap.error("--users and --hold-scale must be positive")
    try:
        t0 = calendar.timegm(time.strptime(args.start, "%Y-%m-%d"))
    except ValueError:
        ap.error("--start must be YYYY-MM-DD")
    truth_path = args.truth or os.path.join(os.path.dirname(os.path.abspath(args.out)), "truth.json")

    jobs = args.jobs or min(args.products, os.cpu_count() or 1)
    work = [(index, args, t0) for index in range(args.products)]
    if jobs > 1 and args.products > 1:
        with multiprocessing.Pool(jobs) as pool:
            parts = pool.map(simulate, work, chunksize=1)
    else:
        parts = [simulate(w) for w in work]
    products, usage, lines, events = {}, [], {}, []
    for part in parts:
        products.update(part["products"])
        usage += part["usage"]
        lines.update(part["lines"])
        events += part["events"]
    if args.anomalies:
        junk = os.path.join(args.out, "zaldor2", ymd_dir(t0), "junk-binary.in")
        jr = random.Random(args.seed)
        with open(junk, "wb") as fh:
            fh.write(bytes(jr.randrange(256) for _ in range(512)))
        empty = os.path.join(args.out, "tessalin", ymd_dir(t0), "LMSTAT-empty.in")
        open(empty, "wb").close()
        events.append("binary junk log file %s and empty poll file %s" % (
            os.path.relpath(junk, args.out), os.path.relpath(empty, args.out)))
    result = {"seed": args.seed, "start": args.start, "days": args.days,
              "poll_interval_seconds": args.poll_interval * 60, "anomalies": args.anomalies,
              "period_start": t0, "period_end": t0 + args.days * DAY,
              "products": products, "usage": usage, "lines": lines, "events": events}
    os.makedirs(os.path.dirname(truth_path) or ".", exist_ok=True)
    with open(truth_path, "w") as fh:
        json.dump(result, fh, indent=1, sort_keys=True)
        fh.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
