// Hand-written archives through the whole reading: files -> UsageTable -> rows.
#include "Utilities/Report/ReportReader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <sstream>

#include "Archive/ArchivePaths.h"
#include "File/TestTempDir.h"
#include "Utilities/Report/ReportFormats.h"
#include "Utilities/Report/ReportRows.h"

namespace Quelto {
namespace {

using testutil::TestTempDir;

// The tests write their times as whole hours after this GMT midnight, so an expected
// licence-second figure can be worked out by counting hours.
const int64_t Jan6 = 1041811200;  // 2003-01-06T00:00:00Z
const int64_t H = 3600;

// Builds one event line with fields parted by ';'. With a user, the count field stays empty and
// the host is "ws-" plus the user: rec(Jan6, "u", 1) gives
// "1041811200;7;p;v;f;1.0;;u;ws-u;1;0;0;2". With an empty user, the line carries the count 25
// instead and no user or host, which is where the expected "issued" of 25 comes from.
std::string rec(int64_t t, const std::string& user, int used, int code = 2,
                const std::string& feature = "f", int zero = 0) {
    std::ostringstream s;
    // The ternaries are in parentheses because << binds tighter than ?: and would otherwise take
    // the condition as its operand.
    s << t << ";7;p;v;" << feature << ";1.0;" << (user.empty() ? "25" : "") << ";" << user << ";"
      << (user.empty() ? "" : "ws-" + user) << ";" << used << ";0;" << zero << ";" << code;
    return s.str();
}

// Sets TZ for the test's duration.
class Zone {
  public:
    // The old value is copied into a string before setenv, since the pointer from getenv may no
    // longer hold it once the variable changes. tzset makes the C library take up the new zone for
    // mktime and localtime_r.
    explicit Zone(const char* tz) {
        const char* old = getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Puts back the earlier state, so a zone chosen for one case does not leak into the next.
    ~Zone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // Tells a TZ that was unset from one that was set to an empty text; the destructor has to
    // restore these two differently.
    bool had;
    std::string saved;
};

// What one run leaves behind for the checks: the reader's warnings and the CSV rows cut down to a
// few columns.
struct Outcome {
    std::vector<std::string> warnings;
    std::vector<std::string> rows;  // the columns asked for, joined by ','
};

// Writes `files` (GMT day -> event records of product p) and `denials`, runs the report
// with `args` and keeps the columns `columns` of each CSV row.
Outcome report(const std::map<int64_t, std::vector<std::string>>& files,
           const std::map<int64_t, std::vector<std::string>>& denials,
           std::vector<std::string> args, const std::vector<std::string>& columns,
           bool gzip = false) {
    TestTempDir dir;
    // Writes one archive file of product p, each line ended by a newline. Events and denials of
    // the same day share a directory, so mkdir needs -p to succeed the second time.
    auto write = [&](ArchivePaths::Kind kind, int64_t day, const std::vector<std::string>& lines) {
        std::string d = ArchivePaths::dayDir(dir.path(), day);
        EXPECT_EQ(::system(("mkdir -p '" + d + "'").c_str()), 0);
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        std::string path = d + ArchivePaths::plainName(kind, "p", day);
        if (gzip)
            testutil::writeGzip(path + ".gz", text);
        else
            testutil::writeFile(path, text);
    };
    for (const auto& f : files) write(ArchivePaths::EVENTS, f.first, f.second);
    for (const auto& f : denials) write(ArchivePaths::DENIALS, f.first, f.second);
    // The program name must come first, as in a real argv; the case's own arguments follow the
    // archive and format given here.
    args.insert(args.begin(), {"nesk-report", "--archive", dir.path(), "--format", "csv"});
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not be changed from here until parse has
    // returned.
    for (std::string& a : args) argv.push_back(&a[0]);
    ReportOptions o;
    std::string message;
    bool exitNow;
    EXPECT_EQ(o.parse(static_cast<int>(argv.size()), argv.data(), message, exitNow), 0) << message;
    UsageTable table(o.features);
    ReportReader reader(o, table);
    reader.read();
    // The grid can be built only after read(), because dataEnd() depends on the files found.
    // Passing it as the limit keeps time past the end of the data out of the counted seconds.
    TimeGrid grid = TimeGrid::calendar(o, o.by, reader.dataEnd());
    std::ostringstream csv;
    ReportFormats::csv(csv, ReportRows::build(table, table.compute(grid, o.per), grid, o.utc), o.per);
    Outcome run;
    run.warnings = reader.warnings();
    std::vector<std::string> header = ReportFormats::header(o.per);
    std::istringstream lines(csv.str());
    std::string line;
    // Drops the header line of the CSV; the column positions come from ReportFormats::header
    // instead.
    std::getline(lines, line);
    // Splits at every comma without regard to quotes, so the test data must not put commas into
    // the values of a row.
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::stringstream parts(line);
        std::string cell;
        while (std::getline(parts, cell, ',')) cells.push_back(cell);
        // getline yields no cell after a final comma: "a,b," gives two cells. The empty last one
        // is added by hand, so that an unknown issued count at the end of a row reads as empty and
        // not as "?".
        if (!line.empty() && line.back() == ',') cells.push_back("");
        std::string kept;
        for (const std::string& c : columns) {
            // Finds the column by its header name, so the expectations do not depend on the column
            // order. A name not in the header gives an index past the last cell and shows up as
            // "?".
            std::size_t i = std::find(header.begin(), header.end(), c) - header.begin();
            kept += (kept.empty() ? "" : ",") + (i < cells.size() ? cells[i] : "?");
        }
        run.rows.push_back(kept);
    }
    return run;
}

// One archive of event files with the zone and arguments to read it under, and the rows expected
// from it.
struct Case {
    const char* name;
    const char* tz;
    std::map<int64_t, std::vector<std::string>> files;
    std::vector<std::string> args;
    std::vector<std::string> rows;  // period,license_seconds,peak,peak_time,users,issued
};

// Runs small event archives through reading, computing and CSV writing, to pin down how uses are
// cut at day, week, month and hour bounds in GMT and in local time.
TEST(ReportReaderTest, HandArchives) {
    const int64_t Jan7 = Jan6 + 24 * H;
    const int64_t Mar30 = 1048982400;  // 2003-03-30T00:00:00Z, a Sunday
    // Eight days from Sunday 30 March to Sunday 6 April, each with one use from 10:00 to 11:00
    // GMT. By week this splits into 1 and 7 hours (3600 and 25200), by month into 2 and 6 hours
    // (7200 and 21600).
    std::map<int64_t, std::vector<std::string>> weekFiles;
    for (int d = 0; d < 8; ++d)
        weekFiles[Mar30 + d * 24 * H] = {rec(Mar30 + d * 24 * H + 10 * H, "u", 1),
                                         rec(Mar30 + d * 24 * H + 11 * H, "u", 0)};
    // Licence seconds are count times time. In New York, 6 January runs from 05:00Z to 05:00Z: 15
    // hours of 1 licence and 5 hours of 2 make 25 hours, or 90000. In GMT the same day holds 15 +
    // 4 * 2 = 23 hours, or 82800, and 2 hours fall on the 7th. With hours 08-18, u counts 1.5
    // hours and w 2 * 1, or 12600. Oslo's 30 March runs from 23:00Z to 22:00Z, 23 hours. Without a
    // count record, issued is empty.
    const Case cases[] = {
        {"a use crossing midnight counts on both GMT days",
         "UTC",
         {{Jan6, {rec(Jan6 + 23 * H, "u", 1)}},
          {Jan7, {rec(Jan7, "", 0), rec(Jan7, "u", 1), rec(Jan7 + H, "u", 0)}}},
         {"--from", "2003-01-06", "--to", "2003-01-07", "--utc"},
         {"2003-01-06,3600,1,2003-01-06T23:00:00Z,1,25", "2003-01-07,3600,1,2003-01-07T00:00:00Z,1,25"}},
        {"a use crossing the local midnight west of GMT, with the back-dated block skipped",
         "America/New_York",
         {{Jan6,
           {rec(Jan6 + 5 * H, "", 0), rec(Jan6 + 5 * H, "u", 1), rec(Jan6 + 20 * H, "u", 2),
            // appended when day 7 began: the state at 00:00Z under the older midnight
            rec(Jan6 + 5 * H, "", 0), rec(Jan6 + 5 * H, "u", 2)}},
          {Jan7, {rec(Jan7 + H, "u", 0)}}},
         {"--from", "2003-01-06", "--to", "2003-01-07"},
         {"2003-01-06,90000,2,2003-01-06T15:00:00-05:00,1,25", "2003-01-07,0,0,,0,25"}},
        {"the same archive in GMT days",
         "America/New_York",
         {{Jan6,
           {rec(Jan6 + 5 * H, "", 0), rec(Jan6 + 5 * H, "u", 1), rec(Jan6 + 20 * H, "u", 2),
            rec(Jan6 + 5 * H, "", 0), rec(Jan6 + 5 * H, "u", 2)}},
          {Jan7, {rec(Jan7 + H, "u", 0)}}},
         {"--from", "2003-01-06", "--to", "2003-01-07", "--utc"},
         {"2003-01-06,82800,2,2003-01-06T20:00:00Z,1,25", "2003-01-07,7200,2,2003-01-07T00:00:00Z,1,25"}},
        {"records of the non-usage types add no use",
         "UTC",
         {{Jan7,
           {rec(Jan7, "", 0), rec(Jan7 + H, "u", 1), rec(Jan7 + 2 * H, "w", 0, 9, "f", 4),
            rec(Jan7 + 2 * H, "x", 3, 7), rec(Jan7 + 3 * H, "u", 0),
            rec(Jan7 + 24 * H - 1, "", 0, 8)}}},
         {"--from", "2003-01-07", "--to", "2003-01-07", "--utc"},
         {"2003-01-07,7200,1,2003-01-07T01:00:00Z,1,25"}},
        {"--hours cuts a use at both ends of the counted hours",
         "UTC",
         {{Jan7,
           {rec(Jan7 + 7 * H, "u", 1), rec(Jan7 + 9 * H + 1800, "u", 0), rec(Jan7 + 17 * H, "w", 2),
            rec(Jan7 + 19 * H, "w", 0)}}},
         {"--from", "2003-01-07", "--to", "2003-01-07", "--utc", "--hours", "08-18"},
         {"2003-01-07,12600,2,2003-01-07T17:00:00Z,2,"}},
        {"--weekdays leaves the weekend out (5-6 January 2003 is a Sunday and a Monday)",
         "UTC",
         {{Jan6 - 24 * H, {rec(Jan6 - 24 * H + 10 * H, "u", 1)}},
          {Jan6, {rec(Jan6, "u", 1), rec(Jan6 + 2 * H, "u", 0)}}},
         {"--from", "2003-01-05", "--to", "2003-01-06", "--utc", "--weekdays", "mon-fri", "--by",
          "total"},
         {"2003-01-05,7200,1,2003-01-06T00:00:00Z,1,"}},
        {"a week crossing a month is one row by week",
         "UTC",
         weekFiles,
         {"--from", "2003-03-30", "--to", "2003-04-06", "--utc", "--by", "week"},
         {"2003-03-24,3600,1,2003-03-30T10:00:00Z,1,", "2003-03-31,25200,1,2003-03-31T10:00:00Z,1,"}},
        {"and two rows by month",
         "UTC",
         weekFiles,
         {"--from", "2003-03-30", "--to", "2003-04-06", "--utc", "--by", "month"},
         {"2003-03-01,7200,1,2003-03-30T10:00:00Z,1,", "2003-04-01,21600,1,2003-04-01T10:00:00Z,1,"}},
        {"a local day of 23 hours at the spring clock change (Oslo, 30 March 2003)",
         "Europe/Oslo",
         {{Mar30 - 24 * H, {rec(Mar30 - 24 * H + 22 * H, "u", 1)}},
          {Mar30, {rec(Mar30 + 23 * H, "u", 0)}}},
         {"--from", "2003-03-30", "--to", "2003-03-30"},
         {"2003-03-30,82800,1,2003-03-30T00:00:00+01:00,1,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone must be in place before report() runs, since the days of the grid and the
        // printed peak times are worked out in it. It lasts to the end of this round of the loop.
        Zone zone(c.tz);
        Outcome r = report(c.files, {}, c.args,
                       {"period", "license_seconds", "peak", "peak_time", "users", "issued"});
        // Repeated and back-dated status records are ordinary archive content and must not give a
        // warning.
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_EQ(r.rows, c.rows);
    }
}

// Checks the same archive per feature and per user, together with denials. For f, anna holds 1
// licence from 01:00 to 03:00 and bo 2 from 02:00 to 04:00: 7200 + 14400 = 21600 seconds, with a
// peak of 3 while both overlap.
TEST(ReportReaderTest, PerUserAndDenials) {
    Zone zone("UTC");
    const int64_t Jan7 = Jan6 + 24 * H;
    std::map<int64_t, std::vector<std::string>> files = {
        {Jan7,
         {rec(Jan7 + H, "anna", 1), rec(Jan7 + 2 * H, "bo", 2), rec(Jan7 + 3 * H, "anna", 0),
          rec(Jan7 + 4 * H, "bo", 0), rec(Jan7 + H, "anna", 1, 2, "g"), rec(Jan7 + 2 * H, "anna", 0, 2, "g")}}};
    // Three records count for f: two of cleo and one of anna, whose UNSUPPORTED type counts as a
    // denial too. The record of product q and the damaged line add nothing but a warning each.
    std::map<int64_t, std::vector<std::string>> denials = {
        {Jan7,
         {std::to_string(Jan7 + 5 * H) + ";p;v;f;cleo;ws-cleo;;DENIED;Licensed number of users already reached. (-4,342)",
          std::to_string(Jan7 + 6 * H) + ";p;v;f;cleo;ws-cleo;1;DENIED;",
          std::to_string(Jan7 + 7 * H) + ";p;v;f;anna;ws-anna;2;UNSUPPORTED;x;y",
          std::to_string(Jan7 + 8 * H) + ";q;v;f;anna;ws-anna;2;DENIED;",  // another product
          "damaged line"}}};
    Outcome byFeature = report(files, denials, {"--from", "2003-01-07", "--to", "2003-01-07", "--utc"},
                           {"feature", "license_seconds", "peak", "users", "denials", "denied_users"});
    // Feature g has no denials and still shows zeros, and denied_users is 2 because cleo's two
    // denials count as one user.
    EXPECT_EQ(byFeature.rows, (std::vector<std::string>{"f,21600,3,2,3,2", "g,3600,1,1,0,0"}));
    ASSERT_EQ(byFeature.warnings.size(), 2u);  // the damaged line, the other product's record
    Outcome byUser = report(files, denials,
                        {"--from", "2003-01-07", "--to", "2003-01-07", "--utc", "--per", "user",
                         "--feature", "f"},
                        {"feature", "user", "license_seconds", "peak", "users", "denials"});
    // cleo never held a licence but has a row, since a denial is enough to make one; --feature
    // keeps anna's use of g out.
    EXPECT_EQ(byUser.rows,
              (std::vector<std::string>{"f,anna,7200,1,1,1", "f,bo,14400,2,1,0", "f,cleo,0,0,0,2"}));
}

// Checks that a gzip file without its end still delivers the records that can be unpacked, with
// one warning for the file.
TEST(ReportReaderTest, ACutFileCountsTheLinesBeforeTheCutAndWarns) {
    Zone zone("UTC");
    const int64_t Jan7 = Jan6 + 24 * H;
    std::vector<std::string> lines;
    // Enough varied lines that half of the compressed file still unpacks to a good number of them.
    for (int i = 0; i < 20000; ++i) lines.push_back(rec(Jan7 + i, "u" + std::to_string(i % 50), i % 3));
    TestTempDir dir;
    std::string d = ArchivePaths::dayDir(dir.path(), Jan7);
    ASSERT_EQ(::system(("mkdir -p '" + d + "'").c_str()), 0);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    std::string path = d + ArchivePaths::plainName(ArchivePaths::EVENTS, "p", Jan7) + ".gz";
    testutil::writeGzip(path, text);
    std::string whole = testutil::readFile(path);
    // Keeps the first half of the compressed bytes, so the stream breaks off before its end marker
    // and checksum.
    testutil::writeFile(path, whole.substr(0, whole.size() / 2));
    const char* args[] = {"nesk-report", "--archive", dir.path().c_str(), "--from", "2003-01-07",
                          "--to", "2003-01-07", "--utc"};
    ReportOptions o;
    std::string message;
    bool exitNow;
    // The 8 is the number of entries in args and must change with them.
    ASSERT_EQ(o.parse(8, const_cast<char**>(args), message, exitNow), 0);
    UsageTable table;
    ReportReader reader(o, table);
    reader.read();
    ASSERT_EQ(reader.warnings().size(), 1u);
    EXPECT_NE(reader.warnings()[0].find("cut short"), std::string::npos);
    // How many lines half the file holds depends on the compression, so the test sets loose
    // bounds: well above none, but fewer than the 20000 written.
    EXPECT_GT(table.records().count(UsageReader::USE), 1000u);
    EXPECT_LT(table.records().count(UsageReader::USE), 20000u);
}

}  // namespace
}  // namespace Quelto
