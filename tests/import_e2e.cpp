// End-to-end tests of nesk-import-log and nesk-import-lmstat: the programs run as an
// administrator would run them, on the real license-server files in fixtures/import/ and on
// small hand-made ones, and the builder nesk reads what they wrote.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "E2EFixture.h"
#include "ImportOracle.h"

namespace {

using ::testing::HasSubstr;
using namespace e2e;
using namespace importtest;

// Ends in a slash, so a file name is appended to it directly.
const std::string Fixtures = std::string(NESK_SOURCE_DIR) + "/tests/fixtures/import/";

// Both importers are started through run(), which keeps standard input, output and error in three
// fixed files under root. Each call overwrites them, so a result lives on only in the RunResult it
// returned, and two calls must not overlap. The tests then look at the archive with
// archiveFiles(), or let the builder read it with runNesk().
class ImportE2E : public E2EFixture {
  protected:
    // Runs `program` with `args` in the fixture's root; `input` goes to standard input.
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "") {
        // Written even when input is empty, so a program that reads standard input meets its end
        // at once and not the terminal of the test.
        writeFile(root + "/.in", input);
        std::vector<std::string> store = {program};
        store.insert(store.end(), args.begin(), args.end());
        // execv wants writable char pointers and a closing null. The pointers lead into the
        // strings of store, so store must not change between here and the exec.
        std::vector<char*> argv;
        for (std::string& a : store) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int in = open((root + "/.in").c_str(), O_RDONLY);
            int out = open((root + "/.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((root + "/.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // _exit and not exit: the child is a copy of the test process and must not run its
            // exit handlers or flush its buffered output a second time. Because of the chdir, a
            // relative argument such as "log" means root/log.
            if (in < 0 || out < 0 || err < 0 || chdir(root.c_str()) != 0) _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // execv does not search PATH, so program has to be a path. It returns only on failure,
            // and the child then ends with 127, a status that no test here expects.
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        // The output files are read only after the child has ended, when they are complete.
        waitpid(pid, &status, 0);
        RunResult r;
        // Death by a signal becomes 128 plus its number, as a shell reports it: a segmentation
        // fault (11) gives 139, which cannot pass for one of the programs' own statuses 0 to 3.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = readFile(root + "/.out");
        r.err = readFile(root + "/.err");
        return r;
    }
    RunResult importLog(const std::vector<std::string>& args, const std::string& input = "") {
        return run(NESK_IMPORT_LOG, args, input);
    }
    RunResult importLmstat(const std::vector<std::string>& args, const std::string& input = "") {
        return run(NESK_IMPORT_LMSTAT, args, input);
    }
    // Relative path to content. readFile decompresses, so comparing two of these maps compares the
    // text of the files and not their compressed bytes. Entries whose path begins with a dot at
    // the top of the archive are left out; dotted names further down are kept.
    std::map<std::string, std::string> archiveFiles() {
        std::map<std::string, std::string> out;
        for (const std::string& f : listTree(archiveDir))
            if (f[0] != '.') out[f] = readFile(archiveDir + f);
        return out;
    }
};

// The log is dated a second time by dateLog, apart from the importer, and the two sets of dated
// lines must agree. Counts of OUT and IN taken from the raw text then guard against a line that
// both sides lose.
TEST_F(ImportE2E, RealDebugLogsGoIntoSlicesWithEveryDatedLineOnceOnItsGmtDay) {
    struct Log {
        const char* file;
        const char* product;
        const char* zone;
        // In minutes: Madrid in summer is two hours ahead of GMT, 120, and Detroit four hours
        // behind, -240.
        int summerOffset;  // the zone's offset over the whole log (no switch inside any)
    } logs[] = {
        {"joseantoniovilar__Stats_Logs_FlexLM__matlab.log.gz", "matlab", "Europe/Madrid", 120},
        {"joseantoniovilar__Stats_Logs_FlexLM__autodesk.log.gz", "autodesk", "Europe/Madrid", 120},
        {"justbennet__flexlm_reporter__ansys.2017-06-08.log.gz", "ansys", "America/Detroit", -240},
    };
    for (const Log& log : logs) {
        // readSlices is given the whole archive, so slices left by the previous log would be
        // counted with this one.
        removeTree(archiveDir + "zaldor2");
        RunResult r = importLog({"--archive", archiveDir, "--product", log.product, "--tz",
                                 log.zone, Fixtures + log.file});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = readFile(Fixtures + log.file);
        size_t undated = 0;
        std::vector<DatedLine> expected = dateLog(text, log.summerOffset, &undated);
        std::vector<std::string> problems;
        std::vector<DatedLine> got = readSlices(archiveDir, problems);
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(problems.empty()) << log.file << ": " << problems.front();
        // Lines come in log order on one side and in slice order on the other. Sorted copies are
        // compared with duplicates kept, so a line missing from the slices or stored twice makes
        // them differ.
        std::vector<DatedLine> a = expected, b = got;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_TRUE(a == b) << log.file;
        OutInCount fromLog = countOutIn(expected), fromSlices = countOutIn(got);
        EXPECT_TRUE(fromLog == fromSlices) << log.file;
        long outs = 0, ins = 0;
        for (const auto& c : fromSlices) {
            outs += c.second.out;
            ins += c.second.in;
        }
        // Lines of the log that are OUT/IN lines at all (dated or not).
        long logOuts = 0, logIns = 0;
        // Each comparison adds 0 or 1. The search uses the plain text and not the dated lines, so
        // the equalities below also require that no OUT or IN line stands before the first date,
        // where it would have been left undated.
        for (const std::string& l : lines(text)) {
            logOuts += l.find(") OUT: ") != std::string::npos;
            logIns += l.find(") IN: ") != std::string::npos;
        }
        EXPECT_EQ(outs, logOuts) << log.file;
        EXPECT_EQ(ins, logIns) << log.file;
        std::cout << "[figures] " << log.file << ": " << lines(text).size() << " lines, "
                  << got.size() << " in slices, " << undated << " before the first date; OUT "
                  << outs << "/" << logOuts << ", IN " << ins << "/" << logIns << " in "
                  << fromSlices.size() << " (feature, GMT day) cells" << std::endl;
        EXPECT_THAT(r.err, HasSubstr(std::to_string(undated) + " before the first date"));
        // Importing again changes no file.
        auto before = archiveFiles();
        ASSERT_EQ(importLog({"--archive", archiveDir, "--product", log.product, "--tz", log.zone,
                             Fixtures + log.file})
                      .status,
                  0);
        EXPECT_TRUE(archiveFiles() == before) << log.file;
    }
}

// Per feature, licenses in use at `t` from the event archive files of one product: the
// latest record of each use at or before `t` (code 2, with a user) counts.
std::map<std::string, long> useAt(const std::string& archiveDir, int64_t t) {
    std::map<std::string, std::pair<int64_t, long>> latest;  // key -> (time, used)
    std::map<std::string, std::string> featureOf;
    for (const std::string& rel : listTree(archiveDir + "tessalin")) {
        if (rel.find("/EVENTS-") == std::string::npos) continue;
        for (const std::string& rec : lines(readFile(archiveDir + "tessalin/" + rel))) {
            std::vector<std::string> f;
            std::stringstream s(rec);
            std::string field;
            while (std::getline(s, field, ';')) f.push_back(field);
            // Fields are counted from 0: 0 is the time, 4 the feature, 7 the user, 9 the licenses
            // used and 12 the code. Records of another shape or code are passed over without a
            // failure.
            if (f.size() != 13 || f[12] != "2" || f[7].empty()) continue;
            int64_t time = std::atoll(f[0].c_str());
            if (time > t) continue;
            // Fields 3, 4, 7 and 8 together tell one use from another, so the same user can hold a
            // feature under several keys, and those are added up below.
            std::string key = f[3] + ";" + f[4] + ";" + f[7] + ";" + f[8];
            auto it = latest.find(key);
            if (it == latest.end() || time >= it->second.first)
                latest[key] = {time, std::atol(f[9].c_str())};
            featureOf[key] = f[4];
        }
    }
    std::map<std::string, long> use;
    for (const auto& l : latest) use[featureOf[l.first]] += l.second.second;
    return use;
}

// The number in use is stated in the head line of each feature, while the archive is built from
// what the importer wrote. Comparing the two checks importer and builder together against figures
// that neither of them produced.
TEST_F(ImportE2E, RealLmstatOutputBuiltByNeskShowsTheLicensesInUse) {
    const std::string file = Fixtures + "justbennet__flexlm_reporter__lmstat.out.gz";
    RunResult r = importLmstat(
        {"--archive", archiveDir, "--product", "matlab", "--tz", "America/Detroit", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // "Tue 7/4/2017 08:31" in Detroit (EDT) is 12:31 UTC.
    const int64_t start = 1499171460;
    // The name carries the UTC time of the status line, 08:31 plus four hours, and the directory
    // is that of the GMT day.
    ASSERT_EQ(listTree(pollerDir(2017, 7, 4)),
              std::vector<std::string>{"LMSTAT-matlab-20170704T123100Z.in.gz"});
    RunResult built = runNesk({"2017-07-04", "2017-07-04"}, "America/Detroit");
    ASSERT_EQ(built.status, 0) << built.err;
    std::map<std::string, long> stated;
    // A line counts only when all three conversions succeed. The width 199 leaves room in feature
    // for the closing null; issued is read just to get at the third number.
    for (const std::string& l : lines(readFile(file))) {
        char feature[200];
        long issued, inUse;
        if (std::sscanf(l.c_str(),
                        "Users of %199[^:]:  (Total of %ld licenses issued;  Total of %ld", feature,
                        &issued, &inUse) == 3)
            stated[feature] = inUse;
    }
    // Without this count a pattern that matched nothing would leave stated empty, and the loop
    // below would pass without comparing a single feature.
    ASSERT_EQ(stated.size(), 51u);
    std::map<std::string, long> use = useAt(archiveDir, start + 1);
    long total = 0;
    for (const auto& s : stated) {
        // A feature with no record in the archive is taken as 0 in use, which agrees with a stated
        // 0.
        EXPECT_EQ(use.count(s.first) ? use[s.first] : 0, s.second) << s.first;
        total += s.second;
    }
    std::cout << "[figures] lmstat: " << stated.size() << " features, " << total
              << " licenses in use stated and found in the built archive" << std::endl;
}

// Each command line has one thing wrong, and the message must name it. The log itself is a good
// one, so the refusal cannot come from its content.
TEST_F(ImportE2E, CommandLinesThatAreRefused) {
    writeFile(root + "/log", "10:00:00 (lmgrd) TIMESTAMP 8/1/2022\n");
    const std::string a = archiveDir;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--product", "p", "--tz", "UTC", "log"}, "--archive"},
        {{"--archive", a, "--tz", "UTC", "log"}, "--product"},
        {{"--archive", a, "--product", "p", "--tz", "Mars/Base", "log"}, "unknown time zone"},
        {{"--archive", a, "--product", "../escape", "--tz", "UTC", "log"}, "path separator"},
        {{"--archive", a, "--product", "..", "--tz", "UTC", "log"}, "names a directory"},
        {{"--archive", a, "--product", "", "--tz", "UTC", "log"}, "empty"},
        {{"--archive", a, "--product", "a\x01", "--tz", "UTC", "log"}, "control byte"},
        {{"--archive", a, "--product", "p\\q", "--tz", "UTC", "log"}, "path separator"},
        {{"--archive", root + "/nowhere", "--product", "p", "--tz", "UTC", "log"}, "nowhere"},
        {{"--archive", a, "-c", "x.conf", "--product", "p", "--tz", "UTC", "log"}, "excludes"},
        {{"--archive", a, "--product", "p", "--tz", "UTC", "--start-date", "2022-02-30", "log"},
         "--start-date"},
        {{"--archive", a, "--product", "p", "--tz", "UTC", "--follow", "s", "log", "log"},
         "exactly one"},
        {{"--archive", a, "--product", "p", "--tz", "UTC", "--follow", "s", "-"}, "exactly one"},
    };
    for (const Case& k : cases) {
        RunResult r = importLog(k.args);
        EXPECT_EQ(r.status, 1) << k.says;
        // The two streams are joined, so the message may appear on either.
        EXPECT_THAT(r.err + r.out, HasSubstr(k.says));
    }
    // A refused command must have written nothing, so the arguments have to be checked before the
    // first slice is made.
    EXPECT_TRUE(listTree(archiveDir).empty());
    RunResult lm = importLmstat({"--archive", a, "--product", "a/b", "--tz", "UTC", "log"});
    EXPECT_EQ(lm.status, 1);
    EXPECT_TRUE(listTree(archiveDir).empty());

    // Both options end with status 0 although no archive, product or zone is given, and their text
    // goes to standard output.
    RunResult help = importLog({"--help"}), version = importLmstat({"--version"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--follow"));
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, HasSubstr(std::string("nesk-import-lmstat ") + NESK_VERSION));
}

TEST_F(ImportE2E, ConfigurationFileNamesTheArchiveAndStandardInputIsALog) {
    // Has to precede the run: the archive is not on the command line and is found only through
    // this file.
    writeConf(conf);
    RunResult r = importLog({"-c", confFile, "--product", "p", "--tz", "Europe/Madrid", "-"},
                            "10:00:00 (lmgrd) TIMESTAMP 8/1/2022\n10:00:01 (d) OUT: f u@h\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // 10:00 in Madrid in August is 08:00 GMT, so both lines fall on the same GMT day, and the
    // slice is named after the midnight at which that day begins.
    EXPECT_EQ(listTree(logInputDir(2022, 8, 1)),
              std::vector<std::string>{"p-20220801T000000Z.in.gz"});
    EXPECT_THAT(r.err, HasSubstr("standard input: 2 lines; 2 into 1 day"));
}

// Four runs share one state file: a first import, one after the log has grown, one after rotation
// and one with nothing new. The result must equal a single import of the same lines.
TEST_F(ImportE2E, FollowingALogThatIsRotatedBetweenRuns) {
    const std::string log = root + "/lmgrd.log", state = root + "/follow.state";
    const std::vector<std::string> follow = {"--archive", archiveDir, "--product",
                                             "p",         "--tz",     "America/Detroit",
                                             "--follow",  state,      log};
    // In Detroit summer time 22:00 is 02:00 GMT of the next day, and 05:00 the morning after is
    // 09:00 GMT. The lines thus cross local midnight but stay within one GMT day.
    std::string first =
        "22:00:00 (lmgrd) FlexNet Licensing (v11) started on h (linux) (8/1/2022)\n"
        "22:10:00 (vd) OUT: \"f\" ann@h1\n";
    // No date stands between these two lines; only the clock falling from 23:59:59 to 0:10:00
    // shows that a new local day has begun.
    std::string more = "23:59:59 (vd) OUT: \"f\" bob@h2\n 0:10:00 (vd) IN: \"f\" ann@h1\n";
    // The new file opens with a line that has no date before it, so its day cannot be read from
    // the lines above it in that file.
    std::string rotated = " 1:00:00 (vd) IN: \"f\" bob@h2\n 5:00:00 (vd) TIMESTAMP 8/2/2022\n";
    writeFile(log, first);
    RunResult r1 = importLog(follow);
    ASSERT_EQ(r1.status, 0) << r1.err;
    EXPECT_THAT(r1.err, HasSubstr("2 lines; 2 into 1 day"));
    writeFile(log, first + more + "23:");  // a line still being written
    RunResult r2 = importLog(follow);
    ASSERT_EQ(r2.status, 0) << r2.err;
    // The log now holds four finished lines, but the two from the first run are not counted as
    // new, and the piece "23:" is reported without being imported.
    EXPECT_THAT(r2.err, HasSubstr("2 new in the archive"));
    EXPECT_THAT(r2.err, HasSubstr("unfinished last line"));
    // Rotation: the old log is renamed away, the daemon goes on in a new file.
    ASSERT_EQ(rename(log.c_str(), (log + ".1").c_str()), 0);
    writeFile(log, rotated);
    RunResult r3 = importLog(follow);
    ASSERT_EQ(r3.status, 0) << r3.err;
    EXPECT_THAT(r3.err, HasSubstr("rotated or truncated"));
    RunResult r4 = importLog(follow);
    EXPECT_THAT(r4.err, HasSubstr("0 new in the archive"));
    // Taken before the slices are removed, as the one-piece import below writes to the same place.
    auto followed = archiveFiles();

    // The same lines imported in one piece give the same files.
    removeTree(archiveDir + "zaldor2");
    // The unfinished "23:" is left out: it was never completed before the rotation and so belongs
    // to no import.
    writeFile(root + "/whole", first + more + rotated);
    ASSERT_EQ(importLog({"--archive", archiveDir, "--product", "p", "--tz", "America/Detroit",
                         root + "/whole"})
                  .status,
              0);
    EXPECT_TRUE(archiveFiles() == followed);
    EXPECT_EQ(followed.size(), 1u);  // 22:00 EDT to 05:00 EDT: one GMT day

    // A damaged state is not guessed at.
    writeFile(state, "garbage");
    // The run must stop with status 1, as for a refused command line, and not quietly start the
    // log again from its beginning.
    RunResult bad = importLog(follow);
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("damaged"));
}

// The exit status tells the cases apart: 2 when an input is damaged or not a log, 3 when the text
// is a proper answer saying that the license server is down.
TEST_F(ImportE2E, DamagedInputsGiveAnErrorAndLeaveTheRestIntact) {
    std::string log = "10:00:00 (lmgrd) TIMESTAMP 8/1/2022\n";
    for (int i = 0; i < 30000; ++i) {
        // One line per second from 10:00:00. The last, i = 29999, is 10 + 8 hours, 499 % 60 = 19
        // minutes and 59 seconds, 18:19:59, so the log stays within one day.
        char line[80];
        std::snprintf(line, sizeof line, "%2d:%02d:%02d (vd) OUT: f%d u@h\n", 10 + i / 3600,
                      i / 60 % 60, i % 60, i);
        log += line;
    }
    writeGzip(root + "/whole.gz", log);
    std::string bytes;  // the compressed bytes (readFile would decompress them)
    {
        std::ifstream f(root + "/whole.gz", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // The last quarter is gone, and with it the checksum and length that close a gzip stream,
    // while the lines before the cut can still be decompressed.
    writeFile(root + "/cut.gz", bytes.substr(0, bytes.size() * 3 / 4));
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // ELF is one. The length 10 is given because the bytes include nulls, at which the string
    // would otherwise end.
    writeFile(root + "/binary", std::string("\x7F"
                                            "ELF\x02\x01\x01\0\0\0",
                                            10) +
                                    std::string(5000, '\0'));
    RunResult r = importLog({"--archive", archiveDir, "--product", "p", "--tz", "UTC",
                             root + "/cut.gz", root + "/binary"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("cut short"));
    EXPECT_THAT(r.err, HasSubstr("no line could be dated"));
    // The binary file gives no dated line, so this one slice comes from the cut file: what could
    // be read before the damage is kept. The cut file does not stop the run either, as the binary
    // one is still reported.
    EXPECT_EQ(listTree(logInputDir(2022, 8, 1)).size(), 1u);

    const std::string down =
        "lmstat - Copyright (c) 1989-2019 Flexera. All Rights Reserved.\n"
        "Flexible License Manager status on Wed 1/8/2020 09:05\n\n"
        "Error getting status: Cannot connect to license server system. (-15,10:111)\n";
    RunResult d =
        importLmstat({"--archive", archiveDir, "--product", "p", "--tz", "UTC", "-"}, down);
    EXPECT_EQ(d.status, 3);
    EXPECT_THAT(d.err, HasSubstr("down, no snapshot written"));
    RunResult g2 =
        importLmstat({"--archive", archiveDir, "--product", "p", "--tz", "UTC", root + "/binary"});
    EXPECT_EQ(g2.status, 2);
    // Covers both lmstat runs above: neither the server that is down nor the binary input may
    // leave a snapshot, which the builder could take for a poll with nobody on it.
    EXPECT_TRUE(listTree(archiveDir + "tessalin").empty());
}

TEST_F(ImportE2E, LmstatByCommandAndWithAGivenTime) {
    const std::string fake = root + "/lmutil";
    writeFile(fake, "#!/bin/sh\necho \"args: $*\" >&2\nzcat '" + Fixtures +
                        "justbennet__flexlm_reporter__lmstat.out.gz'\n");
    // The importer runs the file as a program, which needs the execute permission.
    chmod(fake.c_str(), 0755);
    int64_t before = time(nullptr);
    RunResult r = importLmstat({"--archive", archiveDir, "--product", "m", "--tz", "UTC", "--exec",
                                fake + " lmstat -a -c 1709@flux"});
    int64_t after = time(nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files = listTree(archiveDir + "tessalin");
    ASSERT_EQ(files.size(), 1u);
    std::string snap = readFile(archiveDir + "tessalin/" + files[0]);
    // The listing states a day in 2017, but with --exec the snapshot must bear the time of the
    // poll. That time is not known exactly, so it is bounded by the clock read before and after
    // the run. The 6 skips the length of "Start=".
    int64_t start = std::atoll(snap.substr(snap.find("Start=") + 6).c_str());
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
    EXPECT_THAT(snap, HasSubstr("MATLAB:37:MLM:10000:1:wonderwoman:bbox5:0\n"));

    removeTree(archiveDir + "tessalin");
    // The given time wins over the one in the listing and is local to --tz: 09:05:30 in Oslo in
    // winter is 08:05:30 GMT, hence the name below and an offset of 60 minutes. readFile has
    // decompressed the listing, so plain text goes in.
    RunResult t = importLmstat({"--archive", archiveDir, "--product", "m", "--tz", "Europe/Oslo",
                                "--time", "2020-01-08T09:05:30", "-"},
                               readFile(Fixtures + "justbennet__flexlm_reporter__lmstat.out.gz"));
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(listTree(pollerDir(2020, 1, 8)),
              std::vector<std::string>{"LMSTAT-m-20200108T080530Z.in.gz"});
    EXPECT_THAT(readFile(pollerDir(2020, 1, 8) + "LMSTAT-m-20200108T080530Z.in.gz"),
                HasSubstr("TZ=60\n"));
}

TEST_F(ImportE2E, SummerTimeEndingInsideALogIsBuiltAtTheRightInstants) {
    // Madrid, 2022-10-30: clocks go from 03:00 CEST back to 02:00 CET (01:00 UTC). Bob's
    // checkout at 2:10 comes after Ann's at 2:30: it is in the repeated hour.
    const std::string log =
        " 2:05:00 (lmgrd) FlexNet Licensing (v11) started on h (linux) (10/30/2022)\n"
        " 2:05:01 (lmgrd) Starting vendor daemons ...\n"
        " 2:30:00 (vd) OUT: \"f\" ann@h1\n"
        " 2:10:00 (vd) OUT: \"f\" bob@h2\n"
        " 2:40:00 (vd) IN: \"f\" ann@h1\n"
        " 9:00:00 (vd) IN: \"f\" bob@h2\n";
    RunResult r =
        importLog({"--archive", archiveDir, "--product", "p", "--tz", "Europe/Madrid", "-"}, log);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string slice = readFile(logInputDir(2022, 10, 30) + "p-20221030T000000Z.in.gz");
    // One slice carries both offsets: its lines share a GMT day but lie on both sides of the clock
    // change.
    EXPECT_THAT(slice, HasSubstr("TZ=120\n"));
    EXPECT_THAT(slice, HasSubstr("TZ=60\n"));
    RunResult built = runNesk({"2022-10-30", "2022-10-30"}, "Europe/Madrid");
    ASSERT_EQ(built.status, 0) << built.err;
    std::vector<std::string> uses;
    for (const std::string& rel : listTree(archiveDir + "tessalin"))
        if (rel.find("EVENTS-") != std::string::npos)
            for (const std::string& rec : lines(readFile(archiveDir + "tessalin/" + rel))) {
                std::vector<std::string> f;
                std::stringstream s(rec);
                std::string field;
                while (std::getline(s, field, ';')) f.push_back(field);
                // The code is not looked at here, so a surplus record of any kind with a user
                // would also show as a difference.
                if (f.size() == 13 && !f[7].empty()) uses.push_back(f[0] + " " + f[7] + " " + f[9]);
            }
    std::sort(uses.begin(), uses.end());
    // Midnight GMT of that day. Ann's 2:30 is still summer time, 0:30 GMT or 1800 seconds; Bob's
    // 2:10 is winter time, 1:10 GMT or 4200. Read as summer time, Bob's checkout would land at
    // 600, before Ann's.
    const int64_t day = 1667088000;
    auto at = [&](int64_t s, const char* who, int used) {
        return std::to_string(day + s) + " " + who + " " + std::to_string(used);
    };
    std::vector<std::string> expected = {at(1800, "ann", 1), at(4200, "bob", 1), at(6000, "ann", 0),
                                         at(8 * 3600, "bob", 0)};
    // Both lists are sorted as text, so the order in which the builder wrote the records does not
    // matter, only which records there are.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(uses, expected);
}

}  // namespace
