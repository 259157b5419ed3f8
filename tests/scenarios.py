#!/usr/bin/env python3
"""End-to-end scenarios: nesk builds generated archives and the event archives
it writes are checked against the generator's truth and against each other.

Usage: scenarios.py NESK_BINARY REPO_ROOT [SCENARIO ...]

Each scenario copies a generated archive (tools/gen_archive.py, seeded) into
its own temporary folder, sets up the configuration there the way a real
installation has it (etc/nesk.conf, the message catalogue in etc/LogMessages,
the settings store named by QUELTO_CONF) and runs nesk in that folder.  Usage
is read back from the event archives with tools/summarize.py.  One line is
printed per scenario; the exit status is 1 when any scenario fails.  Naming
scenarios on the command line runs only those.
"""

import calendar
import collections
import datetime
import difflib
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import zlib
import zoneinfo

DAY = 86400
NESK = ""
ROOT = ""
summarize = None

NESK_CONF = """nesk () = "" {
    archive-dir (DirName) = "archive" {}
    log () = "" {
        debug-level (Integer) = "0" {}
        processing (Bool) = "true" {}
    }
    corrections () = "" {
        missing-out (String) = "med" {}
        max-poll-time (Integer) = "600" {}
%s    }
}

Quelto () = "" {
    directories () = "" {
        conf (DirName) = "etc" {}
        temp (DirName) = "tmp" {}
        log (DirName) = "log" {}
    }
}

log () = "" {
    time (String) = "zulu" {}
    rotation () = "" {
        scheme (String) = "none" {}
    }
    global () = "" {
        severity (String) = "NOTICE" {}
        debug-level (Integer) = "0" {}
    }
}
"""

QUELTO_CONF = """ConfigurationDir:string=etc
StartupLogDir:string=log
StartupDebugLevel:long=0
LogFileRotationScheme:string=none
NESK:string=NESK.log
"""

# Generated archives, by name: small enough that the sanitizer build of nesk
# gets through every scenario in a minute or two.  "jan" lies in winter
# time everywhere; "spring"/"autumn" straddle the clock changes of 2003
# (Europe: 30 March and 26 October; North America: 6 April and 26 October).
ARCHIVES = {
    "jan": dict(start="2003-01-06", days=3, lines=2000, seed=7),
    "jan-busy": dict(start="2003-01-06", days=2, lines=4000, seed=5),
    # A lost check-in of alfcad alf_solver on 2003-01-06 once left a use open while the
    # server granted its license again: peak 31 of 30 issued, +185 s.
    "jan-anomalies": dict(start="2003-01-06", days=3, lines=2000, seed=7, anomalies=True),
    # Its cut-short poller copy breaks off where a reader that lost the text decoded last
    # used to add a use (alfcad alf_export on 2003-01-07: peak 27 of 25 issued, +598 s).
    "jan-cut": dict(start="2003-01-06", days=2, lines=50000, seed=2, anomalies=True),
    # Seed 3 cuts its poller copy inside a snapshot of alfcad on 2003-01-07 (alf_export once
    # peaked at 6 of 5 issued, +300 s, when the cut was read differently from its text).
    "jan-cut-3": dict(start="2003-01-06", days=2, lines=100000, seed=3, anomalies=True),
    "spring-eu": dict(start="2003-03-29", days=3, lines=2000, seed=11),
    "spring-us": dict(start="2003-04-05", days=3, lines=2000, seed=11),
    "autumn": dict(start="2003-10-25", days=3, lines=2000, seed=11),
}


class Failure(Exception):
    pass


class Archive:
    """A generated archive with its truth, kept pristine; scenarios copy it."""

    def __init__(self, path, truth_path):
        self.path = path
        with open(truth_path) as fh:
            self.truth = json.load(fh)
        self.first = day_text(self.truth["period_start"])
        self.last = day_text(self.truth["period_end"] - DAY)
        self.days = [day_text(t) for t in range(self.truth["period_start"],
                                                 self.truth["period_end"], DAY)]


_archives = {}
_cache_dir = None


def archive(name):
    if name not in _archives:
        opts = ARCHIVES[name]
        out = os.path.join(_cache_dir, name)
        cmd = [sys.executable, os.path.join(ROOT, "tools", "gen_archive.py"),
               "--out", os.path.join(out, "archive"), "--truth", os.path.join(out, "truth.json"),
               "--seed", str(opts["seed"]), "--products", "2", "--days", str(opts["days"]),
               "--start", opts["start"], "--lines", str(opts["lines"]), "--jobs", "1"]
        if opts.get("anomalies"):
            cmd.append("--anomalies")
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            raise Failure("generator failed: %s" % r.stderr.strip()[-500:])
        _archives[name] = Archive(os.path.join(out, "archive"), os.path.join(out, "truth.json"))
    return _archives[name]


def day_text(t):
    return time.strftime("%Y-%m-%d", time.gmtime(t))


def day_start(text):
    return calendar.timegm(time.strptime(text, "%Y-%m-%d"))


class Workspace:
    """A folder set up for nesk runs over one copy of an archive."""

    def __init__(self, parent, name, arch, zero_mode=None, corrections=""):
        self.dir = os.path.join(parent, name)
        for sub in ("etc", "tmp", "log"):
            os.makedirs(os.path.join(self.dir, sub))
        shutil.copytree(arch.path, os.path.join(self.dir, "archive"))
        shutil.copytree(os.path.join(ROOT, "etc", "LogMessages"),
                        os.path.join(self.dir, "etc", "LogMessages"))
        extra = ""
        if zero_mode:
            extra = '        count-zero-as-one (String) = "%s" {}\n' % zero_mode
        extra += corrections
        with open(os.path.join(self.dir, "etc", "nesk.conf"), "w") as fh:
            fh.write(NESK_CONF % extra)
        with open(os.path.join(self.dir, "quelto.conf"), "w") as fh:
            fh.write(QUELTO_CONF)
        self.archive = os.path.join(self.dir, "archive")

    def run(self, tz, first, last):
        env = dict(os.environ, TZ=tz, QUELTO_CONF=os.path.join(self.dir, "quelto.conf"))
        try:
            r = subprocess.run([NESK, first, last], cwd=self.dir, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, errors="replace", timeout=600)
        except subprocess.TimeoutExpired:
            raise Failure("nesk %s %s (TZ=%s) did not finish within 600 s" % (first, last, tz))
        if r.returncode != 0:
            log = ""
            path = os.path.join(self.dir, "log", "NESK.log")
            if os.path.exists(path):
                with open(path, errors="replace") as fh:
                    log = "".join(fh.readlines()[-15:])
            raise Failure("nesk %s %s (TZ=%s) exited with %d\nstderr: %s\nNESK.log: %s"
                          % (first, last, tz, r.returncode, r.stderr[-2000:], log))

    def usage(self, arch):
        """(license-seconds and peak per (product, feature, day), zero counts, stats)."""
        deltas, states, zero, stats, _ = summarize.load(self.archive)
        got = summarize.integrate(deltas, states, arch.truth["period_end"])
        start, end = arch.truth["period_start"], arch.truth["period_end"]
        got = {k: tuple(v) for k, v in got.items() if start <= k[2] < end}
        zero = {k: v for k, v in zero.items() if start <= k[2] < end}
        return got, zero, stats


def truth_rows(arch):
    return {(u["product"], u["feature"], day_start(u["day"])): u for u in arch.truth["usage"]}


def row_name(k):
    return "%s/%s/%s" % (k[0], k[1], day_text(k[2]))


def compare_with_truth(arch, got, check):
    """Applies check(key, truth_row, seconds, peak) -> error text or None to every
    row of the truth and every row nesk produced; returns the list of errors."""
    rows = truth_rows(arch)
    errors = []
    for k in sorted(set(rows) | set(got)):
        u = rows.get(k) or {"license_seconds": 0, "peak": 0, "zero_uses": 0,
                            "tolerance_seconds": 0}
        ls, peak = got.get(k, (0, 0))
        err = check(k, u, ls, peak)
        if err:
            errors.append("%s: %s" % (row_name(k), err))
    return errors


def fail_on(errors, what):
    if errors:
        raise Failure("%s in %d rows:\n  %s" % (what, len(errors), "\n  ".join(errors[:20])))


def exact(k, u, ls, peak):
    if (ls, peak) != (u["license_seconds"], u["peak"]):
        return "archive %d s peak %d, truth %d s peak %d" % (ls, peak, u["license_seconds"],
                                                            u["peak"])
    return None


# ---------------------------------------------------------------- scenarios


def clean(tz, arch_name):
    """A clean archive (no anomalies, complete logs) built in one run: every
    product, feature and GMT day holds exactly the license-seconds and peak
    that the generator simulated.  The host zone only moves the local
    midnights at which states are recorded again, never the usage; across a
    clock change one local day is 23 or 25 hours long."""

    def scenario(tmp):
        arch = archive(arch_name)
        ws = Workspace(tmp, "ws", arch)
        ws.run(tz, arch.first, arch.last)
        got, zero, _ = ws.usage(arch)
        fail_on(compare_with_truth(arch, got, exact), "license-seconds differ from the truth")
        fail_on(["%s: %d" % (row_name(k), v) for k, v in zero.items() if v],
                "zero-duration counts recorded without count-all")
        return "%d product-feature-days, %d license-hours, all equal to the truth" % (
            len(truth_rows(arch)), sum(v[0] for v in got.values()) // 3600)
    return scenario


def issued_counts(arch):
    return {(p, f): v["issued"] for p, prod in arch.truth["products"].items()
            for f, v in prod["features"].items()}


def above_issued(arch, got):
    """Rows whose peak lies above the licenses the feature has: a server never grants
    more, whatever line was lost."""
    issued = issued_counts(arch)
    return ["%s: peak %d above the %d licenses issued" % (row_name(k), v[1], issued[k[:2]])
            for k, v in sorted(got.items()) if v[1] > issued[k[:2]]]


def anomalies(tmp):
    arch = archive("jan-anomalies")
    tol_rows = [u for u in arch.truth["usage"] if u["tolerance_seconds"] > 0]
    if not tol_rows:
        raise Failure("the generator put no lost log line into the archive: nothing is tested")
    ws = Workspace(tmp, "ws", arch)
    ws.run("Europe/Oslo", arch.first, arch.last)
    got, _, _ = ws.usage(arch)

    def within(k, u, ls, peak):
        tol = u["tolerance_seconds"]
        if tol == 0:
            return exact(k, u, ls, peak)
        if abs(ls - u["license_seconds"]) > tol:
            return "archive %d s, truth %d s, off by more than %d s" % (
                ls, u["license_seconds"], tol)
        return None
    fail_on(compare_with_truth(arch, got, within), "usage outside what the polls explain")
    fail_on(above_issued(arch, got), "more licenses in use than issued")
    rows = truth_rows(arch)
    worst = max(abs(got.get(k, (0, 0))[0] - u["license_seconds"]) for k, u in rows.items())
    return ("%d of %d rows hold a lost OUT/IN line, largest difference %d s: each lost line "
            "is repaired from the polls, so its use starts or ends up to one poll interval "
            "(%d s) + 10 s per license off; every other row is exact" % (
                len(tol_rows), len(rows), worst, arch.truth["poll_interval_seconds"]))


def read_file(path):
    """Contents of a file, decompressed when it is gzip (so that gzip headers,
    which carry a time stamp, do not count)."""
    with open(path, "rb") as fh:
        data = fh.read()
    if path.endswith(".gz"):
        try:
            return gzip.decompress(data)
        except (OSError, EOFError) as exc:
            raise Failure("%s is not a complete gzip file: %s" % (path, exc))
    return data


def tree(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, fs in os.walk(root) for f in fs)


def outputs(ws, arch):
    """Relative paths of the files nesk wrote into the archive (new or changed).

    The hidden records of extensions (.nesk-extended.<name>.record) are the writer's own
    bookkeeping, read by no reader, and are left out."""
    out = []
    for rel in tree(ws.archive):
        if os.path.basename(rel).startswith(".nesk-extended."):
            continue
        src = os.path.join(arch.path, rel)
        if not os.path.exists(src):
            out.append(rel)
        else:
            with open(src, "rb") as a, open(os.path.join(ws.archive, rel), "rb") as b:
                if a.read() != b.read():
                    out.append(rel)
    return out


def cut_poll_copy(arch_name):
    """The generator's cut-short gzip copy of a poller file is read like a plain file holding
    the whole lines that can be read from it: both builds write the same files, and every
    feature-day without a lost log line holds exactly the truth.  Where a log line was lost
    the seconds stay within tolerance, and no peak lies above the licenses issued: a use
    whose check-in was lost ends, and one whose checkout was lost begins, where its feature
    would otherwise count more than it has."""
    return lambda tmp: cut_poll_copy_of(tmp, archive(arch_name))


def cut_poll_copy_of(tmp, arch):
    cut = [os.path.relpath(os.path.join(d, f), arch.path) for d, _, names in os.walk(arch.path)
           for f in names if f.endswith("-resent.in.gz")]
    if not cut:
        raise Failure("the generator wrote no cut-short poller copy")
    packed_ws = Workspace(tmp, "gzip", arch)
    plain_ws = Workspace(tmp, "plain", arch)
    for rel in cut:
        with open(os.path.join(arch.path, rel), "rb") as fh:
            text = zlib.decompressobj(16 + zlib.MAX_WBITS).decompress(fh.read())
        with open(os.path.join(plain_ws.archive, rel), "wb") as fh:
            fh.write(text[:text.rfind(b"\n") + 1])
    for ws in (packed_ws, plain_ws):
        ws.run("UTC", arch.first, arch.last)
    a = [f for f in outputs(packed_ws, arch) if f not in cut]
    b = [f for f in outputs(plain_ws, arch) if f not in cut]
    if a != b:
        raise Failure("the builds wrote different files: %s / %s" % (a, b))
    differ = [f for f in a if read_file(os.path.join(packed_ws.archive, f))
              != read_file(os.path.join(plain_ws.archive, f))]
    if differ:
        raise Failure("the cut gzip copy and its readable lines give different files: %s"
                      % differ)
    got, _, _ = packed_ws.usage(arch)

    def check(k, u, ls, peak):
        tol = u["tolerance_seconds"]
        if abs(ls - u["license_seconds"]) > tol or (tol == 0 and peak != u["peak"]):
            return "archive %d s peak %d, truth %d s peak %d (tolerance %d s)" % (
                ls, peak, u["license_seconds"], u["peak"], tol)
        return None
    fail_on(compare_with_truth(arch, got, check), "usage differs from the truth")
    fail_on(above_issued(arch, got), "more licenses in use than issued")
    return "%d cut copies read as their whole lines; %d output files identical" % (
        len(cut), len(a))


def log_without_polls(tmp):
    """A site without a poller: every poller snapshot is removed from a clean three-day
    archive, and nesk builds it with log-without-polls.  The first product's log holds a
    server start; the other's holds none at all.  Every product, feature and GMT day holds
    exactly the truth's license-seconds."""
    arch = archive("jan")
    ws = Workspace(tmp, "ws", arch,
                   corrections='        log-without-polls (Bool) = "true" {}\n')
    removed = 0
    for d, _, names in os.walk(os.path.join(ws.archive, "tessalin")):
        for f in names:
            if f.startswith("LMSTAT-"):
                os.remove(os.path.join(d, f))
                removed += 1
    if not removed:
        raise Failure("the generator wrote no poller snapshot")
    # The same archive built one day per run: the use open at a GMT midnight reaches the
    # next run through the midnight snapshot the run before wrote.
    daily = Workspace(tmp, "daily", arch,
                      corrections='        log-without-polls (Bool) = "true" {}\n')
    shutil.rmtree(os.path.join(daily.archive, "tessalin"))
    shutil.copytree(os.path.join(ws.archive, "tessalin"), os.path.join(daily.archive, "tessalin"))
    ws.run("UTC", arch.first, arch.last)
    for day in arch.days:
        daily.run("UTC", day, day)

    def seconds(k, u, ls, peak):
        if ls != u["license_seconds"]:
            return "archive %d s, truth %d s" % (ls, u["license_seconds"])
        return None
    for w, what in ((ws, "one run"), (daily, "daily runs")):
        got, _, _ = w.usage(arch)
        fail_on(compare_with_truth(arch, got, seconds),
                "license-seconds differ from the truth (%s)" % what)
    return ("%d snapshots removed; %d product-feature-days, all equal to the truth in one run "
            "and in daily runs" % (removed, len(truth_rows(arch))))


def rebuild_identical(tmp):
    arch = archive("jan")
    runs = []
    for name in ("first", "second"):
        ws = Workspace(tmp, name, arch)
        ws.run("America/New_York", arch.first, arch.last)
        runs.append(ws)
    a, b = (outputs(ws, arch) for ws in runs)
    if a != b:
        raise Failure("the two builds wrote different files: only first %s, only second %s"
                      % (sorted(set(a) - set(b)), sorted(set(b) - set(a))))
    if not any(os.path.basename(f).startswith("EVENTS-") for f in a):
        raise Failure("no event archive was written")
    differ = [f for f in a if read_file(os.path.join(runs[0].archive, f))
              != read_file(os.path.join(runs[1].archive, f))]
    if differ:
        raise Failure("files differ between the two builds: %s" % differ)
    return "%d output files, identical after decompression" % len(a)


def records(path):
    """Records of an event archive file without their record numbers."""
    out = []
    for line in read_file(path).decode("utf-8", "replace").splitlines():
        f = line.split(";")
        if len(f) != 13:
            raise Failure("%s: malformed record %r" % (path, line))
        out.append(tuple(f[:1] + f[2:]))
    return out


def key_of(r):
    return (r[1], r[3], r[2], r[6], r[7])  # product, feature, vendor, user, host


def key_history(root, rels):
    """Per use key, the (time, order, used, queued) of its records in the event
    archives below root, read day by day, each file from the top."""
    hist = collections.defaultdict(list)
    order = 0
    for rel in sorted(rels, key=lambda r: (os.path.basename(r)[7:15], r)):
        if not os.path.basename(rel).startswith("EVENTS-"):
            continue
        for r in records(os.path.join(root, rel)):
            if r[6] and r[11] == "2":
                order += 1
                hist[key_of(r)].append((int(r[0]), order, r[8], r[9]))
    return hist


def state_at(hist, key, t):
    """(used, queued) of the key's latest record at or before t (the last read
    wins at equal times), or None."""
    best = max((h for h in hist.get(key, ()) if h[0] <= t), default=None)
    return None if best is None else (best[2], best[3])


def empty_snapshot(path):
    """True for a snapshot file of nesk that lists no use."""
    text = read_file(path).decode("utf-8", "replace")
    if "Type=nesk" not in text or "USAGE:" not in text:
        return False
    usage = text.split("USAGE:", 1)[1].split("@END", 1)[0]
    return not usage.strip()


def midnights(tz, start, end):
    """GMT midnights and local midnights in zone tz between start and end."""
    zone = zoneinfo.ZoneInfo(tz)
    out = set(range(start - start % DAY, end + DAY, DAY))
    d = datetime.datetime.fromtimestamp(start - 2 * DAY, zone).date()
    while True:
        t = int(datetime.datetime(d.year, d.month, d.day, tzinfo=zone).timestamp())
        if t > end + 2 * DAY:
            return out
        out.add(t)
        d += datetime.timedelta(days=1)


def one_run_vs_daily(tz):
    """One run over the period against one run per day on another copy.

    Usage per product, feature and day must be the same.  The event archives
    must be the same apart from record numbers, which restart with each run,
    and apart from three differences inherent in starting a run at a GMT
    midnight T from that midnight's snapshot, with nothing else known:
      zero states   the one run knows every use key of the earlier days; its
                    status blocks at midnights (GMT midnight T, local
                    midnights) repeat the keys that hold nothing any more
                    (used 0, queued 0).  A run that starts at T never saw
                    those keys and does not list them.  They carry no use.
      re-recorded   a run that starts at T reads the uses still open at T
                    from the snapshot as new states at T and records them
                    again at T: the same record, once more, in the file of T.
      back-dated    west of GMT, the first event of a day lies after the
                    local midnight L that ended the previous GMT day's local
                    day, so the run writes the status block for L, stamped L,
                    into the previous day's file.  The one run wrote that block
                    once, in order; every later daily run appends it to the
                    previous day's file again, holding the features it knows
                    at T (no use key: no use of its own is known yet).
      empty snapshot  a GMT midnight passed while the product's usage map is
                    empty is only booked, without a snapshot.  The one run's
                    map still holds the keys that hold nothing, so it writes a
                    snapshot with an empty use list where a daily run, which
                    never met those keys, writes none.  Neither lists a use.
    Any other difference fails the scenario."""

    def scenario(tmp):
        arch = archive("jan")
        one = Workspace(tmp, "one", arch)
        one.run(tz, arch.first, arch.last)
        daily = Workspace(tmp, "daily", arch)
        for d in arch.days:
            daily.run(tz, d, d)

        got_one, _, _ = one.usage(arch)
        got_daily, _, _ = daily.usage(arch)
        errors = ["%s: one run %s, daily runs %s" % (row_name(k), got_one.get(k), got_daily.get(k))
                  for k in sorted(set(got_one) | set(got_daily))
                  if got_one.get(k) != got_daily.get(k)]
        fail_on(errors, "usage differs")

        files_one, files_daily = outputs(one, arch), outputs(daily, arch)
        count = collections.Counter()
        errors = []
        for rel in sorted(set(files_one) - set(files_daily)):
            if empty_snapshot(os.path.join(one.archive, rel)):
                count["empty snapshot files"] += 1
            else:
                errors.append("%s: written by the one run only" % rel)
        for rel in sorted(set(files_daily) - set(files_one)):
            errors.append("%s: written by the daily runs only" % rel)
        starts = {day_start(d) for d in arch.days[1:]}
        west = any(datetime.datetime.fromtimestamp(t, zoneinfo.ZoneInfo(tz)).utcoffset() <
                   datetime.timedelta(0) for t in starts)
        mids = midnights(tz, arch.truth["period_start"], arch.truth["period_end"])
        history = key_history(one.archive, files_one)
        for rel in sorted(set(files_one) & set(files_daily)):
            a_path, b_path = os.path.join(one.archive, rel), os.path.join(daily.archive, rel)
            name = os.path.basename(rel)
            if not name.startswith("EVENTS-"):
                if read_file(a_path) != read_file(b_path):
                    errors.append("%s differs" % rel)
                continue
            file_day = calendar.timegm(time.strptime(name[7:15], "%Y%m%d"))
            a, b = records(a_path), records(b_path)
            ops = difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes()
            for op, i1, i2, j1, j2 in ops:
                if op == "equal":
                    continue
                only_a = collections.Counter(a[i1:i2]) - collections.Counter(b[j1:j2])
                only_b = collections.Counter(b[j1:j2]) - collections.Counter(a[i1:i2])
                for r, n in only_a.items():
                    t, state = int(r[0]), (r[8], r[9])
                    if (r[6] and r[11] == "2" and state == ("0", "0") and t in mids
                            and state_at(history, key_of(r), t - 1) in (None, state)):
                        count["zero state records"] += n
                    else:
                        errors.append("%s: only in the one run: %s" % (rel, ";".join(r)))
                for r, n in only_b.items():
                    t = int(r[0])
                    if r[6] and t in starts and state_at(history, key_of(r), t) == (r[8], r[9]):
                        count["re-recorded open uses"] += n
                    elif (west and not r[6] and t in mids and file_day + DAY in starts
                          and j2 == len(b)):
                        count["back-dated feature records"] += n
                    else:
                        errors.append("%s: only in the daily runs: %s" % (rel, ";".join(r)))
        fail_on(errors, "event archives differ beyond the inherent differences")
        features = sum(len(p["features"]) for p in arch.truth["products"].values())
        if count["back-dated feature records"] != (len(starts) * features if west else 0):
            raise Failure("%d back-dated feature records repeated; expected one per feature "
                          "and later run west of GMT (%d features, %d later runs)"
                          % (count["back-dated feature records"], features, len(starts)))
        return ("usage equal; event archives equal apart from record numbers and %s" %
                (", ".join("%d %s" % (n, c) for c, n in sorted(count.items()))
                 or "nothing else"))
    return scenario


def zero_mode(mode):
    def scenario(tmp):
        arch = archive("jan-busy")
        ws = Workspace(tmp, "ws", arch, zero_mode=mode)
        ws.run("UTC", arch.first, arch.last)
        got, zero, _ = ws.usage(arch)
        rows = truth_rows(arch)
        total_zero = sum(u["zero_uses"] for u in rows.values())
        if not total_zero:
            raise Failure("the archive holds no zero-second use: nothing is tested")

        def one_second(k, u, ls, peak):
            # Each zero-second use may become one second long; a same-second
            # give-back can cancel it instead.  Nothing else may change.
            diff = ls - u["license_seconds"]
            if not 0 <= diff <= u["zero_uses"]:
                return "archive %d s, truth %d s, %d zero-second uses" % (
                    ls, u["license_seconds"], u["zero_uses"])
            if mode == "count-all" and diff + zero.get(k, 0) != u["zero_uses"]:
                # Every zero-second use is counted first; the ones made one
                # second long are taken off the count again.
                return "%d s added and %d counted in zero records, but %d zero-second uses" % (
                    diff, zero.get(k, 0), u["zero_uses"])
            return None
        fail_on(compare_with_truth(arch, got, one_second), "zero-second uses miscounted")
        added = sum(got.get(k, (0, 0))[0] - u["license_seconds"] for k, u in rows.items())
        if not added:
            raise Failure("no zero-second use was made one second long")
        counted = sum(zero.values())
        if mode == "count-one" and counted:
            raise Failure("count-one wrote zero records (%d)" % counted)
        return "%d zero-second uses: %d made one second long, %d counted in zero records" % (
            total_zero, added, counted)
    return scenario


SCENARIOS = [
    ("clean-utc", clean("UTC", "jan")),
    ("clean-oslo", clean("Europe/Oslo", "jan")),
    ("clean-new-york", clean("America/New_York", "jan")),
    ("clean-oslo-spring-change", clean("Europe/Oslo", "spring-eu")),
    ("clean-oslo-autumn-change", clean("Europe/Oslo", "autumn")),
    ("clean-new-york-spring-change", clean("America/New_York", "spring-us")),
    ("clean-new-york-autumn-change", clean("America/New_York", "autumn")),
    ("anomalies", anomalies),
    ("cut-poll-copy", cut_poll_copy("jan-cut")),
    ("cut-poll-copy-seed-3", cut_poll_copy("jan-cut-3")),
    ("log-without-polls", log_without_polls),
    ("rebuild-identical", rebuild_identical),
    ("daily-runs-utc", one_run_vs_daily("UTC")),
    ("daily-runs-oslo", one_run_vs_daily("Europe/Oslo")),
    ("daily-runs-new-york", one_run_vs_daily("America/New_York")),
    ("count-one", zero_mode("count-one")),
    ("count-all", zero_mode("count-all")),
]


def main(argv):
    global NESK, ROOT, summarize, _cache_dir
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    NESK, ROOT = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    sys.path.insert(0, os.path.join(ROOT, "tools"))
    import summarize as module
    summarize = module
    wanted = argv[3:]
    unknown = set(wanted) - {n for n, _ in SCENARIOS}
    if unknown:
        print("unknown scenario(s): %s" % " ".join(sorted(unknown)), file=sys.stderr)
        return 2
    failed = 0
    _cache_dir = tempfile.mkdtemp(prefix="nesk-scenario-archives-")
    try:
        for name, fn in SCENARIOS:
            if wanted and name not in wanted:
                continue
            tmp = tempfile.mkdtemp(prefix="nesk-scenario-%s-" % name)
            began = time.time()
            try:
                msg = fn(tmp)
                print("PASS %-30s %s (%.1f s)" % (name, msg, time.time() - began), flush=True)
            except Failure as exc:
                failed += 1
                print("FAIL %-30s %s" % (name, exc), flush=True)
            except Exception:
                failed += 1
                print("FAIL %-30s %s" % (name, traceback.format_exc()), flush=True)
            finally:
                shutil.rmtree(tmp, ignore_errors=True)
    finally:
        shutil.rmtree(_cache_dir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
