/*
 * Reads the command line of nesk-report into the option fields and checks it. CLI11 first splits
 * the arguments into texts, then parse() turns these into dates, enums, minutes and a weekday
 * mask, stopping at the first value that fails. The small parsers return false on bad input and
 * write their results only on success, so a default survives a refused text. The archive directory
 * is settled last, from --archive or from the configuration file.
 */
#include "Utilities/Report/ReportOptions.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <tuple>

#include "Archive/ArchivePaths.h"
#include "Config/ArchiveConfig.h"
#include "Tools/SmartPointer.h"

namespace Quelto {

namespace {

// True if the n characters starting at from exist and are all decimal digits. The length test
// comes first so that s[i] stays within the text.
bool digits(const std::string& s, std::size_t from, std::size_t n) {
    if (from + n > s.size()) return false;
    for (std::size_t i = from; i < from + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The month must be 1 to 12, as it indexes the array. Century years are leap years only when
// divisible by 400: 2000 has a 29 February, 1900 has not.
int daysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// "HH" or "HH:MM" (H may be one digit) into minutes; 24:00 allowed.
bool clock(const std::string& s, int& minutes) {
    std::size_t colon = s.find(':');
    std::string h = s.substr(0, colon), m = colon == std::string::npos ? "0" : s.substr(colon + 1);
    // Limiting each part to one or two digits rules out signs and spaces and keeps std::stoi from
    // throwing on an empty or huge number.
    if (h.empty() || h.size() > 2 || !digits(h, 0, h.size())) return false;
    if (m.empty() || m.size() > 2 || !digits(m, 0, m.size())) return false;
    int hh = std::stoi(h), mm = std::stoi(m);
    if (mm > 59 || hh > 24 || (hh == 24 && mm != 0)) return false;
    minutes = hh * 60 + mm;
    return true;
}

// Returns 0 for Sunday to 6 for Saturday, or -1. Only the three-letter forms match, in upper or
// lower case.
int weekday(const std::string& w) {
    static const char* names[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    std::string l;
    for (char c : w) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 7; ++i)
        if (l == names[i]) return i;
    return -1;
}

}  // namespace

bool ReportOptions::parseDate(const std::string& text, CivilDate& out) {
    if (text.size() != 10 || !digits(text, 0, 4) || text[4] != '-' || !digits(text, 5, 2) ||
        text[7] != '-' || !digits(text, 8, 2))
        return false;
    CivilDate d{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                std::stoi(text.substr(8, 2))};
    // The month is tested before daysIn() is called, and the short-circuit keeps a month such as
    // 00 or 13 from indexing outside its array.
    if (d.year < 1970 || d.year > 2037 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > daysIn(d.year, d.month))
        return false;
    out = d;
    return true;
}

bool ReportOptions::parseHours(const std::string& text, int& from, int& to) {
    std::size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    int a, b;
    // With a >= b refused, the window is never empty and can't run past midnight: 22-06 fails.
    // "8:30-17" gives 510 and 1020.
    if (!clock(text.substr(0, dash), a) || !clock(text.substr(dash + 1), b) || a >= b)
        return false;
    from = a;
    to = b;
    return true;
}

bool ReportOptions::parseWeekdays(const std::string& text, unsigned& mask) {
    unsigned m = 0;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        std::size_t dash = part.find('-');
        int a = weekday(part.substr(0, dash));
        int b = dash == std::string::npos ? a : weekday(part.substr(dash + 1));
        if (a < 0 || b < 0) return false;
        // A range runs forward through the week: "fri-mon" is Friday to Monday.
        for (int d = a;; d = (d + 1) % 7) {
            m |= 1u << d;
            if (d == b) break;
        }
    }
    // std::getline yields no empty last part, so "mon," would pass as "mon" without the test for a
    // final comma. Empty parts elsewhere, as in ",mon", already fail in weekday().
    if (m == 0 || text.empty() || text.back() == ',') return false;
    mask = m;
    return true;
}

// Status 0 alone doesn't mean go on: --help and --version also return 0, with exitNow set and
// their text in message.
int ReportOptions::parse(int argc, char** argv, std::string& message, bool& exitNow) {
    exitNow = false;
    CLI::App app{
        "nesk-report: licence use, peaks and denials from a nesk archive, as a table, CSV, "
        "JSON or an HTML page with charts.",
        "nesk-report"};
    // The preset texts match the field defaults, so the same checks below run whether or not an
    // option was given. Hours and weekdays start empty, which means not given and leaves the whole
    // day and week counted.
    std::string confFile, fromText, toText, byText = "day", perText = "feature", hoursText,
                                            weekdaysText, formatText = "table";
    app.add_option("-c,--config", confFile, "nesk.conf to take nesk.archive-dir from");
    app.add_option("--archive", archive, "archive directory (holds tessalin/)");
    app.add_option("--from", fromText, "first day, YYYY-MM-DD")->required();
    app.add_option("--to", toText, "last day, YYYY-MM-DD (included)")->required();
    app.add_option("--product", products, "only this product (repeatable)");
    app.add_option("--feature", features, "only this feature (repeatable)");
    app.add_option("--by", byText, "period of a row: day, week (from Monday), month, total");
    app.add_option("--per", perText, "rows per feature, user or host");
    app.add_option("--hours", hoursText, "count only these hours of each day, e.g. 08-18");
    app.add_option("--weekdays", weekdaysText, "count only these days, e.g. mon-fri");
    app.add_flag("--utc", utc, "GMT days and hours instead of the host's local time");
    app.add_option("--format", formatText, "table, csv or json");
    app.add_option("--html", html, "also write an HTML report with charts to this file");
    app.set_version_flag("--version", std::string("nesk-report ") + NESK_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        message = app.help();
        exitNow = true;
        return 0;
    } catch (const CLI::CallForVersion&) {
        message = std::string("nesk-report ") + NESK_VERSION + "\n";
        exitNow = true;
        return 0;
    } catch (const CLI::ParseError& e) {
        // Help and version requests are also kinds of ParseError in CLI11, so they have to be
        // caught before this handler, or they would end with status 2.
        message = std::string("nesk-report: ") + e.what() + "\nRun with --help for more.\n";
        exitNow = true;
        return 2;
    }
    auto fail = [&](const std::string& why) {
        message = "nesk-report: " + why + "\n";
        exitNow = true;
        return 2;
    };
    if (!parseDate(fromText, from)) return fail("--from: not a date YYYY-MM-DD: " + fromText);
    if (!parseDate(toText, to)) return fail("--to: not a date YYYY-MM-DD: " + toText);
    // Compares year, then month, then day. Equal dates pass, which gives a report of one day.
    if (std::tie(to.year, to.month, to.day) < std::tie(from.year, from.month, from.day))
        return fail("--to lies before --from");
    if (byText == "day") by = DAY;
    else if (byText == "week") by = WEEK;
    else if (byText == "month") by = MONTH;
    else if (byText == "total") by = TOTAL;
    else return fail("--by: day, week, month or total, not " + byText);
    if (perText == "feature") per = FEATURE;
    else if (perText == "user") per = USER;
    else if (perText == "host") per = HOST;
    else return fail("--per: feature, user or host, not " + perText);
    if (formatText == "table") format = TABLE;
    else if (formatText == "csv") format = CSV;
    else if (formatText == "json") format = JSON;
    else return fail("--format: table, csv or json, not " + formatText);
    if (!hoursText.empty() && !parseHours(hoursText, hourFrom, hourTo))
        return fail("--hours: FROM-TO in whole hours or HH:MM, FROM before TO: " + hoursText);
    if (!weekdaysText.empty() && !parseWeekdays(weekdaysText, weekdays))
        return fail("--weekdays: names like mon-fri or sat,sun: " + weekdaysText);
    // Product names go on to ArchivePaths when archive files are looked up, so a name such as
    // "../x" is refused here, before any path is made from it.
    for (const std::string& p : products)
        if (!ArchivePaths::usableProduct(p)) return fail("--product: not a usable name: " + p);
    if (!archive.empty() && !confFile.empty())
        return fail("give either --archive or -c, not both");
    // archiveDir() puts the directory straight into archive, so later code needn't know which of
    // the two options it came from.
    if (archive.empty()) {
        if (confFile.empty()) return fail("no archive: give --archive DIR or -c nesk.conf");
        std::string why;
        if (!ArchiveConfig::archiveDir(confFile, archive, why)) return fail(why);
    }
    return 0;
}

}  // namespace Quelto
