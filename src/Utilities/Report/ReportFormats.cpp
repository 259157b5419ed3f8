/*
 * Turns report rows into CSV, an aligned text table or JSON on the given stream. CSV and the table
 * both take their columns from header() and their text from cells(), so a new column has to go
 * into both at the same position; json() writes its keys on its own and needs the same change. CSV
 * goes out row by row, while the table holds all rows first because a column's width depends on
 * its longest cell.
 */
#include "Utilities/Report/ReportFormats.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Quelto {

namespace {

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Rounds the number itself rather than its text, since JSON carries numbers: 0.015625 to 4 digits
// becomes 156.25, then 156, then 0.0156.
double rounded(double v, int digits) {
    double scale = std::pow(10.0, digits);
    return std::round(v * scale) / scale;
}

// Fields without a comma, quote or line break go out unchanged. Others are wrapped in quotes with
// each inner quote doubled, so a"b becomes "a""b".
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Replaces one byte by one byte, so the length stays the same. The cast matters where char is
// signed: UTF-8 bytes from 0x80 up would be negative there, compare below 0x20 and be turned into
// '?'.
std::string printable(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// Display width: bytes that start a UTF-8 character.
std::size_t width(const std::string& s) {
    // Continuation bytes have the bit pattern 10xxxxxx and are skipped, so a two-byte letter
    // counts as 1 and the padding comes out right.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

}  // namespace

std::vector<std::string> ReportFormats::header(ReportOptions::Per per) {
    std::vector<std::string> h = {"product", "feature", "period"};
    if (per == ReportOptions::USER) h.push_back("user");
    if (per == ReportOptions::HOST) h.push_back("host");
    for (const char* c : {"license_seconds", "license_hours", "peak", "peak_time", "average",
                          "users", "issued", "utilisation", "peak_share", "denials",
                          "denied_users"})
        h.push_back(c);
    return h;
}

// The order here must match header() position by position. USER and HOST rows both carry their
// name in who; only the column title differs.
std::vector<std::string> ReportFormats::cells(const ReportRow& r, ReportOptions::Per per) {
    std::vector<std::string> c = {r.product, r.feature, r.period};
    if (per != ReportOptions::FEATURE) c.push_back(r.who);
    c.push_back(std::to_string(r.seconds));
    c.push_back(fixed(r.hours(), 2));
    c.push_back(std::to_string(r.peak));
    c.push_back(r.peakTime);
    c.push_back(fixed(r.average, 3));
    c.push_back(std::to_string(r.users));
    c.push_back(r.knownIssued() ? std::to_string(r.issued) : "");
    c.push_back(r.knownIssued() ? fixed(r.utilisation(), 4) : "");
    c.push_back(r.knownIssued() ? fixed(r.peakShare(), 4) : "");
    c.push_back(std::to_string(r.denials));
    c.push_back(std::to_string(r.deniedUsers));
    return c;
}

void ReportFormats::csv(std::ostream& out, const std::vector<ReportRow>& rows,
                        ReportOptions::Per per) {
    auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            out << (i ? "," : "") << csvField(cells[i]);
        out << '\n';
    };
    line(header(per));
    for (const ReportRow& r : rows) line(cells(r, per));
}

void ReportFormats::table(std::ostream& out, const std::vector<ReportRow>& rows,
                          ReportOptions::Per per) {
    std::vector<std::vector<std::string>> all = {header(per)};
    for (const ReportRow& r : rows) {
        all.push_back(cells(r, per));
        for (std::string& c : all.back()) c = printable(c);
    }
    // Number of leading name columns: product, feature and period, plus the user or host when
    // there is one.
    std::size_t names = per == ReportOptions::FEATURE ? 3 : 4;
    std::vector<std::size_t> widths(all[0].size(), 0);
    for (const auto& r : all)
        for (std::size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], width(r[i]));
    for (const auto& r : all) {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) {
            // The subtraction is unsigned but can't wrap, because widths[i] is the maximum over
            // these same cells, header included.
            std::string pad(widths[i] - width(r[i]), ' ');
            // After the names come seconds, hours and peak, so the peak time is at index 3 + 3 = 6
            // per feature and 4 + 3 = 7 per user or host.
            bool left = i < names || i == names + 3;  // names and the peak time
            if (i) line += "  ";
            line += left ? r[i] + pad : pad + r[i];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

void ReportFormats::json(std::ostream& out, const std::vector<ReportRow>& rows,
                         ReportOptions::Per per) {
    // ordered_json keeps the keys in the order they are added; the plain json type would sort them
    // by name.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const ReportRow& r : rows) {
        nlohmann::ordered_json o;
        o["product"] = r.product;
        o["feature"] = r.feature;
        o["period"] = r.period;
        if (per == ReportOptions::USER) o["user"] = r.who;
        if (per == ReportOptions::HOST) o["host"] = r.who;
        o["license_seconds"] = r.seconds;
        o["license_hours"] = rounded(r.hours(), 4);
        o["peak"] = r.peak;
        o["peak_time"] = r.peakTime.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.peakTime);
        o["average"] = rounded(r.average, 4);
        o["users"] = r.users;
        // A default-constructed value is JSON null, which keeps an unknown figure apart from a
        // real 0.
        nlohmann::ordered_json unknown;
        o["issued"] = r.knownIssued() ? nlohmann::ordered_json(r.issued) : unknown;
        o["utilisation"] = r.knownIssued() ? nlohmann::ordered_json(rounded(r.utilisation(), 4)) : unknown;
        o["peak_share"] = r.knownIssued() ? nlohmann::ordered_json(rounded(r.peakShare(), 4)) : unknown;
        o["denials"] = r.denials;
        o["denied_users"] = r.deniedUsers;
        all.push_back(o);
    }
    // Names are not guaranteed UTF-8: invalid bytes are replaced rather than refused.
    out << all.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace Quelto
