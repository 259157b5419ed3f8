/*
 * Builds the licence report as a single HTML page. data() runs the usage table over several time
 * grids and gathers the results into one JSON text; render() puts that text into the page along
 * with the styles, the chart library and the script that draws from it. The JSON keys are the
 * contract between data() and that script, so a key changed on one side has to change on the
 * other. Times leave here already shifted to the report's clock, and the charts then read them as
 * UTC.
 */
#include "Utilities/Report/HtmlPage.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "Utilities/Report/ReportFormats.h"
#include "Utilities/Report/ReportRows.h"
#include "Utilities/Report/TimeGrid.h"

namespace Quelto {

namespace {

using Json = nlohmann::ordered_json;

// Length of the user ranking; users below this place are left out of the JSON altogether.
const std::size_t TopUsers = 15;
const std::size_t MaxBuckets = 2000;

// Seconds east of GMT of the report's clock at `t`.
long offsetAt(int64_t t, bool utc) {
    // A zero offset leaves GMT reports unshifted.
    if (utc) return 0;
    time_t tt = static_cast<time_t>(t);
    struct tm p;
    localtime_r(&tt, &p);
    // The offset belongs to the instant `t`, not to the present, so times on either side of a
    // daylight saving change each get their own.
    return p.tm_gmtoff;
}

// Picks the narrowest listed width, in seconds, that cuts `span` into at most MaxBuckets whole
// buckets; a remainder can add one more. One day gives 86400 / 60 = 1440, so minutes will do; 30
// days give 2880 at 900 s, which is too many, and 1440 at 1800 s, so half hours are used. The
// widths must stay ascending, and data() has a name for each of them.
int64_t bucketWidth(int64_t span) {
    for (int64_t w : {60, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400})
        if (span / w <= static_cast<int64_t>(MaxBuckets)) return w;
    // Reached from 2001 days on. The width becomes a whole number of days: 5000 days give 5000 /
    // 2000 + 1 = 3 days, about 1667 buckets.
    return 86400 * ((span / 86400) / static_cast<int64_t>(MaxBuckets) + 1);
}

// Three decimals are enough for the page and keep the JSON short: 1.23456 becomes 1.235.
Json number(double v) { return Json(std::round(v * 1000) / 1000); }

// Replaces what could end a <script> element early; '<' only appears inside JSON strings.
std::string scriptSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

// The chart library as it stands, except for text that would end the element or open a
// comment inside it.
std::string scriptText(const std::string& text) {
    std::string out = text;
    for (std::size_t at = 0; (at = out.find("<", at)) != std::string::npos; ++at) {
        // Seven characters are the length of "/script". Near the end of the text substr returns
        // fewer, or none, and the comparisons simply fail.
        std::string next = out.substr(at + 1, 7);
        // HTML matches tag names in any case, so "</SCRIPT" has to be caught as well.
        for (char& c : next) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Inside a JavaScript string literal \x3c reads as '<', so such a string keeps its value.
        // The search goes on within the inserted escape, which holds no '<' of its own.
        if (next == "/script" || next.compare(0, 3, "!--") == 0) out.replace(at, 1, "\\x3c");
    }
    return out;
}

// Blanks the slash of each "</", so "</style" becomes "< style" and the style element stays open
// until render() closes it. The text keeps its length. The loop needs no step forward, since the
// changed place no longer matches.
std::string styleSafe(const std::string& text) {
    std::string out = text;
    for (std::size_t at = 0; (at = out.find("</", at)) != std::string::npos;) out[at + 1] = ' ';
    return out;
}

// The class names are those the script passes to el() and table(), and the ones render() writes.
// These rules come after the chart library's styles, so they win where both are equally specific.
const char* Style = R"CSS(
body { font-family: system-ui, sans-serif; margin: 24px; color: #1d2733; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 8px; border-bottom: 1px solid #d5dbe3; padding-bottom: 4px; }
h3 { font-size: 14px; margin: 16px 0 4px; }
.meta { color: #5b6775; font-size: 13px; }
table.grid { border-collapse: collapse; font-size: 12px; }
table.grid th, table.grid td { border: 1px solid #d5dbe3; padding: 3px 7px; text-align: right; }
table.grid th { background: #eef2f6; }
table.grid td.name { text-align: left; }
table.heat td { width: 26px; height: 18px; padding: 0; font-size: 10px; text-align: center; }
table.heat th { font-size: 10px; padding: 0 4px; }
.bar { background: #3b7dd8; height: 14px; display: inline-block; vertical-align: middle; }
.users td { padding: 2px 8px; font-size: 12px; }
#page-errors { color: #b00020; white-space: pre-wrap; }
.warn { color: #8a5a00; font-size: 12px; white-space: pre-wrap; }
)CSS";

// Runs as soon as the browser reaches it, and needs the global uPlot by then. el() writes through
// textContent, so names from the logs show as text and are not parsed as markup. Day charts label
// every ceil(n / 12)th day: 30 days give a label on every third. The heat table expects 168
// values, Monday's hours first. The two attributes on the body are set last, so a run that throws
// midway leaves data-rendered unset.
const char* Script = R"JS(
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("report-data").textContent);
  var charts = 0;
  var palette = ["#3b7dd8", "#d8573b", "#2a9d5c", "#8e5bd8", "#d8a23b", "#1aa5b8", "#b83b8e", "#6b7a2a"];
  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function section(title) {
    var s = el("section");
    s.appendChild(el("h2", title));
    document.getElementById("report").appendChild(s);
    return s;
  }
  function table(parent, header, rows, nameColumns) {
    var t = el("table", null, "grid"), tr = el("tr");
    header.forEach(function (h) { tr.appendChild(el("th", h)); });
    t.appendChild(tr);
    rows.forEach(function (r) {
      var row = el("tr");
      r.forEach(function (c, i) { row.appendChild(el("td", c, i < nameColumns ? "name" : "")); });
      t.appendChild(row);
    });
    parent.appendChild(t);
  }
  var width = Math.max(600, Math.min(1200, document.documentElement.clientWidth - 60));
  var utcDate = function (ts) { return uPlot.tzDate(new Date(ts * 1e3), "Etc/UTC"); };
  function plot(parent, title, x, series, opts) {
    var box = el("div");
    parent.appendChild(box);
    var s = [{}], d = [x];
    series.forEach(function (one, i) {
      var color = one.color || palette[i % palette.length];
      var spec = { label: one.label, stroke: color, width: one.width || 1.5 };
      if (one.dash) spec.dash = one.dash;
      if (one.fill) spec.fill = one.fill;
      if (one.paths) spec.paths = one.paths;
      if (one.points) spec.points = one.points;
      s.push(spec);
      d.push(one.values);
    });
    var o = { title: title, width: width, height: opts && opts.height || 230, series: s,
              tzDate: utcDate, scales: { y: { range: function (u, lo, hi) { return [0, Math.max(1, hi * 1.1)]; } } },
              legend: { live: false } };
    if (opts && opts.days) {
      // One tick per day, or per so many days that the labels do not crowd.
      var every = Math.max(1, Math.ceil(x.length / 12));
      o.scales.x = { time: true, range: function () { return [x[0] - 43200, x[x.length - 1] + 43200]; } };
      o.axes = [{ splits: function () { return x.filter(function (v, i) { return i % every === 0; }); },
                  values: function (u, vals) { return vals.map(function (v) { return new Date(v * 1e3).toISOString().slice(0, 10); }); } },
                {}];
    }
    new uPlot(o, d, box);
    charts++;
  }

  document.getElementById("title").textContent = data.title;
  document.getElementById("subtitle").textContent = data.subtitle;
  if (data.warnings.length) {
    document.getElementById("warnings").textContent = "Warnings while reading:\n" + data.warnings.join("\n");
  }

  var sum = section("Summary per feature");
  table(sum, data.summary.header, data.summary.rows, 2);

  var conc = section("Licences in use over time");
  conc.appendChild(el("p", "Highest use within each " + data.concurrency.step + " (dashed: licences issued). Times are " + data.zone + ".", "meta"));
  data.concurrency.features.forEach(function (f, i) {
    var series = [{ label: "in use", values: f.peak, color: palette[i % palette.length],
                    fill: palette[i % palette.length] + "33", paths: uPlot.paths.stepped({ align: 1 }) }];
    if (f.issued.some(function (v) { return v !== null; }))
      series.push({ label: "issued", values: f.issued, color: "#1d2733", dash: [6, 4], width: 1,
                    paths: uPlot.paths.stepped({ align: 1 }) });
    plot(conc, f.name, data.concurrency.times, series);
  });
  if (!data.concurrency.features.length) conc.appendChild(el("p", "No use recorded in this period.", "meta"));

  var daily = section("Daily peaks");
  plot(daily, "Peak licences in use per day", data.daily.times, data.daily.features.map(function (f) {
    return { label: f.name, values: f.peak, points: { show: true, size: 5 } };
  }), { days: true });

  var heat = section("Use by hour and weekday");
  heat.appendChild(el("p", "Average licences in use (all features shown) per hour of the week, " + data.zone + ".", "meta"));
  var ht = el("table", null, "grid heat"), head = el("tr");
  head.appendChild(el("th", ""));
  for (var h = 0; h < 24; h++) head.appendChild(el("th", (h < 10 ? "0" : "") + h));
  ht.appendChild(head);
  var top = Math.max.apply(null, data.heat.values.concat([0]));
  ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"].forEach(function (day, w) {
    var tr = el("tr");
    tr.appendChild(el("th", day));
    for (var h = 0; h < 24; h++) {
      var v = data.heat.values[w * 24 + h], td = el("td", v === null ? "" : (v >= 10 ? v.toFixed(0) : v.toFixed(1)));
      if (v !== null) {
        var a = top > 0 ? v / top : 0;
        td.style.background = "rgba(59,125,216," + (0.06 + 0.94 * a).toFixed(3) + ")";
        if (a > 0.6) td.style.color = "#fff";
      } else {
        td.style.background = "#f4f4f4";
      }
      td.title = day + " " + h + ":00";
      tr.appendChild(td);
    }
    ht.appendChild(tr);
  });
  heat.appendChild(ht);
  charts++;

  var users = section("Top users");
  users.appendChild(el("p", "Licence-hours per user over the counted time, all features shown.", "meta"));
  var ut = el("table", null, "users"), most = data.topUsers.length ? data.topUsers[0].hours : 0;
  data.topUsers.forEach(function (u) {
    var tr = el("tr"), cell = el("td"), bar = el("span", null, "bar");
    tr.appendChild(el("td", u.user));
    bar.style.width = (most > 0 ? Math.max(1, Math.round(400 * u.hours / most)) : 1) + "px";
    cell.appendChild(bar);
    cell.appendChild(el("span", " " + u.hours.toFixed(1) + " h"));
    tr.appendChild(cell);
    ut.appendChild(tr);
  });
  users.appendChild(ut);
  if (!data.topUsers.length) users.appendChild(el("p", "No use recorded in this period.", "meta"));
  else charts++;

  var den = section("Denials per day");
  var totals = data.daily.times.map(function (t, i) {
    return data.daily.features.reduce(function (n, f) { return n + f.denials[i]; }, 0);
  });
  plot(den, "Denied requests per day", data.daily.times, [{ label: "all features", values: totals, color: "#8a96a3",
        fill: "#8a96a355", paths: uPlot.paths.bars({ size: [0.6, 40] }) }].concat(
    data.daily.features.map(function (f) {
      return { label: f.name, values: f.denials, points: { show: true, size: 5 } };
    })), { height: 220, days: true });

  var all = section("Report rows");
  var det = el("details");
  det.appendChild(el("summary", data.rows.rows.length + " rows, by " + data.by));
  table(det, data.rows.header, data.rows.rows, data.rows.names);
  all.appendChild(det);

  document.body.setAttribute("data-charts", String(charts));
  document.body.setAttribute("data-rendered", "yes");
})();
)JS";

// Has to run before the other scripts, because the listeners only hear errors raised after they
// are added. While the head is still loading there is no page-errors element to write to, but
// data-errors on the root element is set all the same. console.error still calls the original
// after taking its note.
const char* Catch = R"JS(
(function () {
  function note(text) {
    var box = document.getElementById("page-errors");
    if (box) box.textContent += text + "\n";
    document.documentElement.setAttribute("data-errors", "yes");
  }
  window.addEventListener("error", function (e) { note("error: " + (e.message || e)); });
  window.addEventListener("unhandledrejection", function (e) { note("rejection: " + e.reason); });
  var original = console.error;
  console.error = function () {
    note("console: " + Array.prototype.join.call(arguments, " "));
    return original.apply(console, arguments);
  };
})();
)JS";

}  // namespace

// Each view gets its own grid and its own table.compute() call; nothing in the reader or the table
// is altered through this const method's own code.
std::string HtmlPage::data() const {
    // When the data ends before the start, the end is raised to the start, so the span is never
    // negative.
    const int64_t start = reader.start(), end = std::max(reader.dataEnd(), reader.start());
    const bool utc = options.utc;
    Json d;
    // The title closes with the last day asked for, even when the data stops earlier; month and
    // day are padded to match the ISO form of the start.
    d["title"] = "Licence use " + TimeGrid::isoTime(start, utc).substr(0, 10) + " to " +
                 (std::to_string(options.to.year) + "-" + (options.to.month < 10 ? "0" : "") +
                  std::to_string(options.to.month) + "-" + (options.to.day < 10 ? "0" : "") +
                  std::to_string(options.to.day));
    std::string products;
    for (const std::string& p : reader.products()) products += (products.empty() ? "" : ", ") + p;
    std::string counted;
    // The bounds are minutes since midnight: 480 and 1050 print as 08:00-17:30. The full day, 0 to
    // 1440, is the normal case and goes unmentioned.
    if (options.hourFrom != 0 || options.hourTo != 24 * 60) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d:%02d-%02d:%02d", options.hourFrom / 60,
                      options.hourFrom % 60, options.hourTo / 60, options.hourTo % 60);
        counted += std::string(", counted hours ") + buf;
    }
    // Bit 0 is Sunday and bit 6 Saturday; 0x7f has all seven set, so there is nothing to tell.
    if (options.weekdays != 0x7f) {
        static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        std::string days;
        // Counting from 1 to 7 and taking the remainder lists Monday first and Sunday last: a mask
        // of 0x41 reads "Sat Sun".
        for (int i = 1; i <= 7; ++i)
            if (options.weekdays & (1u << (i % 7))) days += (days.empty() ? "" : " ") + std::string(names[i % 7]);
        counted += ", counted days " + days;
    }
    d["zone"] = utc ? "GMT" : "local time of the report host";
    d["subtitle"] = "Products: " + (products.empty() ? std::string("none found") : products) +
                    (utc ? "; GMT days" : "; local days") + counted + ".";
    d["warnings"] = reader.warnings();
    // Indexed by options.by, so the order must follow the numbering of its values.
    static const char* byNames[] = {"day", "week", "month", "total"};
    d["by"] = byNames[options.by];

    // Summary over the whole period, and the report's own rows.
    TimeGrid total = TimeGrid::calendar(options, ReportOptions::TOTAL, end);
    std::vector<ReportRow> summary =
        ReportRows::build(table, table.compute(total, ReportOptions::FEATURE), total, utc);
    Json rows = Json::array();
    for (const ReportRow& r : summary) {
        std::vector<std::string> c = ReportFormats::cells(r, ReportOptions::FEATURE);
        // Over the whole period this column says the same in each row.
        c.erase(c.begin() + 2);  // the period
        rows.push_back(c);
    }
    std::vector<std::string> head = ReportFormats::header(ReportOptions::FEATURE);
    // The header drops the same third column as the rows, or the titles would shift against the
    // values. The two columns before it are the ones the script aligns as names.
    head.erase(head.begin() + 2);
    d["summary"] = {{"header", head}, {"rows", rows}};

    TimeGrid grid = TimeGrid::calendar(options, options.by, end);
    std::vector<ReportRow> all =
        ReportRows::build(table, table.compute(grid, options.per), grid, utc);
    Json listed = Json::array();
    for (const ReportRow& r : all) listed.push_back(ReportFormats::cells(r, options.per));
    // "names" is the number of leading columns the script aligns left as text; the rest are
    // aligned right as figures. A grouping other than by feature has one more of them.
    d["rows"] = {{"header", ReportFormats::header(options.per)},
                 {"rows", listed},
                 {"names", options.per == ReportOptions::FEATURE ? 3 : 4}};

    // Concurrent use over all the time (not only the counted hours), in buckets.
    int64_t width = bucketWidth(std::max<int64_t>(end - start, 1));
    // An empty span was counted as one second above, so `width` is then 60 and not the result of a
    // special case.
    TimeGrid buckets = TimeGrid::buckets(start, end, width);
    UsageTable::Result conc = table.compute(buckets, ReportOptions::FEATURE);
    Json times = Json::array();
    // The charts show UTC, so adding the offset makes them show the report's clock: at one hour
    // east, 1000000 is sent as 1003600.
    for (const TimeGrid::Period& p : buckets.periods) times.push_back(p.start + offsetAt(p.start, utc));
    Json features = Json::array();
    for (uint32_t g = 0; g < conc.groups.size(); ++g) {
        Json peak = Json::array(), issued = Json::array();
        for (uint32_t p = 0; p < buckets.periods.size(); ++p) {
            // The cells are sparse: a pair of group and bucket without a cell means no use and is
            // sent as 0. Each series so has one value per entry of `times`, which the chart needs
            // to line them up by index.
            auto c = conc.cells.find(std::make_pair(g, p));
            peak.push_back(c == conc.cells.end() ? 0 : c->second.peak);
            int64_t n = table.issued(conc.groups[g].product, conc.groups[g].feature,
                                     buckets.periods[p].start, buckets.periods[p].end);
            // Null, unlike 0, leaves a gap in the dashed line where no issued count is known. If a
            // feature has nothing but nulls, the script leaves the line out.
            issued.push_back(n > 0 ? Json(n) : Json());
        }
        features.push_back({{"name", conc.groups[g].product + " / " + conc.groups[g].feature},
                            {"peak", peak},
                            {"issued", issued}});
    }
    static const char* steps[] = {"minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes",
                                  "hour", "2 hours", "3 hours", "6 hours", "12 hours", "day"};
    // Runs parallel to `steps`, and holds the same widths as the list in bucketWidth; the three
    // change together, along with the loop's count.
    static const int64_t stepWidths[] = {60, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // Stands only for widths above one day, such as 259200, "3 days". For the listed widths the
    // loop replaces it, so "0 days" never reaches the page.
    std::string step = std::to_string(width / 86400) + " days";
    for (int i = 0; i < 11; ++i)
        if (stepWidths[i] == width) step = steps[i];
    d["concurrency"] = {{"step", step}, {"times", times}, {"features", features}};

    // Per day: peaks and denials in the counted time.
    TimeGrid days = TimeGrid::calendar(options, ReportOptions::DAY, end);
    UsageTable::Result daily = table.compute(days, ReportOptions::FEATURE);
    Json dayTimes = Json::array();
    // With the shift a local midnight becomes midnight UTC, and the script's toISOString gives the
    // right date. Unshifted, a day starting one hour east of GMT would be labelled with the day
    // before.
    for (const TimeGrid::Period& p : days.periods) dayTimes.push_back(p.start + offsetAt(p.start, utc));
    Json dayFeatures = Json::array();
    for (uint32_t g = 0; g < daily.groups.size(); ++g) {
        Json peak = Json::array(), denied = Json::array();
        for (uint32_t p = 0; p < days.periods.size(); ++p) {
            auto c = daily.cells.find(std::make_pair(g, p));
            peak.push_back(c == daily.cells.end() ? 0 : c->second.peak);
            // The script adds these up across features by position to get the day's total, so a
            // day without a cell needs its 0.
            denied.push_back(c == daily.cells.end() ? 0 : c->second.denials);
        }
        dayFeatures.push_back({{"name", daily.groups[g].product + " / " + daily.groups[g].feature},
                               {"peak", peak},
                               {"denials", denied}});
    }
    d["daily"] = {{"times", dayTimes}, {"features", dayFeatures}};

    // Hours of the week: average licences in use over all features shown.
    TimeGrid hours = TimeGrid::hoursOfWeek(options, end);
    UsageTable::Result week = table.compute(hours, ReportOptions::FEATURE);
    // One slot per hour of the week, seven days of 24. The script reads slot weekday * 24 + hour
    // with Monday as 0, so Tuesday 09:00 is slot 33.
    std::vector<int64_t> seconds(168, 0);
    // The second part of a cell's key is the period, here the hour slot; ignoring the first part
    // adds all features together.
    for (const auto& c : week.cells) seconds[c.first.second] += c.second.seconds;
    Json heat = Json::array();
    // Licence-seconds divided by the counted seconds of that slot give the average in use: 7200
    // over 3600 is 2. A slot with no counted time becomes null, which avoids dividing by zero and
    // shows as an empty grey field instead of a 0.
    for (uint32_t h = 0; h < 168; ++h)
        heat.push_back(hours.periods[h].counted > 0
                           ? number(double(seconds[h]) / hours.periods[h].counted)
                           : Json());
    d["heat"] = {{"values", heat}};

    // Top users over the counted time.
    UsageTable::Result people = table.compute(total, ReportOptions::USER);
    std::map<std::string, int64_t> perUser;
    // Sums by name, so a user found in several groups ends up with a single bar.
    for (const auto& c : people.cells) perUser[people.groups[c.first.first].who] += c.second.seconds;
    std::vector<std::pair<int64_t, std::string>> ranked;
    // The negated seconds make the plain ascending sort put the heaviest user first and order ties
    // by name. Users without counted time are dropped.
    for (const auto& u : perUser)
        if (u.second > 0) ranked.emplace_back(-u.second, u.first);
    std::sort(ranked.begin(), ranked.end());
    Json top = Json::array();
    // Undoes the sign and turns seconds into hours: -5400 becomes 1.5. The script scales the bars
    // by the first entry, so it must stay the largest.
    for (std::size_t i = 0; i < ranked.size() && i < TopUsers; ++i)
        top.push_back({{"user", ranked[i].second}, {"hours", number(-ranked[i].first / 3600.0)}});
    d["topUsers"] = top;
    // Names in logs need not be valid UTF-8. With `replace` a bad byte becomes the replacement
    // character, where the default handling would throw and no page would be made.
    return d.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The order of the pieces matters, since a browser runs inline scripts while it is still reading
// the page. `chartScript` must define uPlot, and `chartStyle` is the stylesheet that goes with it.
std::string HtmlPage::render(const std::string& chartScript, const std::string& chartStyle) const {
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"generator\" content=\"nesk-report\">\n<title>nesk-report</title>\n";
    // Placed ahead of the styles and the other scripts so that their errors get noted.
    page += "<script>" + std::string(Catch) + "</script>\n";
    page += "<style>\n" + styleSafe(chartStyle) + "\n" + Style + "</style>\n</head>\n<body>\n";
    // These elements are empty here and filled by id from the script, so they have to precede it.
    page += "<h1 id=\"title\"></h1>\n<p class=\"meta\" id=\"subtitle\"></p>\n";
    page += "<pre id=\"page-errors\"></pre>\n<p class=\"warn\" id=\"warnings\"></p>\n";
    page += "<div id=\"report\"></div>\n";
    // The JSON type keeps the browser from running this element; the script fetches its text by
    // id.
    page += "<script type=\"application/json\" id=\"report-data\">" + scriptSafe(data()) +
            "</script>\n";
    // The library has an element of its own, so an error in it does not keep the drawing script
    // from starting and reporting in turn.
    page += "<script>\n" + scriptText(chartScript) + "\n</script>\n";
    page += "<script>" + std::string(Script) + "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace Quelto
