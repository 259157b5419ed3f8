#!/usr/bin/env python3
"""Whole-run fuzzing of nesk: mutate a small real archive and run nesk on it.

Each iteration copies a base archive (by default a slice of examples/archive: the 00:00 and
12:00 files of every product and day, see --slice) into a fresh sandbox, damages it with one to three
random mutations and runs nesk (best the sanitizer build) on the sandbox's period. A run
passes when

  - nesk exits with status 0, or with status 1 and a message on standard error,
    within the time limit (a hang is killed and counted as a finding);
  - standard error holds no AddressSanitizer or UndefinedBehaviorSanitizer report;
  - nothing appeared or changed outside the sandbox's archive, temporary and log
    directories (the whole work tree is listed before and after), the input files are
    unchanged, and every new file below the archive is a snapshot or an event archive of
    the day directory it belongs to (or the archive's run lock);
  - the temporary directory is empty again afterwards.

A failing sandbox is kept below --keep (default: a "findings" folder in the work folder)
with the mutations that made it in MUTATIONS.txt. The exit status is 0 when every run
passed and 1 otherwise.

Usage: runfuzz.py --nesk PATH [--iterations N] [--seconds S] [--seed N] [--timeout S]
"""

import argparse
import gzip
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

SANITIZER_MARKS = (b"runtime error:", b"ERROR: AddressSanitizer", b"ERROR: LeakSanitizer",
                   b"ERROR: UndefinedBehaviorSanitizer", b"AddressSanitizer:DEADLYSIGNAL")

# Zones without a database lookup, east and west of GMT.
ZONES = ["UTC", "CET-1", "EST5", "JST-9", "HST10", "NPT-5:45"]

HOSTILE_PRODUCTS = [
    "../../escape", "..", ".", "", "a/b", "a\\b", "a;b", "a.b.c", "x\x01y", "tab\there",
    "a:b", "nul\x00x", "new\nline", "-NESK", "p" * 300, "caf\xe9", " spaced ", "a*b", "a?b",
    "[ab]", "%s%n",
]

BAD_TIMES = [
    "-1", "0", "2147483647", "2147483648", "4294967296", "-2147483649", "99999999999999999999",
    "abc", "", "1041897600.5", "+7", " 12", "0x10", "2147400000",
]

BAD_CLOCKS = ["24:00:00", "47:10:10", "99:99:99", "23:60:60", "-1:00:00", "1:2", "::",
              "4294967296:00:00", "12:00:00:00"]

BAD_COUNTS = ["-5", "-2147483648", "2147483648", "4294967297", "999999999999", "x", "", "+3"]


def read_archive_file(path):
    """(content, was_gzip): the file's text bytes, decompressed when it is gzip."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:2] == b"\x1f\x8b":
        try:
            return gzip.decompress(raw), True
        except Exception:  # already damaged: mutate the raw bytes
            return raw, False
    return raw, False


def write_archive_file(path, content, as_gzip):
    with open(path, "wb") as f:
        f.write(gzip.compress(content) if as_gzip else content)


def input_files(archive):
    out = []
    for top, _dirs, names in os.walk(archive):
        for n in names:
            out.append(os.path.join(top, n))
    return sorted(out)


def replace_header(content, key, value):
    lines = content.split(b"\n")
    hits = [i for i, l in enumerate(lines) if l.startswith(key + b"=")]
    if not hits:
        return content
    for i in hits:
        lines[i] = key + b"=" + value
    return b"\n".join(lines)


def mutate(rng, path, log):
    """Applies one random mutation to the file at path; appends its description to log."""
    content, was_gzip = read_archive_file(path)
    lines = content.split(b"\n")
    kind = rng.choice(["truncate", "flip", "duplicate", "reorder", "huge", "swap", "product",
                       "time", "clock", "count", "zone", "drop", "binary", "raw-truncate"])
    name = os.path.basename(path)
    if kind == "truncate":
        cut = rng.randrange(0, max(1, len(content)))
        content = content[:cut]
        log.append("%s: text cut at byte %d" % (name, cut))
    elif kind == "raw-truncate":
        with open(path, "rb") as f:
            raw = f.read()
        cut = rng.randrange(0, max(1, len(raw)))
        with open(path, "wb") as f:
            f.write(raw[:cut])
        log.append("%s: file cut at byte %d" % (name, cut))
        return
    elif kind == "flip":
        data = bytearray(content)
        for _ in range(rng.randint(1, 20)):
            if data:
                i = rng.randrange(len(data))
                data[i] ^= 1 << rng.randrange(8)
        content = bytes(data)
        log.append("%s: bits flipped" % name)
    elif kind == "duplicate":
        if lines:
            i = rng.randrange(len(lines))
            n = rng.randint(1, 50)
            lines[i:i] = lines[i:i + n] * rng.randint(2, 4)
            content = b"\n".join(lines)
        log.append("%s: lines duplicated" % name)
    elif kind == "reorder":
        if len(lines) > 2:
            i = rng.randrange(len(lines) - 1)
            window = lines[i:i + rng.randint(2, 40)]
            rng.shuffle(window)
            lines[i:i + len(window)] = window
            content = b"\n".join(lines)
        log.append("%s: lines reordered" % name)
    elif kind == "huge":
        size = rng.choice([70000, 1 << 20, 3 << 20])
        filler = rng.choice([b"A", b";", b":", b"\\", b" ", b"\x00", b"%s%n"])
        line = (filler * (size // len(filler) + 1))[:size]
        i = rng.randrange(len(lines) + 1)
        lines.insert(i, line)
        content = b"\n".join(lines)
        log.append("%s: line of %d bytes %r inserted at line %d" % (name, size, filler, i))
    elif kind == "swap":
        was_gzip = not was_gzip
        log.append("%s: written %s" % (name, "compressed" if was_gzip else "plain"))
    elif kind == "product":
        product = rng.choice(HOSTILE_PRODUCTS)
        content = replace_header(content, b"Product", product.encode("latin-1"))
        log.append("%s: Product=%r" % (name, product))
    elif kind == "time":
        key = rng.choice([b"Start", b"End", b"Time"])
        value = rng.choice(BAD_TIMES)
        content = replace_header(content, key, value.encode())
        log.append("%s: %s=%s" % (name, key.decode(), value))
    elif kind == "clock":
        clock = rng.choice(BAD_CLOCKS)
        targets = [i for i, l in enumerate(lines) if b"(" in l and l.strip()[:1].isdigit()]
        for i in rng.sample(targets, min(len(targets), rng.randint(1, 5))):
            stripped = lines[i].lstrip()
            rest = stripped.split(b" ", 1)[1] if b" " in stripped else b""
            lines[i] = b" " + clock.encode() + b" " + rest
        content = b"\n".join(lines)
        log.append("%s: clock %s on some lines" % (name, clock))
    elif kind == "count":
        count = rng.choice(BAD_COUNTS)
        changed = 0
        for i, l in enumerate(lines):
            parts = l.split(b":")
            if len(parts) == 8 and rng.random() < 0.3:  # poller usage line: used and queued
                parts[rng.choice([4, 7])] = count.encode()
                lines[i] = b":".join(parts)
                changed += 1
            elif b"licenses)" in l and rng.random() < 0.5:
                head = l[:l.rfind(b"(")]
                lines[i] = head + b"(" + count.encode() + b" licenses)"
                changed += 1
            elif len(parts) == 4 and rng.random() < 0.3:  # feature line: issued
                parts[3] = count.encode()
                lines[i] = b":".join(parts)
                changed += 1
        content = b"\n".join(lines)
        log.append("%s: count %s on %d lines" % (name, count, changed))
    elif kind == "zone":
        value = rng.choice(["-1441", "100000", "-2147483648", "x", "", "840", "-720"])
        content = replace_header(content, b"TZ", value.encode())
        log.append("%s: TZ=%s" % (name, value))
    elif kind == "drop":
        keep = [l for l in lines if rng.random() > 0.2]
        content = b"\n".join(keep)
        log.append("%s: lines dropped" % name)
    elif kind == "binary":
        blob = bytes(rng.randrange(256) for _ in range(rng.randint(1, 4000)))
        i = rng.randrange(len(content) + 1)
        content = content[:i] + blob + content[i:]
        log.append("%s: %d random bytes inserted" % (name, len(blob)))
    write_archive_file(path, content, was_gzip)


def snapshot(tree):
    """Path -> (size, mtime_ns) of every entry below tree (directories too)."""
    out = {}
    for top, dirs, names in os.walk(tree):
        for n in dirs + names:
            p = os.path.join(top, n)
            try:
                st = os.lstat(p)
            except OSError:
                continue
            out[p] = (st.st_size, st.st_mtime_ns, (st.st_mode & 0o170000))
    return out


def allowed_output(sandbox, path):
    """True for a file nesk may create: logs, and archive outputs in a day directory."""
    rel = os.path.relpath(path, sandbox)
    parts = rel.split(os.sep)
    if parts[0] == "log":
        return True
    if parts[0] != "archive":
        return False
    if len(parts) == 2 and parts[1] == "nesk.run.lock":
        return True  # the archive's run lock
    if len(parts) == 6 and parts[1] == "tessalin":
        name = parts[5]
        if name.startswith(".nesk-extended.") and name.endswith(".record"):
            # The record of an extension of the file named inside.
            name = name[len(".nesk-extended."):-len(".record")]
        return (name.startswith("LMSTAT-") and name.endswith("-NESK.in.gz")) or (
            name.startswith("EVENTS-") and name.endswith(".in.gz"))
    return False


def write_config(sandbox, first, last):
    etc = os.path.join(sandbox, "etc")
    os.makedirs(etc, exist_ok=True)
    for d in ("temp", "log"):
        os.makedirs(os.path.join(sandbox, d), exist_ok=True)
    conf = """nesk () = "" {
    archive-dir (DirName) = "%s/archive" {}
    log () = "" { processing (Bool) = "true" {} }
}
Quelto () = "" {
    directories () = "" {
        conf (DirName) = "%s/etc" {}
        temp (DirName) = "%s/temp" {}
        log (DirName) = "%s/log" {}
    }
}
""" % (sandbox, SOURCE, sandbox, sandbox)
    with open(os.path.join(etc, "nesk.conf"), "w") as f:
        f.write(conf)
    with open(os.path.join(sandbox, "quelto.conf"), "w") as f:
        f.write("ConfigurationDir:string=%s\nStartupLogDir:string=%s/log\n" % (etc, sandbox))


def base_slice(source_archive, dest, marks):
    """Copies the files of source_archive whose names hold one of marks."""
    for top, _dirs, names in os.walk(source_archive):
        for n in names:
            if any(m in n for m in marks):
                rel = os.path.relpath(os.path.join(top, n), source_archive)
                os.makedirs(os.path.dirname(os.path.join(dest, rel)), exist_ok=True)
                shutil.copy2(os.path.join(top, n), os.path.join(dest, rel))


def period_of(archive):
    days = []
    for top, _dirs, names in os.walk(os.path.join(archive, "tessalin")):
        parts = os.path.relpath(top, os.path.join(archive, "tessalin")).split(os.sep)
        if len(parts) == 3 and names:
            days.append(tuple(int(p) for p in parts))
    days.sort()
    return "%04d-%02d-%02d" % days[0], "%04d-%02d-%02d" % days[-1]


def run_once(args, rng, work, base, number):
    sandbox = os.path.join(work, "run")
    if os.path.exists(sandbox):
        shutil.rmtree(sandbox)
    archive = os.path.join(sandbox, "archive")
    shutil.copytree(base, archive)
    first, last = period_of(archive)
    write_config(sandbox, first, last)

    log = []
    files = input_files(archive)
    for _ in range(rng.randint(1, 3)):
        mutate(rng, rng.choice(files), log)
    zone = rng.choice(ZONES)
    log.append("TZ=%s, period %s to %s" % (zone, first, last))

    before = snapshot(work)
    inputs = {p: open(p, "rb").read() for p in input_files(archive)}
    env = {"PATH": "/usr/bin:/bin", "TZ": zone,
           "QUELTO_CONF": os.path.join(sandbox, "quelto.conf"),
           "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0",
           "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1"}
    start = time.monotonic()
    proc = subprocess.Popen([args.nesk, first, last], cwd=sandbox, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    problems = []
    try:
        out, err = proc.communicate(timeout=args.timeout)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        out, err = proc.communicate()
        problems.append("no exit within %d s" % args.timeout)
    except BaseException:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        raise
    elapsed = time.monotonic() - start
    status = proc.returncode

    if status not in (0, 1) and not problems:
        problems.append("exit status %d" % status)
    if status == 1 and not err.strip():
        problems.append("status 1 without a message on standard error")
    if any(mark in err for mark in SANITIZER_MARKS):
        problems.append("sanitizer report")

    after = snapshot(work)
    for p, info in sorted(after.items()):
        if p in before:
            if info != before[p] and not p.startswith(sandbox + os.sep) and info[2] != 0o040000:
                problems.append("changed outside the sandbox: %s" % p)
            continue
        if info[2] == 0o040000:  # new directories are judged by the files in them
            continue
        if p.startswith(os.path.join(sandbox, "temp") + os.sep):
            problems.append("temporary file left: %s" % os.path.relpath(p, sandbox))
        elif not allowed_output(sandbox, p):
            problems.append("unexpected file: %s" % os.path.relpath(p, work))
    for p in before:
        if p not in after and not p.startswith(os.path.join(sandbox, "temp") + os.sep):
            problems.append("removed: %s" % os.path.relpath(p, work))
    for p, data in inputs.items():
        try:
            if open(p, "rb").read() != data:
                problems.append("input changed: %s" % os.path.relpath(p, sandbox))
        except OSError:
            problems.append("input gone: %s" % os.path.relpath(p, sandbox))

    if problems:
        keep = os.path.join(args.keep, "finding-%d-%d" % (args.seed, number))
        if os.path.exists(keep):
            shutil.rmtree(keep)
        shutil.copytree(sandbox, keep, symlinks=True)
        with open(os.path.join(keep, "MUTATIONS.txt"), "w") as f:
            f.write("\n".join(log) + "\n\nProblems:\n" + "\n".join(problems) + "\n")
        with open(os.path.join(keep, "stderr.txt"), "wb") as f:
            f.write(err)
        print("run %d FAILED (%s): %s" % (number, "; ".join(log), "; ".join(problems)))
        sys.stdout.flush()
    elif args.verbose:
        print("run %d: status %d in %.1f s (%s)" % (number, status, elapsed, "; ".join(log)))
    shutil.rmtree(sandbox)
    return not problems, status


def stop(_signum, _frame):
    raise KeyboardInterrupt


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--nesk", required=True, help="nesk executable (sanitizer build)")
    parser.add_argument("--archive", default=os.path.join(SOURCE, "examples", "archive"),
                        help="archive to take the base slice from")
    parser.add_argument("--slice", default="T0000Z,T1200Z",
                        help="comma-separated name parts of the files taken from --archive")
    parser.add_argument("--iterations", type=int, default=0, help="runs (0: until --seconds)")
    parser.add_argument("--seconds", type=float, default=0, help="time budget (0: no limit)")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--timeout", type=int, default=60, help="seconds allowed per run")
    parser.add_argument("--keep", default=None, help="folder for failing sandboxes")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    if args.iterations <= 0 and args.seconds <= 0:
        parser.error("give --iterations or --seconds")
    args.nesk = os.path.abspath(args.nesk)
    if args.seed is None:
        args.seed = int(time.time())
    rng = random.Random(args.seed)
    # Stopped from outside: clean up like after the last run.
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    work = tempfile.mkdtemp(prefix="nesk_runfuzz_")
    if args.keep is None:
        args.keep = os.path.join(work, "findings")
    try:
        base = os.path.join(work, "base")
        base_slice(args.archive, base, args.slice.split(","))
        os.makedirs(args.keep, exist_ok=True)
        deadline = time.monotonic() + args.seconds if args.seconds > 0 else None
        runs = failures = 0
        statuses = {}
        while True:
            if args.iterations > 0 and runs >= args.iterations:
                break
            if deadline is not None and time.monotonic() >= deadline:
                break
            ok, status = run_once(args, rng, work, base, runs)
            runs += 1
            statuses[status] = statuses.get(status, 0) + 1
            failures += 0 if ok else 1
        print("runfuzz: seed %d, %d runs, %d failed, exit statuses %s" %
              (args.seed, runs, failures, dict(sorted(statuses.items()))))
        if failures:
            print("runfuzz: failing sandboxes kept in %s" % args.keep)
        return 1 if failures else 0
    finally:
        for name in ("base", "run"):
            shutil.rmtree(os.path.join(work, name), ignore_errors=True)
        if not os.listdir(os.path.join(work)) or (
                os.path.isdir(args.keep) and args.keep.startswith(work) and
                not os.listdir(args.keep)):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("runfuzz: stopped")
        sys.exit(130)
